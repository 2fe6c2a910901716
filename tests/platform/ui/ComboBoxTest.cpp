// The combo box: its list, a text kept apart from the selection, a value
// picked from the list (through the arrow) or typed, and the interface
// files that make one.
#include "UiTesting.h"

#include "platform/ui/ComboBox.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace platform;
using namespace platform::ui;

namespace {

// Records what the combo box reports on its three paths: text changes and selection changes
// through the delegate, and the action through the target. Keeping the lists apart lets a test
// tell which of them a step triggered.
class Watcher : public Object, public ComboBoxDelegate {
public:
    void controlTextDidChange(TextField& f) override { texts.push_back(f.stringValue()); }
    void comboBoxSelectionDidChange(ComboBox& box) override { selections.push_back(box.indexOfSelectedItem()); }
    void picked(const Ref<Object>& sender) { senders.push_back(sender); }
    std::vector<std::string> texts;
    std::vector<int> selections;
    std::vector<Ref<Object>> senders;
};

// Puts one combo box in a visible key window, with a single Watcher as both its delegate and its
// target.
class ComboBoxTest : public uitest::UiTest {
protected:
    Ref<Window> window;
    Ref<ComboBox> box;
    Ref<Watcher> watcher;
    void SetUp() override {
        UiTest::SetUp();
        window = make<Window>(Rect(100, 100, 300, 100));
        window->setTitle("ComboBoxTest");
        box = make<ComboBox>(Rect(10, 10, 200, 26));
        watcher = make<Watcher>();
        box->setDelegate(watcher);
        box->setTarget(watcher);
        box->setAction(Selector::method<Watcher>("picked:", &Watcher::picked));
        window->contentView()->addSubview(box);
        window->makeKeyAndOrderFront();
        // Lets the events from showing the window be handled before the test body starts.
        Application::shared().processEvents();
    }
    void TearDown() override {
        window->orderOut();
        UiTest::TearDown();
    }
    // Finds the Qt line edit inside the window by the title that SetUp gives it, so the two
    // strings must agree. Returns null when there is no such window or it holds no line edit.
    QLineEdit* lineEditor() const {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowTitle().startsWith("ComboBoxTest"))
                for (QLineEdit* e : w->findChildren<QLineEdit*>()) return e;
        return nullptr;
    }
    // A click on the arrow at the right end.
    void clickArrow() {
        // The point lies 4 inside the right edge, x = 196 for a box 200 wide, and is converted to
        // window coordinates because the event is sent to the window.
        Point p = box->convertPointToView(Point{box->bounds().maxX() - 4, 5}, nullptr);
        window->sendEvent(Event::mouse(EventType::LeftMouseDown, p, 0, 1, window.get()));
    }
};

}   // namespace

TEST_F(ComboBoxTest, TheListAndTheSelection) {
    box->addItemsWithObjectValues({"root", "daemon", "staff"});
    box->insertItemWithObjectValue("admin", 1);
    EXPECT_EQ(box->objectValues(), (std::vector<std::string>{"root", "admin", "daemon", "staff"}));
    EXPECT_EQ(box->indexOfSelectedItem(), -1);
    EXPECT_EQ(box->objectValueOfSelectedItem(), "");

    box->selectItemWithObjectValue("daemon");
    // The insert at 1 moved daemon from index 1 to 2.
    EXPECT_EQ(box->indexOfSelectedItem(), 2);
    EXPECT_EQ(box->stringValue(), "daemon") << "a selected item is shown as the text";
    // Inserting before the selection and removing another item keep it on
    // the same value; removing it leaves nothing selected.
    box->insertItemWithObjectValue("bin", 0);
    // The selected index follows its value: bin at 0 moves daemon from 2 to 3, and removing root
    // ahead of it brings it back to 2.
    EXPECT_EQ(box->objectValueOfSelectedItem(), "daemon");
    box->removeItemWithObjectValue("root");
    EXPECT_EQ(box->objectValueOfSelectedItem(), "daemon");
    box->removeItemAtIndex(box->indexOfSelectedItem());
    EXPECT_EQ(box->indexOfSelectedItem(), -1);
    EXPECT_EQ(box->stringValue(), "daemon") << "the text stays";

    // The text and the selection are apart: setting the text selects nothing.
    box->selectItemAtIndex(0);
    box->setStringValue("nobody");
    EXPECT_EQ(box->objectValueOfSelectedItem(), "bin");
    // Index 9 is past the end of the three items: it clears the selection and leaves the text as
    // it was.
    box->selectItemAtIndex(9);
    EXPECT_EQ(box->indexOfSelectedItem(), -1);
    EXPECT_EQ(box->stringValue(), "nobody");
    box->removeAllItems();
    EXPECT_EQ(box->numberOfItems(), 0);
    // An index outside the list, here any index of an empty one, gives an empty string.
    EXPECT_EQ(box->itemObjectValueAtIndex(0), "");
    EXPECT_TRUE(watcher->senders.empty()) << "no action for what the program does";
}

TEST_F(ComboBoxTest, PickingFromTheArrowOrTypingIntoTheField) {
    box->addItemsWithObjectValues({"root", "daemon", "staff"});
    box->selectItemAtIndex(0);

    // Stands in for the user's pick from the list that the arrow opens, so it has to be set before
    // the click.
    Menu::setScriptedChoice(2);
    clickArrow();
    EXPECT_EQ(box->objectValueOfSelectedItem(), "staff");
    EXPECT_EQ(box->stringValue(), "staff");
    // The entry 2 stands alone, so selecting index 0 from the program above did not notify the
    // delegate; the user's pick did.
    EXPECT_EQ(watcher->selections, (std::vector<int>{2}));
    ASSERT_EQ(watcher->senders.size(), 1u);
    EXPECT_EQ(watcher->senders[0], box);

    Menu::setScriptedChoice(-1);   // dismissed
    clickArrow();
    // Dismissing the list keeps staff selected and sends no second action.
    EXPECT_EQ(box->indexOfSelectedItem(), 2);
    EXPECT_EQ(watcher->senders.size(), 1u);

    // Typed text reaches the field and its delegate; the selection stays.
    QLineEdit* editor = lineEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_LT(editor->width(), int(box->frame().width())) << "the arrow keeps its place beside the text";
    editor->setFocus();
    // With the whole text selected, the first key replaces staff, so the result is wheel and not
    // staffwheel.
    editor->selectAll();
    QTest::keyClicks(editor, "wheel");
    EXPECT_EQ(box->stringValue(), "wheel");
    ASSERT_FALSE(watcher->texts.empty());
    // The delegate may be told of the partial texts on the way, so the test looks at the last one.
    EXPECT_EQ(watcher->texts.back(), "wheel");
    EXPECT_EQ(box->objectValueOfSelectedItem(), "staff");

    // Disabled: the list does not open (the scripted choice is still
    // waiting when it is enabled again).
    box->setEnabled(false);
    Menu::setScriptedChoice(0);
    clickArrow();
    // Had the list opened, the scripted 0 would have selected root; the selection is still staff
    // at 2.
    EXPECT_EQ(box->indexOfSelectedItem(), 2);
    box->setEnabled(true);
    // No new choice is set here: this click uses up the 0 left over from the disabled one.
    clickArrow();
    EXPECT_EQ(box->objectValueOfSelectedItem(), "root");
}

TEST_F(ComboBoxTest, InterfaceFilesMakeAnEditableOneWithItsValues) {
    // The name is the key for the lookup below, and selectedIndex counts from 0, so 1 means
    // www-data. Selecting it also fills in the text, as a selection made in code does.
    Dictionary combo{{"class", Value("ComboBox")},
                     {"name", Value("ownerCombo")},
                     {"frame", Value("{{0, 0}, {150, 26}}")},
                     {"items", Value(Array{Value("root"), Value("www-data")})},
                     {"selectedIndex", Value(1)}};
    Dictionary description{{"objects", Value(Array{Value(combo)})}};
    std::string error;
    auto file = InterfaceFile::loadDescription(Value(description), nullptr, &error);
    ASSERT_TRUE(file) << error;
    auto made = file->object<ComboBox>("ownerCombo");
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->isEditable());
    EXPECT_EQ(made->objectValues(), (std::vector<std::string>{"root", "www-data"}));
    EXPECT_EQ(made->objectValueOfSelectedItem(), "www-data");
    EXPECT_EQ(made->stringValue(), "www-data");
}
