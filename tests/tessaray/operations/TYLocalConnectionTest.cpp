// The local disk's operations on real temporary trees with the real tools:
// archive and expand, rename, links, group and owner, permissions, new file
// and folder; and the front-ends' roads (worker, workspace, Trash) against a
// recording workspace. Worker-road operations run inline unless a test says
// otherwise, so each completion has arrived when the front-end returns.
#include "tessaray/model/ModelTestDoubles.h"

#include "tessaray/model/TYLocalFileRep.h"
#include "tessaray/model/TYLocalFileSystemRep.h"
#include "tessaray/model/TYMultipleRep.h"
#include "tessaray/model/TYGlobals.h"
#include "platform/workspace/Workspace.h"
#include "tessaray/operations/TYLocalConnection.h"
#include "tessaray/operations/TYThreadArgument.h"
#include "platform/core/FileManager.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Process.h"
#include "platform/core/UserDefaults.h"
#include "platform/workspace/DesktopWorkspace.h"
#include "platform/workspace/UserGroups.h"
#include "support/RecordingWorkspace.h"
#include "support/WaitUntil.h"
#include "support/TempPath.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace modeltest {
namespace {

using platform::FileManager;

// A completion target that records what it receives.
class Target : public TYGenericRep {
public:
    // One completion as it arrived. The row's op is copied here because operationFinished removes
    // the row straight afterwards, so a test could not ask for it later.
    struct Call {
        std::string key;
        std::string text;   // the data as text
        TYRetCode code;
        TYOpCode rowOp = TYOpCode::None;   // the row's op at that time
    };
    // In order of arrival. result() searches the list by key, and tests of delayed completions
    // check that it is still empty.
    std::vector<Call> calls;
    // Records the completion and ends the row, as the real completion does.
    void operationFinished(const std::string& key, const Ref<platform::Object>& data, TYRetCode code) override {
        std::string text;
        const platform::Value& v = platform::unbox(data);
        // Data of another kind leaves the text empty, so a test that looks for words in it fails
        // with a plain message.
        if (v.isData()) text.assign(v.dataValue().begin(), v.dataValue().end());
        // The lookup must come before the removal below, while the row can still tell its op. A
        // key without a row is recorded with None, so a second completion for an ended row still
        // shows up in calls and fails the count in result().
        auto cell = tyGlobals().processPanelManager->processCellWithKey(key);
        calls.push_back({key, text, code, cell ? cell->op() : TYOpCode::None});
        if (cell) tyGlobals().processPanelManager->removeProcessCell(cell);
    }
};

// A rep standing for what the user chose: several members (a selection),
// or one rep that brings the target's items it will replace.
class Choice : public TYFileRep {
public:
    // The members are the items to work on; replaced holds the target's items that the operation
    // has to set aside before it starts.
    RepArray members, replaced;
    // True makes the rep a selection. The tests that fill replaced set it to false.
    bool multiple = true;
    bool isMultiple() const override { return multiple; }
    RepArray selectedArray() override { return members; }
    StringArray fileNameArray() const override { return nameArrayForFiles(members); }
    std::optional<RepArray> assembleFilesForOp(TYOpCode, const Ref<TYFileRep>&, RepArray* toReplace,
                                               const std::string&) override {
        // The caller may pass no list for the replaced items. The answer always has a value: a
        // user who declined every name is played by an empty list, not by nullopt.
        if (toReplace) *toReplace = replaced;
        return members;
    }
};

// A recording workspace that also copies, for a copy it answers with success.
class CopyingWorkspace : public testsupport::RecordingWorkspace {
public:
    bool performFileOperation(platform::WorkspaceOperation operation, const std::string& source,
                              const std::string& destination, const std::vector<std::string>& files,
                              long& tag) override {
        // The base class records the call and decides the answer and the tag. Copying depends on
        // that answer, so a test that sets operationAnswer to false finds the destination as the
        // front-end left it.
        const bool ok = RecordingWorkspace::performFileOperation(operation, source, destination, files, tag);
        // Other operations leave the disk alone, so files "destroyed" through this workspace can
        // still be used later in the same test. The copy is made before the call returns even when
        // a positive tag says that the operation is still running.
        if (ok && operation == platform::WorkspaceOperation::Copy)
            for (const auto& name : files) FileManager::copy(source + "/" + name, destination + "/" + name);
        return ok;
    }
};

// The fixture gives each test its own temporary tree, a local site and the recording workspace.
// The helpers follow one pattern: make the items on disk, fetch their reps, add a row to the
// process panel, start the operation with the row's key, then read the completion of that key from
// target.
class LocalOpsTest : public ModelFixture {
public:
    std::string dir;
    Ref<TYLocalFileSystemRep> site;
    Ref<Target> target = platform::make<Target>();
    // The same object is put into the globals. The fixture keeps the derived type so that tests
    // can set its answers and read its records.
    std::shared_ptr<CopyingWorkspace> workspace = std::make_shared<CopyingWorkspace>();

    void SetUp() override {
        ModelFixture::SetUp();
        // mkdtemp writes the chosen name over the X's in place, so it needs a writable string, and
        // dir is set only after the call has succeeded. If it fails, the test ends here with dir
        // still empty.
        std::string tmpl = testsupport::TempPath("ty-localops-XXXXXX");
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        // The support folder lies inside the tree so that TearDown removes it too. For the same
        // reason every listing of the top folder contains "support".
        app->supportFolder = dir + "/support";
        ASSERT_EQ(mkdir(app->supportFolder.c_str(), 0700), 0);
        site = platform::make<TYLocalFileSystemRep>();
        ASSERT_TRUE(site->init());
        ASSERT_EQ(site->loadHomeDirectory(nullptr), 1);
        TYLocalConnection::registerClass();
        // The switch is static and outlives the test, so TearDown turns it on again. With threads
        // off, result() can be called as soon as the front-end returns.
        TYThreadArgument::usesThreads(false);
        tyGlobals().workspace = workspace;
    }
    void TearDown() override {
        tyGlobals().workspace.reset();
        TYThreadArgument::usesThreads(true);
        // Cleared here and not in the test that sets it, so that the value does not reach later
        // tests even when that test ends early.
        platform::standardUserDefaults().set("TYDeleteArchivesAfterExpanding", platform::Value());
        // The site is null when SetUp stopped at an assertion before making it.
        if (site) {
            site->unload();
            site.reset();
        }
        ModelFixture::TearDown();
        std::error_code ec;
        // The tree goes last, after the site that read from it is unloaded. The error code form
        // keeps a failed removal from throwing out of TearDown.
        std::filesystem::remove_all(dir, ec);
    }

    std::string at(const std::string& name) const { return dir + "/" + name; }
    // The temporary stream is destroyed at the end of the statement, so the content is on disk on
    // return. An existing file is overwritten, and a link at the name would be written through.
    void write(const std::string& name, const std::string& content = "data") { std::ofstream(at(name)) << content; }
    // A missing file reads as an empty string. Comparing with content that is not empty therefore
    // proves that the file exists as well.
    std::string read(const std::string& name) const {
        std::ifstream in(at(name));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Missing parent folders are made too, so "g/sub" needs one call. The assertion ends only this
    // helper, not the test that called it.
    void folder(const std::string& name) { ASSERT_TRUE(FileManager::createDirectory(at(name), 0755, true)); }
    // The member hides the system call of the same name inside the fixture, hence the leading
    // colons in the body. The content is stored as given: a relative one counts from the folder of
    // the link, not from the working directory.
    void symlink(const std::string& content, const std::string& name) {
        ASSERT_EQ(::symlink(content.c_str(), at(name).c_str()), 0);
    }
    // The second look asks about the item itself, so a dangling link counts as existing although
    // nothing is at its target.
    bool exists(const std::string& name) const {
        return FileManager::exists(at(name)) || FileManager::attributes(at(name), false).has_value();
    }
    std::string linkOf(const std::string& name) const { return FileManager::readLink(at(name)).value_or("<none>"); }
    // Tests compare the whole list, so a forgotten backup or temporary file fails them without
    // being named. A folder that cannot be read gives an empty list.
    std::vector<std::string> names(const std::string& sub = "") const {
        return FileManager::contentsOfDirectory(sub.empty() ? dir : at(sub)).value_or(std::vector<std::string>{});
    }
    // The rep of the folder (read again) or of an item in it.
    Ref<TYFileRep> folderRep(const std::string& sub = "") {
        // Tests change the disk behind the model's back, so the folder is read again before
        // anything is looked up in it.
        auto rep = site->directoryForPath(sub.empty() ? dir : at(sub));
        rep->reloadSelf();
        return rep;
    }
    // The path is split at its last slash: "src/x" reads the folder src again and looks up x
    // there, while a plain "x" is looked up in the top folder. The item must be on disk at this
    // time; tests that need a rep of a missing item fetch the rep first and delete the item
    // afterwards.
    Ref<TYFileRep> rep(const std::string& name) {
        const auto slash = name.rfind('/');
        auto parent = folderRep(slash == std::string::npos ? "" : name.substr(0, slash));
        auto r = parent->fileWithCSName(slash == std::string::npos ? name : name.substr(slash + 1));
        // A missing item is reported with its name, but the null rep is still returned, as an
        // expectation does not stop the test.
        EXPECT_TRUE(r) << name;
        return r;
    }
    // Adds the row with target as the receiver of the completion and returns its key. The row must
    // be there before the operation starts, since the completion finds it by this key.
    std::string row(TYOpCode op, const Ref<TYGenericRep>& source = nullptr) {
        return panel->addOp(op, source, target, nullptr, 0, 0);
    }
    // The one completion of the key.
    Target::Call result(const std::string& key) {
        std::vector<Target::Call> found;
        for (const auto& c : target->calls)
            if (c.key == key) found.push_back(c);
        // Exactly one: this catches an operation that reports twice as well as one that has not
        // reported.
        EXPECT_EQ(found.size(), 1u) << key;
        // NoResult matches neither Done nor Failed, so the caller's own check fails too instead of
        // reading the front of an empty list.
        return found.empty() ? Target::Call{key, "", TYRetCode::NoResult} : found.front();
    }
    // Runs an op of the worker road on the item through the local site.
    Target::Call runOp(TYOpCode op, const Ref<TYFileRep>& item, const Ref<TYFileRep>& to = nullptr) {
        // Here the item comes before the target, while fileOp takes them the other way round. The
        // answer 1 says that the operation was taken on, not that it succeeded; success or failure
        // is in the completion's code.
        const std::string key = row(op, item);
        EXPECT_EQ(site->fileOp(op, to, item, key), 1);
        return result(key);
    }
    Target::Call rename(const Ref<TYFileRep>& item, const std::string& name) {
        const std::string key = row(TYOpCode::Rename, item);
        // Renaming has its own front-end, which takes the new name as text in place of a target
        // rep.
        EXPECT_EQ(site->changeName(item, name, key), 1);
        return result(key);
    }
    // Runs a real program to prepare or check archives, in the given subfolder so that relative
    // names work. Its output is dropped, so a failure shows only as the program's name.
    void tool(const std::string& program, const std::vector<std::string>& arguments, const std::string& sub = "") {
        auto r = platform::Process::run({.program = program,
                                         .arguments = arguments,
                                         .workingDirectory = sub.empty() ? dir : at(sub),
                                         .output = platform::Process::Stream::null(),
                                         .error = platform::Process::Stream::null()});
        ASSERT_TRUE(r.started && r.status.success()) << program;
    }
    // The parent is the folder that the members share. The Delete test finds this folder as the
    // source handed to the workspace.
    Ref<Choice> choice(const std::vector<Ref<TYFileRep>>& members, const Ref<TYFileRep>& parent) {
        auto c = TYFileRep::newWithType<Choice>(TYFileType::Multiple, "selection", site);
        c->members = members;
        c->parent(parent);
        return c;
    }
    // The value includes the set-ID and sticky bits, so expectations can be written as 04640. The
    // path must exist, because the optional is used without a check.
    static int modeOf(const std::string& path) { return FileManager::attributes(path, false)->permissions; }
};

// ---- archive and expand ------------------------------------------------------------------

TEST_F(LocalOpsTest, ArchiveAndExpandTable) {
    // One line of the table: how to prepare the folder, what to run, and what must be there
    // afterwards.
    struct Row {
        std::string name;   // item worked on (in its own folder)
        TYOpCode op;
        // Receives the fixture and the row's subfolder, and must make its items inside that
        // subfolder.
        std::function<void(LocalOpsTest&, const std::string&)> make;
        TYRetCode code;
        // The complete listing in the order the directory reader gives it, so a leftover file
        // fails the row just as a missing one does.
        std::vector<std::string> after;   // the folder's names afterwards
        // An empty checkFile skips the look at the content.
        std::string checkFile, checkContent;
        bool vanishes = false;   // the item is gone once its rep is made
    };
    using T = LocalOpsTest;
    auto tree = [](T& t, const std::string& s) {
        t.folder(s + "/a");
        t.write(s + "/a/x", "x1");
    };
    // Archives a/x with the tool; what it made is renamed to the archive's name.
    auto archiveWith = [tree](std::vector<std::string> args, std::string made, std::string archive) {
        // Everything is captured by value, because the function returned here runs long after the
        // arguments of archiveWith are gone.
        return [=](T& t, const std::string& s) {
            tree(t, s);
            auto full = args;
            // The first argument is the program and the last one the output file, so adding "a"
            // completes the command: tar czf out becomes tar czf out a.
            full.push_back("a");
            t.tool(full[0], std::vector<std::string>(full.begin() + 1, full.end()), s);
            // The packed folder is removed, so an a/x found after the run can only have come out
            // of the archive.
            std::filesystem::remove_all(t.at(s + "/a"));
            // The archive gets its tested name by a plain rename, so the tool's own ideas about
            // suffixes play no part. The zip row already writes to out.zip because zip adds that
            // suffix to a bare name.
            std::filesystem::rename(t.at(s + "/" + made), t.at(s + "/" + archive));
        };
    };
    auto gz = [](std::string name, std::string content) {
        return [=](T& t, const std::string& s) {
            t.write(s + "/plain", content);
            // With -n the archive does not store the original name, so "plain" cannot come back on
            // expanding and the result must be named after the archive. gzip replaces plain with
            // plain.gz, which is then renamed; a name such as -x.gz is thus not passed to gzip
            // here.
            t.tool("gzip", {"-n", "--", "plain"}, s);
            std::filesystem::rename(t.at(s + "/plain.gz"), t.at(s + "/" + name));
        };
    };
    // Each row works in a folder of its own, row0, row1 and so on by position. The checks after
    // the loop open the archives in row0 and row1 by these names, so the two compress rows must
    // stay first.
    const std::vector<Row> rows = {
        {"docs",
         TYOpCode::Compress,
         [](T& t, const std::string& s) {
             t.folder(s + "/docs");
             t.write(s + "/docs/r", "r1");
         },
         TYRetCode::Done,
         {"docs", "docs.tar.gz"},
         "",
         ""},
        {"-d",
         TYOpCode::Compress,
         [](T& t, const std::string& s) { t.write(s + "/-d", "dash"); },
         TYRetCode::Done,
         {"-d", "-d.tar.gz"},
         "",
         ""},
        {"a.tar.gz",
         TYOpCode::Decompress,
         archiveWith({"tar", "czf", "out"}, "out", "a.tar.gz"),
         TYRetCode::Done,
         {"a", "a.tar.gz"},
         "a/x",
         "x1"},
        {"a.tgz",
         TYOpCode::Decompress,
         archiveWith({"tar", "czf", "out"}, "out", "a.tgz"),
         TYRetCode::Done,
         {"a", "a.tgz"},
         "a/x",
         "x1"},
        {"a.tar",
         TYOpCode::Decompress,
         archiveWith({"tar", "cf", "out"}, "out", "a.tar"),
         TYRetCode::Done,
         {"a", "a.tar"},
         "a/x",
         "x1"},
        {"a.ZIP",
         TYOpCode::Decompress,
         archiveWith({"zip", "-qr", "out.zip"}, "out.zip", "a.ZIP"),
         TYRetCode::Done,
         {"a", "a.ZIP"},
         "a/x",
         "x1"},
        {"a.gz", TYOpCode::Decompress, gz("a.gz", "g1"), TYRetCode::Done, {"a", "a.gz"}, "a", "g1"},
        {"a.Z", TYOpCode::Decompress, gz("a.Z", "z1"), TYRetCode::Done, {"a", "a.Z"}, "a", "z1"},
        {"-x.gz", TYOpCode::Decompress, gz("-x.gz", "d1"), TYRetCode::Done, {"-x", "-x.gz"}, "-x", "d1"},
        // tar fails while gzip is content with no input: no archive.
        {"gone",
         TYOpCode::Compress,
         [](T& t, const std::string& s) { t.write(s + "/gone"); },
         TYRetCode::Failed,
         {},
         "",
         "",
         true},
        {"README",
         TYOpCode::Decompress,
         [](T& t, const std::string& s) { t.write(s + "/README", "keep"); },
         TYRetCode::Failed,
         {"README"},
         "README",
         "keep"},
        {"a.gz",
         TYOpCode::Decompress,
         [gz](T& t, const std::string& s) {
             // The 5000 equal bytes pack to somewhat more than 20, so the cut leaves a valid
             // beginning and expansion fails on the way, not at the start.
             gz("a.gz", std::string(5000, 'c'))(t, s);
             std::filesystem::resize_file(t.at(s + "/a.gz"), 20);   // cut short
             // This is the name the expansion would produce. Its old content must outlast the
             // failure, so output may not be written straight over it.
             t.write(s + "/a", "old a");
         },
         TYRetCode::Failed,
         {"a", "a.gz"},
         "a",
         "old a"},
    };
    int n = 0;
    for (const auto& r : rows) {
        const std::string sub = "row" + std::to_string(n++);
        SCOPED_TRACE(sub + " " + r.name);
        folder(sub);
        r.make(*this, sub);
        auto item = rep(sub + "/" + r.name);
        // The rep had to be fetched first, as rep() finds only what is on disk. The operation now
        // works on an item that no longer exists.
        if (r.vanishes) std::filesystem::remove(at(sub + "/" + r.name));
        const auto call = runOp(r.op, item);
        EXPECT_EQ(call.code, r.code) << call.text;
        EXPECT_EQ(names(sub), r.after);   // no temporary file is left either
        if (!r.checkFile.empty()) {
            EXPECT_EQ(read(sub + "/" + r.checkFile), r.checkContent);
        }
        // The refusal must tell the user which file is no archive.
        if (r.name == "README") {
            EXPECT_NE(call.text.find("README"), std::string::npos) << call.text;
        }
    }
    // What was archived comes back out of the archive, under its own name.
    std::filesystem::create_directory(at("check"));
    // tar unpacks into its working directory, so it runs inside check and reaches the archive
    // through "..". That start of the path also keeps the name -d.tar.gz below from being read as
    // an option.
    tool("tar", {"xzf", "../row0/docs.tar.gz"}, "check");
    EXPECT_EQ(read("check/docs/r"), "r1");
    tool("tar", {"xzf", "../row1/-d.tar.gz"}, "check");
    EXPECT_EQ(read("check/-d"), "dash");
}

TEST_F(LocalOpsTest, DeleteAfterExpandingOnlyAfterSuccess) {
    platform::standardUserDefaults().set("TYDeleteArchivesAfterExpanding", platform::Value(true));
    folder("docs");
    write("docs/r");
    // The setting counts for archiving too: once docs.tar.gz is made, the folder docs itself is
    // removed, as the listing shows.
    EXPECT_EQ(runOp(TYOpCode::Compress, rep("docs")).code, TYRetCode::Done);
    EXPECT_EQ(names(), (std::vector<std::string>{"docs.tar.gz", "support"}));

    EXPECT_EQ(runOp(TYOpCode::Decompress, rep("docs.tar.gz")).code, TYRetCode::Done);
    EXPECT_EQ(names(), (std::vector<std::string>{"docs", "support"}));
    EXPECT_EQ(read("docs/r"), "data");

    write("bad", std::string(5000, 'b'));
    // gzip removes bad itself when it has made bad.gz. If bad exists after the failed expansion,
    // it can only be a partial result left behind.
    tool("gzip", {"bad"});
    std::filesystem::resize_file(at("bad.gz"), 20);
    EXPECT_EQ(runOp(TYOpCode::Decompress, rep("bad.gz")).code, TYRetCode::Failed);
    EXPECT_TRUE(exists("bad.gz"));
    EXPECT_FALSE(exists("bad"));

    // A folder that cannot be archived (nothing can be written beside it)
    // stays too.
    if (!platform::runsAsSuperUser()) {
        folder("ro/inner");
        // Without write permission on ro no archive can be made beside inner. Root is not held
        // back by the mode bits, so this part is left out for it.
        ASSERT_EQ(chmod(at("ro").c_str(), 0555), 0);
        EXPECT_EQ(runOp(TYOpCode::Compress, rep("ro/inner")).code, TYRetCode::Failed);
        EXPECT_TRUE(exists("ro/inner"));
        // The permission must be given back, or TearDown could not remove inner from this folder.
        chmod(at("ro").c_str(), 0755);
    }
}

// ---- rename --------------------------------------------------------------------------------

TEST_F(LocalOpsTest, RenameCaseOnlyOnAnHfsVolume) {
    folder("vol");
    write("vol/Readme", "text");
    auto vol = folderRep("vol");
    // The volume is only declared to be HFS: the info is set on the folder's rep, and the items
    // looked up in it then answer isHFS. The disk itself stays what it is.
    auto info = TYFSInfo::newWithSourceRep(vol);
    info->fileSystemType(TYFileSystemType::HFS);
    vol->fsInfo(info);
    auto item = vol->fileWithCSName("Readme");
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isHFS());
    // Where letter case does not count, README would seem to be taken by the item itself. The
    // rename must see that both names mean one item, and it gets there in two moves.
    EXPECT_EQ(rename(item, "README").code, TYRetCode::Done);
    EXPECT_EQ(names("vol"), (std::vector<std::string>{"README"}));
    EXPECT_EQ(read("vol/README"), "text");

    // The disk below holds both names apart after all: the second move
    // fails and the item keeps its own name.
    write("vol/readme", "other");
    vol = folderRep("vol");
    // The folder was fetched and read again to find the new file, so the info is set again before
    // the lookup.
    vol->fsInfo(info);
    auto second = vol->fileWithCSName("readme");
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->isHFS());
    const auto refused = rename(second, "README");
    EXPECT_EQ(refused.code, TYRetCode::Failed);
    // The refusal must come from the move and not from the check for an existing item, which is
    // passed over when only the case differs on HFS.
    EXPECT_EQ(refused.text.find("already exists and cannot be moved"), std::string::npos) << refused.text;
    // Neither name is lost, and no intermediate name from the two moves remains.
    EXPECT_EQ(names("vol"), (std::vector<std::string>{"README", "readme"}));
    EXPECT_EQ(read("vol/readme"), "other");
    EXPECT_EQ(read("vol/README"), "text");
}

TEST_F(LocalOpsTest, RenameOntoWhatIsThere) {
    // A dangling link at the new name is set aside and removed.
    write("old", "o");
    // Nothing is called "missing" in this folder, so the link dangles.
    symlink("missing", "new");
    EXPECT_EQ(rename(rep("old"), "new").code, TYRetCode::Done);
    EXPECT_EQ(names(), (std::vector<std::string>{"new", "support"}));
    EXPECT_EQ(read("new"), "o");

    // A real item the user was never shown is never removed.
    write("a", "a1");
    write("b", "b1");
    auto call = rename(rep("a"), "b");
    EXPECT_EQ(call.code, TYRetCode::Failed);
    // These words show that the rename was refused by its own check before any move was tried.
    EXPECT_NE(call.text.find("already exists and cannot be moved"), std::string::npos) << call.text;
    EXPECT_EQ(read("a"), "a1");
    EXPECT_EQ(read("b"), "b1");
    // Nor is a link whose target is there.
    symlink("b", "c");
    // c points to b, which exists, so c counts as a real item although it is a link.
    EXPECT_EQ(rename(rep("a"), "c").code, TYRetCode::Failed);
    EXPECT_EQ(linkOf("c"), "b");
    EXPECT_EQ(read("a"), "a1");

    // A failing move answers 2 and puts the set-aside link back.
    write("gone");
    auto item = rep("gone");
    std::filesystem::remove(at("gone"));
    symlink("nowhere", "dest");
    call = rename(item, "dest");
    EXPECT_EQ(call.code, TYRetCode::Failed);
    EXPECT_FALSE(call.text.empty());
    EXPECT_EQ(linkOf("dest"), "nowhere");
    // The complete listing also shows that the name used for setting dest aside is gone.
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c", "dest", "new", "support"}));
}

TEST_F(LocalOpsTest, RenameChangingOnlyLetterCaseOnACaseSensitiveVolume) {
    write("Name", "n");
    EXPECT_EQ(rename(rep("Name"), "NAME").code, TYRetCode::Done);
    EXPECT_EQ(names(), (std::vector<std::string>{"NAME", "support"}));
    // Two files differing only in case are two files: the rename is refused.
    write("x", "1");
    // This needs a disk that tells the two names apart; otherwise the line would overwrite x and
    // the checks below would fail.
    write("X", "2");
    EXPECT_EQ(rename(rep("x"), "X").code, TYRetCode::Failed);
    EXPECT_EQ(read("x"), "1");
    EXPECT_EQ(read("X"), "2");
}

// ---- links ---------------------------------------------------------------------------------

TEST_F(LocalOpsTest, RelativeLinksInTheItemsFolder) {
    // The second name begins with a dash and would be taken for an option if it reached ln
    // unprotected.
    for (const std::string name : {"x", "-x"}) {
        SCOPED_TRACE(name);
        write(name);
        auto item = rep(name);
        // Dropped into its own folder, the item cannot lend its name to the link. The link is
        // called linkto_ and the name, and it holds the bare name, so it stays right when the
        // folder is moved.
        EXPECT_EQ(runOp(TYOpCode::DropLink, item, item->parent()).code, TYRetCode::Done);
        EXPECT_EQ(linkOf("linkto_" + name), name);
    }
    // Two links were made, and the workspace was told of the changed folder once for each.
    EXPECT_EQ(workspace->changed, (std::vector<std::string>{dir, dir}));
    // ln's failure is seen: the link exists already.
    auto again = runOp(TYOpCode::DropLink, rep("x"), folderRep());
    EXPECT_EQ(again.code, TYRetCode::Failed);
    EXPECT_NE(again.text.find("linkto_x"), std::string::npos) << again.text;
}

TEST_F(LocalOpsTest, PlacedLinkSetsTheExistingItemAsideWhileLinking) {
    // Names already in use beside x, and the backup name that must be chosen then.
    struct Case {
        std::vector<std::string> taken;
        std::string backup;
    };
    for (const auto& c : std::vector<Case>{
             {{}, "x.tybackup"}, {{"x.tybackup"}, "x.tybackup_"}, {{"x.tybackup", "x.tybackup_"}, "x.tybackup__"}}) {
        // With nothing taken the plain name is free. Repeated in each round, this also shows that
        // the round before has cleaned up.
        EXPECT_EQ(TYLocalConnection::backupPathForPath(at("x")), at("x.tybackup"));
        for (const auto& t : c.taken) write(t, "taken");
        // An underscore is added until the name is free: with x.tybackup and x.tybackup_ both
        // there, the answer is x.tybackup__.
        EXPECT_EQ(TYLocalConnection::backupPathForPath(at("x")), at(c.backup));
        for (const auto& t : c.taken) std::filesystem::remove(at(t));
    }
    folder("src");
    write("src/x", "new");
    folder("dst");
    write("dst/x", "old");
    // The usual backup name is occupied by a file that has nothing to do with the operation. The
    // link must use another backup name and leave this file alone.
    write("dst/x.tybackup", "keep");
    EXPECT_EQ(runOp(TYOpCode::DropLink, rep("src/x"), folderRep("dst")).code, TYRetCode::Done);
    // In another folder the link keeps the item's own name and holds its full path, unlike the
    // linkto_ links above.
    EXPECT_EQ(linkOf("dst/x"), at("src/x"));
    EXPECT_EQ(names("dst"), (std::vector<std::string>{"x", "x.tybackup"}));
    EXPECT_EQ(read("dst/x.tybackup"), "keep");
}

// ---- group and owner -------------------------------------------------------------------------

TEST_F(LocalOpsTest, GroupWithAndWithoutRecursion) {
    // A group of this user other than the files' own, when there is one.
    const auto ids = platform::currentGroupIDs();
    folder("g/sub");
    write("g/sub/f");
    // Read from the folder and not taken from the process, since new items can inherit the group
    // of the folder they are made in.
    const gid_t own = FileManager::attributes(at("g"))->groupId;
    // Stays empty when no second group is found. Groups without a name are passed over, because
    // setGroup takes a name and not a number.
    std::string other;
    for (gid_t id : ids)
        if (id != own && !FileManager::groupName(id).empty()) other = FileManager::groupName(id);
    // Root may give items to a group it does not belong to, so nogroup serves here, or else the
    // name of group 65534. If that has no name either, the test is skipped.
    if (other.empty() && platform::runsAsSuperUser())
        other = FileManager::groupName(getgrnam("nogroup") ? getgrnam("nogroup")->gr_gid : 65534);
    if (other.empty()) GTEST_SKIP() << "the user belongs to one group only";

    auto setGroup = [&](const std::string& group, const std::string& item, int recursive) {
        const std::string key = row(TYOpCode::SetGroup, rep(item));
        // The last argument is the recursion flag: with 0 only the named folder changes, with 1
        // its contents as well.
        EXPECT_EQ(site->setGroup(group, rep(item), key, recursive), 1);
        return result(key);
    };
    EXPECT_EQ(setGroup(other, "g", 0).code, TYRetCode::Done);
    EXPECT_EQ(FileManager::attributes(at("g"))->groupName, other);
    // The file inside still has its old group, so the first call stayed at the top.
    EXPECT_EQ(FileManager::attributes(at("g/sub/f"))->groupId, own);
    EXPECT_EQ(setGroup(other, "g", 1).code, TYRetCode::Done);
    EXPECT_EQ(FileManager::attributes(at("g/sub/f"))->groupName, other);
    // A group name that looks like an option is a name: chgrp refuses it,
    // and its words reach the error text.
    auto refused = setGroup("-R", "g", 0);
    EXPECT_EQ(refused.code, TYRetCode::Failed);
    EXPECT_NE(refused.text.find("-R"), std::string::npos) << refused.text;
    EXPECT_EQ(setGroup("no-such-group-ty", "g", 1).code, TYRetCode::Failed);
}

TEST_F(LocalOpsTest, OwnerAsRoot) {
    if (!platform::runsAsSuperUser()) GTEST_SKIP() << "changing the owner needs root";
    folder("o/sub");
    write("o/sub/f");
    const std::string key = row(TYOpCode::SetOwner, rep("o"));
    EXPECT_EQ(site->setOwner("nobody", rep("o"), key, 1), 1);
    EXPECT_EQ(result(key).code, TYRetCode::Done);
    EXPECT_EQ(FileManager::attributes(at("o/sub/f"))->ownerName, "nobody");
    // The list of owners offered to the user must contain a name that the site has just accepted.
    const auto owners = site->ownerNames();
    EXPECT_NE(std::find(owners.begin(), owners.end(), "nobody"), owners.end());
    const std::string bad = row(TYOpCode::SetOwner, rep("o"));
    // The dash makes this a second check that a name is not read as an option, besides being a
    // user that does not exist.
    EXPECT_EQ(site->setOwner("-no-such-user", rep("o"), bad, 0), 1);
    EXPECT_EQ(result(bad).code, TYRetCode::Failed);
}

// ---- permissions -----------------------------------------------------------------------------

TEST_F(LocalOpsTest, PermissionsOfASelectionKeepTheUnchangedBits) {
    write("p1");
    write("p2");
    chmod(at("p1").c_str(), 0640);
    // Together 03755: set-group-ID and sticky bits on top of the usual mode. Both lie outside the
    // mask used below and must disappear.
    chmod(at("p2").c_str(), 02755 | 01000);
    Ref<TYFileRep> selection = TYMultipleRep::newWithReps({rep("p1"), rep("p2")}, site);
    const std::string key = row(TYOpCode::SetPermissions, selection);
    // The mask 0777 names the bits that each item keeps, and 04000 is added to them. For p1 0640
    // is kept and becomes 04640; for p2 03755 is cut to 0755 and becomes 04755.
    EXPECT_EQ(site->setPerms(04000, selection, 0, 0777, 1, 1, key), 1);
    EXPECT_EQ(result(key).code, TYRetCode::Done);
    EXPECT_EQ(modeOf(at("p1")), 04640);
    EXPECT_EQ(modeOf(at("p2")), 04755);

    // One rep: the mode as given; a failure is reported.
    const std::string single = row(TYOpCode::SetPermissions, rep("p1"));
    // The mask 0 keeps nothing, so 0600 replaces the whole mode and the set-user-ID bit from above
    // goes too.
    EXPECT_EQ(site->setPerms(0600, rep("p1"), 0, 0, 1, 1, single), 1);
    EXPECT_EQ(modeOf(at("p1")), 0600);
    auto gone = rep("p1");
    std::filesystem::remove(at("p1"));
    const std::string failing = row(TYOpCode::SetPermissions, gone);
    EXPECT_EQ(site->setPerms(0600, gone, 0, 0, 1, 1, failing), 1);
    auto call = result(failing);
    EXPECT_EQ(call.code, TYRetCode::Failed);
    EXPECT_NE(call.text.find(at("p1")), std::string::npos) << call.text;
}

TEST_F(LocalOpsTest, RecursivePermissionsSkipLinksAndStopWhenCancelled) {
    folder("t/a");
    write("t/a/f");
    write("outside");
    chmod(at("outside").c_str(), 0600);
    // The link leads out of the tree to a file with mode 0600. A chmod that followed it would
    // leave 0751 there.
    symlink(at("outside"), "t/link");
    const std::string key = row(TYOpCode::SetPermissions, rep("t"));
    EXPECT_EQ(site->setPerms(0751, rep("t"), 1, 0, 1, 1, key), 1);
    EXPECT_EQ(result(key).code, TYRetCode::Done);
    EXPECT_EQ(modeOf(at("t/a/f")), 0751);
    EXPECT_EQ(modeOf(at("t")), 0751);
    EXPECT_EQ(modeOf(at("outside")), 0600);   // not reached through the link

    // Cancelled while the first entry is being changed: the next entry and
    // the top item are left alone.
    chmod(at("t").c_str(), 0755);
    // The connection is made and run by hand, because the test has to change its status from
    // within the run and the front-end would not hand it out in time.
    auto op = TYLocalConnection::newConnectionForKey(row(TYOpCode::SetPermissions), TYOpCode::SetPermissions, nullptr,
                                                     rep("t"));
    op->perms(0700);
    op->recursiveFlag(1);
    // execPerms writes a log line for an entry it works on. Raising the level makes these lines
    // reach the sink, which serves as a hook into the middle of the run.
    platform::setLogLevel(6);
    platform::setLogSink([&](const std::string& line) {
        // The first line that names an entry stops the connection. The run must look at the status
        // between entries for this to have an effect.
        if (line.find("filepath;") != std::string::npos) op->connStatus(tessaray::TYConnStatus::Stopped);
    });
    op->execPerms(rep("t"));
    platform::setLogLevel(0);
    // The fixture's own way of collecting lines is put back. The sink above refers to the local op
    // and must not outlive this test.
    platform::setLogSink([this](const std::string& line) { logLines.push_back(line); });
    EXPECT_EQ(modeOf(at("t/a")), 0700);     // the entry under way is finished
    EXPECT_EQ(modeOf(at("t/a/f")), 0751);   // the next is not begun
    // The top item is changed after its contents, so a cancelled run leaves it with the mode set
    // just before.
    EXPECT_EQ(modeOf(at("t")), 0755);       // nor the top item
}

// A folder changed with its contents under a mask: every item keeps its own
// masked bits and takes only the changed ones.
TEST_F(LocalOpsTest, RecursivePermissionsUnderAMaskChangeOnlyTheChangedBits) {
    folder("m");
    write("m/one");
    write("m/two");
    chmod(at("m/one").c_str(), 0600);
    chmod(at("m/two").c_str(), 0750);
    chmod(at("m").c_str(), 0700);
    const std::string key = row(TYOpCode::SetPermissions, rep("m"));
    // Others may read; every other bit unchanged.
    EXPECT_EQ(site->setPerms(0704, rep("m"), 1, 07777 & ~04, 1, 1, key), 1);
    EXPECT_EQ(result(key).code, TYRetCode::Done);
    // The mask keeps every bit but 04, so 0600 takes just that bit from 0704 and becomes 0604.
    // Adding the whole 0704 would give 0704 here, which is what this file is meant to catch.
    EXPECT_EQ(modeOf(at("m/one")), 0604);
    EXPECT_EQ(modeOf(at("m/two")), 0754);
    EXPECT_EQ(modeOf(at("m")), 0704);
}

// ---- new file and folder, the dispatcher's result ------------------------------------------------

TEST_F(LocalOpsTest, NewFileAndFolderNeverReplaceAnything) {
    auto parent = folderRep();
    auto make = [&](TYOpCode op, const std::string& name) {
        // The item does not exist yet, so its rep is built by hand from type, name and parent;
        // rep() would find nothing.
        auto item =
            TYFileRep::newWithType(op == TYOpCode::NewFile ? TYFileType::PlainFile : TYFileType::Folder, name, site);
        item->parent(parent);
        return runOp(op, folderRep(), item);
    };
    // The worker road needs a list: the source rep is the folder itself.
    auto created = make(TYOpCode::NewFile, "new");
    EXPECT_EQ(created.code, TYRetCode::Done);
    // Asked without following links: the new item must itself be a plain file.
    EXPECT_TRUE(FileManager::attributes(at("new"), false)->isRegular());

    write("full", "contents");
    auto refused = make(TYOpCode::NewFile, "full");
    EXPECT_EQ(refused.code, TYRetCode::Failed);
    EXPECT_NE(refused.text.find("Cannot create file " + at("full")), std::string::npos) << refused.text;
    EXPECT_EQ(read("full"), "contents");

    // The link's target does not exist. Creating a file by simply opening the name for writing
    // would go through the link and make elsewhere.
    symlink(at("elsewhere"), "link");
    EXPECT_EQ(make(TYOpCode::NewFile, "link").code, TYRetCode::Failed);
    EXPECT_FALSE(exists("elsewhere"));

    EXPECT_EQ(make(TYOpCode::NewFolder, "dir").code, TYRetCode::Done);
    EXPECT_TRUE(FileManager::attributes(at("dir"))->isDirectory());
    // A folder that is already there counts as a failure, not as work already done.
    auto again = make(TYOpCode::NewFolder, "dir");
    EXPECT_EQ(again.code, TYRetCode::Failed);
    EXPECT_NE(again.text.find("Cannot create directory"), std::string::npos);
}

TEST_F(LocalOpsTest, HandlerErrorsCollectOneLineEach) {
    // This connection has no row and no key; the handler and the command are called directly to
    // see what they collect.
    auto op = platform::make<TYLocalConnection>();
    op->fileManagerShouldProceedAfterError("Cannot remove: Permission denied", "/p/1");
    op->fileManagerShouldProceedAfterError("Cannot copy: No space", "/p/2");
    // One reported error is enough to set the return value to 2, which executeThreadCommand below
    // gives back as Failed.
    EXPECT_EQ(op->returnValue(), 2);
    EXPECT_EQ(op->errorString(), "Cannot remove: Permission denied /p/1\nCannot copy: No space /p/2\n");
    Ref<platform::Object> data;
    // With no items the command has nothing to fail at itself, so its answer and its data come
    // from the errors collected above.
    op->srcFileReps({});
    EXPECT_EQ(op->executeThreadCommand("k", TYOpCode::Rename, nullptr, &data), TYRetCode::Failed);
    EXPECT_EQ(platform::unbox(data).dataValue().size(), op->errorString().size());

    // Cancelled: nothing is done and the answer is 1.
    write("f");
    auto cancelled = platform::make<TYLocalConnection>();
    cancelled->srcFileReps({rep("f")});
    cancelled->newName("g");
    // Stopped before it starts, the operation must not touch f. The answer counts as Done because
    // cancelling is not an error to report.
    cancelled->connStatus(tessaray::TYConnStatus::Stopped);
    EXPECT_EQ(cancelled->executeFileOp(TYOpCode::Rename, nullptr, nullptr, "k"), TYRetCode::Done);
    EXPECT_TRUE(exists("f"));
}

// ---- roads ------------------------------------------------------------------------------------

TEST_F(LocalOpsTest, DeletingThreeItemsIsOneDestroy) {
    for (const char* n : {"a", "b", "c"}) write(n);
    auto selection = choice({rep("a"), rep("b"), rep("c")}, folderRep());
    const std::string key = row(TYOpCode::Delete, selection);
    EXPECT_EQ(site->fileOp(TYOpCode::Delete, nullptr, selection, key), 1);
    // The names go over in one call and not in one call per item, so there is one answer for the
    // whole selection.
    ASSERT_EQ(workspace->operations.size(), 1u);
    const auto& call = workspace->operations.front();
    EXPECT_EQ(call.operation, platform::WorkspaceOperation::Destroy);
    // The source is the common folder and the files are bare names relative to it.
    EXPECT_EQ(call.source, dir);
    EXPECT_EQ(call.destination, "");
    EXPECT_EQ(call.files, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(result(key).code, TYRetCode::Done);
    EXPECT_EQ(workspace->changed, (std::vector<std::string>{dir}));

    // The item is still there, as the recorded Destroy removed nothing. Starting still answers 1;
    // the refusal reaches the user through the completion.
    workspace->operationAnswer = false;
    const std::string failed = row(TYOpCode::Delete, rep("a"));
    EXPECT_EQ(site->fileOp(TYOpCode::Delete, nullptr, rep("a"), failed), 1);
    EXPECT_EQ(result(failed).code, TYRetCode::Failed);
}

TEST_F(LocalOpsTest, DuplicateAndLinkGoToTheWorkspaceWithTheNames) {
    write("r.txt");
    for (auto [op, wsop] : {std::pair{TYOpCode::Duplicate, platform::WorkspaceOperation::Duplicate},
                            std::pair{TYOpCode::MenuLink, platform::WorkspaceOperation::Link}}) {
        // Emptied so that the count below covers this round alone.
        workspace->operations.clear();
        const std::string key = row(op, rep("r.txt"));
        EXPECT_EQ(site->fileOp(op, nullptr, rep("r.txt"), key), 1);
        ASSERT_EQ(workspace->operations.size(), 1u);
        EXPECT_EQ(workspace->operations[0].operation, wsop);
        EXPECT_EQ(workspace->operations[0].source, dir);
        EXPECT_EQ(workspace->operations[0].files, (std::vector<std::string>{"r.txt"}));
        EXPECT_EQ(result(key).code, TYRetCode::Done);
    }
}

TEST_F(LocalOpsTest, ReplacedItemsAreSetAsideUntilTheCopyEnds) {
    folder("src");
    folder("dst");
    write("src/x", "new");
    write("dst/x", "old");
    // Runs the same replacing copy with the workspace either refusing or copying, so the two
    // outcomes differ in nothing else.
    auto copy = [&](bool succeeds) {
        workspace->operationAnswer = succeeds;
        auto source = choice({rep("src/x")}, folderRep("src"));
        source->multiple = false;
        source->replaced = {rep("dst/x")};
        const std::string key = row(TYOpCode::Copy, source);
        // The start answers 1 in both cases, even when the workspace refuses.
        EXPECT_EQ(site->fileOp(TYOpCode::Copy, folderRep("dst"), source, key), 1);
        return result(key).code;
    };
    // Failure: the replaced item is back under its own name.
    EXPECT_EQ(copy(false), TYRetCode::Failed);
    // The listing shows x alone: the backup was moved back, not copied back and left behind.
    EXPECT_EQ(names("dst"), (std::vector<std::string>{"x"}));
    EXPECT_EQ(read("dst/x"), "old");
    // Success: the copy is there and the backup is gone.
    EXPECT_EQ(copy(true), TYRetCode::Done);
    EXPECT_EQ(names("dst"), (std::vector<std::string>{"x"}));
    EXPECT_EQ(read("dst/x"), "new");
    // The refused attempt was recorded too, hence two operations; index 1 is the one that
    // succeeded.
    ASSERT_EQ(workspace->operations.size(), 2u);
    EXPECT_EQ(workspace->operations[1].destination, at("dst"));
    // The user declined every name: nothing starts.
    auto none = choice({}, folderRep("src"));
    // The answer 0 means not started: no completion comes, and the workspace is not asked, so the
    // count stays at two.
    EXPECT_EQ(site->fileOp(TYOpCode::Copy, folderRep("dst"), none, row(TYOpCode::Copy, none)), 0);
    EXPECT_EQ(workspace->operations.size(), 2u);
}

TEST_F(LocalOpsTest, AFailedBackupPutsTheEarlierOnesBack) {
    folder("dst");
    write("dst/a", "a-old");
    write("dst/b", "b-old");
    auto source = choice({rep("dst/a")}, folderRep("dst"));
    source->multiple = false;
    auto missing = rep("dst/b");
    std::filesystem::remove(at("dst/b"));   // its copy aside fails
    // The order matters: a is set aside first, then b fails, so there is an earlier backup that
    // has to be put back.
    source->replaced = {rep("dst/a"), missing};
    // The answer for the one alert that the failed backup raises.
    app->answers = {1};
    const std::string key = row(TYOpCode::Copy, source);
    EXPECT_EQ(site->fileOp(TYOpCode::Copy, folderRep("dst"), source, key), 0);
    ASSERT_EQ(app->alerts.size(), 1u);
    EXPECT_EQ(app->alerts[0].message, "failed to replace " + at("dst/b") + ", please remove manually and try again!");
    // The copy must not begin when a replaced item could not be saved.
    EXPECT_TRUE(workspace->operations.empty());
    EXPECT_EQ(names("dst"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(read("dst/a"), "a-old");
}

TEST_F(LocalOpsTest, APositiveTagWaitsForItsNotification) {
    folder("src");
    folder("dst");
    write("src/x", "new");
    write("dst/x", "old");
    // A positive tag means that the workspace goes on working after the call and will report later
    // under this number.
    workspace->operationTag = 7;
    auto source = choice({rep("src/x")}, folderRep("src"));
    source->multiple = false;
    source->replaced = {rep("dst/x")};
    const std::string key = row(TYOpCode::Copy, source);
    EXPECT_EQ(site->fileOp(TYOpCode::Copy, folderRep("dst"), source, key), 1);
    EXPECT_TRUE(target->calls.empty());
    auto cell = panel->processCellWithKey(key);
    // Holding the connection here lets the test ask it again after the completion has removed the
    // row.
    auto object = std::dynamic_pointer_cast<TYLocalConnection>(cell->opObject());
    ASSERT_TRUE(object);
    EXPECT_EQ(object->isObserver(), 1);
    EXPECT_EQ(object->opTag(), 7);

    // Posts a notification that carries a number but no word on success; the connection takes this
    // as success.
    auto post = [](long tag) {
        platform::NotificationCenter::defaultCenter().post(
            platform::DidPerformFileOperationNotification, nullptr,
            platform::Value::dictionary({{platform::OperationNumberKey, platform::Value(tag)}}));
    };
    // Another operation's number: the connection must compare it with its own tag and keep
    // waiting.
    post(8);
    EXPECT_TRUE(target->calls.empty());
    post(7);
    EXPECT_EQ(result(key).code, TYRetCode::Done);
    // It has stopped listening, so a later operation that reuses the number cannot end this row a
    // second time.
    EXPECT_EQ(object->isObserver(), 0);
    EXPECT_EQ(read("dst/x"), "new");
    EXPECT_EQ(names("dst"), (std::vector<std::string>{"x"}));
    post(7);   // heard once only
    EXPECT_EQ(target->calls.size(), 1u);

    // A completion that says the copy failed puts the replaced item back.
    write("dst/y", "old y");
    write("src/y", "new y");
    // A new tag, so that this copy and the finished one cannot be confused.
    workspace->operationTag = 9;
    workspace->operationAnswer = true;
    auto second = choice({rep("src/y")}, folderRep("src"));
    second->multiple = false;
    second->replaced = {rep("dst/y")};
    const std::string failing = row(TYOpCode::Copy, second);
    EXPECT_EQ(site->fileOp(TYOpCode::Copy, folderRep("dst"), second, failing), 1);
    std::filesystem::remove(at("dst/y"));   // what the failed copy left
    // This time the notification says outright that the operation failed, so the backup has to
    // return although the call itself was answered with success.
    platform::NotificationCenter::defaultCenter().post(
        platform::DidPerformFileOperationNotification, nullptr,
        platform::Value::dictionary({{platform::OperationNumberKey, platform::Value(9L)},
                                     {platform::OperationSucceededKey, platform::Value(false)}}));
    EXPECT_EQ(result(failing).code, TYRetCode::Failed);
    EXPECT_EQ(read("dst/y"), "old y");
    EXPECT_EQ(names("dst"), (std::vector<std::string>{"x", "y"}));
}

TEST_F(LocalOpsTest, TrashRoadAnswersWhetherEverythingGotThere) {
    write("a");
    write("b");
    auto selection = choice({rep("a"), rep("b")}, folderRep());
    const std::string key = row(TYOpCode::MoveToTrash, selection);
    EXPECT_EQ(site->fileOp(TYOpCode::MoveToTrash, nullptr, selection, key), 1);
    // The Trash gets full paths in the order of the selection, unlike the other operations, which
    // get a folder and bare names.
    EXPECT_EQ(workspace->trashed, (std::vector<std::string>{at("a"), at("b")}));
    EXPECT_EQ(result(key).code, TYRetCode::Done);

    workspace->trashAnswer = false;
    const std::string failed = row(TYOpCode::MoveToTrash, rep("a"));
    EXPECT_EQ(site->fileOp(TYOpCode::MoveToTrash, nullptr, rep("a"), failed), 1);
    EXPECT_EQ(result(failed).code, TYRetCode::Failed);
    // The static helper passes the workspace's refusal on as its own answer.
    EXPECT_FALSE(TYLocalConnection::moveFilesToTrash({at("a")}, ""));
}

TEST_F(LocalOpsTest, SizingRunsOnAWorkerThreadWithOp11) {
    TYThreadArgument::usesThreads(true);
    folder("s");
    write("s/f", std::string(1000, 'x'));
    auto folderItem = rep("s");
    const std::string key = row(TYOpCode::Size, folderItem);
    EXPECT_EQ(site->getSizeInfoFor(folderItem, key), 1);
    // Finds the worker's record by the row's key. It is fetched right after the start and held, so
    // its status can be followed while the thread runs.
    auto record = [&]() -> Ref<TYThreadArgument> {
        for (const auto& r : TYThreadArgument::objects())
            if (r->connKey() == key) return r;
        return nullptr;
    }();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->op(), TYOpCode::Size);
    testsupport::waitUntil([&] { return record->threadStatus() == TYThreadArgument::Finished; },
                           "the size to be summed");
    // The thread has finished, but its result is handed over on the main side by the test's clock.
    // Up to ten steps of 0.2 are given, two seconds in all, and the loop ends as soon as the
    // completion arrives.
    for (int i = 0; i < 10 && target->calls.empty(); ++i) clock->advance(0.2);
    EXPECT_EQ(result(key).code, TYRetCode::Done);
    // A lower bound, since the file alone has 1000 bytes and the folder's own size may be counted
    // as well.
    EXPECT_GE(folderItem->fSize(), 1000);
}

TEST_F(LocalOpsTest, AnEmptyListEndsTheRowAtOnce) {
    auto none = choice({}, folderRep());
    const std::string key = row(TYOpCode::Compress, none);
    // Unlike a copy with every name declined, an empty list on the worker road answers 1 and sends
    // a completion, so the row does not stay behind.
    EXPECT_EQ(site->fileOp(TYOpCode::Compress, nullptr, none, key), 1);
    const auto call = result(key);
    EXPECT_EQ(call.code, TYRetCode::Done);
    // None shows that the row was no longer marked as compressing when the completion came.
    EXPECT_EQ(call.rowOp, TYOpCode::None);
}

// ---- the roads with the desktop's workspace ------------------------------------------------------

class DesktopRoadsTest : public LocalOpsTest {
public:
    // Held here as well as in the globals, so TearDown can let go of both references and thereby
    // end the workspace.
    std::shared_ptr<platform::DesktopWorkspace> desktop;
    std::string previousDataHome;
    // Tells a variable that was not set from one that was set to an empty string, so TearDown
    // restores the right state.
    bool hadDataHome = false;

    void SetUp() override {
        // The base comes first, as it makes the tree that xdg goes into. Its recording workspace
        // is replaced at the end.
        LocalOpsTest::SetUp();
        if (const char* v = std::getenv("XDG_DATA_HOME")) {
            hadDataHome = true;
            previousDataHome = v;
        }
        folder("xdg");
        ::setenv("XDG_DATA_HOME", at("xdg").c_str(), 1);
        // Made after XDG_DATA_HOME points into the tree, so that the Trash of these tests lies
        // there and not in the user's home.
        desktop = std::make_shared<platform::DesktopWorkspace>();
        tyGlobals().workspace = desktop;
    }
    void TearDown() override {
        // Both references must be gone before the environment is restored and the tree removed,
        // because operations still running use both.
        tyGlobals().workspace.reset();
        desktop.reset();   // waits for its operations
        if (hadDataHome)
            ::setenv("XDG_DATA_HOME", previousDataHome.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        LocalOpsTest::TearDown();
    }
    // Runs the main loop until the row of the key has its completion.
    Target::Call completion(const std::string& key) {
        testsupport::waitUntil(
            [&] {
                // The workspace works in the background, so each turn of the loop also moves the
                // test's clock on, letting timed work deliver its result.
                clock->advance(0.01);
                for (const auto& c : target->calls)
                    if (c.key == key) return true;
                return false;
            },
            "the completion of " + key);
        return result(key);
    }
    // The counterpart of runOp for the real workspace: it waits for the completion, which need not
    // be there when fileOp returns.
    Target::Call start(TYOpCode op, const Ref<TYFileRep>& source, const Ref<TYFileRep>& to = nullptr) {
        const std::string key = row(op, source);
        EXPECT_EQ(site->fileOp(op, to, source, key), 1);
        return completion(key);
    }
};

TEST_F(DesktopRoadsTest, DeleteNeverFollowsLinks) {
    write("outside", "kept");
    folder("t/sub");
    write("t/sub/f");
    symlink(at("outside"), "t/sub/link");
    write("a");
    // Here a link to a folder is itself selected, besides the link inside t. Deleting must remove
    // both links as such.
    symlink(at("t"), "b");
    Ref<TYFileRep> selection = TYMultipleRep::newWithReps({rep("a"), rep("b"), rep("t")}, site);
    EXPECT_EQ(start(TYOpCode::Delete, selection).code, TYRetCode::Done);
    EXPECT_EQ(names(), (std::vector<std::string>{"outside", "support", "xdg"}));
    // Following the link inside t would have destroyed this file.
    EXPECT_EQ(read("outside"), "kept");
}

TEST_F(DesktopRoadsTest, CopyOntoAReplacedItem) {
    folder("src");
    folder("dst");
    write("src/x", "new");
    write("dst/x", "old");
    auto copy = [&](const std::vector<Ref<TYFileRep>>& members) {
        // The members are passed in so that the second run can use a rep whose file has been
        // removed.
        auto source = choice(members, folderRep("src"));
        source->multiple = false;
        source->replaced = {rep("dst/x")};
        return start(TYOpCode::Copy, source, folderRep("dst"));
    };
    EXPECT_EQ(copy({rep("src/x")}).code, TYRetCode::Done);
    EXPECT_EQ(names("dst"), (std::vector<std::string>{"x"}));
    EXPECT_EQ(read("dst/x"), "new");
    EXPECT_EQ(read("src/x"), "new");

    // The workspace refuses (the source item is gone): the replaced item is back.
    write("dst/x", "old");
    // The rep is taken while the file exists; the copy then finds no source.
    auto vanished = rep("src/x");
    std::filesystem::remove(at("src/x"));
    EXPECT_EQ(copy({vanished}).code, TYRetCode::Failed);
    EXPECT_EQ(names("dst"), (std::vector<std::string>{"x"}));
    EXPECT_EQ(read("dst/x"), "old");
}

TEST_F(DesktopRoadsTest, CopyAfterTheUserAgreedToReplace) {
    platform::standardUserDefaults().set("TYOverwriteWarning", platform::Value(true));
    folder("src");
    folder("dst");
    write("src/x", "new");
    write("src/y", "y");
    write("dst/x", "old");
    folderRep("dst");
    app->answers = {1};   // Replace
    // x exists in dst and y does not, so the user is asked once and both files are copied.
    Ref<TYFileRep> selection = TYMultipleRep::newWithReps({rep("src/x"), rep("src/y")}, site);
    EXPECT_EQ(start(TYOpCode::Copy, selection, folderRep("dst")).code, TYRetCode::Done);
    platform::standardUserDefaults().set("TYOverwriteWarning", platform::Value());
    EXPECT_EQ(app->alerts.size(), 1u);
    EXPECT_EQ(names("dst"), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(read("dst/x"), "new");
}

TEST_F(DesktopRoadsTest, DuplicateAndLinkNames) {
    write("report.txt", "r");
    // Duplicated twice to see both names: the first copy is "report Copy.txt", and with that name
    // taken the second is "report 2.txt". The suffix stays at the end in both.
    EXPECT_EQ(start(TYOpCode::Duplicate, rep("report.txt")).code, TYRetCode::Done);
    EXPECT_EQ(start(TYOpCode::Duplicate, rep("report.txt")).code, TYRetCode::Done);
    EXPECT_EQ(read("report Copy.txt"), "r");
    EXPECT_EQ(read("report 2.txt"), "r");
    EXPECT_EQ(start(TYOpCode::MenuLink, rep("report.txt")).code, TYRetCode::Done);
    EXPECT_EQ(linkOf("linkto_report.txt"), "report.txt");
    // The name is taken now: the operation fails and nothing is replaced.
    EXPECT_EQ(start(TYOpCode::MenuLink, rep("report.txt")).code, TYRetCode::Failed);
    EXPECT_EQ(linkOf("linkto_report.txt"), "report.txt");
}

// A duplicate is a new item of the one who makes it, as cp without -p
// makes it: no set-ID or sticky bit, and the umask applies.
TEST_F(DesktopRoadsTest, DuplicatesBelongToTheCopier) {
    // The umask belongs to the whole process, so it is put back right after the operation and
    // before the expectations.
    const mode_t before = ::umask(027);
    write("setuid", "s");
    write("open", "o");
    folder("shared");
    write("shared/inside", "i");
    // As root, the original belongs to someone else.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(at("setuid").c_str(), 65534, 65534), 0);
    }
    // Set after the owner is changed, because chown may clear the set-user-ID bit.
    ASSERT_EQ(::chmod(at("setuid").c_str(), 04755), 0);
    ASSERT_EQ(::chmod(at("open").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(at("shared").c_str(), 03777), 0);
    Ref<TYFileRep> selection = TYMultipleRep::newWithReps({rep("setuid"), rep("open"), folderRep("shared")}, site);
    const auto done = start(TYOpCode::Duplicate, selection).code;
    ::umask(before);
    EXPECT_EQ(done, TYRetCode::Done);
    // The expected modes come from the originals without set-ID and sticky bits and then without
    // the umask's 027: 04755 gives 0755 and then 0750, while 0777 and 03777 both give 0777 and
    // then 0750.
    struct Row {
        const char* name;
        mode_t mode;
    } rows[] = {{"setuid Copy", 0750}, {"open Copy", 0750}, {"shared Copy", 0750}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        struct stat st {};
        ASSERT_EQ(::lstat(at(row.name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, row.mode);
        EXPECT_EQ(st.st_uid, ::geteuid());
    }
    EXPECT_EQ(read("shared Copy/inside"), "i");
}

TEST_F(DesktopRoadsTest, TrashWithItsInfoFile) {
    write("a", "gone");
    const std::string key = row(TYOpCode::MoveToTrash, rep("a"));
    EXPECT_EQ(site->fileOp(TYOpCode::MoveToTrash, nullptr, rep("a"), key), 1);
    // Read without waiting: on the Trash road the completion has arrived when fileOp returns, even
    // with the real workspace.
    EXPECT_EQ(result(key).code, TYRetCode::Done);
    EXPECT_FALSE(exists("a"));
    // The item and its record go to two folders under Trash, files and info, and share the name a.
    EXPECT_EQ(read("xdg/Trash/files/a"), "gone");
    EXPECT_NE(read("xdg/Trash/info/a.trashinfo").find("Path=" + at("a")), std::string::npos);

    // One item of two cannot go: it stays, the other goes, and the row fails.
    write("b");
    auto vanished = rep("b");
    write("c");
    // The missing item comes first, so the test also shows that a failure does not keep the later
    // items from being moved.
    Ref<TYFileRep> selection = TYMultipleRep::newWithReps({vanished, rep("c")}, site);
    std::filesystem::remove(at("b"));
    const std::string failed = row(TYOpCode::MoveToTrash, selection);
    EXPECT_EQ(site->fileOp(TYOpCode::MoveToTrash, nullptr, selection, failed), 1);
    EXPECT_EQ(result(failed).code, TYRetCode::Failed);
    EXPECT_TRUE(exists("xdg/Trash/files/c"));
}

}   // namespace
}   // namespace modeltest
