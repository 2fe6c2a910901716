// Tracking inside a handler: the application's queue of posted events
// taken by mask, peeked, put back at its head and discarded up to an event;
// what a handler leaves is dispatched afterwards; the window's overlay for
// transient drawings over a saved image; an immediate redisplay.
#include "UiTesting.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <optional>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::ui;

namespace {

constexpr unsigned kDragOrUp = eventMask(EventType::LeftMouseDragged) | eventMask(EventType::LeftMouseUp);

// Tracks the mouse in mouseDown the way the file views do: drags are
// counted, a release ends the loop and is put back at the head when
// nothing was dragged, else the events queued before it are discarded.
class Tracker : public View {
public:
    using View::View;
    bool isFlipped() const override { return true; }
    void mouseDown(const Event& press) override {
        log.push_back("down " + std::to_string(press.clickCount()));
        Application& app = Application::shared();
        int drags = 0;
        for (;;) {
            std::optional<Event> e = app.nextEvent(kDragOrUp);
            if (!e) {
                log.push_back("ran dry");
                return;
            }
            if (e->type() == EventType::LeftMouseDragged) {
                log.push_back("drag " + std::to_string(int(e->locationInWindow().x)));
                ++drags;
                continue;
            }
            if (drags)
                app.discardEvents(Application::AnyEventMask, *e);
            else
                app.postEvent(*e, true);
            log.push_back("loop ends");
            return;
        }
    }
    void mouseUp(const Event&) override { log.push_back("up"); }
    void keyDown(const Event& e) override { log.push_back("key " + e.characters()); }
    void drawRect(GraphicsContext& c, const Rect& r) override {
        c.fillRect(r, open ? Color::rgb(0.1, 0.2, 0.9) : Color::whiteColor());
    }
    bool acceptsFirstResponder() const override { return true; }
    std::vector<std::string> log;
    bool open = false;   // a transient state drawn at once
};

class TrackingTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = make<Window>(Rect(40, 40, 300, 200));
        tracker = make<Tracker>(Rect(0, 0, 300, 200));
        window->contentView()->addSubview(tracker);
        window->orderFront();
        window->makeFirstResponder(tracker.get());
        Application::shared().processEvents();
    }
    void TearDown() override {
        window->close();
        UiTest::TearDown();
    }
    Event mouse(EventType type, double x, int clicks = 1) const {
        return Event::mouse(type, Point{x, 100}, 0, clicks, window.get());
    }
    Event key(const std::string& c) const { return Event::key(EventType::KeyDown, c, 0, c, false, window.get()); }
    // Runs what the event loop would dispatch now.
    void dispatch() {
        for (int i = 0; i < 5 && Application::shared().queuedEventCount(); ++i) Application::shared().processEvents();
    }

    Ref<Window> window;
    Ref<Tracker> tracker;
};

}   // namespace

TEST_F(TrackingTest, TheQueueIsTakenByMaskPeekedAndPutBackAtItsHead) {
    Application& app = Application::shared();
    window->postEvent(key("a"));
    window->postEvent(mouse(EventType::LeftMouseDragged, 10));
    window->postEvent(mouse(EventType::LeftMouseUp, 20));
    ASSERT_EQ(app.queuedEventCount(), 3u);

    // Peeking leaves the event first in line.
    std::optional<Event> peek = app.nextEvent(kDragOrUp, Application::DistantFuture, false);
    ASSERT_TRUE(peek);
    EXPECT_EQ(peek->type(), EventType::LeftMouseDragged);
    EXPECT_EQ(peek->window(), window.get());
    EXPECT_EQ(app.queuedEventCount(), 3u);

    std::optional<Event> drag = app.nextEvent(kDragOrUp);
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->locationInWindow().x, 10);
    std::optional<Event> up = app.nextEvent(kDragOrUp);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->type(), EventType::LeftMouseUp);
    // The key stays for the event loop; no matching event and no button
    // held: nothing, at once.
    EXPECT_FALSE(app.nextEvent(kDragOrUp));
    EXPECT_FALSE(app.nextEvent(kDragOrUp, app.DistantFuture, false));
    EXPECT_EQ(app.queuedEventCount(), 1u);

    // Put back at the head, the release comes before the key.
    app.postEvent(*up, true);
    std::optional<Event> first = app.nextEvent(Application::AnyEventMask);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type(), EventType::LeftMouseUp);
    std::optional<Event> second = app.nextEvent(Application::AnyEventMask);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->characters(), "a");
    // A deadline already passed answers nothing either.
    window->postEvent(key("b"));
    EXPECT_FALSE(app.nextEvent(kDragOrUp, RunLoop::main().now() - 1));
    app.discardEvents(Application::AnyEventMask, *second);
    EXPECT_EQ(app.queuedEventCount(), 1u) << "the key posted after the event stays";
}

TEST_F(TrackingTest, DiscardingDropsOnlyTheEventsOfTheMaskQueuedBefore) {
    Application& app = Application::shared();
    window->postEvent(key("a"));
    window->postEvent(mouse(EventType::MouseMoved, 5));
    window->postEvent(mouse(EventType::LeftMouseUp, 20));
    window->postEvent(mouse(EventType::MouseMoved, 6));
    std::optional<Event> up = app.nextEvent(eventMask(EventType::LeftMouseUp));
    ASSERT_TRUE(up);
    app.discardEvents(eventMask(EventType::MouseMoved), *up);
    ASSERT_EQ(app.queuedEventCount(), 2u);
    std::optional<Event> a = app.nextEvent(Application::AnyEventMask);
    std::optional<Event> moved = app.nextEvent(Application::AnyEventMask);
    ASSERT_TRUE(a && moved);
    EXPECT_EQ(a->characters(), "a");
    EXPECT_EQ(moved->locationInWindow().x, 6);
}

TEST_F(TrackingTest, AHandlerTracksAGestureQueuedBeforeThePress) {
    struct Case {
        const char* name;
        std::vector<Event> gesture;   // queued before the press
        std::vector<std::string> log;
    };
    const std::vector<Case> cases = {
        {"a click: the release is put back and reaches mouseUp",
         {mouse(EventType::LeftMouseUp, 1)},
         {"down 1", "loop ends", "up"}},
        {"a drag: the queued key before the release goes, the one after stays",
         {mouse(EventType::LeftMouseDragged, 3), key("x"), mouse(EventType::LeftMouseDragged, 4),
          mouse(EventType::LeftMouseUp, 4), key("y")},
         {"down 1", "drag 3", "drag 4", "loop ends", "key y"}},
        {"no release: the loop runs dry instead of waiting",
         {mouse(EventType::LeftMouseDragged, 7), key("k")},
         {"down 1", "drag 7", "ran dry", "key k"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tracker->log.clear();
        for (const Event& e : c.gesture) window->postEvent(e);
        Application::shared().sendEvent(mouse(EventType::LeftMouseDown, 1));
        dispatch();
        EXPECT_EQ(tracker->log, c.log);
        EXPECT_EQ(Application::shared().queuedEventCount(), 0u);
    }
}

TEST_F(TrackingTest, AWindowThatGoesTakesItsQueuedEventsAlong) {
    auto other = make<Window>(Rect(10, 10, 100, 100));
    other->postEvent(Event::key(EventType::KeyDown, "q", 0, "q", false, other.get()));
    window->postEvent(key("w"));
    EXPECT_EQ(Application::shared().queuedEventCount(), 2u);
    other.reset();
    EXPECT_EQ(Application::shared().queuedEventCount(), 1u);
    dispatch();
    EXPECT_EQ(tracker->log, std::vector<std::string>{"key w"});
}

TEST_F(TrackingTest, TheOverlayShowsOverTheSavedImageUntilPutBack) {
    auto pixel = [&](double x, double y) {
        Ref<Image> shot = window->snapshot();
        return shot ? shot->colorAt(int(x), int(y)) : Color::clear();
    };
    const Rect band(40, 50, 100, 60);   // window coordinates
    auto drawBand = [&](const Rect& r) {
        window->drawInOverlay([&](GraphicsContext& c) { c.strokeRect(r, Color::black(), 1); });
    };
    EXPECT_FALSE(window->hasCachedImage());
    window->cacheImageInRect(band);
    EXPECT_TRUE(window->hasCachedImage());
    drawBand(band);
    // The frame's left edge is black, its inside and the views stay white.
    EXPECT_LT(pixel(40, 80).redComponent(), 0.2);
    EXPECT_GT(pixel(90, 80).redComponent(), 0.9);
    EXPECT_GT(pixel(10, 10).redComponent(), 0.9);

    // Putting the saved image back removes the band; a wider one follows.
    window->restoreCachedImage();
    EXPECT_GT(pixel(40, 80).redComponent(), 0.9);
    const Rect wider(20, 50, 120, 60);
    window->cacheImageInRect(wider);
    drawBand(wider);
    EXPECT_LT(pixel(20, 80).redComponent(), 0.2);
    EXPECT_GT(pixel(40, 80).redComponent(), 0.9);

    // Forgetting the image ends the drawing too.
    window->discardCachedImage();
    EXPECT_FALSE(window->hasCachedImage());
    EXPECT_GT(pixel(20, 80).redComponent(), 0.9);
}

TEST_F(TrackingTest, ATransientStateIsDrawnAtOnce) {
    tracker->open = true;
    tracker->display();
    Ref<Image> shot = tracker->snapshot();
    ASSERT_TRUE(shot);
    EXPECT_NEAR(shot->colorAt(150, 100).blueComponent(), 0.9, 0.05);
    tracker->open = false;
    tracker->display();
    EXPECT_NEAR(tracker->snapshot()->colorAt(150, 100).blueComponent(), 1.0, 0.05);
}
