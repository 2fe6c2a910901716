/*
 * Builds one description of a login window as nested values, loads it, and checks the objects that
 * come out. The loader makes the objects, connects outlets, targets and delegates by name, and
 * then wakes the custom objects and the owner. The classes here record what they saw when they
 * were woken, so that the tests can check the order afterwards. Further tests cover loading a
 * single object, failing loads and the spelling of masks.
 */
#include "UiTesting.h"

#include "platform/core/ClassRegistry.h"
#include "platform/core/PropertyList.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <filesystem>

using namespace platform;
using namespace platform::ui;

namespace {

// Stands for the program's object that a file is loaded for. It fills its outlets when woken and
// keeps the sender of each action, so a test can tell which control sent it.
class Owner : public Object, public InterfaceAwaking, public WindowDelegate {
public:
    Owner() {
        // The file holds actions only as text such as "press:", so the selectors are registered by
        // name here. An Owner therefore has to be made before the description is loaded.
        Actions::registerOnce<Owner>({
            Selector::method<Owner>("press:", &Owner::press),
            Selector::method<Owner>("choose:", &Owner::choose),
        });
    }
    void press(const Ref<Object>& sender) { pressedBy = sender; }
    void choose(const Ref<Object>& sender) { chosenBy = sender; }
    void awakeFromInterface(InterfaceFile& file) override {
        window = file.outlet<Window>("window");
        field = file.outlet<TextField>("nameField");
        choices = file.outlet<Matrix>("choices");
        // Copies the flag as it stands at this moment: it stays false if the owner is woken before
        // the helper.
        awokeAfterHelper = helperAwoke;
    }
    Ref<Window> window;
    Ref<TextField> field;
    Ref<Matrix> choices;
    Ref<Object> pressedBy, chosenBy;
    bool helperAwoke = false, awokeAfterHelper = false;
};

// Remembers its superview from the time of waking, which shows whether the view tree was already
// built by then.
class TestBadge : public View {
public:
    void awakeFromNib() override { superviewAtAwake = superview(); }
    View* superviewAtAwake = nullptr;
};

class TestHelper : public Object, public InterfaceAwaking {
public:
    void awakeFromInterface(InterfaceFile& file) override {
        // Passing this asks for the helper's own outlet "field", which the description ties to the
        // object named "nameField". The owner instead asks for objects by their names in the file.
        field = file.outlet<TextField>("field", this);
        // The cast gives null for a missing owner or one of another class, and the flag is then
        // left alone.
        if (auto owner = std::dynamic_pointer_cast<Owner>(file.owner())) owner->helperAwoke = true;
    }
    Ref<TextField> field;
};

// Returns a fresh value on each call, so a test can change its copy without touching the others.
// Names tie the parts together: "Owner" is no object in the list but the owner handed to the
// loader.
Value description() {
    auto d = [](std::initializer_list<std::pair<const std::string, Value>> items) { return Value::dictionary(items); };
    Value button = d({{"class", "Button"},
                      {"name", "ok"},
                      {"frame", "{{200, 10}, {80, 24}}"},
                      {"title", "OK"},
                      {"target", "Owner"},
                      {"action", "press:"},
                      {"keyEquivalent", "\r"},
                      {"tag", 7}});
    Value field = d({{"class", "TextField"},
                     {"name", "nameField"},
                     {"frame", "{{10, 60}, {150, 22}}"},
                     {"editable", true},
                     {"stringValue", "guest"},
                     {"delegate", "Owner"}});
    // Has no "editable" key, unlike the field above; the first test expects such a text field to
    // be read-only.
    Value label =
        d({{"class", "TextField"}, {"name", "label"}, {"frame", "{{10, 90}, {150, 17}}"}, {"stringValue", "Name:"}});
    // "class" gives the built-in kind and "customClass" the registered class that is really made.
    // The controlID pair is what viewWithControlID looks for.
    Value badge = d({{"class", "View"},
                     {"customClass", "TestBadge"},
                     {"name", "badge"},
                     {"frame", "{{5, 5}, {20, 20}}"},
                     {"controlID", Value::array({"Brim", 12})}});
    Value box = d({{"class", "Box"},
                   {"name", "box"},
                   {"title", "Group"},
                   {"frame", "{{170, 60}, {120, 80}}"},
                   {"subviews", Value::array({badge})}});
    Value cells = Value::array({d({{"title", "One"}, {"tag", 1}}), d({{"title", "Two"}, {"tag", 2}})});
    Value matrix = d({{"class", "Matrix"},
                      {"name", "choices"},
                      {"frame", "{{10, 120}, {100, 40}}"},
                      {"mode", "radio"},
                      {"cellClass", "ButtonCell"},
                      {"rows", 2},
                      {"columns", 1},
                      {"cellSize", "{100, 18}"},
                      {"cells", cells},
                      {"target", "Owner"},
                      {"action", "choose:"}});
    Value window = d({{"class", "Window"},
                      {"name", "window"},
                      {"title", "Login"},
                      {"frame", "{{100, 100}, {300, 200}}"},
                      {"delegate", "Owner"},
                      {"subviews", Value::array({button, field, label, box, matrix})}});
    Value helper = d({{"class", "Object"},
                      {"customClass", "TestHelper"},
                      {"name", "helper"},
                      {"outlets", d({{"field", "nameField"}})}});
    // The order matters to the tests: the helper is element 1, which the failing load below
    // changes by index.
    return d({{"objects", Value::array({window, helper})}});
}

class InterfaceFileTest : public uitest::UiTest {
protected:
    // Custom classes are found by the text in "customClass", so both must be registered before any
    // description that names them is loaded.
    void SetUp() override {
        UiTest::SetUp();
        ClassRegistry::shared().registerClass<TestBadge>("TestBadge");
        ClassRegistry::shared().registerClass<TestHelper>("TestHelper");
    }
};

}   // namespace

TEST_F(InterfaceFileTest, MakesWindowsControlsAndCustomClassesAndConnectsThem) {
    // Through a real file, as the programs load them.
    std::string path = std::filesystem::temp_directory_path() / ("login-" + std::to_string(::getpid()) + ".interface");
    // Writing and reading back means that numbers and flags, such as tag 7 and "editable", must
    // survive the stored form too.
    ASSERT_TRUE(PropertyList::write(description(), path));
    auto owner = make<Owner>();
    std::string error;
    auto file = InterfaceFile::loadFile(path, owner, &error);
    // Removed before the result is checked, so a failed load does not leave the file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(file) << error;

    ASSERT_TRUE(owner->window);
    EXPECT_EQ(owner->window->title(), "Login");
    EXPECT_EQ(owner->window->delegate(), owner);
    // The frame in the file gives the size of the content, without the title bar.
    EXPECT_EQ(owner->window->contentRect().size, (Size{300, 200}));
    ASSERT_TRUE(owner->field);
    EXPECT_EQ(owner->field->stringValue(), "guest");
    EXPECT_TRUE(owner->field->isEditable());
    EXPECT_EQ(owner->field->delegate(), owner);
    EXPECT_FALSE(file->object<TextField>("label")->isEditable());

    // Actions reach the owner with the control as sender.
    auto ok = file->object<Button>("ok");
    ok->performClick();
    EXPECT_EQ(owner->pressedBy, ok);
    EXPECT_EQ(ok->tag(), 7);
    // Return presses the button whose key equivalent it is.
    owner->pressedBy = nullptr;
    // The click above had already set pressedBy to this button, so it was cleared first; only the
    // key event can set it again.
    owner->window->sendEvent(Event::key(EventType::KeyDown, "\r", 0, "\r", false, owner->window.get()));
    EXPECT_EQ(owner->pressedBy, ok);

    // Matrix cells from the file, of the matrix's cell class.
    ASSERT_TRUE(owner->choices);
    ASSERT_EQ(owner->choices->numberOfRows(), 2);
    // The cast succeeds only if the matrix made its cells from "cellClass"; a plain cell would
    // give null.
    auto two = std::dynamic_pointer_cast<ButtonCell>(owner->choices->cellWithTag(2));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->title(), "Two");
    owner->choices->selectCellWithTag(2);
    owner->choices->sendAction();
    // The sender is the matrix itself, not the selected cell.
    EXPECT_EQ(owner->chosenBy, owner->choices);

    // Custom classes made by name, awake once everything is connected.
    auto badge = file->object<TestBadge>("badge");
    ASSERT_TRUE(badge);
    // Subviews of a box go into its content view, not directly under the box.
    EXPECT_EQ(badge->superviewAtAwake, file->object<Box>("box")->contentView().get());
    // The search goes down the tree: the badge sits inside the box, not directly in the window's
    // content view.
    EXPECT_EQ(owner->window->contentView()->viewWithControlID("Brim", 12), badge.get());
    auto helper = file->object<TestHelper>("helper");
    ASSERT_TRUE(helper);
    EXPECT_EQ(helper->field, owner->field);
    // True only if the helper was woken first, since the owner copied the helper's flag in its own
    // awakeFromInterface.
    EXPECT_TRUE(owner->awokeAfterHelper);
}

TEST_F(InterfaceFileTest, LoadsOneNamedObjectOrReportsWhatIsWrong) {
    auto owner = make<Owner>();
    std::string error;
    // The last argument picks one object. The helper's outlet names a field inside the window,
    // which is not loaded here, and the load succeeds all the same.
    auto file = InterfaceFile::loadDescription(description(), owner, &error, "helper");
    ASSERT_TRUE(file) << error;
    EXPECT_TRUE(file->object("helper"));
    EXPECT_FALSE(file->object("window"));

    Value wrong = description();
    // Element 1 is the helper; its class is now one that nobody registered.
    wrong.mutableDictionary()["objects"].mutableArray()[1].set("customClass", "NoSuchClass");
    EXPECT_FALSE(InterfaceFile::loadDescription(wrong, owner, &error));
    // The message has to name the class, so that a reader can find the wrong entry.
    EXPECT_NE(error.find("NoSuchClass"), std::string::npos);
    // Three more ways to fail: a name that no object has, a description that is text and not a
    // dictionary, and a file that does not exist. Each gives null.
    EXPECT_FALSE(InterfaceFile::loadDescription(description(), owner, &error, "nothing"));
    EXPECT_FALSE(InterfaceFile::loadDescription(Value("text"), owner, &error));
    EXPECT_FALSE(InterfaceFile::load("NoSuchInterfaceFile", owner, &error));
}

TEST_F(InterfaceFileTest, MasksAreReadFromFlagNamesOrNumbers) {
    auto d = [](std::initializer_list<std::pair<const std::string, Value>> items) { return Value::dictionary(items); };
    // "odd" is no known flag. It is skipped and does not fail the load: the mask below is exactly
    // the other two flags.
    Value view = d({{"class", "View"}, {"name", "sized"}, {"autoresizing", Value::array({"width", "minY", "odd"})}});
    Value window = d({{"class", "Window"},
                      {"name", "w"},
                      {"style", Value::array({"titled", "closable"})},
                      {"subviews", Value::array({view})}});
    // A number is taken as the finished mask, here two flags joined.
    Value numbered = d({{"class", "Panel"}, {"name", "p"}, {"style", int(TitledWindowMask | ResizableWindowMask)}});
    Value plain = d({{"title", "Plain"}, {"name", "plain"}, {"keyEquivalent", "p"}});
    Value chord = d({{"title", "Chord"},
                     {"name", "chord"},
                     {"keyEquivalent", "c"},
                     {"modifiers", Value::array({"shift", "option", "control"})}});
    Value menu = d({{"class", "Menu"}, {"name", "m"}, {"items", Value::array({plain, chord})}});
    std::string error;
    // A null owner is fine here, as nothing in this description refers to "Owner".
    auto file =
        InterfaceFile::loadDescription(d({{"objects", Value::array({window, numbered, menu})}}), nullptr, &error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->object<View>("sized")->autoresizingMask(), ViewWidthSizable | ViewMinYMargin);
    EXPECT_EQ(file->object<Window>("w")->styleMask(), TitledWindowMask | ClosableWindowMask);
    EXPECT_EQ(file->object<Window>("p")->styleMask(), TitledWindowMask | ResizableWindowMask);
    // Without "modifiers" a key equivalent gets Command.
    EXPECT_EQ(file->object<MenuItem>("plain")->keyEquivalentModifierMask(), CommandKeyMask);
    // A given list replaces that default and is not added to it, so Command is absent here.
    EXPECT_EQ(file->object<MenuItem>("chord")->keyEquivalentModifierMask(),
              ShiftKeyMask | AlternateKeyMask | ControlKeyMask);
}
