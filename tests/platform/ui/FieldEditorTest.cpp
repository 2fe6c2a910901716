// The window's field editor: one per window, placed by a cell as a subview
// of its control, the delegate's calls over a session, the keys and clicks
// that end it, growing with the text within its limits, undo.
#include "UiTesting.h"

#include "platform/ui/Actions.h"
#include "platform/ui/FieldEditor.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextFieldCell.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::ui;

namespace {

// Writes down what the editor tells it; may refuse the first change, and
// may end editing and empty its control from inside textDidEndEditing as
// the file views do.
class Recorder : public Object, public TextDelegate {
public:
    // The text logged is the one after the keystroke: typing n over the whole name gives
    // "should-begin n". When the answer is false the editor puts the old text back.
    bool textShouldBeginEditing(FieldEditor& fe) override {
        log.push_back("should-begin " + fe.string());
        return allowBegin;
    }
    void textDidBeginEditing(FieldEditor& fe) override { log.push_back("did-begin " + fe.string()); }
    void textDidChange(FieldEditor& fe) override { log.push_back("did-change " + fe.string()); }
    // The call is logged before anything is tidied up, because endEditingFor() comes back to the
    // editor while it is still telling of the end. A second call caused by that would show as a
    // second entry.
    void textDidEndEditing(FieldEditor& fe) override {
        log.push_back("did-end " + fe.string());
        endedWith = fe.textMovement();
        // The fixture sets the window and the control but leaves tidyUp empty, so this runs only
        // in a test that asks for it.
        if (window && tidyUp) {
            window->endEditingFor(tidyUp.get());
            // The list is held in a local while the loop takes the views out of the control.
            auto subs = control->subviews();
            for (auto& s : subs) s->removeFromSuperview();
        }
    }
    std::vector<std::string> log;
    bool allowBegin = true;
    TextMovement endedWith = TextMovement::Other;
    // The window and the control are plain pointers to objects the fixture owns; the recorder does
    // not keep them alive.
    Window* window = nullptr;
    View* control = nullptr;
    Ref<Object> tidyUp;   // the object to end editing for inside did-end
};

// A control that takes the keys when the editor gives them back.
class Control : public View {
public:
    using View::View;
    // Without this the control could not take the keys back after a session, which the tests check
    // through firstResponder().
    bool acceptsFirstResponder() const override { return true; }
    // With y growing downwards a frame's origin is its top left corner, so the name's place and
    // the points clicked are measured from the top.
    bool isFlipped() const override { return true; }
    // White differs from the background colour set in the undo test, so a single pixel shows
    // whether the editor was drawn there.
    void drawRect(GraphicsContext& c, const Rect& r) override { c.fillRect(r, Color::whiteColor()); }
};

// The members are public because the case table reaches them through a FieldEditorTest&. The test
// body is in a derived class, and C++ does not let that class use protected members through a
// reference to its base.
class FieldEditorTest : public uitest::UiTest {
public:
    void SetUp() override {
        UiTest::SetUp();
        window = make<Window>(Rect(60, 60, 400, 300));
        control = make<Control>(Rect(20, 20, 320, 220));
        other = make<Control>(Rect(20, 250, 100, 40));
        window->contentView()->addSubview(control);
        window->contentView()->addSubview(other);
        // The name has ten characters, which is where the 10s for lengths and caret positions in
        // the tests come from.
        cell = make<TextFieldCell>("report.txt");
        cell->setFont(Font::systemFont(13));
        delegate = make<Recorder>();
        delegate->window = window.get();
        delegate->control = control.get();
        window->orderFront();
        Application::shared().processEvents();
    }
    // The window is closed while the control, the cell and the delegate still exist, since closing
    // ends a running session and tells the delegate.
    void TearDown() override {
        window->close();
        UiTest::TearDown();
    }
    // Makes the editor on the first call and gives the same one afterwards, so tests can go on
    // using a pointer from an earlier session.
    FieldEditor* editor() { return window->fieldEditor(true, cell.get()); }
    // Starts a session over the whole name at the name's place.
    FieldEditor* startSelected() {
        FieldEditor* fe = editor();
        // The whole text is selected, so the first key typed replaces it instead of adding to it.
        cell->selectWithFrame(nameFrame, *control, fe, delegate, 0, int(cell->stringValue().size()));
        return fe;
    }
    // The key goes through the application and not straight to the editor, so it arrives only if
    // the editor has the keys. Each call is one event; longer texts are typed in a loop.
    void type(const std::string& chars, unsigned modifiers = 0) {
        Application::shared().sendEvent(Event::key(EventType::KeyDown, chars, modifiers, chars, false, window.get()));
    }
    // The point is in the view's own coordinates. Converting to nullptr gives window coordinates,
    // which the events carry.
    void clickAt(View& v, Point p) {
        Point w = v.convertPointToView(p, nullptr);
        Application::shared().sendEvent(Event::mouse(EventType::LeftMouseDown, w, 0, 1, window.get()));
        Application::shared().sendEvent(Event::mouse(EventType::LeftMouseUp, w, 0, 1, window.get()));
    }

    // In the control's coordinates: x from 40 to 160, y from 100 to 118. Clicks meant to miss the
    // editor have to lie outside this.
    const Rect nameFrame{40, 100, 120, 18};
    Ref<Window> window;
    Ref<Control> control, other;
    Ref<TextFieldCell> cell;
    Ref<Recorder> delegate;
};

}   // namespace

TEST_F(FieldEditorTest, EachWindowHasOneEditorMadeOnDemand) {
    // With false the window only reports an editor it already has, so this has to come before the
    // first call with true.
    EXPECT_EQ(window->fieldEditor(false), nullptr);
    FieldEditor* fe = window->fieldEditor(true, cell.get());
    ASSERT_NE(fe, nullptr);
    // The object passed in does not select a different editor: the cell and the control are given
    // the same one.
    EXPECT_EQ(window->fieldEditor(true, control.get()), fe);
    EXPECT_EQ(window->fieldEditor(false), fe);
    auto second = make<Window>(Rect(10, 10, 100, 100));
    EXPECT_NE(second->fieldEditor(true), fe);
    EXPECT_FALSE(fe->isEditing());
    // TearDown() closes only the fixture's window, so this one is closed here.
    second->close();
}

TEST_F(FieldEditorTest, ACellPlacesTheEditorAsASubviewOfItsControl) {
    cell->setAlignment(TextAlignment::Center);
    FieldEditor* fe = startSelected();
    ASSERT_EQ(fe->superview(), control.get());
    EXPECT_EQ(control->subviews().size(), 1u);
    // The frame is the one passed in, with no conversion, because the editor is a subview of the
    // control the frame was measured in.
    EXPECT_EQ(fe->frame(), nameFrame);
    EXPECT_EQ(fe->string(), "report.txt");
    EXPECT_EQ(fe->font().pointSize(), 13);
    EXPECT_EQ(fe->alignment(), TextAlignment::Center);
    int start = -1, length = -1;
    fe->selectedRange(&start, &length);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 10);
    EXPECT_TRUE(fe->isEditing());
    EXPECT_EQ(fe->client(), cell);
    EXPECT_EQ(fe->delegate(), delegate);
    EXPECT_EQ(window->firstResponder(), fe);
    // Nothing was typed yet: the delegate has heard nothing.
    EXPECT_TRUE(delegate->log.empty());

    // A part of the name, and select all through the responder chain.
    cell->selectWithFrame(nameFrame, *control, fe, delegate, 2, 4);
    // The last two arguments are a start and a length, not an end: 2 and 4 pick "port" out of
    // "report.txt".
    fe->selectedRange(&start, &length);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(length, 4);
    // The action is sent to the first responder, so this also shows that the editor still has the
    // keys after the second call.
    EXPECT_TRUE(window->firstResponder()->tryToPerform(Actions::named("selectAll:"), nullptr));
    fe->selectedRange(&start, &length);
    EXPECT_EQ(length, 10);

    // Without a window nothing is placed.
    auto loose = make<Control>(Rect(0, 0, 50, 50));
    auto looseCell = make<TextFieldCell>("x");
    // This control was never added to a window. The call leaves the running session alone: the
    // editor keeps its superview and its client.
    looseCell->selectWithFrame(nameFrame, *loose, fe, delegate, 0, 1);
    EXPECT_EQ(fe->superview(), control.get());
    EXPECT_EQ(fe->client(), cell);
}

TEST_F(FieldEditorTest, TheDelegateHearsTheBeginningOnceAndEveryChange) {
    FieldEditor* fe = startSelected();
    // The first key replaces the selected name and asks for leave before the change is reported.
    // The second key brings a did-change only, since the beginning is told once in a session.
    type("n");
    type("b");
    EXPECT_EQ(fe->string(), "nb");
    EXPECT_EQ(delegate->log,
              (std::vector<std::string>{"should-begin n", "did-begin n", "did-change n", "did-change nb"}));
    // The key that deletes backwards is passed on too.
    type(utf8(keys::Delete));
    EXPECT_EQ(fe->string(), "n");
    EXPECT_EQ(delegate->log.back(), "did-change n");
}

TEST_F(FieldEditorTest, EditDeleteRemovesTheSelectionOnlyAndLeavesTheClipboard) {
    const Selector del = Actions::named("delete:");
    // No session: nothing answers the menu item, which is then disabled.
    EXPECT_EQ(Application::shared().targetForAction(del), nullptr);

    FieldEditor* fe = editor();
    cell->selectWithFrame(nameFrame, *control, fe, delegate, 2, 4);
    ASSERT_EQ(Application::shared().targetForAction(del), fe);
    // Put there before the action, so a delete that worked like a cut would be noticed by the
    // comparison below.
    Pasteboard::general().setString("on the clipboard");
    EXPECT_TRUE(Application::shared().sendAction(del, nullptr, nullptr));
    // The four characters from position 2 are gone: "report.txt" without "port" leaves "re.txt".
    EXPECT_EQ(fe->string(), "re.txt");
    EXPECT_EQ(delegate->log.back(), "did-change re.txt");
    EXPECT_EQ(Pasteboard::general().string(), "on the clipboard");

    // A caret alone deletes nothing.
    const auto heard = delegate->log.size();
    // The editor still answers the action when only a caret is left, so this returns true, but the
    // text stays and the delegate hears nothing.
    EXPECT_TRUE(Application::shared().sendAction(del, nullptr, nullptr));
    EXPECT_EQ(fe->string(), "re.txt");
    EXPECT_EQ(delegate->log.size(), heard);
}

TEST_F(FieldEditorTest, ARefusedBeginningKeepsTheTextAndTheSession) {
    delegate->allowBegin = false;
    FieldEditor* fe = startSelected();
    type("x");
    // The x would have replaced the whole name. The refusal undoes the change but not the session,
    // so the editor stays in place and goes on taking keys.
    EXPECT_EQ(fe->string(), "report.txt");
    EXPECT_TRUE(fe->isEditing());
    ASSERT_EQ(delegate->log.size(), 1u);
    // rfind() with position 0 only tests how the entry begins; the text after it is left open.
    EXPECT_EQ(delegate->log[0].rfind("should-begin", 0), 0u);
    // Asked again at the next change; accepted this time.
    delegate->allowBegin = true;
    // The caret is placed after the tenth character, so the s is added to the name whatever was
    // selected after the refusal.
    fe->setSelectedRange(10, 0);
    type("s");
    EXPECT_EQ(fe->string(), "report.txts");
    EXPECT_EQ(delegate->log.back(), "did-change report.txts");
}

TEST_F(FieldEditorTest, KeysClicksAndTheProgramEndTheSession) {
    struct Case {
        const char* name;
        // Takes the fixture as an argument, so the lambdas need no captures and can call type(),
        // clickAt() and the window.
        std::function<void(FieldEditorTest&)> end;
        TextMovement movement;
        const char* text;   // what the delegate sees at the end
        // Most cases leave this out and get true. Where it is false, the movement and the text of
        // the case are not looked at.
        bool ends = true;
    };
    const std::vector<Case> cases = {
        {"Return", [](FieldEditorTest& t) { t.type(utf8(keys::Return)); }, TextMovement::Return, "renamed"},
        {"Enter", [](FieldEditorTest& t) { t.type(utf8(keys::Enter)); }, TextMovement::Return, "renamed"},
        {"Tab", [](FieldEditorTest& t) { t.type(utf8(keys::Tab)); }, TextMovement::Tab, "renamed"},
        {"Shift-Tab", [](FieldEditorTest& t) { t.type(utf8(keys::BackTab), ShiftKeyMask); }, TextMovement::Backtab,
         "renamed"},
        {"Escape puts the old text back", [](FieldEditorTest& t) { t.type(utf8(keys::Escape)); }, TextMovement::Cancel,
         "report.txt"},
        {"a click in another view",
         [](FieldEditorTest& t) {
             t.clickAt(*t.other, Point{5, 5});
         },
         TextMovement::Other, "renamed"},
        {"a click elsewhere in the control",
         [](FieldEditorTest& t) {
             // x 300 and y 200 lie inside the control but well outside the editor, which ends at
             // 160 and 118.
             t.clickAt(*t.control, Point{300, 200});
         },
         TextMovement::Other, "renamed"},
        {"the program, for the cell", [](FieldEditorTest& t) { t.window->endEditingFor(t.cell.get()); },
         TextMovement::Other, "renamed"},
        {"the program, for the delegate", [](FieldEditorTest& t) { t.window->endEditingFor(t.delegate.get()); },
         TextMovement::Other, "renamed"},
        {"the program, for the control", [](FieldEditorTest& t) { t.window->endEditingFor(t.control.get()); },
         TextMovement::Other, "renamed"},
        {"the program, for any", [](FieldEditorTest& t) { t.window->endEditingFor(nullptr); }, TextMovement::Other,
         "renamed"},
        {"the cell", [](FieldEditorTest& t) { t.cell->endEditing(t.window->fieldEditor(false)); }, TextMovement::Other,
         "renamed"},
        {"a click inside the editor does not",
         [](FieldEditorTest& t) {
             t.clickAt(*t.window->fieldEditor(false), Point{2, 2});
         },
         TextMovement::Other, "", false},
        {"ending for another object does not", [](FieldEditorTest& t) { t.window->endEditingFor(t.other.get()); },
         TextMovement::Other, "", false},
        {"nor does another cell",
         [](FieldEditorTest& t) {
             // The editor's client is another cell, so a cell that did not start the session
             // cannot end it.
             auto c = make<TextFieldCell>("x");
             c->endEditing(t.window->fieldEditor(false));
         },
         TextMovement::Other, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->log.clear();
        // Each case begins with "report.txt" again, although earlier ones ended with "renamed":
        // ending a session does not write the text into the cell. That is left to the delegate.
        FieldEditor* fe = startSelected();
        for (char ch : std::string("renamed")) type(std::string(1, ch));
        // Emptied once more after the typing, so the comparison below sees only what the ending
        // itself brings.
        delegate->log.clear();
        c.end(*this);
        if (!c.ends) {
            EXPECT_TRUE(fe->isEditing());
            EXPECT_EQ(fe->superview(), control.get());
            EXPECT_TRUE(delegate->log.empty());
            // The session is still open in these cases and is ended here, so that the next case
            // starts without one.
            window->endEditingFor(nullptr);
            continue;
        }
        EXPECT_EQ(delegate->log, std::vector<std::string>{std::string("did-end ") + c.text});
        EXPECT_EQ(delegate->endedWith, c.movement);
        // The movement can still be read from the editor after the session, when its superview and
        // client are already gone.
        EXPECT_EQ(fe->textMovement(), c.movement);
        EXPECT_FALSE(fe->isEditing());
        EXPECT_EQ(fe->superview(), nullptr);
        EXPECT_TRUE(control->subviews().empty());
        EXPECT_EQ(fe->client(), nullptr);
        // The keys go back to the control, or to the view clicked.
        Responder* first = window->firstResponder();
        // Both are allowed, since a click in the other view may move the keys there while the
        // remaining endings give them back to the control.
        EXPECT_TRUE(first == control.get() || first == other.get());
        // Ending again tells nobody.
        window->endEditingFor(nullptr);
        // Ending directly on the editor is also without effect once no session runs, so the log
        // keeps its single entry.
        fe->endEditing(TextMovement::Return);
        EXPECT_EQ(delegate->log.size(), 1u);
    }
}

TEST_F(FieldEditorTest, EndingFromInsideTheDelegateTellsItOnce) {
    // The file views end editing for the cell and remove the control's
    // subviews while they are told of the end.
    delegate->tidyUp = cell;
    FieldEditor* fe = startSelected();
    type("z");
    type(utf8(keys::Return));
    EXPECT_EQ(delegate->log.back(), "did-end z");
    // During did-end the recorder ends editing for the cell again and removes the editor from the
    // control. The count makes sure that neither leads to another did-end, wherever it might stand
    // in the log.
    EXPECT_EQ(std::count_if(delegate->log.begin(), delegate->log.end(),
                            [](const std::string& s) { return s.rfind("did-end", 0) == 0; }),
              1);
    EXPECT_FALSE(fe->isEditing());
    EXPECT_TRUE(control->subviews().empty());

    // A new session while one runs ends the first one first.
    delegate->tidyUp = nullptr;
    delegate->log.clear();
    // Nothing is typed in this session, yet its delegate is told of the end below. did-end does
    // not depend on a did-begin.
    startSelected();
    auto second = make<Recorder>();
    auto otherCell = make<TextFieldCell>("other");
    // The same editor is handed to another cell and delegate. The old delegate has to hear the end
    // with the old text before the editor takes over "other".
    otherCell->selectWithFrame(Rect(0, 0, 80, 18), *control, fe, second, 0, 0);
    EXPECT_EQ(delegate->log, std::vector<std::string>{"did-end report.txt"});
    EXPECT_EQ(fe->client(), otherCell);
    EXPECT_EQ(fe->string(), "other");
    EXPECT_EQ(control->subviews().size(), 1u);
    window->endEditingFor(nullptr);
    EXPECT_EQ(second->log, std::vector<std::string>{"did-end other"});
}

TEST_F(FieldEditorTest, AClickPlacesTheCaret) {
    FieldEditor* fe = editor();
    // One unit inside the left edge and 9 down, half of the height of 18. The event needs window
    // coordinates, hence the conversion.
    Point left = control->convertPointToView(Point{nameFrame.origin.x + 1, nameFrame.origin.y + 9}, nullptr);
    Point right = control->convertPointToView(Point{nameFrame.maxX() - 1, nameFrame.origin.y + 9}, nullptr);
    Event atLeft = Event::mouse(EventType::LeftMouseDown, left, 0, 1, window.get());
    Event atRight = Event::mouse(EventType::LeftMouseDown, right, 0, 1, window.get());
    int start = -1, length = -1;
    // With a mouse event the cell sets a caret where the press was, so the length is 0, unlike the
    // selection made by selectWithFrame().
    cell->editWithFrame(nameFrame, *control, fe, delegate, &atLeft);
    fe->selectedRange(&start, &length);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 0);
    // The press near the right edge puts the caret after the last character, at 10.
    cell->editWithFrame(nameFrame, *control, fe, delegate, &atRight);
    fe->selectedRange(&start, &length);
    EXPECT_EQ(start, 10);
    EXPECT_EQ(length, 0);
}

TEST_F(FieldEditorTest, TheEditorGrowsWithItsTextWithinItsLimits) {
    // Grows sideways in one line, as under an icon.
    FieldEditor* fe = startSelected();
    fe->setHorizontallyResizable(true);
    fe->setVerticallyResizable(false);
    // The width may move between 60 and 200 while the height is held at 18 by equal limits.
    fe->setMinSize(Size{60, 18});
    fe->setMaxSize(Size{200, 18});
    std::string longName = "a-rather-long-file-name";
    for (char ch : longName) type(std::string(1, ch));
    EXPECT_EQ(fe->string(), longName);
    // An infinite width keeps the text on one line, so this is the width it needs without
    // wrapping.
    double need = fe->textSize(INFINITY).width;
    EXPECT_GE(need, Font::systemFont(13).widthOfString(longName));
    // The editor is as wide as its text needs until the maximum cuts it off: a need of 170 would
    // give 170, one of 230 gives 200.
    EXPECT_EQ(fe->frame().width(), std::min(200.0, need));
    EXPECT_EQ(fe->frame().height(), 18);
    EXPECT_EQ(fe->frame().origin, nameFrame.origin);
    for (int i = 0; i < 20; ++i) type("w");
    EXPECT_EQ(fe->frame().width(), 200);   // the maximum
    // Selecting everything makes the next key replace the long text, so the width has to shrink
    // again and stops at 60.
    fe->selectAll();
    type("i");
    EXPECT_EQ(fe->frame().width(), 60);   // the minimum
    window->endEditingFor(nullptr);

    // Grows downwards in a fixed width, wrapping, as in a column.
    cell->setWraps(true);
    fe = startSelected();
    fe->setHorizontallyResizable(false);
    fe->setVerticallyResizable(true);
    // The same width in both limits holds it at 120, so only the height can grow, from 18 up to
    // 60.
    fe->setMinSize(Size{120, 18});
    fe->setMaxSize(Size{120, 60});
    fe->setWidthTracksTextView(false);
    fe->setHeightTracksTextView(true);
    EXPECT_EQ(fe->containerSize().width, 120);
    // The caret goes to the end, so the name is kept and the twelve characters lengthen it to 22,
    // enough to need a second line.
    fe->setSelectedRange(10, 0);
    for (int i = 0; i < 12; ++i) type("x");
    EXPECT_EQ(fe->frame().width(), 120);
    double twoLines = fe->frame().height();
    EXPECT_GT(twoLines, 18);
    EXPECT_EQ(fe->containerSize().height, twoLines);   // follows the view
    for (int i = 0; i < 80; ++i) type("y");
    EXPECT_EQ(fe->frame().height(), 60);   // the maximum

    // The constrained size stays within the limits.
    fe->setConstrainedFrameSize(Size{500, 5});
    // Each side is limited on its own: 500 comes down to the maximum of 120, and 5 goes up to the
    // minimum of 18.
    EXPECT_EQ(fe->frame().size, (Size{120, 18}));
    fe->setConstrainedFrameSize(Size{120, 40});
    EXPECT_EQ(fe->frame().size, (Size{120, 40}));
    // Tracking the width: the container follows; stopping keeps its width.
    fe->setWidthTracksTextView(true);
    // setFrameSize() does not apply the limits: 100 is below the minimum of 120, and the container
    // still follows to 100.
    fe->setFrameSize(Size{100, 40});
    EXPECT_EQ(fe->containerSize().width, 100);
    fe->setWidthTracksTextView(false);
    // The view is widened to 110 after the tracking has stopped, and the container stays at 100.
    fe->setFrameSize(Size{110, 40});
    EXPECT_EQ(fe->containerSize().width, 100);
}

TEST_F(FieldEditorTest, UndoOnlyWhenAllowedAndTheSettingsLast) {
    FieldEditor* fe = startSelected();
    EXPECT_FALSE(fe->allowsUndo());
    type("a");
    // With undo off the shortcut does nothing, and the z is not typed as a letter either.
    type("z", CommandKeyMask);
    EXPECT_EQ(fe->string(), "a");
    EXPECT_FALSE(fe->canUndo());
    window->endEditingFor(nullptr);

    // The window allows undo once; every later session keeps it.
    fe->setAllowsUndo(true);
    fe->setBackgroundColor(Color::rgb(0.2, 0.9, 0.2));
    // The result is not needed: the window gives the same editor again, so `fe` is good for this
    // session too and has kept its settings.
    startSelected();
    EXPECT_TRUE(fe->allowsUndo());
    EXPECT_FALSE(fe->canUndo());   // a new text is no step to undo
    type("b");
    EXPECT_TRUE(fe->canUndo());
    type("z", CommandKeyMask);
    // Replacing the selected name with b is one step, so a single undo brings the whole name back.
    // The delegate hears it as an ordinary change.
    EXPECT_EQ(fe->string(), "report.txt");
    EXPECT_EQ(delegate->log.back(), "did-change report.txt");
    EXPECT_TRUE(fe->canRedo());
    fe->redo();
    EXPECT_EQ(fe->string(), "b");
    // Here undo comes as an action through the first responder, as a menu would send it, and has
    // the same effect as the key.
    EXPECT_TRUE(window->firstResponder()->tryToPerform(Actions::named("undo:"), nullptr));
    EXPECT_EQ(fe->string(), "report.txt");

    // Shown in its background colour over the control.
    Ref<Image> shot = window->snapshot();
    ASSERT_TRUE(shot);
    // A point near the top right corner of the editor, converted to window coordinates to pick a
    // pixel of the snapshot.
    Point p = control->convertPointToView(Point{nameFrame.maxX() - 3, nameFrame.origin.y + 2}, nullptr);
    Color c = shot->colorAt(int(p.x), int(p.y));
    // The control's white would give 1 for both components, which lies outside the tolerance of
    // 0.05 around 0.9 and 0.2.
    EXPECT_NEAR(c.greenComponent(), 0.9, 0.05);
    EXPECT_NEAR(c.redComponent(), 0.2, 0.05);
}

TEST_F(FieldEditorTest, AWindowClosedWhileEditingEndsTheSessionAndLeavesNothingBehind) {
    // This test uses a window and a control of its own, so it can drop the last references to
    // them; the fixture's stay until TearDown().
    auto w = make<Window>(Rect(10, 10, 200, 100));
    auto v = make<Control>(Rect(0, 0, 200, 100));
    w->contentView()->addSubview(v);
    w->orderFront();
    // A weak reference does not keep the editor alive, so it can tell whether anything else still
    // does.
    Weak<FieldEditor> weak;
    {
        FieldEditor* fe = w->fieldEditor(true);
        weak = fe->selfAs<FieldEditor>();
        cell->setStringValue("abc");
        cell->selectWithFrame(Rect(0, 0, 80, 18), *v, fe, delegate, 0, 3);
    }
    w->close();
    // Closing is enough to end the session, and the delegate hears it with the text "abc" while
    // the editor and the control still exist.
    EXPECT_EQ(delegate->log, std::vector<std::string>{"did-end abc"});
    w.reset();
    v.reset();
    // Pending events are handled before the check, so that work put off until the event loop runs
    // cannot keep the editor alive.
    Application::shared().processEvents();
    EXPECT_TRUE(weak.expired());
}
