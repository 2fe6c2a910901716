/*
 * Runs the static CMacFS calls against real files and checks both their results and what is left
 * on the disk. Tests that touch files build their own LocalTree, whose links lead to a second
 * folder outside the tree, so a call that follows a link by mistake shows up as damage there.
 * Expected paths are worked out from the tree or the volume because the temporary folder's place
 * is not fixed. The tests of names, dates and mounted volumes need no tree. Two things outlive a
 * single call: CMacFS::sPathInfo, which the next MakeSplitPath fills again, and the environment
 * variable that the last test changes and puts back.
 */
#include "LocalTree.h"

#include "brimfile/engine/CMacFS.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace brimfile {

namespace {

std::string Name(const FSSpec& spec) {
    char name[CMacFS::kNameSize];
    return CMacFS::GetName(spec, name) ? std::string(name) : std::string("<none>");
}

// The levels of a path below its volume, as MakePath shows them.
std::string ExpectedPath(const std::string& path, std::size_t levelsToKeep = 1000) {
    // Splits off the volume, then adds levels one at a time. With the volume "/mnt/disk",
    // "/mnt/disk/a/b" becomes "disk:a/b"; with the volume "/", "/tmp/t/sub" becomes "/:tmp/t/sub",
    // or "/:tmp/t" when two levels are kept. Below any volume but "/" the path must go on past the
    // volume's name, since substr throws when it starts beyond the end.
    std::string volume = CMacFS::VolumeOf(path);
    std::string name = volume == "/" ? "/" : volume.substr(volume.rfind('/') + 1);
    std::string rest = volume == "/" ? path.substr(1) : path.substr(volume.size() + 1);
    std::string text = name + ":";
    std::size_t kept = 0, start = 0;
    while (start < rest.size() && kept < levelsToKeep) {
        std::size_t slash = rest.find('/', start);
        if (slash == std::string::npos) slash = rest.size();
        // The separator goes in front of the second and later levels only, so the text never ends
        // in a slash when levels were cut off.
        text += (kept ? "/" : "") + rest.substr(start, slash - start);
        ++kept;
        start = slash + 1;
    }
    return text;
}

TEST(CMacFS, AttributesNamesAndSizes) {
    LocalTree tree;
    // A link reports kAttrLink together with kAttrFolder if it leads to a folder, so a caller that
    // must not descend through links has to test kAttrLink as well.
    struct Case {
        std::string relative;
        bool readable;
        std::uint32_t attributes;
        std::uint64_t size;
        const char* name;
    } cases[] = {
        {"a.txt", true, 0, 100, "a.txt"},
        {"sub", true, kAttrFolder, 0, "sub"},
        {"link-out", true, kAttrLink | kAttrFolder, 0, "link-out"},
        {"link-file", true, kAttrLink, 0, "link-file"},
        {"caf\xE9.txt", true, 0, 30, "caf\xE9.txt"},   // no UTF-8: the name's bytes as they are
        {"missing", false, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        FSSpec spec(tree.Path(c.relative));
        // Values that no case expects: an output the call forgot to set cannot pass as a correct
        // 0.
        std::uint32_t attributes = 99;
        std::uint64_t size = 99;
        char name[CMacFS::kNameSize] = {};
        bool ok = CMacFS::GetAttrNameSize(spec, attributes, name, sizeof name, size);
        EXPECT_EQ(ok, c.readable) << c.relative;
        if (!c.readable) continue;
        EXPECT_EQ(attributes, c.attributes) << c.relative;
        // The size reported for a link is left open here; only its attributes and name are fixed.
        if (!(attributes & kAttrLink)) {
            EXPECT_EQ(size, c.size) << c.relative;
        }
        EXPECT_STREQ(name, c.name);
    }
    EXPECT_TRUE(CMacFS::IsFolder(FSSpec(tree.Path("sub"))));
    EXPECT_FALSE(CMacFS::IsFolder(FSSpec(tree.Path("link-out"))));   // a link is no folder itself
    std::uint64_t size = 0;
    ASSERT_TRUE(CMacFS::GetSize(FSSpec(tree.Path("b.TXT")), size));
    EXPECT_EQ(size, 200u);
}

TEST(CMacFS, ParentRealPathAndDecomposedName) {
    LocalTree tree;
    std::string accented = tree.Path("caf\xC3\xA9");   // composed UTF-8 on the disk
    LocalTree::WriteBytes(accented, 1);
    FSSpec parent;
    ASSERT_TRUE(CMacFS::GetParent(FSSpec(tree.Path("sub/c.txt")), parent));
    EXPECT_EQ(parent.path, tree.Path("sub"));
    // The root has nothing above it, so asking for its parent fails instead of giving the root
    // again.
    EXPECT_FALSE(CMacFS::GetParent(FSSpec("/"), parent));
    EXPECT_EQ(Name(FSSpec(accented)), "caf\xC3\xA9");
    char buffer[1024];
    // The slash at the end of the request must not come back in the real path.
    ASSERT_TRUE(CMacFS::GetRealPath(FSRef(tree.Path("sub/")), buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer), tree.Path("sub"));
    EXPECT_FALSE(CMacFS::GetRealPath(FSRef(tree.Path("sub")), buffer, 4));   // too small
    char real[CMacFS::kNameSize];
    // The name on the disk is composed, as GetName has just shown. GetRealFileName splits the
    // accented letter: C3 A9 (U+00E9) turns into "e" followed by CC 81 (U+0301), so the result is
    // one byte longer than the name it came from.
    ASSERT_TRUE(CMacFS::GetRealFileName(FSSpec(accented), real));
    EXPECT_STREQ(real, "cafe\xCC\x81");   // the decomposed form
}

TEST(CMacFS, MakePathShowsTheVolumeAndTheLevels) {
    LocalTree tree;
    std::string item = tree.Path("sub/deeper");
    char buffer[1024];
    ASSERT_TRUE(CMacFS::MakePath(FSSpec(item), buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer), ExpectedPath(item));
    ASSERT_TRUE(CMacFS::MakePath(FSRef(item), buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer), ExpectedPath(item));
    // A buffer too small for the whole path keeps the levels that fit.
    std::string two = ExpectedPath(item, 2);
    // Two bytes more than the text hold its terminator and one spare byte. Another level would
    // need a separator, at least one character and the terminator, so it cannot fit, and the call
    // must still succeed with whole levels rather than a cut name.
    std::vector<char> small(two.size() + 2);
    ASSERT_TRUE(CMacFS::MakePath(FSSpec(item), small.data(), small.size()));
    EXPECT_EQ(std::string(small.data()), two);
    EXPECT_FALSE(CMacFS::MakePath(FSSpec(tree.Path("missing")), buffer, sizeof buffer));
    // A volume's root alone.
    ASSERT_TRUE(CMacFS::MakePath(FSSpec("/"), buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "/:");
}

TEST(CMacFS, MakeSplitPathGoesUpToTheVolume) {
    LocalTree tree;
    std::string item = tree.Path("sub/c.txt");
    int count = 0;
    ASSERT_TRUE(CMacFS::MakeSplitPath(FSRef(item), count, false));
    std::string volume = CMacFS::VolumeOf(item);
    // Item, folder and volume are the least there can be. Stopping here keeps the reads of entries
    // 1 and count - 1 below within what the call filled in.
    ASSERT_GE(count, 3);
    EXPECT_EQ(CMacFS::sPathInfo[0].name, "c.txt");
    EXPECT_EQ(CMacFS::sPathInfo[1].name, "sub");
    ASSERT_TRUE(CMacFS::sPathInfo[1].spec);
    EXPECT_EQ(CMacFS::sPathInfo[1].spec->path, tree.Path("sub"));
    EXPECT_EQ(CMacFS::sPathInfo[count - 1].spec->path, volume);
    // The entries run from the item at index 0 up to the volume at count - 1. This call writes
    // over those of the first one, so anything needed from them must be read before. With true as
    // the last argument the names are filled in but the first entry has no spec.
    ASSERT_TRUE(CMacFS::MakeSplitPath(FSRef(tree.Path("caf\xE9.txt")), count, true));
    EXPECT_EQ(CMacFS::sPathInfo[0].name, "caf\xE9.txt");
    EXPECT_FALSE(CMacFS::sPathInfo[0].spec);
}

TEST(CMacFS, MakeMacPath) {
    LocalTree tree;
    // Starts with some text so that the calls are seen to replace it, not add to it.
    YString text("old");
    FSSpec volumes = FSSpec::Special(FSSpec::kVolumeList);
    ASSERT_TRUE(CMacFS::MakeMacPath(&volumes, text));
    EXPECT_EQ(text, "Volumes");
    // A spec that stands for nothing is a valid request with an empty result; only a null pointer
    // makes the call fail.
    FSSpec none = FSSpec::Special(FSSpec::kNone);
    ASSERT_TRUE(CMacFS::MakeMacPath(&none, text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(CMacFS::MakeMacPath(nullptr, text));
    FSSpec sub(tree.Path("sub"));
    ASSERT_TRUE(CMacFS::MakeMacPath(&sub, text));
    EXPECT_EQ(text, tree.Path("sub").c_str()) << "the whole Linux path";
    // All slashes at the end are dropped, not just one. The root below is the exception, as its
    // single slash is the whole path.
    FSSpec home(tree.Path("sub") + "//");
    ASSERT_TRUE(CMacFS::MakeMacPath(&home, text));
    EXPECT_EQ(text, tree.Path("sub").c_str());
    FSSpec root("/");
    ASSERT_TRUE(CMacFS::MakeMacPath(&root, text));
    EXPECT_EQ(text, "/");
}

TEST(CMacFS, GetUniFileNameComposesDecomposedAccents) {
    // In the second case the three bytes 65 CC 81 become the two bytes C3 A9. A lone CC announces
    // a two-byte character; followed by "a", or by the end of the text, it is no valid UTF-8, and
    // the call then succeeds with the bytes unchanged. The literal is written in two pieces
    // because "abc" are hex digits and would otherwise be read as part of the \xCC escape.
    struct Case {
        const char* remote;
        bool ok;
        const char* local;
    } cases[] = {
        {"plain.txt", true, "plain.txt"},
        {"e\xCC\x81", true, "\xC3\xA9"},   // e + combining acute
        {"Cafe\xCC\x81 au lait", true, "Caf\xC3\xA9 au lait"},
        {"\xCC"
         "abc",
         true,
         "\xCC"
         "abc"},                                            // no UTF-8: as it is
        {"a\xCC\x88o\xCC\x88", true, "\xC3\xA4\xC3\xB6"},   // a-umlaut, o-umlaut
        {"x\xCC", true, "x\xCC"},
        {"\xE7\x9B\xAE\xE5\xBD\x95", true, "\xE7\x9B\xAE\xE5\xBD\x95"},   // composed already
    };
    for (const auto& c : cases) {
        char out[CMacFS::kNameSize] = {};
        EXPECT_EQ(CMacFS::GetUniFileName(c.remote, out), c.ok) << c.remote;
        if (c.ok) {
            EXPECT_STREQ(out, c.local) << c.remote;
        }
    }
}

TEST(CMacFS, UnicodeNames) {
    HFSUniStr255 name;
    ASSERT_TRUE(CMacFS::CToUniStr255("caf\xC3\xA9", name));
    // The length counts UTF-16 units, not bytes: the five bytes of the text make four units, the
    // accented letter being a single one.
    ASSERT_EQ(name.length, 4);
    EXPECT_EQ(name.unicode[3], 0x00E9);
    char out[CMacFS::kNameSize];
    ASSERT_TRUE(CMacFS::UniStr255ToC(name, out));
    EXPECT_STREQ(out, "caf\xC3\xA9");
    // Overwrites the "c", so the four units now need 3 + 1 + 1 + 2 = 7 bytes. A buffer for the way
    // back must not be sized by the number of units.
    name.unicode[0] = 0x65E5;   // a character of three bytes
    ASSERT_TRUE(CMacFS::UniStr255ToC(name, out));
    EXPECT_STREQ(out, "\xE6\x97\xA5"
                      "af\xC3\xA9");
    EXPECT_FALSE(CMacFS::CToUniStr255("caf\xE9", name)) << "no UTF-8";
    // A Pascal string: the first byte is the length and no terminator follows.
    const unsigned char pascal[] = {3, 'a', 'b', 'c'};
    ASSERT_TRUE(CMacFS::PasToUniStr255(pascal, name));
    EXPECT_EQ(name.length, 3);
    // A name that is too long is cut to the 255 units the record holds, and the call still reports
    // success. Callers that care about the loss have to compare lengths themselves.
    std::string longName(300, 'n');
    ASSERT_TRUE(CMacFS::CToUniStr255(longName.c_str(), name));
    EXPECT_EQ(name.length, 255);
}

TEST(CMacFS, DatesAndTheirTexts) {
    FTIME_T full{2004, 3, 5, 10, 20, 30};
    // Years come in three forms: 2004 in full, 4 as two digits, and 104 counted from 1900. All
    // three must give the same moment.
    FTIME_T twoDigit{4, 3, 5, 10, 20, 30};
    FTIME_T fromNineteenHundred{104, 3, 5, 10, 20, 30};
    EXPECT_EQ(CMacFS::FTimeToUTC(twoDigit), CMacFS::FTimeToUTC(full));
    EXPECT_EQ(CMacFS::FTimeToUTC(fromNineteenHundred), CMacFS::FTimeToUTC(full));
    // Year 99 has to fall before year 0, as 1999 does before 2000. Adding the same century to both
    // would turn the order round.
    EXPECT_LT(CMacFS::UTCToLocSec(CMacFS::FTimeToUTC(FTIME_T{99, 1, 1, 0, 0, 0})),
              CMacFS::UTCToLocSec(CMacFS::FTimeToUTC(FTIME_T{0, 1, 1, 0, 0, 0})));
    UTCDateTime t = CMacFS::FTimeToUTC(full);
    EXPECT_TRUE(CMacFS::UTCDateTimeOK(t));
    char text[64];
    // These calls return 0 on success, unlike the bool calls around them. The last argument
    // chooses whether seconds are shown.
    ASSERT_EQ(CMacFS::UTCTimeToString(t, text, sizeof text, true), 0);
    EXPECT_STREQ(text, "10:20:30");
    ASSERT_EQ(CMacFS::UTCTimeToString(t, text, sizeof text, false), 0);
    EXPECT_STREQ(text, "10:20");
    ASSERT_EQ(CMacFS::UTCDateToString(t, text, sizeof text, CMacFS::kShortDate), 0);
    EXPECT_STREQ(text, "3/5/04");
    ASSERT_EQ(CMacFS::UTCDateToString(t, text, sizeof text, CMacFS::kLongDate), 0);
    EXPECT_STREQ(text, "Friday, March 5, 2004");
    // A default value counts as unknown. Its texts are blanks, eight for the short date and five
    // for the time without seconds, so the buffer never keeps the text of the previous date.
    UTCDateTime unknown;
    EXPECT_FALSE(CMacFS::UTCDateTimeOK(unknown));
    CMacFS::UTCDateToString(unknown, text, sizeof text, CMacFS::kShortDate);
    EXPECT_STREQ(text, "        ");
    CMacFS::UTCTimeToString(unknown, text, sizeof text, false);
    EXPECT_STREQ(text, "     ");
    // The epoch of the time values is 1904; the Unix epoch falls after it.
    EXPECT_EQ(CMacFS::UnixTimeFromUTC(CMacFS::UTCFromUnixTime(1000000000)), 1000000000);
    // From 1904 to 1970 there are 66 years with 17 leap days, so 66 * 365 + 17 = 24107 days of
    // 86400 seconds, which is 2082844800. No time zone offset is part of the expected value.
    EXPECT_EQ(CMacFS::UTCToLocSec(CMacFS::UTCFromUnixTime(0)), 2082844800);
}

TEST(CMacFS, RemoveDirectoryEmptiesTheFolderWithoutFollowingLinks) {
    LocalTree tree;
    for (int i = 0; i < 40; ++i)   // more than two passes of sixteen
        LocalTree::WriteBytes(tree.Path("many" + std::to_string(i)), 1);
    FSSpec failed;
    // Without a target folder the items are deleted; with one, as in a later test, they are moved
    // there.
    ASSERT_TRUE(CMacFS::RemoveDirectory(FSSpec(tree.Root()), &failed));
    std::vector<CMacFS::CatalogItem> items;
    ASSERT_TRUE(CMacFS::ReadFolder(FSSpec(tree.Root()), items));
    EXPECT_TRUE(items.empty());
    EXPECT_TRUE(CMacFS::Exists(FSSpec(tree.Root())));                   // the folder itself stays
    EXPECT_TRUE(CMacFS::Exists(FSSpec(tree.Outside() + "/big.txt")));   // what links pointed to stays
}

TEST(CMacFS, RemoveDirectoryOfALinkRemovesTheLinkOnly) {
    LocalTree tree;
    ASSERT_TRUE(CMacFS::RemoveDirectory(FSSpec(tree.Path("link-out"))));
    EXPECT_FALSE(CMacFS::Exists(FSSpec(tree.Path("link-out"))));
    EXPECT_TRUE(CMacFS::Exists(FSSpec(tree.Outside() + "/big.txt")));
}

TEST(CMacFS, RemoveDirectoryWithATargetMovesTheItems) {
    LocalTree tree;
    std::string target = tree.Base() + "/target";
    // The target is made before the call and lies beside the tree's root, not inside the folder
    // being emptied.
    ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
    FSRef targetRef(target);
    ASSERT_TRUE(CMacFS::RemoveDirectory(FSSpec(tree.Path("sub")), nullptr, &targetRef));
    EXPECT_TRUE(CMacFS::Exists(FSSpec(target + "/c.txt")));
    EXPECT_TRUE(CMacFS::Exists(FSSpec(target + "/deeper/d.bin")));
    EXPECT_FALSE(CMacFS::Exists(FSSpec(tree.Path("sub/c.txt"))));
    // An item of the same name in the target is never replaced.
    LocalTree::WriteBytes(tree.Path("sub/c.txt"), 5);
    FSSpec failed;
    // The file now in "sub" has 5 bytes and the one moved earlier has 50. The call must fail, name
    // the source item it could not move, and leave 50 bytes in the target.
    EXPECT_FALSE(CMacFS::RemoveDirectory(FSSpec(tree.Path("sub")), &failed, &targetRef));
    EXPECT_EQ(failed.path, tree.Path("sub/c.txt"));
    std::uint64_t size = 0;
    ASSERT_TRUE(CMacFS::GetSize(FSSpec(target + "/c.txt"), size));
    EXPECT_EQ(size, 50u);
}

TEST(CMacFS, MountedVolumes) {
    CFileInfoList volumes;
    // Put in beforehand to show that the list is filled afresh: if this entry stayed, it would
    // have to pass the checks for volumes below.
    volumes.Add(std::make_shared<FileInfoClass>());
    ASSERT_TRUE(CMacFS::GetAllMountedVolumes(volumes));
    ASSERT_GE(volumes.Count(), 1);
    FileInfoRef entry;
    int index = 0;
    bool sawRoot = false;
    // Get moves the index on by itself, so the loop body must not do it again.
    while (volumes.Get(entry, index)) {
        EXPECT_EQ(entry->attributes, kAttrFolder | kAttrVolume);
        EXPECT_NE(entry->name.c_str()[0], '.');
        ASSERT_NE(entry->Spec(), nullptr);
        if (entry->Spec()->path == "/") {
            sawRoot = true;
            EXPECT_EQ(entry->name, "/");
        }
    }
    EXPECT_TRUE(sawRoot);
}

TEST(CMacFS, NamesFromServersStayInsideTheFolder) {
    LocalTree tree;
    FSSpec folder(tree.Root());
    FSSpec out;
    // The empty name and "." would mean the folder itself, ".." its parent, and a name with a
    // slash could lead into another folder. All are refused, not repaired.
    for (const char* bad : {"", ".", "..", "/", "a/b", "../x", "/etc/passwd"})
        EXPECT_FALSE(CMacFS::MakeChildSpec(folder, bad, out)) << bad;
    ASSERT_TRUE(CMacFS::MakeChildSpec(folder, "caf\xC3\xA9.txt", out));
    EXPECT_EQ(out.path, tree.Root() + "/caf\xC3\xA9.txt");
    // Only the exact name ".." is special; a longer name that merely begins with two dots is an
    // ordinary one.
    ASSERT_TRUE(CMacFS::MakeChildSpec(folder, "..hidden", out));
    EXPECT_EQ(out.path, tree.Root() + "/..hidden");
    // The root already ends in a slash, so joining must not produce "//x".
    ASSERT_TRUE(CMacFS::MakeChildSpec(FSSpec("/"), "x", out));
    EXPECT_EQ(out.path, "/x");
}

TEST(CMacFS, FilePrimitivesNeverWriteThroughLinks) {
    LocalTree tree;
    FSSpec file(tree.Path("new.bin"));
    ASSERT_TRUE(CMacFS::CreateFile(file));
    EXPECT_FALSE(CMacFS::CreateFile(file));   // exists
    int fd = CMacFS::OpenForWriting(file);
    ASSERT_GE(fd, 0);
    const char data[] = "0123456789";
    long written = 0;
    // The array has 11 bytes with its terminator; only the ten digits are written.
    EXPECT_TRUE(CMacFS::FSWrite(fd, 10, data, &written));
    EXPECT_EQ(written, 10);
    CMacFS::CloseFile(fd);
    fd = CMacFS::OpenForReading(file);
    ASSERT_GE(fd, 0);
    char back[16] = {};
    // Asking for 16 bytes gives the 10 there are, and the next read returns 0 for the end of the
    // file. A short count is therefore no error.
    EXPECT_EQ(CMacFS::FSRead(fd, sizeof back, back), 10);
    EXPECT_EQ(CMacFS::FSRead(fd, sizeof back, back), 0);
    CMacFS::CloseFile(fd);
    // Opening a link for writing fails instead of emptying its target.
    EXPECT_LT(CMacFS::OpenForWriting(FSSpec(tree.Path("link-file"))), 0);
    std::uint64_t size = 0;
    ASSERT_TRUE(CMacFS::GetSize(FSSpec(tree.Outside() + "/big.txt"), size));
    EXPECT_EQ(size, 1000u);
    // The link itself occupies the name, so creating a file there is refused as for any existing
    // item.
    EXPECT_FALSE(CMacFS::CreateFile(FSSpec(tree.Path("link-file"))));
    FSSpec target;
    bool isFolder = false;
    ASSERT_TRUE(CMacFS::ResolveAlias(FSSpec(tree.Path("link-out")), target, &isFolder));
    EXPECT_TRUE(isFolder);
    char real[4096];
    // ResolveAlias returns a path free of links. The temporary folder may itself lie below a link,
    // so the expected path has to be resolved the same way before comparing.
    ASSERT_NE(::realpath(tree.Outside().c_str(), real), nullptr);
    EXPECT_EQ(target.path, real);
    // An item that is no link is reported as a failure, not as its own target.
    EXPECT_FALSE(CMacFS::ResolveAlias(FSSpec(tree.Path("a.txt")), target));
    ASSERT_TRUE(CMacFS::CreateFolder(FSSpec(tree.Path("made"))));
    EXPECT_TRUE(CMacFS::IsFolder(FSSpec(tree.Path("made"))));
    EXPECT_TRUE(CMacFS::DeleteItem(FSSpec(tree.Path("made"))));
    EXPECT_TRUE(CMacFS::DeleteItem(file));
    EXPECT_FALSE(CMacFS::Exists(file));
}

TEST(CMacFS, TypeAndCreatorCodes) {
    LocalTree tree;
    FSSpec file(tree.Path("a.txt"));
    // Tries a harmless attribute first. Only ENOTSUP skips the test; any other error lets it go
    // on, so real trouble still shows as a failure.
    if (::setxattr(file.path.c_str(), "user.brimfile.probe", "1", 1, 0) != 0 && errno == ENOTSUP)
        GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
    ::removexattr(file.path.c_str(), "user.brimfile.probe");
    std::uint32_t type = 1, creator = 1;
    // A file without codes is a success with both values 0. They start at 1 so that the zeros are
    // known to come from the call.
    ASSERT_TRUE(CMacFS::GetTypeCreator(file, type, creator));
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(creator, 0u);
    // The first character sits in the highest byte: 54 45 58 54 are T, E, X, T.
    ASSERT_TRUE(CMacFS::SetTypeCreator(file, 0x54455854 /* TEXT */, 0x522A6368 /* R*ch */));
    ASSERT_TRUE(CMacFS::GetTypeCreator(file, type, creator));
    EXPECT_EQ(type, 0x54455854u);
    EXPECT_EQ(creator, 0x522A6368u);
}

TEST(CMacFS, UserFolders) {
    FSSpec folder;
    LocalTree tree;
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv.
    std::string savedValue = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", (tree.Base() + "/config").c_str(), 1);
    // With false the missing folder is reported as a failure; the same request with true creates
    // it.
    EXPECT_FALSE(CMacFS::FindFolder(CMacFS::kPreferencesFolder, false, folder));
    ASSERT_TRUE(CMacFS::FindFolder(CMacFS::kPreferencesFolder, true, folder));
    EXPECT_EQ(folder.path, tree.Base() + "/config");
    // A variable that was not set is removed again rather than left empty, since the two are
    // different states for later code in this process.
    if (saved)
        ::setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

}   // namespace

}   // namespace brimfile
