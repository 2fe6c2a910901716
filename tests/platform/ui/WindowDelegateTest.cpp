// What windows ask and tell their delegates beyond the basics: the frame
// around a content rectangle, the user's resizes (asked first, in steps),
// miniaturizing with an image and title, and an update after each event.
#include "UiTesting.h"

#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/qt/WindowWidget.h"

#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

using namespace platform;
using namespace platform::ui;

namespace {

// Snaps widths to whole steps of 100 plus 13, as a window of columns does.
class Recorder : public Object, public WindowDelegate {
public:
    Size windowWillResize(Window&, Size proposed) override {
        asked.push_back(proposed);
        int n = std::max(2, int(proposed.width - 13) / 100);
        return Size{n * 100.0 + 13, proposed.height};
    }
    void windowDidResize(Window& w) override { log.push_back("did resize " + std::to_string(int(w.frame().width()))); }
    void windowWillMiniaturize(Window& w) override {
        log.push_back("will miniaturize");
        w.setMiniwindowImage(image);
        w.setMiniwindowTitle("docs");
    }
    void windowDidMiniaturize(Window&) override { log.push_back("did miniaturize"); }
    void windowDidDeminiaturize(Window&) override { log.push_back("did deminiaturize"); }
    void windowDidUpdate(Window&) override { ++updates; }

    std::vector<Size> asked;
    std::vector<std::string> log;
    Ref<Image> image;
    int updates = 0;
};

class WindowDelegateTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = make<Window>(Rect(100, 100, 413, 250));
        recorder = make<Recorder>();
        window->setDelegate(recorder);
        window->orderFront();
        Application::shared().processEvents();
        widget = detail::WindowAccess::widget(*window);
        recorder->log.clear();
    }
    void TearDown() override {
        window->close();
        Application::shared().setMainMenu(nullptr);
        UiTest::TearDown();
    }
    Ref<Window> window;
    Ref<Recorder> recorder;
    QWidget* widget = nullptr;
};

}   // namespace

TEST_F(WindowDelegateTest, TheFrameAroundAContentRectangleHoldsTheMenuBar) {
    auto file = make<Menu>("File");
    file->addItem("Close", Selector(), "w");
    auto main = make<Menu>("Main");
    main->addItem("File")->setSubmenu(file);
    Application::shared().setMainMenu(main);
    auto w = make<Window>(Rect(100, 100, 300, 200));
    Rect content(100, 100, 300, 200);
    Rect frame = w->frameRectForContentRect(content);
    EXPECT_EQ(frame.origin, content.origin);   // the bar sits above the content
    EXPECT_EQ(frame.width(), 300);
    EXPECT_GT(frame.height(), 200);
    EXPECT_EQ(w->contentRectForFrameRect(frame), content);
    w->setFrame(frame, false);
    EXPECT_EQ(w->contentRect(), content);
    EXPECT_EQ(w->contentView()->frame().size, content.size);
    // A panel has no menu bar.
    auto panel = make<Window>(Rect(0, 0, 200, 100), TitledWindowMask | UtilityWindowMask);
    EXPECT_EQ(panel->frameRectForContentRect(content), content);
}

TEST_F(WindowDelegateTest, AUsersResizeIsAskedFirstAndTheProgramsIsNot) {
    // The window manager resizes the window for the user.
    widget->resize(540, 250);
    Application::shared().processEvents();
    ASSERT_EQ(recorder->asked.size(), 1u);
    EXPECT_EQ(recorder->asked[0], (Size{540, 250}));
    EXPECT_EQ(window->frame().size, (Size{513, 250}));
    EXPECT_EQ(window->contentView()->frame().size, (Size{513, 250}));
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"did resize 513"}));
    // The top edge stays.
    EXPECT_EQ(window->frame().maxY(), 350);

    // Too narrow for two steps: two steps.
    widget->resize(150, 260);
    Application::shared().processEvents();
    EXPECT_EQ(recorder->asked.size(), 2u);
    EXPECT_EQ(window->frame().size, (Size{213, 260}));

    // Frames set by the program are taken as they are.
    window->setFrame(Rect(100, 100, 377, 250), false);
    Application::shared().processEvents();
    EXPECT_EQ(recorder->asked.size(), 2u);
    EXPECT_EQ(window->frame().size, (Size{377, 250}));
    EXPECT_EQ(recorder->log.back(), "did resize 377");

    // The steps go to the window manager, counted from the present size.
    window->setResizeIncrements(Size{100, 1});
    EXPECT_EQ(window->resizeIncrements(), (Size{100, 1}));
    EXPECT_EQ(widget->sizeIncrement(), QSize(100, 1));
    EXPECT_EQ(widget->baseSize().width(), 77);
}

TEST_F(WindowDelegateTest, MiniaturizingShowsTheImageAndTitleTheDelegateSets) {
    recorder->image = make<Image>(Size{16, 16});
    window->miniaturize();
    Application::shared().processEvents();
    EXPECT_TRUE(window->isMiniaturized());
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"will miniaturize", "did miniaturize"}));
    EXPECT_EQ(window->miniwindowImage(), recorder->image);
    EXPECT_EQ(window->miniwindowTitle(), "docs");
    EXPECT_EQ(widget->windowIconText().toStdString(), "docs");
    EXPECT_FALSE(widget->windowIcon().isNull());

    window->deminiaturize();
    Application::shared().processEvents();
    EXPECT_FALSE(window->isMiniaturized());
    EXPECT_EQ(widget->windowIconText().toStdString(), "");
    EXPECT_TRUE(widget->windowIcon().isNull());

    // Miniaturized by the window manager: told just the same, once.
    recorder->log.clear();
    widget->showMinimized();
    Application::shared().processEvents();
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"will miniaturize", "did miniaturize"}));
    EXPECT_EQ(widget->windowIconText().toStdString(), "docs");
    widget->showNormal();
    Application::shared().processEvents();
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"will miniaturize", "did miniaturize", "did deminiaturize"}));
}

TEST_F(WindowDelegateTest, EveryDispatchedEventIsFollowedByAnUpdate) {
    Application::shared().sendEvent(Event::key(EventType::KeyDown, "a", 0, "", false, window.get()));
    EXPECT_EQ(recorder->updates, 1);
    Application::shared().sendEvent(Event::mouse(EventType::LeftMouseDown, Point{20, 20}, 0, 1, window.get()));
    EXPECT_EQ(recorder->updates, 2);
    // Keys and clicks from the toolkit: a press and a release each.
    QTest::keyClick(widget, Qt::Key_B);
    EXPECT_EQ(recorder->updates, 4);
    QWidget* content = widget->childAt(20, widget->height() - 20);
    ASSERT_TRUE(content);
    QTest::mouseClick(content, Qt::LeftButton, {}, content->mapFrom(widget, QPoint(20, widget->height() - 20)));
    EXPECT_EQ(recorder->updates, 6);
    // A hidden window is not updated.
    window->orderOut();
    Application::shared().sendEvent(Event::key(EventType::KeyDown, "c", 0, "", false, window.get()));
    EXPECT_EQ(recorder->updates, 6);
}
