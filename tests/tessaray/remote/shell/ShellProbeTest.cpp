// The probe of the remote environment and the shell site around it, against
// real shells run by the rexec fixture: the full probe in each shell, the
// settings check, the fatal texts of missing tools, a terminal that echoes,
// a cancel between steps, the quick path of a complete document, the volume
// list, and the site opened the way the log-in panel opens it.
#include "ShellTestSupport.h"

#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/model/TYProcessPanelManagerBase.h"
#include "tessaray/operations/TYThreadArgument.h"
#include "platform/core/PropertyList.h"
#include "platform/core/Sleeper.h"
#include "support/ServerProcess.h"
#include "support/TempPath.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

using namespace shelltest;
namespace fs = std::filesystem;
using Op = TYOpCode;
using Ret = TYRetCode;

// A private scratch folder, removed with the object.
struct TempFolder {
    std::string path;
    // mkdtemp replaces the six X characters inside tmpl, so the string holds the real folder name
    // after success. On failure path stays empty, which the destructor checks before it removes
    // anything.
    TempFolder() {
        std::string tmpl = testsupport::TempPath("ty-probe-XXXXXX");
        if (::mkdtemp(tmpl.data())) path = tmpl;
    }
    ~TempFolder() {
        // With an error code remove_all reports a failed removal instead of throwing a filesystem
        // error, which must not leave a destructor.
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    // Two objects with the same path would both remove the folder, and the first to go would take
    // it away from the other. Tests that need to exchange folders swap the path strings instead.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
};

// The installed program of the name ("" when missing).
std::string programNamed(const std::string& name) {
    // The first hit in this order wins: a program present in both /usr/bin and /bin gives the
    // /usr/bin path. The full probe compares the shell it found with this result, so the order
    // matters there.
    for (const char* folder : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"}) {
        const std::string path = folder + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return "";
}

// The tools the probe's templates run.
const char* const kProbeTools[] = {"uname", "id",    "mkdir",  "rm",       "dd",       "du",    "df",
                                   "cut",   "touch", "grep",   "ls",       "cp",       "chgrp", "chown",
                                   "chmod", "gzip",  "gunzip", "uuencode", "uudecode", "tar",   "cat"};

// The names of the groups the probe finds: every group of the host for
// the super-user, else the groups this process is in.
std::set<std::string> myGroups() {
    std::set<std::string> names;
    // The two branches mirror what getGroups of the site does: the session test below shows it
    // reading the group table while isRoot is 1 and the identity command while it is 0.
    if (::geteuid() == 0) {
        ::setgrent();
        while (const group* g = ::getgrent()) names.insert(g->gr_name);
        ::endgrent();
        return names;
    }
    std::vector<gid_t> ids(256);
    // getgroups returns -1 when it fails, for example when the process is in more groups than the
    // 256 offered here. The max turns that into an empty list instead of a huge size.
    const int n = ::getgroups(256, ids.data());
    ids.resize(static_cast<std::size_t>(std::max(n, 0)));
    // POSIX leaves open whether getgroups includes the effective group, so it is added here. If it
    // was there already, the set of names swallows the duplicate.
    ids.push_back(::getegid());
    // A group id without an entry in the group database gives a null pointer and is left out of
    // the names.
    for (gid_t id : ids)
        if (const group* g = ::getgrgid(id)) names.insert(g->gr_name);
    return names;
}

// A site that closes (loadStatus 0) while the probe checks the listing flags.
class ClosingSite : public TYRexecFileSystemRep {
public:
    // The status changes in the middle of a step, and the reply is then parsed as usual. The step
    // itself therefore does not fail because of this override, and what ends the probe is the
    // status.
    bool lsFlagsReplyParses(const std::string& reply) override {
        loadStatus(0);
        return TYRexecFileSystemRep::lsFlagsReplyParses(reply);
    }
};

// Every test gets its own home folder for the server's shells. The stored default encoding is
// removed both before and after, so a value left by other tests cannot sway the encoding found
// here, and none is left for them.
class ShellProbe : public ShellSiteFixture {
protected:
    TempFolder home;

    void SetUp() override {
        ShellSiteFixture::SetUp();
        platform::UserDefaults::standard().remove("TYDefaultRemoteEncoding");
        // The tests build paths by appending to this one. If it were empty, "/my home" or
        // "/.tessaray/tmp" would be made at the root of the host.
        ASSERT_FALSE(home.path.empty());
    }
    void TearDown() override {
        platform::UserDefaults::standard().remove("TYDefaultRemoteEncoding");
        ShellSiteFixture::TearDown();
    }

    RexecTestServer::Options optionsFor(const std::string& shell) {
        RexecTestServer::Options options;
        options.shell = shell;
        options.home = home.path;
        return options;
    }

    // A site opened from a site document as the log-in panel does: the
    // dictionary (with the host, port and user), then the password, then
    // the addresses. Extra keys go into the document.
    template <class Site = TYRexecFileSystemRep>
    Ref<Site> documentSite(int port, const RexecTestServer::Options& options, platform::Dictionary extra = {}) {
        auto site = platform::make<Site>();
        // The checks in this function are EXPECT because a gtest ASSERT returns without a value,
        // which a function that returns a site cannot do.
        EXPECT_TRUE(site->init());
        platform::Dictionary dict = std::move(extra);
        // Assignment replaces whatever the extra keys hold, so a document saved from an earlier
        // site still ends up with the host, port and user of this server.
        dict["TYRemoteHostName"] = "127.0.0.1";
        dict["TYRemoteHostPort"] = std::to_string(port);
        dict["TYRemoteUsername"] = options.user;
        dict["TYFSRepProtocolName"] = "UNIX";
        // Unlike the assignments above, emplace leaves an existing entry alone. A document saved
        // after a probe keeps the shell that probe found, and the shell of the options is just the
        // fallback.
        dict.emplace("TYRemoteShell", options.shell);
        site->loadDictValues(dict);
        site->remotePassword(options.password);
        EXPECT_EQ(site->setAddressInfo(), std::nullopt);
        shellSites.push_back(site);
        return site;
    }

    // The list under TYDefShells names the candidate shells for the probe. Keeping it short makes
    // a test predictable: with "sh" and "dash" a probe that rejects both logs in exactly twice.
    static platform::Dictionary shells(std::initializer_list<const char*> names) {
        platform::Array list;
        for (const char* name : names) list.emplace_back(std::string(name));
        return {{"TYDefShells", platform::Value(std::move(list))}};
    }

    // A folder holding links to the probe's tools, less the hidden one.
    static std::string toolFolder(const std::string& parent, const std::string& hidden) {
        const std::string folder = parent + "/tools";
        fs::create_directories(folder);
        for (const char* name : kProbeTools) {
            const std::string path = programNamed(name);
            // A tool that this host lacks is left out without an error, just like the hidden one.
            // The comparison is by content, since hidden is a std::string.
            if (name != hidden && !path.empty()) fs::create_symlink(path, folder + "/" + name);
        }
        return folder;
    }
};

// ---- the full probe ------------------------------------------------------------------------------------

TEST_F(ShellProbe, FullProbeAndSettingsCheckInEveryShell) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    struct stat root {};
    ASSERT_EQ(::stat("/", &root), 0);
    // The owner of "/" is looked up because the length of that name is what the probe's
    // ownerNameLength is checked against below.
    const passwd* owner = ::getpwuid(root.st_uid);
    ASSERT_NE(owner, nullptr);
    for (const std::string& shell : TestShells()) {
        SCOPED_TRACE(shell);
        TempFolder folder;
        home.path.swap(folder.path);   // a fresh home per shell (the old one goes with folder)
        auto options = optionsFor(shell);
        auto server = startServer(options);
        ASSERT_TRUE(server);
        // The candidate list gets the bare name and not the path, so the probe has to find the
        // full path of the shell by itself.
        const std::string name = fs::path(shell).filename();
        auto site = documentSite(server->Port(), options, shells({name.c_str()}));

        std::string error;
        ASSERT_EQ(site->remoteTest(&error, 0), Ret::Done) << error << "\n" << server->Log();
        EXPECT_EQ(error, "");
        EXPECT_EQ(site->remoteShell(), programNamed(name)) << "the candidate, found by the shell's type";
        EXPECT_EQ(site->commandEcho(), 0);
        EXPECT_EQ(site->typeWorks(), 1);
        EXPECT_EQ(site->osType(), TYRemoteOSType::RemoteLinux);
        EXPECT_EQ(site->characterEncoding(), platform::TextEncoding::UTF8);
        EXPECT_EQ(site->eightBitClean(), 1);
        EXPECT_EQ(site->isRoot(), ::geteuid() == 0 ? 1 : 0);
        // The temporary folder may lie behind a symbolic link, so the expected home is the
        // resolved path and not the string mkdtemp gave.
        EXPECT_EQ(site->homePath(), fs::canonical(home.path).string());
        EXPECT_EQ(site->tmpDir(), site->homePath() + "/.tessaray/tmp");
        // The home folder started out empty for this shell, so these four folders exist only if
        // the probe made them.
        for (const char* sub : {"bin", "etc", "doc", "tmp"})
            EXPECT_TRUE(fs::is_directory(home.path + "/.tessaray/" + sub)) << sub;
        // Just the file name and the right to execute are checked, because the folder in which a
        // tool is found depends on the host's search path.
        for (const auto& [path, tool] :
             std::vector<std::pair<std::string, std::string>>{{site->uuencodePath(), "uuencode"},
                                                              {site->uudecodePath(), "uudecode"},
                                                              {site->cpPath(), "cp"},
                                                              {site->lsPath(), "ls"},
                                                              {site->chgrpPath(), "chgrp"},
                                                              {site->chownPath(), "chown"},
                                                              {site->chmodPath(), "chmod"}}) {
            EXPECT_EQ(fs::path(path).filename(), tool) << path;
            EXPECT_EQ(::access(path.c_str(), X_OK), 0) << path;
        }
        EXPECT_EQ(site->lsFlags(), "-la");
        // The expected length is one more than the owner's name: for "root" that is 4 + 1 = 5.
        EXPECT_EQ(site->ownerNameLength(), static_cast<int>(std::string(owner->pw_name).size()) + 1);
        EXPECT_EQ(site->dfCommand(), "df -Pk");
        EXPECT_EQ(site->usesLongDF(), 0);
        // The value 1 belongs to the system's own touch. The session tests below bring out the
        // others: 2 when seconds are refused, 3 when "-t" is refused, and 0 when no date gets set.
        EXPECT_EQ(site->modifyDateIndex(), 1);
        EXPECT_EQ(site->usesCompress(), ::access("/usr/bin/gzip", X_OK) == 0 ? 1 : 0);
        EXPECT_EQ(fs::path(site->compressPath()).filename(), "gzip");
        EXPECT_EQ(site->archiveFlags(), "cf");
        EXPECT_EQ(site->unarchiveFlags(), "xf");
        // Collecting both sides into sets makes the comparison independent of order and of names
        // that appear twice.
        std::set<std::string> groups;
        for (const std::string& group : site->namedGroups()) groups.insert(group);
        // The rexec daemon's tests make and remove throw-away accounts (each
        // with a group of its name) while this one runs beside them.
        const auto withoutThrowAway = [](std::set<std::string> names) {
            // rfind with position 0 can match only at the start, so this is a prefix test: "tyrx7"
            // is dropped and "mytyrx" stays. Both sides pass through the filter, since an account
            // may come or go between the two readings.
            std::erase_if(names, [](const std::string& n) { return n.rfind("tyrx", 0) == 0; });
            return names;
        };
        EXPECT_EQ(withoutThrowAway(groups), withoutThrowAway(myGroups()));
        EXPECT_EQ(site->isConfigComplete(), 0) << "the type flag of df comes with the settings check";

        if (name == "bash") {
            // bash names a program it has run before as "ls is hashed (/usr/bin/ls)".
            const std::string command = "ls >/dev/null\n";
            std::string text, readError;
            ASSERT_EQ(site->handle()->writeBytes(command.data(), static_cast<unsigned>(command.size())),
                      static_cast<int>(command.size()));
            // The command was written straight to the session, so its output has to be read up to
            // the prompt. Anything left unread would be taken for the start of the next answer.
            ASSERT_EQ(
                CommandParser::readTillPrompt(site->handle(), "]-]-]", platform::TextEncoding::UTF8, &text, &readError),
                kCommandOK)
                << readError;
            const std::string ask = "type ls\n";
            ASSERT_EQ(site->handle()->writeBytes(ask.data(), static_cast<unsigned>(ask.size())),
                      static_cast<int>(ask.size()));
            // The buffer is emptied so that the search below looks at the answer to "type ls" and
            // not at text from the command before it.
            text.clear();
            ASSERT_EQ(
                CommandParser::readTillPrompt(site->handle(), "]-]-]", platform::TextEncoding::UTF8, &text, &readError),
                kCommandOK)
                << readError;
            // This makes sure that bash really answers in the hashed form. Otherwise the next
            // check could pass without having met the parentheses around the path.
            EXPECT_NE(text.find("ls is hashed ("), std::string::npos) << text;
            EXPECT_EQ(site->pathForCommandByType("ls"), site->lsPath());
        }

        // The settings check (op 58): block size and volumes.
        site->dirBlockSize(0);
        error.clear();
        // The second argument selects the work: 0 runs the log-in probe and 1 the settings check,
        // which here follows on the same site.
        EXPECT_EQ(site->remoteTest(&error, 1), Ret::Done) << error;
        EXPECT_EQ(site->dirBlockSize(), 1024u);
        EXPECT_EQ(site->dfTypeFlag(), "-t");
        EXPECT_FALSE(site->fsInfoObjects().empty());
        auto volume = site->directoryForPath("/");
        ASSERT_TRUE(volume);
        EXPECT_EQ(volume->fileType(), TYFileType::FixedVolume);
        EXPECT_TRUE(volume->fsInfo());
        EXPECT_EQ(site->isConfigComplete(), 1);
        EXPECT_TRUE(fs::is_empty(home.path + "/.tessaray/tmp")) << "the scratch files are gone";
        // Swapping back returns the fixture's own folder to home, so the one removed at the end of
        // this pass is the one made for this shell. If an assertion leaves the loop early the
        // paths stay crossed, and each object still removes the folder it then holds.
        home.path.swap(folder.path);
    }
}

TEST_F(ShellProbe, BlockSizeIsFoundUnderAHomeFolderWithABlank) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    const std::string spaced = home.path + "/my home";
    // This test runs a single step of the probe, so the scratch folder that the full probe would
    // have made is created by hand and set as tmpDir below. Its path contains a blank, which an
    // unquoted command line would split into two words.
    fs::create_directories(spaced + "/.tessaray/tmp");
    auto options = optionsFor("/bin/sh");
    auto server = startServer(options);
    ASSERT_TRUE(server);
    auto site = documentSite(server->Port(), options);
    std::string error;
    auto session = openSession(site, &error);
    ASSERT_TRUE(session) << error;
    site->handle(session);
    site->tmpDir(spaced + "/.tessaray/tmp");
    EXPECT_EQ(site->findDirBlockSize(&error), 1024u) << error;
    EXPECT_EQ(error, "");
    site->handle(nullptr);
}

// ---- answers of other hosts, and finding programs ---------------------------------------------------

// Writes an executable shell script into the folder.
void writeScript(const std::string& folder, const std::string& name, const std::string& body) {
    const std::string path = folder + "/" + name;
    // Opening the stream truncates an existing file, so a test can call this again under the same
    // name to change what a command answers while the session stays open.
    std::ofstream out(path);
    out << "#!/bin/sh\n" << body;
    // The stream is closed before the script is made executable, so that its whole text is on file
    // by the time a shell runs it.
    out.close();
    fs::permissions(path, fs::perms::owner_all);
}

// Runs single steps of the probe on an open session without a full probe before them. Scripts in
// the tools folder come ahead of the system's programs in the search path, so a test decides what
// a command such as "id" or "df" answers.
class ShellProbeOnSession : public ShellProbe {
protected:
    std::unique_ptr<RexecTestServer> server;
    Ref<TYRexecFileSystemRep> site;
    TempFolder tools;
    // The server runs its shells on this same host, so the search path of the test process also
    // suits the session, with a plain default when none is set.
    std::string systemPath = ::getenv("PATH") ? ::getenv("PATH") : "/usr/bin:/bin";

    // A site with a probe session whose search path starts with the tool folder.
    bool openSite() {
        auto options = optionsFor("/bin/sh");
        server = startServer(options);
        if (!server) return false;
        site = documentSite(server->Port(), options);
        std::string error;
        auto session = openSession(site, &error);
        EXPECT_TRUE(session) << error;
        // The expectation above only records the failure. The explicit return is needed because
        // the lines below work on the session.
        if (!session) return false;
        site->handle(session);
        site->shellSearchPath(tools.path + ":" + systemPath);
        // shellSearchPath only holds the value in the site, while setSearchPath gives it to the
        // running shell. Both are needed before a script in the tools folder can stand in for a
        // system command.
        return site->setSearchPath(site->shellSearchPath()) == 1;
    }
    void TearDown() override {
        // The session is taken off the site before the base class cleans up. The site is null when
        // the test ended before openSite had made one.
        if (site) site->handle(nullptr);
        ShellProbe::TearDown();
    }
};

TEST_F(ShellProbeOnSession, UserIdentityLines) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    ASSERT_TRUE(openSite());
    // The field before is the answer the site holds when the step starts, and root is the one it
    // must hold afterwards. With both values of before, a line without an identity shows that the
    // old answer is kept and not reset.
    struct Case {
        const char* line;
        int before;
        int root;
    };
    // "uid=01(odd)" guards against looking at the first digit alone: it begins with 0 like the
    // super-user's line, yet the number is 1, so the answer must be 0.
    const Case cases[] = {
        {"uid=0(root) gid=0(root) groups=0(root)", 0, 1},
        {"uid=1000(ann) gid=1000(ann)", 1, 0},
        {"uid=01(odd) gid=1(odd)", 1, 0},
        {"id: cannot find name for user ID 4711", 1, 1},   // no identity line: the answer stays
        {"id: cannot find name for user ID 4711", 0, 0},
        {"uid", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The line stands in single quotes, since a shell would otherwise read the parentheses as
        // syntax. A case must therefore not contain a single quote itself.
        writeScript(tools.path, "id", std::string("echo '") + c.line + "'\n");
        site->isRoot(c.before);
        EXPECT_EQ(site->isRootTest(), c.root);
    }
}

TEST_F(ShellProbeOnSession, SystemNamesBlockSizesAndGroups) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    ASSERT_TRUE(openSite());
    writeScript(tools.path, "uname", "echo Darwin\n");
    EXPECT_EQ(site->findOSType(), TYRemoteOSType::RemoteDarwin);
    writeScript(tools.path, "uname", "true\n");
    EXPECT_EQ(site->findOSType(), TYRemoteOSType::RemoteUnknown) << "an empty reply";

    // A disk-usage command counting 512-byte units: 8 for the 4095 bytes.
    site->tmpDir(home.path);
    // The loop leaves the last argument in p, so the script names the file whatever options come
    // before it. It reports 8 units, and 8 times 512 is 4096, the smallest multiple that holds the
    // 4095 bytes; hence the 512 expected below.
    writeScript(tools.path, "du", "for a; do p=$a; done\nprintf '8\\t%s\\n' \"$p\"\n");
    std::string error;
    EXPECT_EQ(site->findDirBlockSize(&error), 512u) << error;
    // A reply without a number gives the size 0 together with an error text, so a caller can tell
    // it from a real size.
    writeScript(tools.path, "du", "echo 'du: cannot access'\n");
    EXPECT_EQ(site->findDirBlockSize(&error), 0u);
    EXPECT_NE(error.find("Cannot determine filesystem blocksize"), std::string::npos) << error;

    // Groups: the super-user's from the group table (comments, "0" and
    // empty lines dropped), anyone's from the identity command.
    writeScript(tools.path, "cut", "printf 'wheel\\n# comment\\n0\\n\\nstaff\\n'\n");
    // Two blanks and a tab separate the names, which shows that a run of blanks counts as one
    // separator and yields no empty group.
    writeScript(tools.path, "id", "echo 'ann  staff\tusers'\n");
    site->isRoot(1);
    EXPECT_EQ(site->getGroups(), (StringArray{"wheel", "staff"}));
    site->isRoot(0);
    EXPECT_EQ(site->getGroups(), (StringArray{"ann", "staff", "users"}));
    // Only "0" is left in the group table and it is dropped. The identity script from above is
    // still in place, so the names it prints serve as the fallback.
    writeScript(tools.path, "cut", "echo 0\n");
    site->isRoot(1);
    EXPECT_EQ(site->getGroups(), (StringArray{"ann", "staff", "users"})) << "no group left: the user's own";
    // Without any name the result is no value at all, not an empty list.
    writeScript(tools.path, "id", "true\n");
    site->isRoot(0);
    EXPECT_EQ(site->getGroups(), std::nullopt);
}

TEST_F(ShellProbeOnSession, FreeSpaceFormsAndDateArguments) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    ASSERT_TRUE(openSite());
    // A free-space command that works only in its long form (the numbers
    // on a line of their own).
    writeScript(tools.path, "df",
                "echo 'Filesystem 1K-blocks Used Available Use% Mounted on'\n"
                "echo '/dev/mapper/a-very-long-volume-group-name'\n"
                "echo '    100 50 50 50% /'\n");
    site->usesLongDF(0);
    // The long device name pushes the numbers onto a second line. The command is still accepted,
    // and usesLongDF records that one volume takes two lines.
    EXPECT_EQ(site->dfTest({"df"}), "df");
    EXPECT_EQ(site->usesLongDF(), 1);
    writeScript(tools.path, "df", "exit 1\n");
    site->usesLongDF(0);
    // Both candidates run the same failing script, so no command is returned and usesLongDF keeps
    // the 0 set above.
    EXPECT_EQ(site->dfTest({"df", "df -k"}), std::nullopt);
    EXPECT_EQ(site->usesLongDF(), 0);

    // A touch that takes no seconds in its date argument, then one that
    // takes no "-t" at all, then one that sets no date.
    site->tmpDir(home.path);
    // The scripts start the real touch by its full path. The bare name would find the script
    // again, because the tools folder comes first in the search path, and it would call itself
    // without end.
    const std::string touch = programNamed("touch");
    // After "-t" the second argument is the date, and touch takes seconds behind a dot. A date
    // like 202401021530.45 is refused, while 202401021530 goes on to the real touch, which leads
    // to form 2.
    writeScript(tools.path, "touch", "case \"$2\" in *.*) exit 1;; esac\nexec " + touch + " \"$@\"\n");
    EXPECT_EQ(site->modifyDateTest(), 2);
    // The script takes the date as its first argument, drops the word after it and passes the rest
    // on in the "-t" form. The date really is set, so form 3 succeeds on its result.
    writeScript(tools.path, "touch",
                "[ \"$1\" = -t ] && exit 1\nd=$1; shift; shift\nexec " + touch + " -t \"$d\" -- \"$@\"\n");
    EXPECT_EQ(site->modifyDateTest(), 3);
    // This touch reports success and does nothing. The answer 0 shows that the step judges by what
    // touch did to the file and not by its exit status.
    writeScript(tools.path, "touch", "exit 0\n");
    EXPECT_EQ(site->modifyDateTest(), 0);
    EXPECT_TRUE(fs::is_empty(home.path)) << "the scratch files are gone";
}

TEST_F(ShellProbeOnSession, ProgramsByTypeAndAlongTheSearchPath) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    ASSERT_TRUE(openSite());
    const std::string spaced = tools.path + "/my tools";
    fs::create_directories(spaced);
    writeScript(spaced, "frob", "true\n");
    // The path begins with a folder that does not exist and an empty entry between two colons, and
    // then has a folder with a blank. A search has to get past the first two and keep the third in
    // one piece.
    site->shellSearchPath("/no/such/folder::" + spaced + ":" + tools.path + ":" + systemPath);
    ASSERT_EQ(site->setSearchPath(site->shellSearchPath()), 1);

    writeScript(tools.path, "frob2", "true\n");
    // With typeWorks at 1 the lookup relies on the shell's "type" command. For frob the answer
    // ends in ".../my tools/frob", so its last word is just "tools/frob".
    site->typeWorks(1);
    EXPECT_EQ(site->programPath(std::nullopt, std::string("frob2")), tools.path + "/frob2");
    EXPECT_EQ(site->programPath(std::nullopt, std::string("frob")), std::nullopt)
        << "the type answer's last word is no whole path in a folder with a blank";
    EXPECT_EQ(site->programPath(std::nullopt, std::string("no-such-program")), std::nullopt);
    EXPECT_EQ(site->programPath(std::nullopt, std::string("cd")), std::nullopt) << "a builtin names no program";
    // With typeWorks at 0 the site goes through the search path folder by folder, so the blank no
    // longer cuts the path.
    site->typeWorks(0);
    EXPECT_EQ(site->programPath(std::nullopt, std::string("frob")), spaced + "/frob") << "stored unquoted";
    // A given path is tried first, and the name is looked up only when nothing is there. The two
    // lines below leave out the name, so the given path alone decides.
    EXPECT_EQ(site->programPath(std::string("/no/such/frob"), std::string("frob")), spaced + "/frob");
    EXPECT_EQ(site->programPath(spaced + "/frob", std::nullopt), spaced + "/frob");
    EXPECT_EQ(site->programPath(std::string("/no/such/frob"), std::nullopt), std::nullopt);
    // With the echo reported as on, the walk gives no answer even for frob, which it found a
    // moment ago.
    site->commandEcho(1);
    EXPECT_EQ(site->pathForCommandByWalkPath("frob"), std::nullopt);
    site->commandEcho(0);

    // Without a path the session's own is read back.
    site->shellSearchPath("");
    // The site's own value was just emptied, so the text compared below must come from the
    // session, including the empty entry between the two colons.
    EXPECT_EQ(site->setSearchPath(std::nullopt), 1);
    EXPECT_EQ(site->shellSearchPath(), "/no/such/folder::" + spaced + ":" + tools.path + ":" + systemPath);
    EXPECT_EQ(site->isSHCompatible(std::nullopt), 1);
    EXPECT_EQ(site->isSHCompatible(programNamed("dash")), 1);
    // Many hosts have no csh, so the check for an incompatible shell runs only where one is
    // installed.
    if (!programNamed("csh").empty()) {
        EXPECT_EQ(site->isSHCompatible(programNamed("csh")), 0);
    }
    EXPECT_EQ(site->isSHCompatible(std::string("/no/such/shell")), 0);
}

// ---- what ends the probe ------------------------------------------------------------------------------------

TEST_F(ShellProbe, AMissingToolIsFatal) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    for (const std::string hidden : {"uuencode", "cp", "ls"}) {
        SCOPED_TRACE(hidden);
        TempFolder tools;
        auto options = optionsFor("/bin/sh");
        auto server = startServer(options);
        ASSERT_TRUE(server);
        auto site = documentSite(server->Port(), options, shells({"sh"}));
        // The tool folder is the whole search path here, not just its beginning. A hidden tool can
        // therefore not be found in /usr/bin after all.
        site->shellSearchPath(toolFolder(tools.path, hidden));
        std::string error;
        EXPECT_EQ(site->remoteTest(&error, 0), Ret::Fatal);
        EXPECT_EQ(
            error.rfind("Cannot find \"" + hidden + "\".\nWithout this utility Tessaray cannot run correctly.", 0), 0u)
            << error;
    }
}

TEST_F(ShellProbe, ATerminalThatEchoesInEveryCandidateFindsNoShell) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    auto options = optionsFor("/bin/sh");
    // A terminal between server and shell sends each command line back, which would mix the
    // commands into their own answers. The probe has to notice this and reject the shell.
    options.pty = true;
    auto server = startServer(options);
    ASSERT_TRUE(server);
    // Shells without a line editor: one that edits lines turns the terminal's
    // echo off while it reads, so whether a probe line is echoed would depend
    // on when it arrives.
    auto site = documentSite(server->Port(), options, shells({"sh", "dash"}));
    std::string error;
    EXPECT_EQ(site->remoteTest(&error, 0), Ret::ErrorText);
    EXPECT_NE(error.find("\nCould not find a suitable Bourne-compatible shell on 127.0.0.1. Please install (ash, ksh "
                         "or zsh) on 127.0.0.1 and connect again."),
              std::string::npos)
        << error;
    // The finding stays on the site after the failure: commandEcho remains 1, and remoteShell
    // reads the same path the document gave.
    EXPECT_EQ(site->commandEcho(), 1);
    EXPECT_EQ(site->remoteShell(), "/bin/sh");
    EXPECT_EQ(server->Requests().size(), 2u) << "each candidate was tried once";
}

TEST_F(ShellProbe, AWrongPasswordIsALogInFailure) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    auto options = optionsFor("/bin/sh");
    auto server = startServer(options);
    ASSERT_TRUE(server);
    // Four candidates are offered so that a probe that went on after the refusal would show up as
    // more than one request at the server.
    auto site = documentSite(server->Port(), options, shells({"sh", "ksh", "ash", "zsh"}));
    site->remotePassword("wrong");
    // The status starts at a value other than 1, so the 1 expected at the end must have been set
    // by the failed log-in.
    site->loadStatus(5);
    std::string error;
    EXPECT_EQ(site->remoteTest(&error, 0), Ret::ErrorText);
    EXPECT_NE(error.find("Login incorrect."), std::string::npos) << error;
    // The text must blame the log-in alone, since advice to install another shell would mislead a
    // user who mistyped the password.
    EXPECT_EQ(error.find("Bourne"), std::string::npos) << error;
    EXPECT_EQ(site->loadStatus(), 1);
    // The server refused the user and password, not the shell: the other
    // shells are not tried with them (each try counts as a failed log-in).
    EXPECT_EQ(server->Requests().size(), 1u) << "the refused password was sent more than once";
}

// A daemon that checks passwords through PAM closes the connection without
// a status byte when the check fails: that is a refusal too, tried once.
TEST_F(ShellProbe, AConnectionClosedWithoutAnAnswerIsALogInFailure) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    auto options = optionsFor("/bin/sh");
    options.refuseSilently = true;
    auto server = startServer(options);
    ASSERT_TRUE(server);
    auto site = documentSite(server->Port(), options, shells({"sh", "ksh", "ash", "zsh"}));
    site->remotePassword("wrong");
    std::string error;
    EXPECT_EQ(site->remoteTest(&error, 0), Ret::ErrorText);
    EXPECT_NE(error.find("\"127.0.0.1\" closed the connection without an answer: most likely the user name or the "
                         "password is wrong"),
              std::string::npos)
        << error;
    // The missing status byte must not be reported as a fault of the protocol, which would hide
    // the likely cause from the user.
    EXPECT_EQ(error.find("Protocol error"), std::string::npos) << error;
    EXPECT_EQ(server->Requests().size(), 1u) << "the password was sent more than once";
}

// A host that answers a command of the log-in with a prompt of its own (and
// then nothing): the log-in fails saying the reply was not understood, not
// that a program is missing. The time-out is short here.
TEST_F(ShellProbe, AFakePromptDuringTheLogInIsNotTakenForAMissingProgram) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    platform::UserDefaults::standard().set("TYNetworkTimeout", platform::Value(2.0));
    // The destructor removes the short time-out even when an assertion leaves the test early.
    // Otherwise the tests that follow would run with 2 seconds as well.
    struct Reset {
        ~Reset() { platform::UserDefaults::standard().remove("TYNetworkTimeout"); }
    } reset;
    auto options = optionsFor("/bin/sh");
    options.fakePrompt = "uuencode";
    auto server = startServer(options);
    ASSERT_TRUE(server);
    auto site = documentSite(server->Port(), options, shells({"sh"}));
    std::string error;
    const auto began = std::chrono::steady_clock::now();
    const Ret result = site->remoteTest(&error, 0);
    // The duration is only printed for the reader of the log; no check depends on it, so a slow
    // host does not fail the test.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::cout << "the fake prompt's failure was reported after " << seconds << " s (time-out 2 s)\n";
    // Which failure code comes back is left open. The test insists only that the log-in does not
    // succeed and that the text gives the right reason.
    EXPECT_NE(result, Ret::Done);
    EXPECT_NE(error.find("The host's reply was not understood"), std::string::npos) << error;
    EXPECT_EQ(error.find("Cannot find"), std::string::npos) << error;
}

TEST_F(ShellProbe, ClosingTheSiteBetweenStepsEndsTheProbe) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    auto options = optionsFor("/bin/sh");
    auto server = startServer(options);
    ASSERT_TRUE(server);
    auto site = documentSite<ClosingSite>(server->Port(), options, shells({"sh"}));
    std::string error;
    EXPECT_EQ(site->remoteTest(&error, 0), Ret::Cancelled);
    // Both values are still empty, although a full probe fills them. The steps that find them come
    // after the check of the listing flags, so nothing went on once the status was 0.
    EXPECT_EQ(site->chgrpPath(), "") << "no step ran after the close";
    EXPECT_EQ(site->dfCommand(), "");

    // The settings check waiting for a session stops as well.
    auto open = documentSite(server->Port(), options);
    // With a limit of one connection and that one taken by busy, the settings check finds no free
    // session and has to wait.
    open->maxConnections(1);
    std::string held;
    auto busy = open->getFileHandle(&held, open);
    ASSERT_TRUE(busy) << held;
    // The sleeper stands in for the real pause and closes the site while the check is waiting. A
    // single recorded pause of 2 seconds then shows that the closed site was noticed right after
    // the first wait.
    platform::RecordingSleeper sleeper([&](double) { open->loadStatus(0); });
    platform::ScopedSleeper installed(sleeper);
    EXPECT_EQ(open->remoteTest(&error, 1), Ret::Cancelled);
    EXPECT_EQ(sleeper.pauses(), std::vector<double>{2.0});
    // The session is given back only now, so that the check above could not have got hold of it
    // instead of waiting.
    busy->releaseHandle();
}

// ---- the quick path -------------------------------------------------------------------------------------------

TEST_F(ShellProbe, ACompleteRecentDocumentSkipsTheFullProbe) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    auto options = optionsFor("/bin/sh");
    auto server = startServer(options);
    ASSERT_TRUE(server);
    auto first = documentSite(server->Port(), options, shells({"sh"}));
    std::string error;
    ASSERT_EQ(first->remoteTest(&error, 0), Ret::Done) << error;
    // The settings check must run too before the state is saved. After the log-in probe alone the
    // type flag of df is still unknown and the document would not be complete.
    ASSERT_EQ(first->remoteTest(&error, 1), Ret::Done) << error;
    auto document = first->stateDict();
    ASSERT_TRUE(document);

    // A document holding every setting, read by a new site.
    for (const auto& [version, quick] : std::vector<std::pair<int, bool>>{{3001, true}, {3000, false}}) {
        SCOPED_TRACE(version);
        (*document)["TYStoredVersion"] = std::to_string(version);
        auto site = documentSite(server->Port(), options, *document);
        // The wrong system serves as a marker. If Darwin is still there afterwards, uname was not
        // asked; if it has turned into Linux, the full probe ran.
        site->osType(TYRemoteOSType::RemoteDarwin);   // only the full probe asks again
        // The counter of the server also holds the log-ins of the earlier sites, so just the
        // difference is compared.
        const std::size_t before = server->Requests().size();
        error.clear();
        EXPECT_EQ(site->remoteTest(&error, 0), Ret::Done) << error;
        EXPECT_EQ(site->osType(), quick ? TYRemoteOSType::RemoteDarwin : TYRemoteOSType::RemoteLinux);
        EXPECT_EQ(site->lsPath(), first->lsPath());
        EXPECT_EQ(site->uuencodePath(), first->uuencodePath());
        EXPECT_TRUE(site->handle());
        EXPECT_EQ(server->Requests().size() - before, 1u) << "one session";
    }

    // A recent document that lacks one setting runs the full probe.
    (*document)["TYStoredVersion"] = "3001";
    // The version is recent again, so the one missing setting is the sole reason for the full
    // probe.
    document->erase("TYRemoteDFTypeFlag");
    auto site = documentSite(server->Port(), options, *document);
    site->osType(TYRemoteOSType::RemoteDarwin);
    EXPECT_EQ(site->remoteTest(&error, 0), Ret::Done) << error;
    EXPECT_EQ(site->osType(), TYRemoteOSType::RemoteLinux);
}

// ---- the volume list --------------------------------------------------------------------------------------------

// A free-space command of another system: it takes its type flag as the
// given one ("" for none), and knows "/" as ufs and "/net/x" as nfs.
std::string fakeDF(const std::string& folder, const std::string& typeFlag) {
    const std::string path = folder + "/df";
    std::ofstream out(path);
    // The script skips "-k" and then looks for a type flag. With the flag "-t", "df -k -t ufs"
    // lists only "/", while "-F" ends with a usage text and status 2. With an empty flag both are
    // refused. Without a type it lists all four entries, the last with a mount point that is no
    // absolute path.
    out << "#!/bin/sh\n"
           "flag='"
        << typeFlag
        << "'\n"
           "[ \"$1\" = -k ] && shift\n"
           "case \"$1\" in\n"
           "-t|-F)\n"
           "  if [ \"$1\" != \"$flag\" ]; then echo \"df: illegal option -- ${1#-}\" >&2; echo 'usage: df [-k]' >&2; "
           "exit 2; fi\n"
           "  echo 'Filesystem 1024-blocks Used Available Capacity Mounted on'\n"
           "  case \"$2\" in ufs) echo '/dev/dsk/c0 100 50 50 50% /';; nfs) echo 'srv:/x 100 50 50 50% /net/x';; esac\n"
           "  exit 0;;\n"
           "esac\n"
           "echo 'Filesystem 1024-blocks Used Available Capacity Mounted on'\n"
           "echo '/dev/dsk/c0 100 50 50 50% /'\n"
           "echo '/dev/dsk/c1 100 50 50 50% /export/home'\n"
           "echo 'srv:/x 100 50 50 50% /net/x'\n"
           "echo 'swap 100 50 50 50% relative'\n";
    out.close();
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

TEST_F(ShellProbe, VolumesByTheTypeFlagTheHostTakes) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    auto options = optionsFor("/bin/sh");
    auto server = startServer(options);
    ASSERT_TRUE(server);
    const std::string path = std::string(::getenv("PATH") ? ::getenv("PATH") : "/usr/bin:/bin");
    for (const std::string flag : {"-t", "-F", ""}) {
        SCOPED_TRACE("flag '" + flag + "'");
        TempFolder folder;
        fakeDF(folder.path, flag);
        auto site = documentSite(server->Port(), options);
        std::string error;
        auto session = openSession(site, &error);
        ASSERT_TRUE(session) << error;
        site->handle(session);
        // The folder with the fake df comes first, while the rest of the path still provides the
        // ordinary tools.
        ASSERT_EQ(site->setSearchPath(folder.path + ":" + path), 1);
        // No probe has run on this site, so the command that it would have chosen is set by hand.
        site->dfCommand("df -k");
        site->allocateFileSystems();
        EXPECT_EQ(site->dfTypeFlag(), flag);
        // Keying the result by mount point makes the comparison independent of the order in which
        // the volumes are listed.
        std::map<std::string, TYFileSystemType> volumes;
        for (const auto& info : site->fsInfoObjects()) {
            ASSERT_TRUE(info->srcRep());
            volumes[info->srcRep()->fullPath()] = info->fileSystemType();
            EXPECT_EQ(info->srcRep()->fileType(), TYFileType::FixedVolume);
        }
        // Types are known only if the host takes a flag to ask for them. /export/home appears
        // under neither ufs nor nfs in the script, so it stays OtherFileSystem even then.
        const bool typed = !flag.empty();
        EXPECT_EQ(volumes, (std::map<std::string, TYFileSystemType>{
                               {"/", typed ? TYFileSystemType::UFS : TYFileSystemType::OtherFileSystem},
                               {"/export/home", TYFileSystemType::OtherFileSystem},
                               {"/net/x", typed ? TYFileSystemType::NFS : TYFileSystemType::OtherFileSystem},
                           }))
            << "a mount point not beginning with / is no volume";
        site->handle(nullptr);
    }
}

// ---- opening the site --------------------------------------------------------------------------------------------

TEST_F(ShellProbe, TheSiteOpensAsTheLogInPanelOpensIt) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    TempFolder support;
    // The site's document is written during this test, and a private support folder keeps it apart
    // from other files.
    app->supportFolder = support.path;
    struct InlineOperations {
        // The member is initialised before the constructor body runs, so it holds the setting from
        // before the change, and the destructor puts exactly that back.
        const bool previous = TYThreadArgument::usesThreads();
        InlineOperations() { TYThreadArgument::usesThreads(false); }
        ~InlineOperations() { TYThreadArgument::usesThreads(previous); }
    } inlineOperations;
    auto options = optionsFor("/bin/sh");
    auto server = startServer(options);
    ASSERT_TRUE(server);
    auto site = documentSite(server->Port(), options, shells({"sh"}));

    // Op 30 as the runner does it, then its completion on the main thread.
    const std::string key = panel->addOp(Op::InitSite, nullptr, site, nullptr, 1, 1);
    Ref<platform::Object> result;
    const Ret ret = site->executeThreadCommand(key, Op::InitSite, nullptr, &result);
    ASSERT_EQ(ret, Ret::Done) << platform::unbox(result).stringValue() << "\n" << server->Log();
    ASSERT_TRUE(site->homeDirectoryRep());
    EXPECT_EQ(site->homeDirectoryRep()->fullPath(), fs::canonical(home.path).string());
    ASSERT_TRUE(site->rootRep());
    EXPECT_EQ(site->loadStatus(), 1);
    // The operation must not keep its session. The settings check that follows takes it from the
    // pool, which is why the server counts one request for both at the end.
    EXPECT_FALSE(site->handle()) << "the probe session went back to the pool";
    // The completion is what starts the settings check, so the rows and the volumes can be checked
    // only after this call.
    site->operationFinished(key, result, ret);

    // The settings check follows as op 58 with a row of its own.
    clock->advance(1);
    // Each look moves the test clock on by 1, so work that waits for that clock gets its turn
    // while the test waits for the rows to go.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            clock->advance(1);
            return panel->rows.empty();
        },
        "the rows of ops 30 and 58 to go"));
    // Two removed keys mean that the settings check had a row of its own; an empty list of rows
    // alone would not show that.
    EXPECT_EQ(panel->removedKeys.size(), 2u);
    EXPECT_EQ(site->dirBlockSize(), 1024u);
    EXPECT_FALSE(site->fsInfoObjects().empty());
    EXPECT_TRUE(app->alerts.empty());
    EXPECT_FALSE(site->handle()) << "the settings check gave its session back";
    EXPECT_EQ(server->Requests().size(), 1u) << "both ran on the one pooled session";

    // The document holds the probed settings.
    const std::string path = site->documentFilePath();
    auto read = platform::PropertyList::read(path);
    ASSERT_TRUE(read && read->isDictionary()) << path;
    const auto& document = read->asDictionary();
    EXPECT_EQ(document.at("TYRemoteLsFlags").stringValue(), "-la");
    EXPECT_EQ(document.at("TYRemoteShell").stringValue(), site->remoteShell());
    // This flag is found by the settings check and not by the log-in probe, so its presence shows
    // that the document was written again after op 58.
    EXPECT_EQ(document.at("TYRemoteDFTypeFlag").stringValue(), "-t");
    EXPECT_EQ(document.at("TYRemoteModifyDateIndex").stringValue(), "1");
    // The site was given a password, and it must not end up in the document on disk.
    EXPECT_EQ(document.count("TYRemotePassword"), 0u);
}

TEST_F(ShellProbe, OpeningACancelledSiteSaysAborted) {
    auto site = platform::make<TYRexecFileSystemRep>();
    ASSERT_TRUE(site->init());
    shellSites.push_back(site);
    // The site is cancelled before it has a host or a session, so this test needs no server. The
    // status alone must stop the opening and supply the text.
    site->loadStatus(0);
    std::string error;
    EXPECT_EQ(site->loadHomeDirectory(&error), Ret::Cancelled);
    EXPECT_EQ(error, "Connection aborted!");
}

}   // namespace
