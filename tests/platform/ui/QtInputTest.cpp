// Input made by Qt itself, through the window-system path that QTest uses
// (with Qt's own double-click detection and key routing), reaches the right
// view of a shown window as our events: click counts, modifiers (Control as
// Command), key text.
#include "UiTesting.h"

#include "platform/ui/Event.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::ui;

namespace {

// What a view was handed.
struct Seen {
    // The name given to the view, which tells apart views that write to the same log.
    std::string view;
    std::string what;
    // Noted for every event but compared for presses only.
    int clickCount = 0;
    unsigned modifiers = 0;
    std::string characters;
    std::string plain;
    // In the view's own coordinates; key events leave it at its initial value.
    Point inView;
};

// Notes every event it handles and passes none on to View. All views of a test write to one log,
// so the order of events across views is kept too.
class RecordingView : public View {
public:
    RecordingView(const Rect& frame, std::string name, std::vector<Seen>* log)
        : View(frame), name_(std::move(name)), log_(log) {}
    // Lets the key test make such a view the first responder.
    bool acceptsFirstResponder() const override { return true; }
    void mouseDown(const Event& e) override { note("mouseDown", e); }
    void mouseUp(const Event& e) override { note("mouseUp", e); }
    void rightMouseDown(const Event& e) override { note("rightMouseDown", e); }
    void rightMouseUp(const Event& e) override { note("rightMouseUp", e); }
    void keyDown(const Event& e) override { note("keyDown", e); }
    void keyUp(const Event& e) override { note("keyUp", e); }

private:
    void note(const char* what, const Event& e) {
        Seen s{name_, what, e.clickCount(), e.modifierFlags(), e.characters(), e.charactersIgnoringModifiers(), {}};
        // A null view stands for the window, so this turns the window's coordinates into this
        // view's. Only mouse events are asked for a location.
        if (e.isMouseEvent()) s.inView = convertPointFromView(e.locationInWindow(), nullptr);
        log_->push_back(s);
    }
    std::string name_;
    // Not owned: it points to the fixture's log, which has to outlive the view.
    std::vector<Seen>* log_;
};

// Text for failure messages, one line per event; an empty log is spelled out so that a missing
// event is plain to see.
std::string describe(const std::vector<Seen>& log) {
    std::string out;
    for (const auto& s : log)
        out += s.view + "." + s.what + " clicks=" + std::to_string(s.clickCount) +
               " flags=" + std::to_string(s.modifiers) + " chars='" + s.characters + "' plain='" + s.plain + "'\n";
    return out.empty() ? "(nothing)\n" : out;
}

class QtInputTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = make<Window>(Rect(100, 100, 400, 300));
        window->setTitle("QtInputTest");
        left = make<RecordingView>(Rect(20, 20, 150, 200), "left", &log);
        right = make<RecordingView>(Rect(200, 20, 180, 200), "right", &log);
        // Placed in the coordinates of right, so its corner is at (220, 40) in the content view,
        // and a click at (30, 30) in it falls on (250, 70), inside both views.
        nested = make<RecordingView>(Rect(20, 20, 60, 60), "nested", &log);
        window->contentView()->addSubview(left);
        window->contentView()->addSubview(right);
        right->addSubview(nested);
        window->makeKeyAndOrderFront();
        Application::shared().processEvents();
        // The shown toolkit window is found by its title, so no other visible window may have a
        // title that begins the same way.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle().startsWith(QStringLiteral("QtInputTest")))
                qwindow = w->windowHandle();
        // A fatal failure in SetUp keeps the test body from running, so the tests use qwindow
        // without checking it.
        ASSERT_NE(qwindow, nullptr) << "the window has no shown toolkit window";
    }
    void TearDown() override {
        window->close();
        UiTest::TearDown();
    }

    // Qt's coordinates in the window (top left, y down) of a point of a view.
    QPoint qtPoint(const View& view, Point inView) const {
        // With a window height of 300, the point (10, 15) of left is (30, 35) in the window and
        // (30, 265) for Qt.
        Point w = view.convertPointToView(inView, nullptr);
        return QPoint(int(std::lround(w.x)), int(std::lround(qwindow->height() - w.y)));
    }

    // Declared before the views that point to it, so it is destroyed after them.
    std::vector<Seen> log;
    Ref<Window> window;
    Ref<RecordingView> left, right, nested;
    QWindow* qwindow = nullptr;
};

}   // namespace

TEST_F(QtInputTest, ClicksReachTheViewUnderThePointerWithCountAndModifiers) {
    struct Case {
        const char* name;
        RecordingView* view;
        Point at;   // in the view
        Qt::MouseButton button;
        Qt::KeyboardModifiers qtModifiers;
        bool doubleClick;
        // In order of arrival. A double click is four events, since the first click is reported in
        // full before the second press.
        std::vector<std::pair<const char*, int>> expected;   // what, click count
        unsigned modifiers;
    } cases[] = {
        {"a click", left.get(), {10, 15}, Qt::LeftButton, Qt::NoModifier, false, {{"mouseDown", 1}, {"mouseUp", 1}}, 0},
        {"a click on a subview",
         nested.get(),
         {30, 30},
         Qt::LeftButton,
         Qt::NoModifier,
         false,
         {{"mouseDown", 1}, {"mouseUp", 1}},
         0},
        {"a double click",
         nested.get(),
         {5, 50},
         Qt::LeftButton,
         Qt::NoModifier,
         true,
         {{"mouseDown", 1}, {"mouseUp", 1}, {"mouseDown", 2}, {"mouseUp", 1}},
         0},
        {"a right click",
         right.get(),
         {150, 150},
         Qt::RightButton,
         Qt::NoModifier,
         false,
         {{"rightMouseDown", 1}, {"rightMouseUp", 1}},
         0},
        {"a Control click is a Command click",
         left.get(),
         {100, 100},
         Qt::LeftButton,
         Qt::ControlModifier,
         false,
         {{"mouseDown", 1}, {"mouseUp", 1}},
         CommandKeyMask},
        {"Shift and Alt",
         right.get(),
         {10, 180},
         Qt::LeftButton,
         Qt::ShiftModifier | Qt::AltModifier,
         false,
         {{"mouseDown", 1}, {"mouseUp", 1}},
         ShiftKeyMask | AlternateKeyMask},
        {"the Super key is Control, which makes a context click",
         left.get(),
         {50, 50},
         Qt::LeftButton,
         Qt::MetaModifier,
         false,
         {{"rightMouseDown", 1}, {"mouseUp", 1}},
         ControlKeyMask},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one log, so each has to start with it empty.
        log.clear();
        QPoint p = qtPoint(*c.view, c.at);
        if (c.doubleClick)
            QTest::mouseDClick(qwindow, c.button, c.qtModifiers, p);
        else
            QTest::mouseClick(qwindow, c.button, c.qtModifiers, p);
        Application::shared().processEvents();
        // Fatal, because the loop below uses the log's index to read the expected list.
        ASSERT_EQ(log.size(), c.expected.size()) << describe(log);
        for (size_t i = 0; i < log.size(); ++i) {
            // Every event of a row must come from the one view, so a click on nested that also
            // reached right would fail.
            EXPECT_EQ(log[i].view, c.view == left.get() ? "left" : c.view == right.get() ? "right" : "nested");
            // Names are checked one by one because press and release need not match: the Super row
            // expects rightMouseDown and then a plain mouseUp.
            EXPECT_EQ(log[i].what, c.expected[i].first) << describe(log);
            EXPECT_EQ(log[i].modifiers, c.modifiers) << describe(log);
            // The rows use whole coordinates, so rounding to Qt's integer pixels and converting
            // back loses nothing and exact equality holds.
            EXPECT_EQ(log[i].inView, c.at) << describe(log);
            // The second mouseUp of the double click is listed with a count of 1, but releases are
            // not compared, so that number is not a promise.
            if (log[i].what.find("Down") != std::string::npos) {
                EXPECT_EQ(log[i].clickCount, c.expected[i].second) << describe(log);
            }
        }
    }
}

TEST_F(QtInputTest, KeysReachTheFirstResponderWithTheirTextAndModifiers) {
    // Keys have no position, so the first responder alone decides that right gets them.
    window->makeFirstResponder(right.get());
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers qtModifiers;
        // May differ from what the view gets: Control-S hands over "\x13" and must arrive as "s",
        // while Backspace hands over "\b" and must arrive as the Delete key's text.
        const char* qtText;   // what the window system hands over
        std::string characters;
        std::string plain;
        // Not always a translation of qtModifiers: the arrow row sends none and still expects
        // FunctionKeyMask.
        unsigned modifiers;
    } cases[] = {
        {"a letter", Qt::Key_A, Qt::NoModifier, "a", "a", "a", 0},
        {"a shifted letter", Qt::Key_A, Qt::ShiftModifier, "A", "A", "A", ShiftKeyMask},
        {"Control is Command and the text is the letter", Qt::Key_S, Qt::ControlModifier, "\x13", "s", "s",
         CommandKeyMask},
        {"Control and Shift", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "\x1a", "Z", "Z",
         CommandKeyMask | ShiftKeyMask},
        {"Alt keeps the typed text; the key's own is the letter", Qt::Key_E, Qt::AltModifier, "\xc3\xa9", "\xc3\xa9",
         "e", AlternateKeyMask},
        {"a digit", Qt::Key_7, Qt::NoModifier, "7", "7", "7", 0},
        {"an arrow", Qt::Key_Left, Qt::NoModifier, "", utf8(keys::LeftArrow), utf8(keys::LeftArrow), FunctionKeyMask},
        {"Return", Qt::Key_Return, Qt::NoModifier, "\r", "\r", "\r", 0},
        {"Backspace deletes backwards", Qt::Key_Backspace, Qt::NoModifier, "\b", utf8(keys::Delete), utf8(keys::Delete),
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        QString text = QString::fromUtf8(c.qtText);
        // Press and release are sent separately so that the row's own text goes with each of them.
        QTest::sendKeyEvent(QTest::Press, qwindow, c.key, text, c.qtModifiers);
        QTest::sendKeyEvent(QTest::Release, qwindow, c.key, text, c.qtModifiers);
        Application::shared().processEvents();
        // One press and one release, with no repeats. Fatal, since both entries are read by index
        // next.
        ASSERT_EQ(log.size(), 2u) << describe(log);
        EXPECT_EQ(log[0].what, "keyDown");
        EXPECT_EQ(log[1].what, "keyUp");
        // The release has to carry the same text and flags as the press, so both entries meet the
        // same checks.
        for (const auto& s : log) {
            EXPECT_EQ(s.view, "right");
            EXPECT_EQ(s.characters, c.characters) << describe(log);
            EXPECT_EQ(s.plain, c.plain) << describe(log);
            EXPECT_EQ(s.modifiers, c.modifiers) << describe(log);
        }
    }
}
