/*
 * Checks that items move to the right trash folder, under a free name, together with an info file
 * that records where they came from. The first tests use the home trash inside a sandboxed data
 * folder; the later ones pass moveItemToTrash() a mount table of their own, so that an ordinary
 * folder counts as a separate volume. Links are planted at several places to show that they are
 * moved or avoided, but not followed.
 */
#include "platform/workspace/Trash.h"

#include "platform/workspace/DesktopWorkspace.h"
#include "XdgSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cctype>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace platform;
namespace fs = std::filesystem;

class Trash : public workspacetest::XdgSandbox {
protected:
    void SetUp() override {
        XdgSandbox::SetUp();
        trash = dataHome + "/Trash";
    }
    static bool isLink(const std::string& path) { return fs::is_symlink(fs::symlink_status(path)); }
    // Looks at the entry itself, so a link whose target is gone still counts as there.
    static bool there(const std::string& path) { return fs::exists(fs::symlink_status(path)); }
    std::string infoOf(const std::string& trashFolder, const std::string& name) {
        return readFile(trashFolder + "/info/" + name + ".trashinfo");
    }
    // "[Trash Info]", the path, and a date of the form 2026-12-14T21:03:05.
    static void expectInfo(const std::string& info, const std::string& escapedPath) {
        const std::string head = "[Trash Info]\nPath=" + escapedPath + "\nDeletionDate=";
        // The cut below needs info to be at least as long as head, which this guarantees. A
        // failure leaves this helper but not the calling test.
        ASSERT_EQ(info.substr(0, head.size()), head) << info;
        const std::string date = info.substr(head.size());
        // A "d" stands for a digit; other characters must match as they are. The size must be
        // equal too, so nothing may follow the date's line end.
        const std::string form = "dddd-dd-ddTdd:dd:dd\n";
        ASSERT_EQ(date.size(), form.size()) << info;
        for (std::size_t i = 0; i < form.size(); ++i) {
            if (form[i] == 'd')
                EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(date[i]))) << info;
            else
                EXPECT_EQ(date[i], form[i]) << info;
        }
    }

    std::string trash;
};

TEST_F(Trash, ItemsGoToTheHomeTrashBesideTheirInfoFiles) {
    // Has three things to escape: a space, a percent sign and a letter of two UTF-8 bytes, escaped
    // byte by byte as %C3%BC. In the trash the item keeps its raw name.
    writeFile(dir + "/a b%ü.txt", "a");
    fs::create_directories(dir + "/folder/sub");
    writeFile(dir + "/folder/sub/x", "x");
    writeFile(dir + "/target", "keep");
    // One link lies inside a moved folder and one is an item itself; both must arrive as links,
    // with their target left in place.
    fs::create_symlink(dir + "/target", dir + "/folder/out");
    fs::create_symlink(dir + "/target", dir + "/link");

    struct Case {
        std::string name, escaped;
    } cases[] = {
        {"a b%ü.txt", "a%20b%25%C3%BC.txt"},
        {"folder", "folder"},
        {"link", "link"},
    };
    for (const auto& c : cases) {
        std::string error, trashed;
        ASSERT_TRUE(moveItemToTrash(dir + "/" + c.name, &error, &trashed)) << c.name << ": " << error;
        EXPECT_EQ(trashed, trash + "/files/" + c.name);
        EXPECT_FALSE(there(dir + "/" + c.name)) << c.name;
        EXPECT_TRUE(there(trashed)) << c.name;
        // Uses dir unescaped, so the scratch folder's own path must hold no character that needs
        // escaping.
        expectInfo(infoOf(trash, c.name), dir + "/" + c.escaped);
        struct stat st;
        ASSERT_EQ(::stat((trash + "/info/" + c.name + ".trashinfo").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(readFile(trash + "/files/folder/sub/x"), "x");
    EXPECT_TRUE(isLink(trash + "/files/link"));
    EXPECT_TRUE(isLink(trash + "/files/folder/out"));
    EXPECT_EQ(readFile(dir + "/target"), "keep");
}

TEST_F(Trash, TakenNamesInTheTrashAreNeverReplacedNorFollowed) {
    fs::create_directories(trash + "/info");
    fs::create_directories(trash + "/files");
    // A link planted where an info file would go, and an item without info.
    writeFile(dir + "/victim", "victim");
    // Writing the info file through this link would overwrite "victim", so the name b.txt counts
    // as taken and b.2.txt is used.
    fs::create_symlink(dir + "/victim", trash + "/info/b.txt.trashinfo");
    // A name must be free in both folders: here info/ has no c.txt.trashinfo, yet c.txt cannot be
    // used.
    writeFile(trash + "/files/c.txt", "old c");

    // Each round creates the file again, since the round before moved it away. The second a.txt
    // becomes a.2.txt, with the number before the extension; the second .hidden becomes .hidden.2,
    // since a leading dot starts no extension.
    for (const std::string name : {"a.txt", "a.txt", "b.txt", "c.txt", ".hidden", ".hidden"}) {
        writeFile(dir + "/" + name, name);
        std::string error;
        ASSERT_TRUE(moveItemToTrash(dir + "/" + name, &error)) << name << ": " << error;
    }
    EXPECT_EQ(readFile(trash + "/files/a.txt"), "a.txt");
    EXPECT_EQ(readFile(trash + "/files/a.2.txt"), "a.txt");
    // The info file follows the new name in the trash, but its path is still the original one.
    expectInfo(infoOf(trash, "a.2.txt"), dir + "/a.txt");
    EXPECT_EQ(readFile(trash + "/files/b.2.txt"), "b.txt");
    EXPECT_EQ(readFile(dir + "/victim"), "victim");
    EXPECT_TRUE(isLink(trash + "/info/b.txt.trashinfo"));
    EXPECT_EQ(readFile(trash + "/files/c.txt"), "old c");
    EXPECT_EQ(readFile(trash + "/files/c.2.txt"), "c.txt");
    // Trying the taken name must not leave an info file that would claim the old item.
    EXPECT_FALSE(there(trash + "/info/c.txt.trashinfo"));
    EXPECT_TRUE(there(trash + "/files/.hidden"));
    EXPECT_TRUE(there(trash + "/files/.hidden.2"));
}

TEST_F(Trash, AnItemThatCannotBeMovedStaysAndLeavesNoInfo) {
    writeFile(dir + "/good", "good");
    DesktopWorkspace workspace;
    // The folder holding the Trash cannot go into it; a missing item is not there.
    EXPECT_FALSE(workspace.moveToTrash({dir + "/good", dir + "/missing", dataHome}));
    // A false result does not mean that nothing moved: the good item went, although the two others
    // failed.
    EXPECT_FALSE(there(dir + "/good"));
    EXPECT_TRUE(there(trash + "/files/good"));
    EXPECT_TRUE(fs::is_directory(dataHome + "/applications"));
    std::vector<std::string> infos;
    for (const auto& e : fs::directory_iterator(trash + "/info")) infos.push_back(e.path().filename());
    // The failed moves must leave no info files behind, as those would describe items that are not
    // in the trash.
    EXPECT_EQ(infos, std::vector<std::string>{"good.trashinfo"});

    std::string error;
    EXPECT_FALSE(moveItemToTrash("/", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(moveItemToTrash("", &error));
    // An empty list succeeds, since no item failed.
    EXPECT_TRUE(workspace.moveToTrash({}));
}

// An item on another volume than the data folder goes to that volume's
// ".Trash-<uid>". The data folder is put on /dev/shm (another file system)
// and a mount table names a folder of the scratch folder as the volume.
class VolumeTrash : public Trash {
protected:
    void SetUp() override {
        Trash::SetUp();
        struct stat shm, here;
        // Without a second file system the item and the data folder would share a device, and the
        // home trash would be the right place.
        if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.c_str(), &here) != 0 || shm.st_dev == here.st_dev ||
            ::access("/dev/shm", W_OK) != 0)
            GTEST_SKIP() << "no writable /dev/shm on another file system";
        // mkdtemp() writes the final name over the X's, so this must be a writable array.
        char tmpl[] = "/dev/shm/ty-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        shmFolder = tmpl;
        // Set after Trash::SetUp(), so "trash" still names the earlier data folder; these tests
        // use volumeTrash or shmFolder.
        setVariable("XDG_DATA_HOME", shmFolder + "/data");
        volume = dir + "/volume";
        fs::create_directories(volume + "/sub");
        table = dir + "/mountinfo";
        // The last row makes the folder a mount point below "/". Its path goes in unescaped, so it
        // must hold no space.
        writeFile(table, "21 1 8:1 / / rw - ext4 /dev/vda rw\n"
                         "22 21 0:20 / /proc rw - proc proc rw\n"
                         "40 21 8:1 /x " +
                             volume + " rw - ext4 /dev/vda rw\n");
        volumeTrash = volume + "/.Trash-" + std::to_string(::geteuid());
    }
    void TearDown() override {
        // TearDown() also runs after a skip, when shmFolder may still be empty.
        if (!shmFolder.empty()) fs::remove_all(shmFolder);
        Trash::TearDown();
    }
    std::string shmFolder, volume, table, volumeTrash;
};

TEST_F(VolumeTrash, AnItemOnAnotherVolumeGoesToThatVolumesTrash) {
    writeFile(volume + "/sub/x y.txt", "x");
    std::string error, trashed;
    ASSERT_TRUE(moveItemToTrash(volume + "/sub/x y.txt", &error, &trashed, table)) << error;
    EXPECT_EQ(trashed, volumeTrash + "/files/x y.txt");
    EXPECT_EQ(readFile(trashed), "x");
    expectInfo(infoOf(volumeTrash, "x y.txt"), "sub/x%20y.txt");   // relative to the volume
    struct stat st;
    ASSERT_EQ(::lstat(volumeTrash.c_str(), &st), 0);
    // The mask covers the setuid, setgid and sticky bits as well, so the mode must be exactly
    // 0700.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_FALSE(there(shmFolder + "/data/Trash/files/x y.txt"));
}

TEST_F(VolumeTrash, AVolumeTrashThatIsALinkIsNotUsed) {
    fs::create_directories(dir + "/elsewhere");
    // The target is an existing folder, so following the link would work; the refusal has to come
    // from the link itself.
    fs::create_symlink(dir + "/elsewhere", volumeTrash);
    writeFile(volume + "/sub/x", "x");
    std::string error;
    EXPECT_FALSE(moveItemToTrash(volume + "/sub/x", &error, nullptr, table));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readFile(volume + "/sub/x"), "x");
    // Not even the files and info folders may have been created through the link.
    EXPECT_TRUE(fs::is_empty(dir + "/elsewhere"));
}

}   // namespace
