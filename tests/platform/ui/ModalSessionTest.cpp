// A modal run advanced one event pass at a time by its caller: what a pass
// runs (toolkit events, calls posted from workers, modal-mode calls) and
// holds back (default-mode calls), how the run is stopped or aborted, and
// how the window run takes the keyboard.
#include "UiTesting.h"

#include "platform/ui/Button.h"
#include "platform/ui/CommandEvent.h"
#include "platform/ui/Panel.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <thread>

using namespace platform;
using namespace platform::ui;

namespace {

class ModalSessionTest : public uitest::UiTest {
protected:
    Application& app = Application::shared();
};

}   // namespace

TEST_F(ModalSessionTest, PassesRunWhatAModalRunRunsUntilStopped) {
    auto panel = make<Panel>(Rect(100, 100, 240, 120));
    RunLoop& loop = RunLoop::main();
    bool defaultCall = false, modalCall = false, toolkitEvent = false;
    loop.performAfter(0.0, [&] { defaultCall = true; });
    loop.performAfter(
        0.0, [&] { modalCall = true; }, RunLoop::kModalMode);

    Application::ModalSession* session = app.beginModalSession(*panel);
    EXPECT_EQ(app.modalWindow(), panel.get());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(app.runModalSession(session), Application::ModalResponseContinue);
    EXPECT_TRUE(modalCall);
    EXPECT_FALSE(defaultCall) << "default-mode calls wait for the end of the modal run";

    // A toolkit event and a call from a worker run in the next pass.
    QTimer::singleShot(0, [&] { toolkitEvent = true; });
    std::atomic<bool> workerCall{false};
    std::thread worker([&] { RunLoop::main().post([&] { workerCall = true; }); });
    worker.join();
    EXPECT_EQ(app.runModalSession(session), Application::ModalResponseContinue);
    EXPECT_TRUE(toolkitEvent);
    EXPECT_TRUE(workerCall);

    // Stopped from a worker's call: the pass that runs it answers the code,
    // and so does every pass after it.
    std::thread stopper([] { RunLoop::main().post([] { Application::shared().stopModal(7); }); });
    stopper.join();
    EXPECT_EQ(app.runModalSession(session), 7);
    EXPECT_EQ(app.runModalSession(session), 7);
    app.endModalSession(session);
    EXPECT_EQ(app.modalWindow(), nullptr);
    EXPECT_FALSE(defaultCall);
    EXPECT_TRUE(loop.runUntil([&] { return defaultCall; }, 5.0)) << "the default-mode call runs after the session";
    panel->orderOut();
}

TEST_F(ModalSessionTest, AbortedFromAToolkitEventAndNestedInsideAnother) {
    auto outer = make<Panel>(Rect(100, 100, 240, 120));
    auto inner = make<Panel>(Rect(140, 140, 200, 100));
    Application::ModalSession* first = app.beginModalSession(*outer);
    Application::ModalSession* second = app.beginModalSession(*inner);
    EXPECT_EQ(app.modalWindow(), inner.get());
    QTimer::singleShot(0, [] { Application::shared().abortModal(); });
    EXPECT_EQ(app.runModalSession(second), Application::ModalResponseAbort);
    app.endModalSession(second);
    EXPECT_EQ(app.modalWindow(), outer.get()) << "the abort ended the inner run only";
    EXPECT_EQ(app.runModalSession(first), Application::ModalResponseContinue);
    app.stopModal();
    EXPECT_EQ(app.runModalSession(first), Application::ModalResponseStop);
    app.endModalSession(first);
    EXPECT_EQ(app.modalWindow(), nullptr);
    inner->orderOut();
    outer->orderOut();
}

namespace {

QWidget* shownToolkitWidget(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle().startsWith(title)) return w;
    return nullptr;
}

QWindow* shownToolkitWindow(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle().startsWith(title)) return w->windowHandle();
    return nullptr;
}

void press(QWindow* window, Qt::Key key, const QString& text) {
    QTest::sendKeyEvent(QTest::Press, window, key, text, Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, window, key, text, Qt::NoModifier);
    Application::shared().processEvents();
}

}   // namespace

// The window manager's close (Alt+F4, the title bar's button) of the window
// of a modal run: a closable window goes and its run ends as aborted; one
// that is not closable stays and its run goes on; a run stopped before its
// window closed keeps its code.
TEST_F(ModalSessionTest, ClosingTheWindowOfAModalRunEndsTheRun) {
    auto closable = make<Panel>(Rect(100, 100, 240, 120), TitledWindowMask | ClosableWindowMask);
    closable->setTitle("Closable");
    Application::ModalSession* session = app.beginModalSession(*closable);
    EXPECT_EQ(app.runModalSession(session), Application::ModalResponseContinue);
    QWidget* widget = shownToolkitWidget("Closable");
    ASSERT_NE(widget, nullptr);
    QTimer::singleShot(0, widget, [widget] { widget->close(); });
    EXPECT_EQ(app.runModalSession(session), Application::ModalResponseAbort);
    EXPECT_FALSE(closable->isVisible());
    app.endModalSession(session);
    EXPECT_FALSE(closable->isVisible()) << "ending the run does not show the closed window again";
    EXPECT_EQ(app.modalWindow(), nullptr);

    auto fixed = make<Panel>(Rect(100, 100, 240, 120), TitledWindowMask);
    fixed->setTitle("Fixed");
    session = app.beginModalSession(*fixed);
    EXPECT_EQ(app.runModalSession(session), Application::ModalResponseContinue);
    widget = shownToolkitWidget("Fixed");
    ASSERT_NE(widget, nullptr);
    QTimer::singleShot(0, widget, [widget] { widget->close(); });
    EXPECT_EQ(app.runModalSession(session), Application::ModalResponseContinue);
    EXPECT_TRUE(fixed->isVisible()) << "a window without a close box stays";
    app.stopModal(7);
    fixed->close();
    EXPECT_EQ(app.runModalSession(session), 7) << "a run stopped before its window closed keeps its code";
    app.endModalSession(session);
    fixed->orderOut();
}

// A dialog whose first field was chosen before it showed, while another
// window's field had the keyboard: shown modally, its field takes what is
// typed; Return presses the default button (its key a line feed, as an
// interface file gives it back); Escape (no button answers to it) sends the
// cancel command; outside a modal run Escape sends nothing.
TEST_F(ModalSessionTest, ADialogTakesTheKeysInItsChosenFieldAndEscapeCancelsIt) {
    auto main = make<Window>(Rect(60, 60, 300, 120));
    main->setTitle("Main");
    auto mainField = make<TextField>(Rect(10, 10, 200, 22));
    main->contentView()->addSubview(mainField);
    main->makeKeyAndOrderFront();
    main->makeFirstResponder(mainField.get());
    app.processEvents();

    auto dialog = make<Panel>(Rect(100, 100, 300, 120));
    dialog->setTitle("Dialog");
    auto field = make<TextField>(Rect(10, 60, 200, 22));
    dialog->contentView()->addSubview(field);
    auto ok = make<Button>(Rect(200, 10, 80, 24));
    ok->setTitle("OK");
    ok->setKeyEquivalent("\n");
    ok->setCommand(commandCode("ok  "));
    dialog->contentView()->addSubview(ok);
    std::vector<CommandCode> commands;
    dialog->setCommandHandler([&](CommandEvent& e) {
        if (e.kind() != CommandEventKind::Command) return false;
        commands.push_back(e.command());
        return true;
    });
    EXPECT_TRUE(dialog->makeFirstResponder(field.get()));

    Application::ModalSession* session = app.beginModalSession(*dialog);
    app.processEvents();
    QWindow* qwindow = shownToolkitWindow("Dialog");
    ASSERT_NE(qwindow, nullptr);
    press(qwindow, Qt::Key_A, "a");
    press(qwindow, Qt::Key_B, "b");
    EXPECT_EQ(field->stringValue(), "ab") << "the keys go to the dialog's field";
    EXPECT_EQ(mainField->stringValue(), "");
    press(qwindow, Qt::Key_Return, "\r");
    EXPECT_EQ(commands, std::vector<CommandCode>{commandCode("ok  ")});
    commands.clear();
    press(qwindow, Qt::Key_Escape, "\x1b");
    EXPECT_EQ(commands, std::vector<CommandCode>{kCancelCommand});
    EXPECT_EQ(field->stringValue(), "ab");
    app.endModalSession(session);

    commands.clear();
    dialog->makeKeyAndOrderFront();
    app.processEvents();
    press(qwindow, Qt::Key_Escape, "\x1b");
    EXPECT_TRUE(commands.empty()) << "a window not run modally is not cancelled by Escape";
    dialog->orderOut();
    main->close();
}
