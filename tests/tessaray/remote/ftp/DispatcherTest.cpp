// The FTP operation's dispatcher against real servers on loopback: folder
// listings (reloaded over fresh connections when the server fails them, a
// vanished folder), the common file operations, refusals reaching the error
// text, and the failures that must never read as success.
#include "ConnectionTestSupport.h"

#include "platform/core/Sleeper.h"
#include "tessaray/remote/ftp/TYFTPFileRep.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace ftpconntest {
namespace {

// Reads what an operation left in its out object, which is a string when it holds error text and
// data when it holds a raw listing. Another kind of value gives an empty string, so a caller's
// search for a file name or a reply in it fails the expectation.
std::string textOf(const Ref<platform::Object>& object) {
    const platform::Value& value = platform::unbox(object);
    if (value.isString()) return value.asString();
    if (value.isData()) return std::string(value.dataValue().begin(), value.dataValue().end());
    return {};
}

// An operation whose upload step throws.
class ThrowingOperation : public TYFTPOperation {
public:
    // Stands in for the upload that the NewFile op ends in, so the exception starts below the
    // dispatcher and has to pass through executeThreadCommand before the test sees it.
    TYRetCode transferLocalToRemote(const RepRef&, TYOpCode, double, int) override {
        throw std::runtime_error("upload exploded");
    }
};

class Dispatcher : public FtpConnectionFixture {
protected:
    // Gives a null reference when the home entry is missing or is not a TYFileRep, because a
    // dynamic cast of a shared pointer fails without throwing.
    Ref<TYFileRep> home(const Ref<TYFTPFileSystemRep>& site) {
        return std::dynamic_pointer_cast<TYFileRep>(site->homeDirectoryRep());
    }
    // Lists the folder into its entries through op 3.
    void list(const Ref<TYFTPFileSystemRep>& site, const Ref<TYFileRep>& folder) {
        // The server's bytes come back in this object and parseData below turns them into entries
        // of the folder. The ASSERT macros in this helper end only the helper, not the test, so
        // callers check the entries they need themselves.
        Ref<platform::Object> out;
        auto op = newOp<TYFTPOperation>(site);
        op->srcRep(folder);
        op->srcDir(folder->fullPath());
        ASSERT_EQ(op->runCommand(TYOpCode::ListFolder, &out), TYRetCode::Done) << op->errorString();
        // The connection is given back before parsing, which works on the bytes already received
        // and needs the site only as the owner of the entries.
        op->releaseHandle();
        std::string error;
        auto ftp = std::dynamic_pointer_cast<TYFTPFileRep>(folder);
        ASSERT_TRUE(ftp);
        ASSERT_EQ(ftp->parseData(platform::unbox(out), TYOpCode::ListFolder, site, folder->fullPath(), 1, &error), 1)
            << error;
    }
    // The type parameter lets a test run a subclass such as ThrowingOperation through the same
    // set-up. The site has to be attached before a command runs, and the fixture's list keeps a
    // reference to the operation after the test's own variable is gone.
    template <class T> Ref<T> newOp(const Ref<TYFTPFileSystemRep>& site) {
        auto op = platform::make<T>();
        op->connectionObject(site);
        operations.push_back(op);
        return op;
    }
};

TEST_F(Dispatcher, AFailingListingIsReloadedTwiceOverFreshConnectionsThenFailsWithTheReply) {
    REQUIRE_SCRIPTED();
    struct Case {
        const char* keys;
        TYRetCode result;
        // One pause stands before each reload. With LIST failing every time, the attempts go fail,
        // pause, fail, pause, fail, which makes two pauses. With "once" only the first attempt
        // fails, so a single pause precedes the listing that succeeds.
        std::size_t pauses;
    } cases[] = {
        {R"("replies": {"LIST": "426 Connection closed; transfer aborted."})", TYRetCode::Failed, 2},
        {R"("replies": {"LIST": "426 Connection closed; transfer aborted."}, "once": ["LIST"])", TYRetCode::Done, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        auto server = brimfile::Scripted(c.keys);
        ASSERT_TRUE(server);
        std::ofstream(server->Root() + "/listed.txt") << "x";
        auto site = ftpSite(*server);
        // Style and listing command are set by hand, so the operation does not have to find them
        // out first and the scripted 426 meets the listing under test. This matters for the "once"
        // case, where an earlier LIST would use up the only failure.
        site->isPassive(1);
        site->ftpStyle(TYFTPStyle::FTPStyleUnix);
        site->dirCommand("LIST");
        // Records the requested pauses instead of waiting them out. It is declared before the
        // scoped object that installs it, so that it is destroyed after that object and is never
        // left installed once dead.
        platform::RecordingSleeper sleeper;
        platform::ScopedSleeper scoped(sleeper);
        std::string error;
        ASSERT_EQ(site->loadHomeDirectory(&error), TYRetCode::Done) << error;

        auto op = newOp<TYFTPOperation>(site);
        op->srcRep(home(site));
        op->srcDir(site->homePath());
        Ref<platform::Object> out;
        const TYRetCode result = op->runCommand(TYOpCode::ListFolder, &out);
        EXPECT_EQ(result, c.result) << op->errorString();
        // The parentheses build c.pauses copies of 3.0, so two reloads compare with {3.0, 3.0} and
        // one with {3.0}. This checks the length of each pause along with their number.
        EXPECT_EQ(sleeper.pauses(), std::vector<double>(c.pauses, 3.0));
        if (c.result == TYRetCode::Done) {
            EXPECT_NE(textOf(out).find("listed.txt"), std::string::npos) << textOf(out);
            // A reload that succeeds must also clear the text of the attempt before it, or the
            // caller would see a 426 beside a good listing.
            EXPECT_EQ(op->errorString(), "");
        } else {
            EXPECT_NE(op->errorString().find("426 Connection closed"), std::string::npos) << op->errorString();
            // On failure the out object carries the error text in place of a listing, so a caller
            // that reads only that object still learns the reason.
            EXPECT_EQ(textOf(out), op->errorString());
        }
        op->releaseHandle();
    }
}

TEST_F(Dispatcher, AFolderDeletedOnTheServerRemovesItsEntry) {
    REQUIRE_SCRIPTED();
    auto server = brimfile::Scripted("");
    ASSERT_TRUE(server);
    ::mkdir((server->Root() + "/gone").c_str(), 0755);
    auto site = openSite(*server);
    // The home is listed while the folder still exists, so an entry for it is made. The folder is
    // then removed on the server's disk, and the site knows nothing of it until the next listing.
    list(site, home(site));
    // This reference keeps the entry alive after its parent drops it, so that isDeleted can still
    // be asked at the end.
    auto gone = home(site)->fileWithCSName("gone");
    ASSERT_TRUE(gone);
    ::rmdir((server->Root() + "/gone").c_str());

    platform::RecordingSleeper sleeper;
    platform::ScopedSleeper scoped(sleeper);
    auto op = newOp<TYFTPOperation>(site);
    op->srcRep(gone);
    op->srcDir(gone->fullPath());
    Ref<platform::Object> out;
    // A 550 for a vanished folder ends as Fatal, not Failed, and leads to no reload. The empty
    // list of pauses below is the proof that the operation did not try again.
    EXPECT_EQ(op->runCommand(TYOpCode::ListFolder, &out), TYRetCode::Fatal) << op->errorString();
    EXPECT_NE(op->errorString().find("550"), std::string::npos) << op->errorString();
    EXPECT_TRUE(gone->isDeleted());
    EXPECT_TRUE(sleeper.pauses().empty());
}

TEST_F(Dispatcher, FileOperationsReachTheServer) {
    REQUIRE_SCRIPTED();
    auto server = brimfile::Scripted("");
    ASSERT_TRUE(server);
    const std::string root = server->Root();
    ::mkdir((root + "/tree").c_str(), 0755);
    ::mkdir((root + "/tree/inner").c_str(), 0755);
    // One file lies a level below the other, so the delete further down has to go into the inner
    // folder before the outer one can be removed.
    std::ofstream(root + "/tree/inner/a.txt") << "a";
    std::ofstream(root + "/tree/b.txt") << "b";
    std::ofstream(root + "/old.txt") << "old";
    // The mode is forced to 0600 next because a file made under the common umask of 022 would
    // already be 0644 (0666 without 022), and the permissions step would then pass without
    // changing anything.
    std::ofstream(root + "/mode.txt") << "m";
    ::chmod((root + "/mode.txt").c_str(), 0600);
    auto site = openSite(*server);
    auto folder = home(site);
    list(site, folder);
    const std::string homePath = folder->fullPath();

    {   // Rename: RNFR in the entry's folder, RNTO the new name.
        auto op = newOp<TYFTPOperation>(site);
        op->srcRep(folder->fileWithCSName("old.txt"));
        op->srcDir(homePath);
        // For a rename this field holds the bare new name, not a path. The folder comes from
        // srcDir, and the entry being renamed from srcRep.
        op->targetDir("new.txt");
        EXPECT_EQ(op->runCommand(TYOpCode::Rename, nullptr), TYRetCode::Done) << op->errorString();
        op->releaseHandle();
        EXPECT_EQ(slurp(root + "/new.txt"), "old");
        // A result other than zero from access means that the old name is gone, so the file was
        // moved and not copied.
        EXPECT_NE(::access((root + "/old.txt").c_str(), F_OK), 0);
    }
    {   // Permissions with SITE CHMOD, the mode in octal.
        auto op = newOp<TYFTPOperation>(site);
        op->srcRep(folder->fileWithCSName("mode.txt"));
        op->srcDir(homePath);
        op->perms(0644);
        EXPECT_EQ(op->runCommand(TYOpCode::SetPermissions, nullptr), TYRetCode::Done) << op->errorString();
        op->releaseHandle();
        struct stat st {};
        ASSERT_EQ(::stat((root + "/mode.txt").c_str(), &st), 0);
        // The mask drops the file type bits, so a regular file's st_mode of 0100644 compares as
        // 0644.
        EXPECT_EQ(st.st_mode & 0777, 0644u);
    }
    {   // Delete walks the tree: files with DELE, folders with RMD, deepest first.
        auto op = newOp<TYFTPOperation>(site);
        // Only the top folder is named. Its content was never listed into entries here, so the
        // operation has to find the inner folder and both files on the server itself.
        op->srcRep(folder->fileWithCSName("tree"));
        op->srcDir(homePath);
        EXPECT_EQ(op->runCommand(TYOpCode::Delete, nullptr), TYRetCode::Done) << op->errorString();
        op->releaseHandle();
        EXPECT_NE(::access((root + "/tree").c_str(), F_OK), 0);
    }
    {   // A new folder in the parent of the target entry.
        // The entries still show the home as it was before the rename and the delete, so it is
        // listed again before a new entry is added below it.
        list(site, folder);
        auto op = newOp<TYFTPOperation>(site);
        // The entry is made from a path that does not exist on the server yet, and the operation
        // takes the new folder's name and parent from it. A home of "/" is a case of its own
        // because joining would give "//made".
        auto made = std::dynamic_pointer_cast<TYFileRep>(
            site->directoryForPath(homePath == "/" ? "/made" : homePath + "/made"));
        ASSERT_TRUE(made);
        op->targetRep(made);
        EXPECT_EQ(op->runCommand(TYOpCode::NewFolder, nullptr), TYRetCode::Done) << op->errorString();
        op->releaseHandle();
        // Zeroed first, so that if stat fails the folder check below is plainly false and does not
        // read leftover stack bytes.
        struct stat st {};
        EXPECT_EQ(::stat((root + "/made").c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
    }
}

// A name listed with a leading blank is that name: the entry keeps it, and
// a download, a rename and a delete act on that file, not on the one
// without the blank beside it.
TEST_F(Dispatcher, ANameWithALeadingBlankIsKeptAsListed) {
    REQUIRE_VSFTPD();
    REQUIRE_SCRIPTED();
    const std::string local = std::filesystem::temp_directory_path() / ("ty-ftp-blank-" + std::to_string(::getpid()));
    for (const char* kind : {"vsftpd", "scripted", "proftpd", "pure-ftpd"}) {
        SCOPED_TRACE(kind);
        std::string error;
        const std::string k = kind;
        auto server = k == "vsftpd"     ? brimfile::Vsftpd()
                      : k == "scripted" ? brimfile::Scripted("")
                      : k == "proftpd"  ? FtpTestServer::StartProftpd(&error)
                                        : FtpTestServer::StartPureFtpd(&error);
        // The two servers whose names start with "p" are optional and their rows are skipped when
        // they do not start. For vsftpd and the scripted server the macros above have already
        // settled availability, so a missing one fails the test.
        if (!server && k.starts_with("p")) continue;
        ASSERT_TRUE(server) << error;
        const std::string root = server->Root();
        // The two contents differ in length, 12 bytes against 5, so both the listed size and the
        // text read back tell which of the two files an operation touched.
        std::ofstream(root + "/ lead") << "with a blank";
        std::ofstream(root + "/lead") << "plain";
        // Emptied for each server, so that a file downloaded from the previous one cannot satisfy
        // the check on this one.
        std::filesystem::remove_all(local);
        std::filesystem::create_directories(local);
        auto site = openSite(*server);
        auto folder = home(site);
        list(site, folder);
        const std::string homePath = folder->fullPath();
        // Looked up by its exact name. If the listing parser trimmed the blank, there would be no
        // such entry, and later commands would act on the neighbour called "lead".
        auto blank = folder->fileWithCSName(" lead");
        ASSERT_TRUE(blank) << "the entry keeps its leading blank";
        EXPECT_EQ(blank->fSize(), 12);
        ASSERT_TRUE(folder->fileWithCSName("lead"));

        {   // Download.
            auto op = operation(site);
            op->targetDir(local);
            EXPECT_EQ(op->transferRemoteToLocal(blank, TYOpCode::RemoteToLocal), TYRetCode::Done) << op->errorString();
            op->releaseHandle();
            EXPECT_EQ(slurp(local + "/ lead"), "with a blank");
        }
        {   // Rename (some servers change a new name's leading blank: the new name has none).
            auto op = newOp<TYFTPOperation>(site);
            op->srcRep(blank);
            op->srcDir(homePath);
            op->targetDir("renamed");
            EXPECT_EQ(op->runCommand(TYOpCode::Rename, nullptr), TYRetCode::Done) << op->errorString();
            op->releaseHandle();
            EXPECT_EQ(slurp(root + "/renamed"), "with a blank");
            // The neighbour must come through untouched. A blank lost on the way to the server
            // would have renamed this file instead and still reported Done.
            EXPECT_EQ(slurp(root + "/lead"), "plain");
        }
        {   // Delete.
            // The rename above used up the file with the blank, so it is made again and the folder
            // listed again to get a fresh entry for it.
            std::ofstream(root + "/ lead") << "again";
            list(site, folder);
            auto op = newOp<TYFTPOperation>(site);
            op->srcRep(folder->fileWithCSName(" lead"));
            // Without this check a missing entry would hand the delete a null source, and the
            // failure would be reported far from its cause.
            ASSERT_TRUE(op->srcRep());
            op->srcDir(homePath);
            EXPECT_EQ(op->runCommand(TYOpCode::Delete, nullptr), TYRetCode::Done) << op->errorString();
            op->releaseHandle();
            EXPECT_NE(::access((root + "/ lead").c_str(), F_OK), 0);
            EXPECT_EQ(slurp(root + "/lead"), "plain");
        }
    }
    std::filesystem::remove_all(local);
}

TEST_F(Dispatcher, RefusalsFailWithTheServersReply) {
    REQUIRE_SCRIPTED();
    auto server = brimfile::Scripted(
        R"("replies": {"RNTO": "553 Rename refused.", "DELE": "550 Delete refused.", "MKD": "550 No folders here."})");
    ASSERT_TRUE(server);
    std::ofstream(server->Root() + "/keep.txt") << "k";
    auto site = openSite(*server);
    auto folder = home(site);
    list(site, folder);
    auto keep = folder->fileWithCSName("keep.txt");
    ASSERT_TRUE(keep);

    struct Case {
        TYOpCode op;
        const char* reply;
    } cases[] = {
        {TYOpCode::Rename, "553 Rename refused."},
        {TYOpCode::Delete, "550 Delete refused."},
        {TYOpCode::NewFolder, "550 No folders here."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.op));
        auto op = newOp<TYFTPOperation>(site);
        // Every case gets the fields of all three ops. Rename and Delete work on the keep entry,
        // Rename also takes the new name from targetDir, and NewFolder takes the folder to make
        // from targetRep.
        op->srcRep(keep);
        op->srcDir(folder->fullPath());
        op->targetDir("renamed.txt");
        op->targetRep(site->directoryForPath(folder->fullPath() == "/" ? "/sub" : folder->fullPath() + "/sub"));
        Ref<platform::Object> out;
        // Refusals by the server end as plain Failed, and the reply with its code has to reach the
        // user word for word.
        EXPECT_EQ(op->runCommand(c.op, &out), TYRetCode::Failed);
        EXPECT_NE(op->errorString().find(c.reply), std::string::npos) << op->errorString();
        EXPECT_EQ(textOf(out), op->errorString());
        op->releaseHandle();
    }
    // Both the refused rename and the refused delete were aimed at this file, so it must still be
    // there under its old name with its content.
    EXPECT_EQ(slurp(server->Root() + "/keep.txt"), "k");
}

TEST_F(Dispatcher, LinksTakeTheKindOfWhatTheyPointAt) {
    REQUIRE_VSFTPD();
    auto server = brimfile::Vsftpd();
    ASSERT_TRUE(server);
    const std::string root = server->Root();
    ::mkdir((root + "/docs").c_str(), 0755);
    std::ofstream(root + "/hello.txt") << "hello";
    ::symlink("docs", (root + "/tofolder").c_str());
    ::symlink("hello.txt", (root + "/tofile").c_str());
    ::symlink("missing", (root + "/dangling").c_str());
    auto site = openSite(*server);
    auto folder = home(site);
    list(site, folder);
    // A listing shows that an entry is a link but not what it leads to, so all three start out as
    // UnknownLink, the working ones included.
    for (const char* name : {"tofolder", "tofile", "dangling"}) {
        ASSERT_TRUE(folder->fileWithCSName(name)) << name;
        EXPECT_EQ(folder->fileWithCSName(name)->fileType(), TYFileType::UnknownLink) << name;
    }

    auto op = newOp<TYFTPOperation>(site);
    op->srcRep(folder);
    op->srcDir(folder->fullPath());
    // Run on the folder, not on a link: one operation settles the links among the folder's entries
    // and changes them in place, so the same lookups give new kinds below.
    EXPECT_EQ(op->runCommand(TYOpCode::ResolveLinks, nullptr), TYRetCode::Done) << op->errorString();
    op->releaseHandle();
    EXPECT_TRUE(folder->fileWithCSName("tofolder")->isDirectory());
    EXPECT_EQ(folder->fileWithCSName("tofile")->fileType(), TYFileType::PlainFile);
    // A link whose target is missing keeps its unknown kind, and it does not make the whole
    // operation fail, as the Done above shows.
    EXPECT_EQ(folder->fileWithCSName("dangling")->fileType(), TYFileType::UnknownLink);
}

TEST_F(Dispatcher, AnUnknownOpOrAnExceptionEndsWithFailure) {
    REQUIRE_SCRIPTED();
    auto server = brimfile::Scripted("");
    ASSERT_TRUE(server);
    auto site = openSite(*server);
    auto folder = home(site);

    auto unknown = newOp<TYFTPOperation>(site);
    Ref<platform::Object> out;
    // The number is outside the ops that the dispatcher handles. It appears in the message in
    // decimal, which is what the search for "Unknown operation 60" relies on.
    EXPECT_EQ(unknown->executeThreadCommand("k", static_cast<TYOpCode>(60), nullptr, &out), TYRetCode::Failed);
    EXPECT_NE(textOf(out).find("Unknown operation 60"), std::string::npos) << textOf(out);

    auto throwing = newOp<ThrowingOperation>(site);
    // NewFile names its target through an entry that is not on the server yet. The op gets as far
    // as the upload step, where the override throws.
    throwing->targetRep(site->directoryForPath(folder->fullPath() == "/" ? "/empty" : folder->fullPath() + "/empty"));
    // Cleared so that the text left by the unknown op cannot be mistaken for the result of this
    // one.
    out = nullptr;
    EXPECT_EQ(throwing->executeThreadCommand("k", TYOpCode::NewFile, nullptr, &out), TYRetCode::Failed);
    EXPECT_NE(throwing->errorString().find("upload exploded"), std::string::npos) << throwing->errorString();
    EXPECT_EQ(textOf(out), throwing->errorString());
    EXPECT_FALSE(throwing->targetHandle());   // the connection went back to the pool
}

// Archives, group and owner, and links are never made on an FTP site: its
// worker refuses them as unknown ops instead of reporting work never done.
TEST_F(Dispatcher, OpsFTPSitesDoNotRunFailAsUnknown) {
    REQUIRE_SCRIPTED();
    auto server = brimfile::Scripted("");
    ASSERT_TRUE(server);
    auto site = openSite(*server);
    for (TYOpCode op : {TYOpCode::Compress, TYOpCode::Decompress, TYOpCode::SetGroup, TYOpCode::SetOwner,
                        TYOpCode::DropLink, TYOpCode::MenuLink}) {
        SCOPED_TRACE(static_cast<int>(op));
        auto operation = newOp<TYFTPOperation>(site);
        operation->srcRep(home(site));
        Ref<platform::Object> out;
        EXPECT_EQ(operation->executeThreadCommand("k", op, nullptr, &out), TYRetCode::Failed);
        // The expected text is built from the op's number, so each refusal is tied to the very op
        // that was asked for and not to some other failure.
        EXPECT_NE(textOf(out).find("Unknown operation " + std::to_string(static_cast<int>(op))), std::string::npos)
            << textOf(out);
    }
}

// A closed site's operation ends as stopped, never as done: closed before
// its worker runs, or while the worker waits for the server.
TEST_F(Dispatcher, AClosedSitesOperationEndsAsStopped) {
    REQUIRE_SCRIPTED();
    for (const bool whileRunning : {false, true}) {
        SCOPED_TRACE(whileRunning ? "closed while it runs" : "closed before it runs");
        // Entering the folder "sub" is never answered.
        auto server = brimfile::Scripted(R"("line_replies": {"CWD sub": null})");
        ASSERT_TRUE(server);
        ::mkdir((server->Root() + "/sub").c_str(), 0755);
        std::ofstream(server->Root() + "/sub/file.txt") << "data";
        auto site = openSite(*server);
        auto folder = home(site);
        list(site, folder);
        auto sub = folder->fileWithCSName("sub");
        ASSERT_TRUE(sub);
        // Both operations are created while the site is open, so what is tested is an operation
        // that already exists when its site closes.
        auto reload = newOp<TYFTPOperation>(site);
        reload->srcRep(folder);
        reload->srcDir(folder->fullPath());
        auto sizes = newOp<TYFTPOperation>(site);
        sizes->srcRep(sub);
        sizes->srcDir(folder->fullPath());
        if (!whileRunning) {
            app->answers = {1};   // closing the site saves its document, which fails here
            site->closeConnection();
            Ref<platform::Object> out;
            EXPECT_EQ(reload->executeThreadCommand("k", TYOpCode::ListFolder, nullptr, &out), TYRetCode::Cancelled);
            // A cancelled listing must hand over nothing at all, since an empty listing would read
            // as a folder without files.
            EXPECT_FALSE(out) << "no data";
            EXPECT_EQ(sizes->executeThreadCommand("k", TYOpCode::Size, nullptr, &out), TYRetCode::Cancelled);
            continue;
        }
        // Starts as Done, the wrong answer, so a worker that never stores its result fails the
        // check. The worker writes it without a lock, and it is read only after the join.
        TYRetCode result = TYRetCode::Done;
        std::thread worker([&] {
            Ref<platform::Object> out;
            result = sizes->executeThreadCommand("k", TYOpCode::Size, nullptr, &out);
        });
        // Closing any earlier would only repeat the other case, so the test waits until the worker
        // is known to be held by the unanswered command. It is an expectation and not an assertion
        // because the thread must still be joined if the wait fails; destroying a joinable thread
        // ends the process.
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                for (const auto& line : server->ReceivedCommands())
                    if (line.rfind("CWD ", 0) == 0 && line.ends_with("sub")) return true;
                return false;
            },
            "the server to be asked to enter sub"));
        app->answers = {1};
        // Called on this thread while the worker is blocked on the server. The close has to wake
        // the worker, or the join below would not return.
        site->closeConnection();
        worker.join();
        EXPECT_EQ(result, TYRetCode::Cancelled);
    }
}

}   // namespace
}   // namespace ftpconntest
