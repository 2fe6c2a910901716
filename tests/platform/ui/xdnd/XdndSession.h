// Drags with another program under a real X server: the X server the test
// program started (XdndMain.cpp) and a peer of our own
// (tests/fixtures/xdnd/xdnd-peer.cpp) that prints what it sees and takes
// commands. Every wait has a deadline and fails the test with what it
// waited for.
#pragma once

#include "platform/core/Process.h"
#include "platform/ui/Application.h"
#include "platform/ui/DataBrowser.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/qt/ViewWidget.h"
#include "platform/ui/qt/WindowWidget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTreeView>
#include <QWindow>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace xdndtest {

inline constexpr std::chrono::seconds kLimit{60};

// The peer program: a window at root x, y of w x h.
class Peer {
public:
    Peer(int x, int y, int w, int h)
        : process_({.program = TY_XDND_PEER,
                    .arguments = {std::to_string(x), std::to_string(y), std::to_string(w), std::to_string(h)},
                    .input = platform::Process::Stream::pipe(),
                    .output = platform::Process::Stream::pipe()}) {
        started_ = process_.start();
        if (!started_) return;
        reader_ = std::thread([this] {
            std::string line;
            while (process_.readLine(line)) {
                std::lock_guard<std::mutex> lock(mutex_);
                lines_.push_back(line);
                all_.push_back(line);
                changed_.notify_all();
            }
            std::lock_guard<std::mutex> lock(mutex_);
            ended_ = true;
            changed_.notify_all();
        });
    }
    ~Peer() {
        if (!started_) return;
        process_.write("quit\n");
        process_.closeInput();
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!changed_.wait_for(lock, kLimit, [this] { return ended_; })) process_.kill(SIGKILL);
        }
        reader_.join();
        process_.wait();
    }
    bool started() const { return started_; }

    void send(const std::string& command) { process_.write(command + "\n"); }

    // The next line starting with `prefix` (earlier other lines are passed
    // over); "" with a test failure when none comes in time.
    std::string waitLine(const std::string& prefix) {
        std::unique_lock<std::mutex> lock(mutex_);
        std::string found;
        bool ok = changed_.wait_for(lock, kLimit, [&] {
            while (!lines_.empty()) {
                std::string l = lines_.front();
                lines_.pop_front();
                if (l.rfind(prefix, 0) == 0) {
                    found = l;
                    return true;
                }
            }
            return ended_;
        });
        if (!ok || found.empty()) ADD_FAILURE() << "the peer printed no line \"" << prefix << "...\"";
        return found;
    }
    // Without waiting: the next line starting with `prefix`, if any came.
    std::optional<std::string> takeLine(const std::string& prefix) {
        std::lock_guard<std::mutex> lock(mutex_);
        while (!lines_.empty()) {
            std::string l = lines_.front();
            lines_.pop_front();
            if (l.rfind(prefix, 0) == 0) return l;
        }
        return std::nullopt;
    }
    // The first line so far starting with `prefix` ("" when none).
    std::string firstLine(const std::string& prefix) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& l : all_)
            if (l.rfind(prefix, 0) == 0) return l;
        return {};
    }
    // Every line so far.
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return {all_.begin(), all_.end()};
    }
    // A command answered "ok" (the pointer commands).
    void command(const std::string& c) {
        send(c);
        waitLine("ok");
    }

private:
    platform::Process process_;
    bool started_ = false;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> lines_;
    std::deque<std::string> all_;
    bool ended_ = false;
};

// Runs the toolkit's events until the condition holds.
template <class Condition>::testing::AssertionResult pumpUntil(Condition condition, const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return ::testing::AssertionFailure() << "gave up waiting for " << what;
        platform::ui::Application::shared().processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ::testing::AssertionSuccess();
}

// The root-window (screen pixel) position of a point of a window (window coordinates).
inline QPoint rootPoint(platform::ui::Window& window, platform::ui::Point p) {
    using namespace platform::ui;
    platform::Ref<View> content = window.contentView();
    Point q = detail::ViewAccess::pointToQt(*content, content->convertPointFromView(p, nullptr));
    return detail::ViewAccess::widgetOf(*content)->mapToGlobal(QPoint(int(q.x), int(q.y)));
}

// A point of the screen (root-window pixels), for tests that name no
// toolkit types; "x y" as the peer's commands take it.
struct ScreenPoint {
    int x = 0, y = 0;
    ScreenPoint offset(int dx, int dy) const { return {x + dx, y + dy}; }
    std::string text() const { return std::to_string(x) + " " + std::to_string(y); }
};

// A point of a row of the list (its index in display order) a little right
// of its left edge, or of the list below its rows (row -1). The list must
// be shown.
inline ScreenPoint listRowPoint(platform::ui::DataBrowser& list, int row) {
    QWidget* widget = platform::ui::detail::ViewAccess::widgetOf(list);
    QTreeView* tree = widget ? widget->findChild<QTreeView*>() : nullptr;
    if (!tree) return {};
    QWidget* viewport = tree->viewport();
    QPoint p(20, viewport->height() - 8);
    if (row >= 0) {
        QRect r = tree->visualRect(tree->model()->index(row, 0));
        p = QPoint(r.left() + 12, r.center().y());
    }
    QPoint g = viewport->mapToGlobal(p);
    return {g.x(), g.y()};
}

inline unsigned long windowId(platform::ui::Window& window) {
    return static_cast<unsigned long>(platform::ui::detail::WindowAccess::widget(window)->winId());
}

// Shows the window and waits until the X server shows it.
inline ::testing::AssertionResult show(platform::ui::Window& window) {
    window.makeKeyAndOrderFront();
    QWidget* w = platform::ui::detail::WindowAccess::widget(window);
    return pumpUntil([w] { return w->windowHandle() && w->windowHandle()->isExposed(); }, "the window to show");
}

}   // namespace xdndtest
