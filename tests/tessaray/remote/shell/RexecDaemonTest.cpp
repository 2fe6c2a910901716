// The shell site against the system's rexec daemon (in.rexecd of Debian's
// rsh-server, which checks passwords through PAM), run from an inetd-style
// accept loop on a loopback port, as a throw-away account the fixture makes
// and removes. Only root can run it; elsewhere the tests are skipped.
#include "ShellTestSupport.h"

#include "support/ServerProcess.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace {

using namespace shelltest;
using namespace testsupport;
namespace fs = std::filesystem;

const char* const kDaemon = "/usr/sbin/in.rexecd";
constexpr std::chrono::seconds kLimit{60};

// tests/fixtures/rexec/inetd_rexecd.py: the daemon on a free port, the
// account made for this run; both go with the object.
class RexecDaemon {
public:
    int port = 0;
    std::string user;
    std::string password;
    std::string home;

    bool start(std::string* error) {
        char tmpl[] = "/tmp/ty-rexecd-XXXXXX";
        if (!::mkdtemp(tmpl)) {
            *error = "no scratch folder";
            return false;
        }
        folder_ = tmpl;
        ::chmod(folder_.c_str(), 0711);   // the account reaches its home below
        home = folder_ + "/home";
        fs::create_directory(home);
        const std::vector<std::string> args{"/usr/bin/python3",
                                            std::string(TY_FIXTURES_DIR) + "/rexec/inetd_rexecd.py",
                                            "--home",
                                            home,
                                            "--log",
                                            folder_ + "/connections.log"};
        int out = -1;
        pid_ = Spawn(args, folder_ + "/server.log", nullptr, &out, error);
        if (pid_ < 0) return false;
        std::string line;
        const bool read = ReadLine(out, line, std::chrono::steady_clock::now() + kLimit);
        ::close(out);
        std::istringstream words(line);
        std::string tag;
        if (!read || !(words >> tag >> port >> user >> password) || tag != "PORT") {
            *error = "the rexec daemon's accept loop did not start: " + ReadFile(folder_ + "/server.log");
            return false;
        }
        return true;
    }
    // The connections accepted so far.
    std::size_t connections() const {
        const std::string log = ReadFile(folder_ + "/connections.log");
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
    }
    ~RexecDaemon() {
        if (pid_ > 0) {
            // The loop removes its account when terminated.
            ::kill(pid_, SIGTERM);
            if (!Reaped(pid_, std::chrono::steady_clock::now() + kLimit)) {
                ADD_FAILURE() << "the rexec daemon's accept loop did not end within " << kLimit.count() << " s";
                ::kill(-pid_, SIGKILL);
                Reaped(pid_, std::chrono::steady_clock::now() + kLimit);
            }
            ::kill(-pid_, SIGKILL);   // daemons still serving
        }
        if (!user.empty() && ::getpwnam(user.c_str())) ADD_FAILURE() << "the account " << user << " was left";
        std::error_code ec;
        if (!folder_.empty()) fs::remove_all(folder_, ec);
    }

private:
    pid_t pid_ = -1;
    std::string folder_;
};

class RexecDaemonSite : public ShellSiteFixture {
protected:
    std::unique_ptr<RexecDaemon> daemon;

    void SetUp() override {
        ShellSiteFixture::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "the system's rexec daemon needs root (it logs in as a throw-away account made for the "
                            "test); run as root to test against it";
        REQUIRE_REAL_PEER(::access(kDaemon, X_OK) == 0 && RexecTestServer::Available(),
                          "in.rexecd is not installed (scripts/install-deps test installs rsh-server)");
        daemon = std::make_unique<RexecDaemon>();
        std::string error;
        ASSERT_TRUE(daemon->start(&error)) << error;
    }
    void TearDown() override {
        ShellSiteFixture::TearDown();
        daemon.reset();
    }

    // A site for the daemon's account, opened as the log-in panel opens it.
    Ref<TYRexecFileSystemRep> site(const std::string& password) {
        auto made = platform::make<TYRexecFileSystemRep>();
        EXPECT_TRUE(made->init());
        platform::Array shells;
        for (const char* name : {"sh", "ksh", "ash", "zsh"}) shells.emplace_back(std::string(name));
        made->loadDictValues({{"TYRemoteHostName", std::string("127.0.0.1")},
                              {"TYRemoteHostPort", std::to_string(daemon->port)},
                              {"TYRemoteUsername", daemon->user},
                              {"TYFSRepProtocolName", std::string("UNIX")},
                              {"TYRemoteShell", std::string("/bin/sh")},
                              {"TYDefShells", platform::Value(std::move(shells))}});
        made->remotePassword(password);
        EXPECT_EQ(made->setAddressInfo(), std::nullopt);
        shellSites.push_back(made);
        return made;
    }
};

TEST_F(RexecDaemonSite, TheRightPasswordOpensASessionOfTheAccount) {
    auto open = site(daemon->password);
    std::string error;
    auto session = openSession(open, &error);
    ASSERT_TRUE(session) << error;
    platform::Value reply;
    ASSERT_EQ(CommandParser::runWithConnection(open, session, &reply, 0, "custom_string", {TYPlainText("id -un;pwd")}),
              kCommandOK);
    EXPECT_EQ(reply.stringValue(), daemon->user + "\n" + daemon->home + "\n");
}

// The daemon closes the connection without a status byte when PAM refuses
// the password: one attempt, and a message that says what most likely
// happened.
TEST_F(RexecDaemonSite, AWrongPasswordIsTriedOnceAndNamedAsLikely) {
    auto refused = site("Wrong-guess-1");
    std::string error;
    EXPECT_EQ(refused->remoteTest(&error, 0), TYRetCode::ErrorText);
    EXPECT_NE(error.find("\"127.0.0.1\" closed the connection without an answer: most likely the user name or the "
                         "password is wrong"),
              std::string::npos)
        << error;
    EXPECT_EQ(daemon->connections(), 1u) << "each attempt counts as a failed log-in on the host";
}

// The daemon logs the account in and then cannot start its shell: the user
// is told what the daemon said, not that the connection was reset.
TEST_F(RexecDaemonSite, ADaemonThatCannotStartTheShellIsQuoted) {
    std::error_code ec;
    fs::remove_all(daemon->home, ec);
    auto open = site(daemon->password);
    std::string error;
    EXPECT_EQ(open->remoteTest(&error, 0), TYRetCode::ErrorText);
    EXPECT_NE(error.find("failed:\nNo remote directory."), std::string::npos) << error;
    EXPECT_EQ(error.find("reset"), std::string::npos) << error;
}

}   // namespace
