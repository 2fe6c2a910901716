// Starting programs of the desktop without a desktop: programs for the
// terminal inside the terminal emulator, addresses with the handlers of
// their schemes, local pages with the text/html handler, and the end of a
// started program told as "application terminated" unless it handed over at
// once. The handlers are small scripts that write down what they get; the
// times are the main loop's virtual clock.
#include "platform/workspace/DesktopEntries.h"
#include "platform/workspace/DesktopWorkspace.h"

#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/VirtualClock.h"
#include "support/WaitUntil.h"
#include "XdgSandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace platform;

class WorkspaceLaunch : public workspacetest::XdgSandbox {
protected:
    void SetUp() override {
        XdgSandbox::SetUp();
        clock = std::make_shared<VirtualClock>();
        previousLoop = RunLoop::setMain(std::make_shared<RunLoop>(clock, clock));
        records = dir + "/records";
        bin = dir + "/bin";
        std::filesystem::create_directories(records);
        // "record NAME args...": writes the arguments (each ended by a NUL)
        // into records/NAME, renamed into place when complete.
        recorder = bin + "/record";
        writeFile(recorder,
                  "#!/bin/sh\n"
                  "out=\"" +
                      records +
                      "/$1\"; shift\n"
                      "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out.part\"\n"
                      "mv \"$out.part\" \"$out\"\n",
                  0755);
        const char* path = std::getenv("PATH");
        setVariable("PATH", bin + ":" + (path ? path : "/usr/bin:/bin"));
        token = NotificationCenter::defaultCenter().addObserver(
            DidTerminateApplicationNotification, [this](const Notification& note) {
                ended.push_back(note.userInfo.isDictionary() ? note.userInfo[ApplicationNameKey].stringValue()
                                                             : "<no user information>");
            });
    }
    void TearDown() override {
        NotificationCenter::defaultCenter().removeObserver(token);
        RunLoop::setMain(previousLoop);
        XdgSandbox::TearDown();
    }

    // The arguments a recording run wrote under the name, once it is there.
    std::vector<std::string> recorded(const std::string& name) {
        const std::string file = records + "/" + name;
        if (!testsupport::waitUntil([&] { return std::filesystem::exists(file); }, "the run recorded as " + name))
            return {};
        const std::string text = readFile(file);
        std::vector<std::string> args;
        for (std::size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
            args.push_back(text.substr(start, end - start));
        std::filesystem::remove(file);
        return args;
    }
    // Runs what the reaping threads post until every started program's end
    // has been handled.
    bool allEndsHandled(DesktopWorkspace& workspace) {
        return testsupport::waitUntil(
            [&] {
                clock->advance(0);
                return workspace.runningPrograms() == 0;
            },
            "the ends of the started programs");
    }

    std::shared_ptr<VirtualClock> clock;
    std::shared_ptr<RunLoop> previousLoop;
    NotificationCenter::Token token = 0;
    std::vector<std::string> ended;
    std::string records, bin, recorder;
};

TEST_F(WorkspaceLaunch, AProgramForTheTerminalRunsInsideTheTerminalEmulator) {
    writeFile(bin + "/" + kTerminalEmulator, "#!/bin/sh\nexec \"" + recorder + "\" terminal \"$@\"\n", 0755);
    addApplication("ty-console.desktop", "console-editor --line %f", "Terminal=true\n");
    const std::string file = dir + "/-notes; $(x).txt";
    writeFile(file, "text\n");

    DesktopWorkspace workspace;
    ASSERT_TRUE(workspace.openFile(file, "ty-console.desktop"));
    EXPECT_EQ(recorded("terminal"), (std::vector<std::string>{"-e", "console-editor", "--line", file}));
    allEndsHandled(workspace);
}

TEST_F(WorkspaceLaunch, AddressesGoToTheHandlerOfTheirSchemeAndLocalPagesToTheHtmlOne) {
    addApplication("ty-browser.desktop", "\"" + recorder + "\" browser %u");
    addApplication("ty-viewer.desktop", "\"" + recorder + "\" viewer %f");
    addApplication("ty-mail.desktop", "\"" + recorder + "\" mail %U");
    writeFile(configHome + "/mimeapps.list", "[Default Applications]\n"
                                             "x-scheme-handler/https=ty-browser.desktop\n"
                                             "x-scheme-handler/mailto=ty-mail.desktop\n"
                                             "text/html=ty-viewer.desktop\n");
    DesktopWorkspace workspace;

    struct Case {
        std::string url;
        std::string handler;   // "" when the address is refused
        std::vector<std::string> arguments;
    };
    const std::vector<Case> cases = {
        {"https://example.test/a b?q=1&r=$(x)#top", "browser", {"https://example.test/a b?q=1&r=$(x)#top"}},
        {"HTTPS://example.test/", "browser", {"HTTPS://example.test/"}},
        {"mailto:someone@example.test", "mail", {"mailto:someone@example.test"}},
        // Local pages: the text/html handler gets the path.
        {"file:///help/Tessaray%20Help.html#start", "viewer", {"/help/Tessaray Help.html"}},
        {"file://localhost/help/index.html", "viewer", {"/help/index.html"}},
        {"file:/help/index.html", "viewer", {"/help/index.html"}},
        // Refused: no scheme, a scheme nobody handles, another host's file,
        // control characters, a broken escape, a NUL inside the path.
        {"/help/index.html", "", {}},
        {"gopher://example.test/", "", {}},
        {"file://elsewhere/help/index.html", "", {}},
        {"https://example.test/\n-e", "", {}},
        {"file:///help/%zz.html", "", {}},
        {"file:///help/a%00b.html", "", {}},
        {"", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const bool opened = workspace.openURL(c.url);
        EXPECT_EQ(opened, !c.handler.empty());
        if (opened) {
            EXPECT_EQ(recorded(c.handler), c.arguments);
        }
    }
    allEndsHandled(workspace);
    EXPECT_TRUE(std::filesystem::is_empty(records));
}

TEST_F(WorkspaceLaunch, TheEndOfAStartedProgramIsToldUnlessItHandedOverAtOnce) {
    // The program runs until the test writes a line into the pipe it was
    // given as its file.
    const std::string waiter = bin + "/wait-for-line";
    writeFile(waiter, "#!/bin/sh\nread line < \"$1\"\n", 0755);
    const std::string entry = addApplication("vendor/ty-wait.desktop", "\"" + waiter + "\" %f");
    ASSERT_EQ(desktopEntryIdForPath(entry), "vendor-ty-wait.desktop");
    const std::string pipe = dir + "/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto release = [&] {
        const int fd = ::open(pipe.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "go\n", 3), 3);
        ::close(fd);
    };
    DesktopWorkspace workspace;

    struct Case {
        const char* what;
        std::string application;
        double runFor;   // virtual seconds before it ends
        std::vector<std::string> told;
    };
    const Case cases[] = {
        {"an entry ending after the hand-over time",
         "vendor-ty-wait.desktop",
         kHandOverTime,
         {"vendor-ty-wait.desktop"}},
        {"a program ending after the hand-over time", waiter, kHandOverTime + 5, {"wait-for-line"}},
        {"an entry handing over at once", "vendor-ty-wait.desktop", 0, {}},
        {"an entry handing over just in time", entry, kHandOverTime - 0.01, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ended.clear();
        ASSERT_TRUE(workspace.launchApplication(c.application, {pipe}));
        EXPECT_EQ(workspace.runningPrograms(), 1u);
        clock->advance(c.runFor);
        release();
        ASSERT_TRUE(allEndsHandled(workspace));
        EXPECT_EQ(ended, c.told);
    }
}

}   // namespace
