// The local disk site and its reps on a real temporary tree: the folder read
// and its type table, the "._" rule, reps kept across reads, the path
// look-ups, the change check on the virtual clock, mount events, groups and
// the hand-over of file operations.
#include "ModelTestDoubles.h"

#include "tessaray/model/TYLocalFSInfo.h"
#include "tessaray/model/TYLocalFileRep.h"
#include "tessaray/model/TYLocalFileSystemRep.h"
#include "tessaray/model/TYLocalMultipleRep.h"
#include "tessaray/foundation/TYFunctions.h"
#include "platform/core/FileManager.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/workspace/FinderInfo.h"
#include "platform/workspace/MimeTypes.h"
#include "platform/workspace/UserGroups.h"
#include "platform/workspace/Volumes.h"
#include "support/TempPath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <sys/un.h>
#include <unistd.h>

namespace modeltest {
namespace {

// The operation class of the local disk as the next layer will register it:
// records what it is handed and answers a set value.
class RecordingLocalOps : public platform::Object, public TYOperationClass {
public:
    // Both operations return this value as it is, so a test can follow it back through the site.
    // The tests use non-zero values where they check it, because 0 is also what the site answers
    // when no class is registered.
    int answer = 0;
    // One line of text per operation, in the order the calls arrive, so a single vector comparison
    // checks count, order and arguments together.
    std::vector<std::string> calls;
    TYFileRepClass directoryRepClass() const override { return TYFileRep::repClass<TYLocalDirRep>(); }
    // Target and source are reduced to present or absent, so the text does not depend on which rep
    // was passed. Op 16 with both reps and key "k1" gives "fileOp 16 target source k1"; op 11 with
    // a null target gives "fileOp 11 - source k2".
    int fileOp(TYOpCode op, const Ref<TYFileRep>& target, const Ref<TYGenericRep>& source,
               const std::string& key) override {
        calls.push_back("fileOp " + std::to_string(static_cast<int>(op)) + (target ? " target" : " -") +
                        (source ? " source " : " - ") + key);
        return answer;
    }
    // The rep is not recorded, so a test sees the new name and the key but cannot tell from the
    // text which rep was renamed.
    int changeName(const Ref<TYGenericRep>&, const std::string& name, const std::string& key) override {
        calls.push_back("changeName " + name + " " + key);
        return answer;
    }
};

// Every test gets a temporary folder and a site of its own. Settings in the user defaults and the
// class registry outlive a test, so whatever a test changes there has to be put back.
class LocalSiteTest : public ModelFixture {
protected:
    std::string dir;
    Ref<TYLocalFileSystemRep> site;
    // Empty until a test makes one. The test's registry factory holds a second reference to the
    // same object, which lets the test read the calls afterwards.
    Ref<RecordingLocalOps> ops;

    // The base fixture goes first because the app object used below comes from it. The support
    // folder is set before the site is made, and it lies inside the test tree, so a read of dir
    // also finds an entry named "support".
    void SetUp() override {
        ModelFixture::SetUp();
        // mkdtemp replaces the X characters in place, so the string must be writable and is copied
        // to dir afterwards.
        std::string tmpl = testsupport::TempPath("ty-local-XXXXXX");
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        app->supportFolder = dir + "/support";
        ASSERT_EQ(mkdir(app->supportFolder.c_str(), 0700), 0);
        site = platform::make<TYLocalFileSystemRep>();
        ASSERT_TRUE(site->init());
        ASSERT_EQ(site->loadHomeDirectory(nullptr), 1);
    }
    // GoogleTest also runs this after a fatal failure in SetUp, so site may still be null. Viewers
    // are taken off before the site is unloaded, and the site is released before the base fixture
    // ends. The settings are cleared here because an ASSERT can leave a test before its own
    // clean-up.
    void TearDown() override {
        if (site) {
            for (auto& v : viewers) site->removeViewer(v);
            site->unload();
            site.reset();
        }
        ModelFixture::TearDown();
        platform::standardUserDefaults().set("TYExcludedMounts", platform::Value());
        platform::standardUserDefaults().set("TYNoScanLocalDirs", platform::Value());
        // With an error code passed in, a failed removal is reported through ec instead of being
        // thrown out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::vector<Ref<FakeViewer>> viewers;
    // Adds a viewer that shows the given reps and remembers it for TearDown. The returned viewer's
    // shown list can be replaced later to change what the change check looks at.
    Ref<FakeViewer> showing(const std::vector<Ref<TYFileRep>>& reps) {
        auto v = platform::make<FakeViewer>("v");
        v->shown = reps;
        site->addViewer(v);
        viewers.push_back(v);
        return v;
    }
    // Writes four bytes, which is where the expected size of 4.0 comes from. The mode is set by
    // chmod because the mode of a newly created file is cut down by the umask. The stream is a
    // temporary, so the file is closed before chmod runs.
    void file(const std::string& name, mode_t mode = 0644) {
        std::ofstream(dir + "/" + name) << "data";
        ASSERT_EQ(chmod((dir + "/" + name).c_str(), mode), 0);
    }
    // Finds or makes the rep and forces a read of the disk, even if the folder was read before.
    // EXPECT is used because a fatal ASSERT cannot be used in a function that returns a value; a
    // missing rep comes back as null.
    Ref<TYFileRep> folder(const std::string& path) {
        auto rep = site->directoryForPath(path);
        EXPECT_TRUE(rep) << path;
        if (rep) rep->reloadSelf();
        return rep;
    }
    // A modification time in the past, so that a change in this second shows.
    void age(const std::string& path) {
        // The two entries are access and modification time, both 1000000 seconds after the epoch.
        // The flag stamps a symbolic link itself and not its target.
        timespec times[2] = {{1000000, 0}, {1000000, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
};

TEST_F(LocalSiteTest, FixedAnswersRootAndHome) {
    EXPECT_EQ(site->protocolName(), "Local File Viewer");
    EXPECT_EQ(site->remoteHostName(), "Local File Viewer");
    EXPECT_EQ(site->remoteUserName(), platform::currentUserName());
    EXPECT_EQ(site->isLocal(), 1);
    EXPECT_EQ(site->canMoveToTrash(), 1);
    // The expectation follows the rights of the running process, so the test holds for an ordinary
    // user and for the superuser.
    EXPECT_EQ(site->isRoot(), platform::runsAsSuperUser() ? 1 : 0);
    EXPECT_EQ(site->documentFilePath(), dir + "/support/Local File Viewer");
    auto root = site->rootRep();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->filename(), platform::hostName());
    EXPECT_EQ(root->fullPath(), "/");
    auto home = site->homeDirectoryRep();
    ASSERT_TRUE(home);
    EXPECT_EQ(home->fileType(), TYFileType::HomeFolder);
    EXPECT_EQ(home->fullPath(), platform::FileManager::homeDirectory());
    EXPECT_FALSE(site->groups().empty());   // the whole group list of the process
    EXPECT_GT(site->blockSize(), 0u);
    EXPECT_EQ(site->namedGroups().size(), site->groups().size());
}

// None of a, b and c exists on disk: the reps are made from the path alone. Asking again must give
// the same objects, since the tree may hold one rep per folder.
TEST_F(LocalSiteTest, DirectoryForPathMakesEveryMissingFolderOnce) {
    auto c = site->directoryForPath(dir + "/a/b/c");
    ASSERT_TRUE(c);
    EXPECT_TRUE(std::dynamic_pointer_cast<TYLocalDirRep>(c));
    auto b = c->parent();
    ASSERT_TRUE(b);
    auto a = b->parent();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->fullPath(), dir + "/a");
    EXPECT_TRUE(a->hasFileRep(b));
    EXPECT_TRUE(b->hasFileRep(c));
    EXPECT_EQ(site->directoryForPath(dir + "/a/b/c"), c);
    EXPECT_EQ(site->_directoryForPath(dir + "/a/b"), b);
    // This look-up finds reps that are already there and makes none, so an unknown name gives null
    // where directoryForPath would create it.
    EXPECT_FALSE(site->_directoryForPath(dir + "/a/x"));
    EXPECT_FALSE(site->directoryForPath(""));
}

// A transfer's preparing pass reads local folders on its worker: the folder
// is read there, and the viewers are told on the main thread.
TEST_F(LocalSiteTest, AFolderReadOnAWorkerTellsTheViewersOnTheMainThread) {
    auto rep = site->directoryForPath(dir);
    ASSERT_TRUE(rep);
    file("late");
    // Cleared just before the read, so that updates from setting up the site are not counted.
    app->updateDisplaysCount = 0;
    // The join ends the worker before the checks. The main run loop has not run in between, so any
    // update counted at this point would have been made on the worker.
    std::thread([&] { rep->validateRep(); }).join();
    EXPECT_TRUE(rep->fileWithCSName("late"));
    EXPECT_EQ(app->updateDisplaysCount, 0) << "not on the worker";
    // The update waits for the main run loop. Each pass fires what is due and then moves the
    // virtual clock by one second, so work that is queued with a delay also gets its turn.
    for (int pass = 0; pass < 3; ++pass) {
        platform::RunLoop::main().fireDue(platform::RunLoop::kDefaultMode);
        clock->advance(1);
    }
    EXPECT_GE(app->updateDisplaysCount, 1);
}

TEST_F(LocalSiteTest, TheFolderReadGivesEachEntryItsType) {
    file("plain");
    file("tool", 0755);
    // The next four names cover the "._" rule: "._x" has a partner "x" and is hidden, "._y" has
    // none and is shown, and "._" has nothing after the prefix and is shown as well.
    file("x");
    file("._x");
    file("._y");
    file("._");
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("sub", (dir + "/sublink").c_str()), 0);
    ASSERT_EQ(symlink("plain", (dir + "/filelink").c_str()), 0);
    ASSERT_EQ(symlink("missing", (dir + "/dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = dir + "/sock";
    // sun_path is a short fixed array, so the length is checked before strcpy fills it. A long
    // temporary path fails here and does not overrun the array.
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sockPath.c_str());
    // Binding creates the socket entry in the file system, and the entry stays after the
    // descriptor is closed.
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(s);

    auto rep = folder(dir);
    ASSERT_TRUE(rep);
    EXPECT_EQ(rep->repStatus(), TYRepStatus::Valid);
    // Links take the type of what they lead to: "sublink" is a Folder and "filelink" a PlainFile,
    // while "dangling" has no target and becomes UnknownLink.
    const std::map<std::string, TYFileType> expected = {
        {"plain", TYFileType::PlainFile},  {"tool", TYFileType::ExecutableFile}, {"x", TYFileType::PlainFile},
        {"._y", TYFileType::PlainFile},    {"._", TYFileType::PlainFile},        {"sub", TYFileType::Folder},
        {"sublink", TYFileType::Folder},   {"filelink", TYFileType::PlainFile},  {"dangling", TYFileType::UnknownLink},
        {"fifo", TYFileType::UnknownKind}, {"sock", TYFileType::Socket},         {"support", TYFileType::Folder},
    };
    for (const auto& [name, type] : expected) {
        auto child = rep->fileWithCSName(name);
        ASSERT_TRUE(child) << name;
        EXPECT_EQ(child->fileType(), type) << name;
        EXPECT_EQ(child->parent(), rep) << name;
    }
    EXPECT_FALSE(rep->fileWithCSName("._x"));   // hidden beside "x"
    // Thirteen entries are on disk and the table has twelve, so the count proves that "._x" is the
    // one left out and that nothing unexpected was added.
    EXPECT_EQ(rep->childCount(), expected.size());
    auto link = rep->fileWithCSName("sublink");
    EXPECT_EQ(link->linkTo(), "sub");
    EXPECT_EQ(link->fSize(), 3.0);   // the link's own size
    // Reading the parent must not read the folder behind the link as well.
    EXPECT_EQ(link->repStatus(), TYRepStatus::NotLoaded);
    EXPECT_EQ(rep->fileWithCSName("plain")->fSize(), 4.0);
    EXPECT_EQ(rep->fileWithCSName("tool")->permissions(), 0755);
    EXPECT_EQ(rep->fileWithCSName("plain")->fileOwner(), platform::currentUserName());
    EXPECT_FALSE(rep->fileWithCSName("plain")->fileGroup().empty());
    EXPECT_TRUE(rep->fileWithCSName("plain")->modifyDate());
    auto owners = site->ownerNames();
    EXPECT_NE(std::find(owners.begin(), owners.end(), platform::currentUserName()), owners.end());

    // A second read keeps every rep object; a vanished name leaves.
    std::map<std::string, TYFileRep*> before;
    // This is a copy of the dictionary, and its references keep the reps alive. Otherwise a freed
    // address could be reused by a new rep and the pointer comparison would prove nothing.
    const auto first = *rep->fileDict();
    for (const auto& [name, child] : first) before[name] = child.get();
    rep->reloadSelf();
    const auto second = *rep->fileDict();
    EXPECT_EQ(second.size(), first.size());
    for (const auto& [name, child] : second) EXPECT_EQ(before[name], child.get()) << name;
    // Held on purpose after the name vanishes, so that the last check compares two live objects.
    auto gone = rep->fileWithCSName("x");
    ASSERT_EQ(unlink((dir + "/x").c_str()), 0);
    rep->reloadSelf();
    EXPECT_FALSE(rep->fileWithCSName("x"));
    EXPECT_TRUE(rep->fileWithCSName("._x"));   // shown once "x" is gone
    EXPECT_NE(rep->fileWithCSName("._x"), gone);
}

TEST_F(LocalSiteTest, DevicesHomeAndCodesOfTheFinderInformation) {
    auto dev = folder("/dev");
    ASSERT_TRUE(dev);
    auto null = dev->fileWithCSName("null");
    ASSERT_TRUE(null);
    EXPECT_EQ(null->fileType(), TYFileType::Device);

    // The home folder met as an entry keeps its type.
    const std::string home = platform::FileManager::homeDirectory();
    // For a home of "/home/u" this reads "/home", where the home folder turns up as an ordinary
    // entry. The read must not turn its rep into a plain Folder.
    auto above = folder(stringByDeletingLastPathComponent(home, '/'));
    ASSERT_TRUE(above);
    EXPECT_EQ(site->homeDirectoryRep()->fileType(), TYFileType::HomeFolder);

    file("app", 0755);
    file("doc");
    platform::FinderInfo info{};
    platform::setFinderInfoType(info, stringToOSType("APPL"));
    const int err = platform::writeFinderInfo(dir + "/app", info);
    // Finder information is kept in extended attributes, which some file systems do not offer. The
    // device and home checks above have already run by then.
    if (err == ENOTSUP || err == EOPNOTSUPP) GTEST_SKIP() << "no user extended attributes on " << dir;
    ASSERT_EQ(err, 0);
    platform::FinderInfo other{};
    // A creator code without a type code, on a file that is not executable, gives OwnIconFile; the
    // executable with type "APPL" gives Application.
    platform::setFinderInfoCreator(other, stringToOSType("ttxt"));
    ASSERT_EQ(platform::writeFinderInfo(dir + "/doc", other), 0);
    auto rep = folder(dir);
    EXPECT_EQ(rep->fileWithCSName("app")->fileType(), TYFileType::Application);
    EXPECT_EQ(rep->fileWithCSName("app")->typeString(), "APPL");
    EXPECT_EQ(rep->fileWithCSName("doc")->fileType(), TYFileType::OwnIconFile);
    EXPECT_EQ(rep->fileWithCSName("doc")->creatorString(), "ttxt");
}

TEST_F(LocalSiteTest, NoScanFoldersAndOpenedPackages) {
    file("a");
    ASSERT_EQ(mkdir((dir + "/pkg.app").c_str(), 0755), 0);
    // Set before the folder is read, because the read decides whether "pkg.app" is a package.
    services->packageExtensions = {"app"};
    auto rep = folder(dir);
    auto pkg = rep->fileWithCSName("pkg.app");
    ASSERT_TRUE(pkg);
    EXPECT_EQ(pkg->filePackage(), TYFilePackageKind::Package);
    pkg->filePackage(TYFilePackageKind::OpenedAsFolder);
    std::dynamic_pointer_cast<TYLocalDirRep>(pkg)->reloadSelf();   // read itself: keeps its state
    EXPECT_EQ(pkg->filePackage(), TYFilePackageKind::OpenedAsFolder);
    // A read of the parent decides the package state anew, so the opened package is closed again.
    rep->reloadSelf();
    EXPECT_EQ(pkg->filePackage(), TYFilePackageKind::Package);

    // For a listed folder the reload ends as Valid but does not take in what is new on disk, so
    // "b" stays unknown.
    platform::standardUserDefaults().set("TYNoScanLocalDirs", platform::Value::array({dir}));
    file("b");
    rep->reloadSelf();
    EXPECT_FALSE(rep->fileWithCSName("b"));
    EXPECT_EQ(rep->repStatus(), TYRepStatus::Valid);
    auto local = std::dynamic_pointer_cast<TYLocalDirRep>(rep);
    // Overrides the list for one read: the reload finds "b" and sets the flag back to 0.
    local->loadAlways(1);
    local->reloadSelf();
    EXPECT_TRUE(rep->fileWithCSName("b"));
    EXPECT_EQ(local->loadAlways(), 0);
}

TEST_F(LocalSiteTest, LinkTargetsAndTextFiles) {
    ASSERT_EQ(mkdir((dir + "/d").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/d/e").c_str(), 0755), 0);
    file("sibling");
    struct Case {
        std::string text, expected;   // "" for none
    };
    // The link lies in dir/d, so relative texts start there: "../sibling" goes up to dir/sibling
    // and "." is dir/d itself. Repeated and trailing slashes are dropped. The link's own name and
    // an unknown name give no target.
    const Case cases[] = {
        {"../sibling", dir + "/sibling"},
        {dir + "//d///e/", dir + "/d/e"},
        {".", dir + "/d"},
        {"e", dir + "/d/e"},
        {"self", ""},
        {"nothing", ""},
    };
    auto d = folder(dir + "/d");
    for (const auto& c : cases) {
        // The link exists as a rep and not on disk. Its parent is set first, since relative texts
        // need a folder to start from.
        auto link = TYFileRep::newWithType<TYLocalFileRep>(TYFileType::FileLink, "self", site);
        link->parent(d);
        d->addFileRep(link);
        link->linkTo(c.text);
        std::string out = "untouched";
        auto target = link->linkTargetPath(&out);
        if (c.expected.empty()) {
            EXPECT_FALSE(target) << c.text;
        } else {
            ASSERT_TRUE(target) << c.text;
            EXPECT_EQ(target->fullPath(), c.expected) << c.text;
            EXPECT_EQ(out, c.expected) << c.text;
        }
        // Taken out again so that the next case can add its own "self".
        d->removeRep(link);
    }
    auto plain = TYFileRep::newWithType<TYLocalFileRep>(TYFileType::PlainFile, "x", site);
    std::string out = "untouched";
    EXPECT_FALSE(plain->linkTargetPath(&out));
    EXPECT_EQ(out, "untouched");

    services->typeTable = platform::Dictionary{{"txt", platform::Value::array({"TEXT", "ttxt", "A"})},
                                               {"c", platform::Value::array({"A"})},
                                               {"bin", platform::Value::array({"BINA", "????", "B"})}};
    platform::standardUserDefaults().set("TYKnownBinaryExtensions", platform::Value::array({"dat"}));
    struct TextCase {
        std::string name, type;
        bool text;
        char lineEnd;
    };
    // Extension and type code decide together. "a.dat" is listed as binary, yet the type "TEXT"
    // makes it text with line end 13, a carriage return; the extensions "txt" and "c" give 10, a
    // line feed. A file that is not text leaves lineEnd at 0.
    const TextCase texts[] = {
        {"a.txt", "", true, 10}, {"a.c", "", true, 10},       {"a.bin", "", false, 0},
        {"a", "", false, 0},     {"a.dat", "TEXT", true, 13}, {"a.dat", "", false, 0},
    };
    for (const auto& t : texts) {
        auto f = TYFileRep::newWithType<TYLocalFileRep>(TYFileType::PlainFile, t.name, site);
        f->typeString(t.type);
        char lineEnd = 0;
        EXPECT_EQ(f->isTextFile(&lineEnd), t.text) << t.name;
        EXPECT_EQ(lineEnd, t.lineEnd) << t.name;
    }
    platform::standardUserDefaults().set("TYKnownBinaryExtensions", platform::Value());
}

TEST_F(LocalSiteTest, TheChangeCheckFollowsTheDiskOnTheTimer) {
    file("shown");
    file("other");
    // Done after the files are made, since creating them sets the folder's date to now.
    age(dir);
    auto rep = folder(dir);
    auto shown = rep->fileWithCSName("shown");
    ASSERT_TRUE(shown);

    // Nothing without a viewer.
    ASSERT_EQ(unlink((dir + "/shown").c_str()), 0);
    clock->advance(10);
    EXPECT_FALSE(shown->isDeleted());

    auto viewer = showing({shown, rep->fileWithCSName("other")});
    // The file is already gone, and the check is held back while a name is edited. Once editing
    // ends, the next 10 seconds on the clock bring the deletion.
    site->isEditing(1);
    clock->advance(10);
    EXPECT_FALSE(shown->isDeleted());   // nothing while a name is edited
    site->isEditing(0);
    clock->advance(10);
    EXPECT_TRUE(shown->isDeleted());
    EXPECT_FALSE(rep->fileWithCSName("shown"));
    EXPECT_TRUE(rep->fileWithCSName("other"));

    // A new file changes the folder's date: read within 10 s.
    age(dir);
    // The reload makes the rep take over the old date, so creating "new" gives a date that differs
    // from it.
    rep->reloadSelf();
    viewer->shown = {rep->fileWithCSName("other")};
    file("new");
    clock->advance(10);
    EXPECT_TRUE(rep->fileWithCSName("new"));

    // An excluded folder is left alone when it is itself shown.
    auto sub = site->directoryForPath(dir + "/gone");
    // The rep is made before the folder, and the reload then meets the folder as an existing
    // entry. After rmdir the rep stands for something that has vanished.
    ASSERT_EQ(mkdir((dir + "/gone").c_str(), 0755), 0);
    rep->reloadSelf();
    ASSERT_EQ(rmdir((dir + "/gone").c_str()), 0);
    platform::standardUserDefaults().set("TYExcludedMounts", platform::Value::array({dir + "/gone"}));
    viewer->shown = {sub};
    clock->advance(10);
    EXPECT_FALSE(sub->isDeleted());
    platform::standardUserDefaults().set("TYExcludedMounts", platform::Value());
    clock->advance(10);
    EXPECT_TRUE(sub->isDeleted());
}

TEST_F(LocalSiteTest, MountAndUnmountEvents) {
    // A mount that the table does not list as user-unmountable, an excluded
    // one, and an unmount that reads the parent folder.
    class ShelfViewer : public FakeViewer {
    public:
        using FakeViewer::FakeViewer;
        std::vector<Ref<TYFileRep>> shelf;
        // Keeps one rep per path, so the size of the shelf counts different volumes and not
        // events.
        void dropRepInAvailableCell(const Ref<TYFileRep>& rep) override {
            // By path: the volume of the test does not exist, so each read
            // of it hands its folder to a new rep.
            for (const auto& r : shelf)
                if (r->fullPath() == rep->fullPath()) return;
            shelf.push_back(rep);
        }
    };
    auto viewer = platform::make<ShelfViewer>("main");
    site->addViewer(viewer);
    auto& center = platform::NotificationCenter::defaultCenter();
    platform::standardUserDefaults().set("TYExcludedMounts", platform::Value::array({dir + "/excluded"}));
    // Earlier steps may already have updated the viewer, so the checks compare against this count.
    const int updatesBefore = viewer->count("updateViewer");
    center.post(platform::kWorkspaceDidMountNotification, nullptr,
                platform::Value::dictionary({{platform::kDevicePathKey, dir + "/excluded"}}));
    EXPECT_EQ(viewer->count("updateViewer"), updatesBefore);
    center.post(platform::kWorkspaceDidMountNotification, nullptr,
                platform::Value::dictionary({{platform::kDevicePathKey, dir}}));
    EXPECT_EQ(viewer->count("updateViewer"), updatesBefore + 1);
    EXPECT_TRUE(viewer->shelf.empty());   // not below /media/: not user-unmountable

    // A copied table: a volume below /media/ (user-unmountable; it need not
    // exist here) goes on the shelf once; a folder of the test mounted
    // elsewhere becomes a fixed volume with information of its own.
    const std::string stickPath = "/media/ty-test-no-such-user/stick";
    const std::string volume = dir + "/vol";
    ASSERT_EQ(mkdir(volume.c_str(), 0755), 0);
    // Each line follows the Linux mountinfo layout: the mount point is the fifth field, its own
    // options the sixth, and the file system type comes after the dash. The last line has "ro" as
    // mount option and "rw" at the end, so the volume counts as read-only through its own mount
    // option.
    std::ofstream(dir + "/mountinfo") << "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                      << "40 21 259:65 / " << stickPath << " rw - vfat /dev/sde1 rw\n"
                                      << "41 21 259:66 / " << volume << " ro - exfat /dev/sdf1 rw\n";
    platform::standardUserDefaults().set("TYScansLocalMountPoints", true);
    site->mountTablePath(dir + "/mountinfo");
    // The same mount is announced twice, and the shelf must still hold one entry.
    for (int i = 0; i < 2; ++i)
        center.post(platform::kWorkspaceDidMountNotification, nullptr,
                    platform::Value::dictionary({{platform::kDevicePathKey, stickPath}}));
    ASSERT_EQ(viewer->shelf.size(), 1u);
    EXPECT_EQ(viewer->shelf[0]->fullPath(), stickPath);
    EXPECT_EQ(site->localMountPaths(), (std::vector<std::string>{"/", stickPath, volume}));
    center.post(platform::kWorkspaceDidMountNotification, nullptr,
                platform::Value::dictionary({{platform::kDevicePathKey, volume}}));
    EXPECT_EQ(viewer->shelf.size(), 1u);
    auto top = site->directoryForPath(dir);
    top->reloadSelf();
    auto vol = top->fileWithCSName("vol");
    ASSERT_TRUE(vol);
    EXPECT_EQ(vol->fileType(), TYFileType::FixedVolume);
    ASSERT_TRUE(vol->fsInfo());
    EXPECT_EQ(vol->fsInfo()->fsTypeName(), "exfat");
    EXPECT_TRUE(vol->fsInfo()->isReadOnly());
    EXPECT_FALSE(vol->fsInfo()->isUnMountable());
    // No longer mounted: the information goes, and the next read of the
    // parent makes it a plain folder again.
    std::ofstream(dir + "/mountinfo") << "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
    // Reads the shortened table. The type of vol changes back with the reload of its parent that
    // follows.
    site->setMountPaths();
    top->reloadSelf();
    EXPECT_EQ(vol->fileType(), TYFileType::Folder);
    EXPECT_FALSE(vol->fsInfo());
    platform::standardUserDefaults().set("TYScansLocalMountPoints", platform::Value());

    file("f");
    auto parent = site->directoryForPath(dir);
    center.post(platform::kWorkspaceDidUnmountNotification, nullptr,
                platform::Value::dictionary({{platform::kDevicePathKey, dir + "/vol"}}));
    EXPECT_TRUE(parent->fileWithCSName("f"));
    EXPECT_EQ(parent->repStatus(), TYRepStatus::Valid);
    // This viewer is not in the fixture's list, so TearDown would not take it off the site.
    site->removeViewer(viewer);
}

TEST_F(LocalSiteTest, FileOperationsGoToTheOperationClass) {
    auto rep = site->directoryForPath(dir);
    EXPECT_EQ(site->fileOp(TYOpCode::Delete, nullptr, rep, "k"), 0);   // nothing registered yet
    ops = platform::make<RecordingLocalOps>();
    // The factory hands out the same object each time, so calls from different operations end up
    // in one list.
    platform::ClassRegistry::shared().registerClass("TYLocalConnection",
                                                    [o = ops] { return Ref<platform::Object>(o); });
    ops->answer = 5;
    EXPECT_EQ(site->fileOp(TYOpCode::Delete, rep, rep, "k1"), 5);
    // The size request travels as an ordinary file operation, number 11, with no target.
    EXPECT_EQ(site->getSizeInfoFor(rep, "k2"), 5);
    EXPECT_EQ(site->changeName(rep, "new", "k3"), 5);
    EXPECT_EQ(ops->calls,
              (std::vector<std::string>{"fileOp 16 target source k1", "fileOp 11 - source k2", "changeName new k3"}));
    // The registry is shared by the whole process, and the first check of this test relies on
    // nothing being registered.
    platform::ClassRegistry::shared().unregisterClass("TYLocalConnection");
}

// What the info box and the inspector ask of any rep reaches the local
// file's lazy readers: its kind, its creation date, whether it is an alias.
// A folder with the bundle bit is an application.
TEST_F(LocalSiteTest, KindCreationDateAndBundlesThroughTheBaseGetters) {
    file("note.txt");
    ASSERT_EQ(mkdir((dir + "/Tool").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/Plain").c_str(), 0755), 0);
    auto rep = folder(dir);
    // Held as the base type, so the getters below are reached the way the info box would call
    // them.
    const Ref<TYFileRep> note = rep->fileWithCSName("note.txt");
    ASSERT_TRUE(note);
    const std::string kind = platform::kindStringForPath(dir + "/note.txt");
    ASSERT_FALSE(kind.empty()) << "the shared MIME database names plain text";
    EXPECT_EQ(note->kindString(), kind);
    EXPECT_EQ(note->isAlias(), 0);
    const auto attributes = platform::FileManager::attributes(dir + "/note.txt", false);
    ASSERT_TRUE(attributes);
    // Not every file system records a creation date. Where there is none, the rep must have none
    // either.
    if (attributes->hasCreationDate) {
        ASSERT_TRUE(note->creationDate());
        // The casts drop fractions of a second, so the dates are compared in whole seconds.
        EXPECT_EQ(static_cast<long long>(note->creationDate()->unixTime()),
                  static_cast<long long>(attributes->creationDate.unixTime()));
    } else {
        EXPECT_FALSE(note->creationDate());
    }

    platform::FinderInfo info{};
    platform::setFinderInfoFlags(info, platform::kFinderFlagHasBundle);
    const int err = platform::writeFinderInfo(dir + "/Tool", info);
    if (err == ENOTSUP || err == EOPNOTSUPP) GTEST_SKIP() << "no user extended attributes on " << dir;
    ASSERT_EQ(err, 0);
    // The bundle flag was written after the first read, so the folder has to be read again.
    // "Plain" has no flag and shows that being a folder is not enough.
    rep->reloadSelf();
    const Ref<TYFileRep> tool = rep->fileWithCSName("Tool");
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->filePackage(), TYFilePackageKind::Package);
    EXPECT_TRUE(tool->isApplication());
    EXPECT_FALSE(rep->fileWithCSName("Plain")->isApplication());
}

// Duplicating on the local disk files no placeholder: the copy shows when
// its folder is read, under the name the workspace gave it.
TEST_F(LocalSiteTest, DuplicatingMakesNoPlaceholder) {
    file("note.txt");
    file("other.txt");
    auto rep = folder(dir);
    ops = platform::make<RecordingLocalOps>();
    ops->answer = 1;
    platform::ClassRegistry::shared().registerClass("TYLocalConnection",
                                                    [o = ops] { return Ref<platform::Object>(o); });
    auto note = rep->fileWithCSName("note.txt");
    note->fileOp(TYOpCode::Duplicate, note);
    auto selection = TYMultipleRep::newWithReps<TYLocalMultipleRep>(
        TYFileRep::RepArray{note, rep->fileWithCSName("other.txt")}, site);
    selection->fileOp(TYOpCode::Duplicate, selection);
    // Unregistered before the ASSERT, which would otherwise leave the test with the class still
    // registered.
    platform::ClassRegistry::shared().unregisterClass("TYLocalConnection");
    ASSERT_EQ(ops->calls.size(), 2u);
    // A search limited to position 0 tests for a prefix, so the key may be anything. Both the
    // single file and the selection arrive as operation 18 with a source and no target.
    for (const auto& call : ops->calls) EXPECT_EQ(call.rfind("fileOp 18 - source ", 0), 0u) << call;
    EXPECT_FALSE(rep->fileWithCSName("note Copy.txt"));
    for (const auto& r : rep->fileArray()) EXPECT_EQ(r->filename().find(" Copy"), std::string::npos) << r->filename();
}

}   // namespace
}   // namespace modeltest
