/*
 * Exercises a toolbar from the making of its items to its place in a window, its validation and
 * its customization sheet. The toolbar asks its delegate for identifiers, then for an item for
 * each one it does not make itself; the test delegate answers and records what comes back to it as
 * clicks and validations. Autosaving toolbars with the same identifier share one configuration in
 * the user defaults. That store outlives a test, so the fixture clears the keys of both
 * identifiers around each one.
 */
#include "UiTesting.h"

#include "platform/core/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>

using namespace platform;
using namespace platform::ui;

namespace {

using Ids = std::vector<std::string>;

// A delegate with a button item "A" (tag 7, action on itself), a view item
// "V" and the defaults and allowed sets a test sets; it also validates.
class Delegate : public Object, public ToolbarDelegate, public ToolbarItemValidation {
public:
    // A test that wants other defaults has to set them before makeToolbar, which hands the
    // delegate to the toolbar.
    Ids defaults{"A", ToolbarSeparatorItemIdentifier, "V"};
    // "B" is allowed but not a default, so its switch starts off. The separator is a default but
    // not allowed, so it stays put while the sheet adds and removes others.
    Ids allowed{"A", "V", "B", ToolbarFlexibleSpaceItemIdentifier};
    // One view serves each "V" item made here, so a test can follow it into and out of a window.
    Ref<View> view = make<View>(Rect(0, 0, 80, 24));
    bool allowA = true;
    // Counts the questions asked, so a test can tell an item that was allowed from one that was
    // never asked about.
    int validations = 0;
    std::vector<Ref<Object>> clicks;

    // Makes a new item on each call, even for an identifier seen before. Null for an unknown
    // identifier is a valid answer, and the toolbar then leaves that item out.
    Ref<ToolbarItem> toolbar(Toolbar&, const std::string& id, bool) override {
        if (id != "A" && id != "B" && id != "V") return nullptr;
        auto item = make<ToolbarItem>(id);
        item->setLabel("Label " + id);
        item->setToolTip("Tip " + id);
        if (id == "V") {
            item->setView(view);
            // Equal minimum and maximum sizes fix the item at the view's 80 by 24.
            item->setMinSize(view->frame().size);
            item->setMaxSize(view->frame().size);
        } else {
            item->setTag(id == "A" ? 7 : 8);
            // The target is this delegate, which is also the validator, so clicks and validation
            // questions both arrive here.
            item->setTarget(self());
            item->setAction(Selector::method<Delegate>("click:", &Delegate::click));
        }
        return item;
    }
    Ids toolbarDefaultItemIdentifiers(Toolbar&) override { return defaults; }
    Ids toolbarAllowedItemIdentifiers(Toolbar&) override { return allowed; }
    bool validateToolbarItem(ToolbarItem& item) override {
        ++validations;
        // Only the item with tag 7, "A", depends on allowA; "B" has tag 8 and always passes.
        return item.tag() != 7 || allowA;
    }
    // Keeps the sender itself, so a test can compare it with the very item that was clicked.
    void click(const Ref<Object>& sender) { clicks.push_back(sender); }
};

class ToolbarTest : public uitest::UiTest {
protected:
    void SetUp() override {
        uitest::UiTest::SetUp();
        // Cleared before the test as well as after it: a configuration left by a run that broke
        // off would replace the delegate's defaults.
        for (const char* id : {"T1", "T2"}) UserDefaults::standard().remove(Toolbar::defaultsKey(id));
    }
    void TearDown() override {
        for (const char* id : {"T1", "T2"}) UserDefaults::standard().remove(Toolbar::defaultsKey(id));
        uitest::UiTest::TearDown();
    }
    // Autosaving is settled before the delegate is attached, so the choice is in place before any
    // item can be made.
    static Ref<Toolbar> makeToolbar(const std::string& id, const Ref<Delegate>& delegate, bool autosave = true) {
        auto bar = make<Toolbar>(id);
        bar->setAllowsUserCustomization(true);
        bar->setAutosavesConfiguration(autosave);
        bar->setDelegate(delegate);
        return bar;
    }
    // Looks for the exact title among the direct subviews of the sheet's content view. The palette
    // must exist, so call this only while it is running. A title that is not there is recorded as
    // a failure and gives null.
    static Ref<Button> paletteSwitch(const Toolbar& bar, const std::string& title) {
        for (const auto& sub : bar.customizationPalette()->contentView()->subviews())
            if (auto b = std::dynamic_pointer_cast<Button>(sub); b && b->title() == title) return b;
        ADD_FAILURE() << "no switch " << title;
        return nullptr;
    }
};

}   // namespace

TEST_F(ToolbarTest, TheDelegateMakesTheDefaultItemsAndTheToolbarTheStandardOnes) {
    auto delegate = make<Delegate>();
    // Five identifiers give four items, as "unknown" gets null from the delegate; "V" therefore
    // sits at index 3.
    delegate->defaults = {"A", ToolbarSeparatorItemIdentifier, "unknown", ToolbarSpaceItemIdentifier, "V"};
    auto bar = makeToolbar("T1", delegate);
    // An identifier the delegate has no item for is left out.
    EXPECT_EQ(bar->itemIdentifiers(), (Ids{"A", ToolbarSeparatorItemIdentifier, ToolbarSpaceItemIdentifier, "V"}));
    auto a = bar->items()[0];
    EXPECT_EQ(a->label(), "Label A");
    // No palette label was set, so the label stands in for it.
    EXPECT_EQ(a->paletteLabel(), "Label A");
    EXPECT_EQ(a->toolTip(), "Tip A");
    EXPECT_EQ(a->tag(), 7);
    EXPECT_EQ(a->toolbar(), bar.get());
    EXPECT_TRUE(bar->items()[1]->isStandardItem());
    auto v = bar->items()[3];
    EXPECT_EQ(v->view(), delegate->view);
    EXPECT_EQ(v->minSize(), (Size{80, 24}));

    EXPECT_TRUE(a->performClick());
    ASSERT_EQ(delegate->clicks.size(), 1u);
    EXPECT_EQ(delegate->clicks[0], a);
    a->setEnabled(false);
    // A disabled item refuses the click and sends no action, so the list stays at one.
    EXPECT_FALSE(a->performClick());
    EXPECT_EQ(delegate->clicks.size(), 1u);

    // The local reference keeps the item alive after its removal, so its cleared link to the
    // toolbar can be checked.
    bar->removeItemAtIndex(0);
    EXPECT_EQ(a->toolbar(), nullptr);
    bar->insertItemWithItemIdentifier("B", 99);   // clamped to the end
    EXPECT_EQ(bar->itemIdentifiers().back(), "B");
}

TEST_F(ToolbarTest, TheConfigurationIsSavedUnderTheIdentifierAndSharedByItsToolbars) {
    auto delegate = make<Delegate>();
    auto first = makeToolbar("T1", delegate);
    // Nothing changed yet: nothing saved.
    EXPECT_FALSE(UserDefaults::standard().hasKey(Toolbar::defaultsKey("T1")));

    auto second = makeToolbar("T1", delegate);
    auto other = makeToolbar("T2", delegate);
    // Index 1 is the separator, which leaves "A" and "V".
    first->removeItemAtIndex(1);
    first->setDisplayMode(ToolbarDisplayModeLabelOnly);
    first->setVisible(false);

    Dictionary saved = UserDefaults::standard().dictionary(Toolbar::defaultsKey("T1"));
    EXPECT_EQ(saved, first->configurationDictionary());
    EXPECT_EQ(saved.at("ItemIdentifiers").asArray().size(), 2u);
    // The mode is stored as a plain integer, 3 for labels only; the checks below compare with the
    // same number.
    EXPECT_EQ(saved.at("DisplayMode").intValue(), 3);
    EXPECT_FALSE(saved.at("IsShown").boolValue());

    // The other toolbar of the identifier follows; another identifier does not.
    EXPECT_EQ(second->itemIdentifiers(), (Ids{"A", "V"}));
    EXPECT_EQ(second->displayMode(), 3);
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(other->itemIdentifiers(), (Ids{"A", ToolbarSeparatorItemIdentifier, "V"}));
    EXPECT_TRUE(other->isVisible());

    // A toolbar made later takes the saved configuration over the defaults.
    auto later = makeToolbar("T1", delegate);
    EXPECT_EQ(later->itemIdentifiers(), (Ids{"A", "V"}));
    EXPECT_EQ(later->displayMode(), 3);

    // Without autosaving nothing is read or written.
    auto plain = makeToolbar("T1", delegate, false);
    // It has the same identifier as the saved configuration, yet shows the delegate's three
    // defaults, because its autosaving is off.
    EXPECT_EQ(plain->itemIdentifiers(), (Ids{"A", ToolbarSeparatorItemIdentifier, "V"}));
    plain->setDisplayMode(ToolbarDisplayModeIconOnly);
    EXPECT_EQ(UserDefaults::standard().dictionary(Toolbar::defaultsKey("T1")).at("DisplayMode").intValue(), 3);

    // A configuration given whole; a mode out of range becomes the default.
    plain->setConfigurationFromDictionary(
        Dictionary{{"ItemIdentifiers", Value(Array{Value("B")})}, {"DisplayMode", Value(9)}});
    EXPECT_EQ(plain->itemIdentifiers(), (Ids{"B"}));
    // 9 is no display mode, so it is replaced instead of kept or refused along with the rest.
    EXPECT_EQ(plain->displayMode(), ToolbarDisplayModeDefault);
    EXPECT_TRUE(plain->isVisible());
}

TEST_F(ToolbarTest, ShowingAndHidingTheToolbarKeepsTheContentSize) {
    auto delegate = make<Delegate>();
    auto window = make<Window>(Rect(100, 100, 300, 200));
    // Content and frame are measured before there is a toolbar, as the sizes to hold or return to
    // below.
    const Size content = window->contentView()->frame().size;
    const Rect frame = window->frame();
    auto bar = makeToolbar("T1", delegate);
    window->setToolbar(bar);
    EXPECT_EQ(bar->window(), window.get());
    EXPECT_EQ(window->toolbar(), bar);
    EXPECT_EQ(window->contentView()->frame().size, content);
    // The window grows to make room, so the toolbar takes nothing from the content.
    EXPECT_GT(window->frame().size.height, frame.size.height);
    // The view item's view belongs to the window.
    EXPECT_EQ(delegate->view->window(), window.get());

    bar->setVisible(false);
    EXPECT_EQ(window->contentView()->frame().size, content);
    EXPECT_EQ(window->frame().size.height, frame.size.height);
    bar->setVisible(true);
    window->setToolbar(nullptr);
    EXPECT_EQ(bar->window(), nullptr);
    EXPECT_EQ(delegate->view->window(), nullptr);
    EXPECT_EQ(window->frame().size.height, frame.size.height);
    EXPECT_EQ(window->contentView()->frame().size, content);
}

TEST_F(ToolbarTest, TheWindowsUpdateValidatesItemsWithAnActionThroughTheirTarget) {
    auto delegate = make<Delegate>();
    auto window = make<Window>(Rect(100, 100, 300, 200));
    auto bar = makeToolbar("T1", delegate);
    window->setToolbar(bar);
    delegate->allowA = false;
    // Of the three items only "A" has an action, so one update asks one question, and the refusal
    // disables the item.
    window->update();
    EXPECT_FALSE(bar->items()[0]->isEnabled());
    EXPECT_EQ(delegate->validations, 1);   // the view item and the separator are not asked
    delegate->allowA = true;
    window->update();
    EXPECT_TRUE(bar->items()[0]->isEnabled());
    // A hidden toolbar is not validated.
    bar->setVisible(false);
    window->update();
    // Two updates with the toolbar shown asked once each; the third, with it hidden, added
    // nothing.
    EXPECT_EQ(delegate->validations, 2);
}

TEST_F(ToolbarTest, TheCustomizationSheetAddsAndRemovesAllowedItems) {
    auto delegate = make<Delegate>();
    auto window = make<Window>(Rect(100, 100, 300, 200));
    auto bar = makeToolbar("T1", delegate);
    bar->runCustomizationPalette();   // no window yet
    EXPECT_FALSE(bar->customizationPaletteIsRunning());
    window->setToolbar(bar);

    // The toolbar has a window by now, so only the customization setting can be what keeps the
    // sheet away.
    bar->setAllowsUserCustomization(false);
    bar->runCustomizationPalette();
    EXPECT_FALSE(bar->customizationPaletteIsRunning());
    bar->setAllowsUserCustomization(true);
    bar->runCustomizationPalette();
    ASSERT_TRUE(bar->customizationPaletteIsRunning());
    EXPECT_EQ(window->attachedSheet(), bar->customizationPalette());

    // One switch per allowed item, on for the items shown.
    EXPECT_EQ(paletteSwitch(*bar, "Label A")->state(), 1);
    EXPECT_EQ(paletteSwitch(*bar, "Label B")->state(), 0);
    EXPECT_EQ(paletteSwitch(*bar, "Flexible Space")->state(), 0);

    // "B" is added at the end and "A" is then taken from the front: A, separator, V becomes A,
    // separator, V, B and finally separator, V, B.
    paletteSwitch(*bar, "Label B")->performClick();
    paletteSwitch(*bar, "Label A")->performClick();
    EXPECT_EQ(bar->itemIdentifiers(), (Ids{ToolbarSeparatorItemIdentifier, "V", "B"}));
    EXPECT_EQ(UserDefaults::standard().dictionary(Toolbar::defaultsKey("T1")).at("ItemIdentifiers").asArray().size(),
              3u);

    paletteSwitch(*bar, "Use Default Set")->performClick();
    // Going back to the defaults brings "A" in and drops "B", and the switches of the open sheet
    // follow.
    EXPECT_EQ(bar->itemIdentifiers(), delegate->defaults);
    EXPECT_EQ(paletteSwitch(*bar, "Label A")->state(), 1);
    EXPECT_EQ(paletteSwitch(*bar, "Label B")->state(), 0);

    paletteSwitch(*bar, "Done")->performClick();
    EXPECT_FALSE(bar->customizationPaletteIsRunning());
    EXPECT_EQ(window->attachedSheet(), nullptr);
}

TEST_F(ToolbarTest, LabelsOnlyShowAViewItemsMenuFormInsteadOfItsView) {
    auto delegate = make<Delegate>();
    auto window = make<Window>(Rect(100, 100, 300, 200));
    auto bar = makeToolbar("T1", delegate);
    auto form = make<MenuItem>("Label V");
    form->setSubmenu(make<Menu>("Label V"));
    form->submenu()->addItem(make<MenuItem>("Entry"));
    // Index 2 is the view item, behind "A" and the separator.
    bar->items()[2]->setMenuFormRepresentation(form);
    window->setToolbar(bar);
    EXPECT_EQ(delegate->view->window(), window.get());
    bar->setDisplayMode(ToolbarDisplayModeLabelOnly);
    // With labels only, the menu form stands in for the view, which leaves the window until
    // another mode brings it back.
    EXPECT_EQ(delegate->view->window(), nullptr);
    bar->setDisplayMode(ToolbarDisplayModeIconOnly);
    EXPECT_EQ(delegate->view->window(), window.get());
    // A view item without a menu form keeps its view.
    bar->items()[2]->setMenuFormRepresentation(nullptr);
    bar->setDisplayMode(ToolbarDisplayModeLabelOnly);
    EXPECT_EQ(delegate->view->window(), window.get());
}
