// The owner of the modeless windows: a window that asks to be closed is
// hidden at once and destroyed on the main loop after its event returned;
// the owner's other ways to destroy a window never destroy one twice.
#include "WindowTesting.h"

#include "brimfile/ui/CWindow.h"
#include "brimfile/ui/WindowOwner.h"

#include "platform/ui/CommandEvent.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace brimfile::test {

namespace {

using platform::ui::CommandEvent;
using platform::ui::CommandEventKind;

// A window that asks its owner to close it on 'clos' and keeps working
// after the ask; its end is written into a shared log.
class OwnedWindow : public CWindow {
public:
    OwnedWindow(WindowOwner& owner, std::vector<std::string>& log, std::string name)
        : fOwner(owner), fLog(log), fName(std::move(name)) {}
    ~OwnedWindow() override {
        fLog.push_back(fName);
        if (fKeeper) fKeeper->fKept = nullptr;
        // A window that keeps another destroys it when it goes.
        if (fKept) {
            fKept->fKeeper = nullptr;
            fOwner.Destroy(fKept);
        }
    }
    void Keep(OwnedWindow* other) {
        fKept = other;
        other->fKeeper = this;
    }
    bool Create() { return CWindow::Create("Dialog", nullptr, 0, kTestWindows.c_str()) != nullptr; }
    OSStatus HandleEvent(CommandEvent& e) override {
        if (e.kind() == CommandEventKind::Command && e.command() == commandCode("clos")) {
            Close();
            fOwner.CloseLater(this);
            fAfterAsk = fName + " still here";   // the window is whole until the handler returned
            return noErr;
        }
        return CWindow::HandleEvent(e);
    }
    WindowOwner& fOwner;
    std::vector<std::string>& fLog;
    std::string fName, fAfterAsk;
    OwnedWindow* fKept = nullptr;     // destroyed with this window
    OwnedWindow* fKeeper = nullptr;   // the window that keeps this one
};

class WindowOwnerTest : public WindowTest {
protected:
    OwnedWindow* Open(const std::string& name) {
        auto* w = owner.Adopt(std::make_unique<OwnedWindow>(owner, log, name));
        EXPECT_TRUE(w->Create());
        w->Show(false);
        return w;
    }
    void TearDown() override {
        owner.DestroyAll();
        WindowTest::TearDown();
    }
    WindowOwner owner;
    std::vector<std::string> log;
};

TEST_F(WindowOwnerTest, AWindowClosedFromItsHandlerGoesAfterTheEvent) {
    OwnedWindow* w = Open("one");
    OwnedWindow* other = Open("two");
    platform::ui::sendCommand(commandCode("clos"), w->GetWindowRef());
    EXPECT_TRUE(log.empty()) << "not destroyed inside its own handler";
    EXPECT_EQ(w->fAfterAsk, "one still here");
    EXPECT_FALSE(w->Visible());
    EXPECT_TRUE(owner.Closing(w));
    EXPECT_TRUE(owner.Holds(w));
    RunPosted();
    EXPECT_EQ(log, std::vector<std::string>{"one"});
    EXPECT_FALSE(owner.Holds(w));
    EXPECT_TRUE(owner.Holds(other) && !owner.Closing(other));
    RunPosted();   // nothing more goes
    EXPECT_EQ(log, std::vector<std::string>{"one"});
}

TEST_F(WindowOwnerTest, EveryWayOfDestroyingDestroysOnce) {
    struct Case {
        const char* what;
        bool destroyBeforeThePost;
    };
    const Case cases[] = {{"the post destroys it", false}, {"destroyed before the post ran", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        OwnedWindow* w = Open("w");
        platform::ui::sendCommand(commandCode("clos"), w->GetWindowRef());
        if (c.destroyBeforeThePost) {
            EXPECT_TRUE(owner.Destroy(w));
        }
        RunPosted();
        EXPECT_EQ(log, std::vector<std::string>{"w"});
        EXPECT_FALSE(owner.Destroy(w)) << "no longer held";
    }
    // A window the owner does not hold is left alone.
    std::vector<std::string> ownLog;
    OwnedWindow loose(owner, ownLog, "loose");
    owner.CloseLater(&loose);
    EXPECT_FALSE(owner.Destroy(&loose));
    RunPosted();
    EXPECT_TRUE(ownLog.empty());
}

TEST_F(WindowOwnerTest, AWindowGoingTakesTheWindowItKeeps) {
    // As a main window and its find window: the kept one is newer.
    OwnedWindow* main = Open("main");
    OwnedWindow* kept = Open("kept");
    main->Keep(kept);
    OwnedWindow* third = Open("third");
    platform::ui::sendCommand(commandCode("clos"), main->GetWindowRef());
    RunPosted();
    EXPECT_EQ(log, (std::vector<std::string>{"main", "kept"}));
    EXPECT_TRUE(owner.Holds(third));
    // The kept window asked to close first: the keeper's end takes it still once.
    log.clear();
    OwnedWindow* keeper = Open("keeper");
    OwnedWindow* closing = Open("closing");
    keeper->Keep(closing);
    platform::ui::sendCommand(commandCode("clos"), closing->GetWindowRef());
    platform::ui::sendCommand(commandCode("clos"), keeper->GetWindowRef());
    RunPosted();
    EXPECT_EQ(log, (std::vector<std::string>{"closing", "keeper"}));
    owner.DestroyAll();
    EXPECT_EQ(log, (std::vector<std::string>{"closing", "keeper", "third"}));
}

}   // namespace

}   // namespace brimfile::test
