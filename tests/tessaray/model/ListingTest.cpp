// The child lists viewers draw, the case rule of the child look-up, the
// collected size, the starters of the permission and size operations, and
// the choice of icons.
#include "ModelTestDoubles.h"

#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/model/TYChildListing.h"
#include "tessaray/model/TYFolderSummary.h"
#include "tessaray/model/TYLocalFileRep.h"
#include "platform/core/Format.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/ValueObject.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <thread>

namespace modeltest {
namespace {

// Gives each test a small tree: a site, its nameless root, and the folder "f" below it, whose path
// is therefore /f. Tests put their children into folder.
class ListingTest : public ModelFixture {
protected:
    Ref<TestSite> site;
    Ref<TYFileRep> root, folder;
    void SetUp() override {
        ModelFixture::SetUp();
        site = makeSite();
        root = add(nullptr, "", TYFileType::Folder, site);
        site->rootRep(root);
        folder = add(root, "f", TYFileType::Folder, site);
        // A folder that isn't valid has no size, so the size tests depend on this status.
        folder->repStatus(TYRepStatus::Valid);
    }
    void TearDown() override {
        auto& defaults = platform::standardUserDefaults();
        // The defaults are shared by the whole process. A value left behind would change the
        // sorting, the hidden files or the folder icon in a later test.
        for (const char* key : {"TYShowHiddenFiles", "TYDirectorySortType", "TY_DIR_IMAGE_NAME"})
            defaults.set(key, platform::Value());
        site->unload();
        ModelFixture::TearDown();
    }
    // Adds a child to folder. Executables also get the mode 0755, so their type and permissions
    // agree. A size of -1 stands for unknown.
    Ref<TYFileRep> child(const std::string& name, TYFileType type, double size = 1) {
        auto rep = add(folder, name, type, site);
        rep->fSize(size);
        if (type == TYFileType::ExecutableFile) rep->permissions(0755);
        return rep;
    }
    // Lists are compared by name, which keeps their order and makes a failure readable.
    static std::vector<std::string> names(const TYFileRep::RepArray& reps) {
        std::vector<std::string> out;
        for (const auto& r : reps) out.push_back(r->filename());
        return out;
    }
    std::string icon(const Ref<TYFileRep>& rep) { return platform::unbox(rep->fileIcon()).stringValue(); }
};

// The expected order comes from sorting the folder's own array with compareItem, so the test ties
// the faster or slower path inside filteredFiles to that one rule for the five keys and both
// directions.
TEST_F(ListingTest, EverySortKeyOrdersAsCompareItemDoesBothWays) {
    // Names differing in case only, dotted names, non-ASCII letters, equal
    // and unknown sizes and dates, owners and groups differing in case.
    struct Row {
        const char* name;
        double size;
        int day;   // 0: no date
        const char* owner;
        const char* group;
    };
    const Row rows[] = {
        {"Beta", 10, 3, "root", "Staff"}, {"beta", 10, 3, "Alice", "staff"}, {"alpha", -1, 0, "alice", "wheel"},
        {".dot", 5, 2, "bob", "Wheel"},   {"Émile", 7, 1, "Bob", "staff"},   {"émile2", 7, 0, "carol", "adm"},
        {"zeta", -1, 5, "", ""},          {"ALPHA", 3, 5, "root", "adm"}};
    // The expected list starts from fileArray, which holds .dot too. Without this setting
    // filteredFiles would leave .dot out and the lists could not match.
    platform::standardUserDefaults().set("TYShowHiddenFiles", true);
    for (const auto& row : rows) {
        auto rep = child(row.name, TYFileType::PlainFile, row.size);
        // Days are turned into seconds, so day 3 is 259200. Rows with day 0 keep no date at all,
        // which is a different case from an early date.
        if (row.day) rep->modifyDate(platform::CalendarDate(platform::Date::fromUnixTime(86400.0 * row.day)));
        rep->fileOwner(row.owner);
        rep->fileGroup(row.group);
    }
    // The flip is a global read by the comparison, so it is put back at the end. The checks in the
    // loop are EXPECTs, which don't leave the test, so a mismatch doesn't skip that.
    const int savedFlip = _globalSortFlip;
    for (int flip : {1, -1})
        for (int key = 1; key <= 5; ++key) {
            _globalSortFlip = flip;
            auto expected = folder->fileArray();
            // A stable sort leaves items that compare equal in the order of fileArray. The listing
            // has to break ties the same way, for example between two rows with equal size.
            std::stable_sort(expected.begin(), expected.end(), [key](const auto& a, const auto& b) {
                // The strings are owned by the comparator below and filled in here, so they live
                // until compareItem has returned.
                const auto fields = [](const Ref<TYFileRep>& r, std::string& name, std::string& owner,
                                       std::string& group) {
                    name = r->filename();
                    owner = r->fileOwner();
                    group = r->fileGroup();
                    auto date = r->modifyDate();
                    return TYSortFields{name, date ? std::optional<platform::Date>(date->date()) : std::nullopt,
                                        r->fSize(), owner, group};
                };
                std::string an, ao, ag, bn, bo, bg;
                // Less than zero gives the strict order that std::stable_sort requires. Accepting
                // zero as well would make equal items each come before the other.
                return compareItem(fields(a, an, ao, ag), fields(b, bn, bo, bg), key) < 0;
            });
            EXPECT_EQ(names(folder->filteredFiles(7, "", key)), names(expected)) << "key " << key << " flip " << flip;
        }
    _globalSortFlip = savedFlip;
}

// Taking a listing copies what the sorting needs, so arrange can run on a worker while the main
// thread goes on changing the reps.
TEST_F(ListingTest, AListingTakenIsArrangedOnAnotherThreadAsItWasThen) {
    // Every third name is upper case with a .c ending, every fifth child is a folder, and 40
    // children share 11 sizes, so case, grouping and ties all come into play.
    for (int i = 0; i < 40; ++i)
        child(platform::format(i % 3 ? "n%02d.txt" : "N%02d.c", i), i % 5 ? TYFileType::PlainFile : TYFileType::Folder,
              (i * 7) % 11);
    child(".hidden.txt", TYFileType::PlainFile);
    platform::standardUserDefaults().set("TYDirectorySortType", 3);
    struct Case {
        int filter;
        const char* extension;
        int key;
    };
    // The last case uses key 0, which leaves the list unsorted, so its order must survive the trip
    // through the worker too.
    const Case cases[] = {{1, "", 1}, {1, "", 3}, {3, "", 2}, {7, "txt", 3}, {5, "", 1}, {1, "", 0}};
    int round = 0;
    for (const auto& c : cases) {
        // Worked out before the changes below and again in each round, since the previous round
        // has altered sizes and children.
        const auto expected = names(folder->filteredFiles(c.filter, c.extension, c.key));
        TYFileRep::RepArray reps;
        // The reps are returned beside the listing and stay on this thread. The worker yields
        // indices into them, not reps.
        const auto listing = TYChildListing::take(*folder, c.filter, c.extension, c.key, reps);
        std::vector<std::uint32_t> order;
        std::thread worker([&] { order = listing.arrange(); });
        // Meanwhile the folder changes: the order is still the one taken.
        for (const auto& rep : reps) rep->fSize(rep->fSize() * -3 + 1);
        // The round number keeps the new name unique. The rep removed next is still held by reps,
        // so its index remains good when the order is applied.
        child(platform::format("a-new-%d.txt", round++), TYFileType::PlainFile, 1000);
        folder->removeRep(reps.back());
        // The worker writes order through a reference, so it must not be read before the join.
        worker.join();
        EXPECT_EQ(names(TYChildListing::pick(reps, order)), expected)
            << "filter " << c.filter << " key " << c.key << " extension " << c.extension;
    }
}

// First the steps are compared with a single take on an unchanged folder, then the folder is
// changed between two steps.
TEST_F(ListingTest, AListingTakenInStepsIsTheListingTakenAtOnce) {
    for (int i = 0; i < 23; ++i)
        child(platform::format(i % 2 ? "m%02d.txt" : "M%02d.c", i), i % 4 ? TYFileType::PlainFile : TYFileType::Folder,
              (i * 5) % 7);
    child(".hidden", TYFileType::PlainFile);
    const auto all = folder->fileArray();
    // The folder has 24 children, 23 numbered ones and .hidden. The counts cover steps that divide
    // 24 evenly, one that fits exactly, and ones larger than the folder.
    for (const std::size_t count : {1, 2, 4, 8, 24, 25, 1000}) {
        for (const int key : {1, 3}) {
            TYFileRep::RepArray atOnce, stepped;
            const auto whole = TYChildListing::take(*folder, 1, "", key, atOnce);
            auto listing = TYChildListing::begin(*folder, 1, "", key);
            // Starts at 1 because the loop body isn't run for the last step, the one that returns
            // true.
            std::size_t steps = 1;
            while (!listing.takeStep(*folder, count, stepped)) ++steps;
            // The quotient is rounded up: 24 children in steps of 8 make 3. The step that takes
            // the last child must itself report the end, otherwise this would be 4.
            EXPECT_EQ(steps, (all.size() + count - 1) / count) << count;
            // The steps collect even .hidden, which filter 1 doesn't show here. Filtering is left
            // to arrange, so size is the number taken and not the number shown.
            EXPECT_EQ(stepped, all) << count;
            EXPECT_EQ(listing.size(), all.size()) << count;
            EXPECT_EQ(names(TYChildListing::pick(stepped, listing.arrange())),
                      names(TYChildListing::pick(atOnce, whole.arrange())))
                << count << " key " << key;
        }
    }

    // The folder changes between steps: a name after the last one taken is
    // taken, one before it is not, a removed one is not, and the counter
    // tells of the change.
    auto listing = TYChildListing::begin(*folder, 1, "", 1);
    TYFileRep::RepArray reps;
    ASSERT_FALSE(listing.takeStep(*folder, 3, reps));   // .hidden, M00.c, M02.c
    // This is M02.c, the very child the walk stopped at. The next step must find its place
    // although that entry is gone from the folder.
    folder->removeRep(reps.back());
    folder->removeRep(folder->fileWithName("M04.c"));
    child("A-before.c", TYFileType::PlainFile);
    child("z-after.c", TYFileType::PlainFile);
    // Moves the counter that the last check compares with the version the listing noted.
    folder->updateCurrentVersion(true);
    while (!listing.takeStep(*folder, 5, reps)) {}
    const auto taken = names(reps);
    // M02.c had been taken before its removal and still counts, M04.c is lost and z-after.c is
    // gained: 24 - 1 + 1 = 24.
    EXPECT_EQ(taken.size(), all.size());   // one in, two out, one in
    EXPECT_EQ(std::count(taken.begin(), taken.end(), "z-after.c"), 1);
    EXPECT_EQ(std::count(taken.begin(), taken.end(), "A-before.c"), 0);
    EXPECT_EQ(std::count(taken.begin(), taken.end(), "M04.c"), 0);
    // The listing doesn't stop or start over when the folder changes. Comparing the two versions
    // is how a caller learns that the result is out of date.
    EXPECT_NE(listing.folderVersion(), folder->currentVersion());
}

TEST_F(ListingTest, AFolderSummaryGatheredInStepsAnswersAsOneWalk) {
    // Sizes that tell a child missed or counted twice; runs of one
    // extension across the steps' ends; names without an extension or
    // with a blank in it.
    double sum = 0;
    for (int i = 0; i < 30; ++i) {
        // The first 20 sizes are different powers of two, from 1 to 524288, and the last 10 repeat
        // 1 to 512. The files add up to 1048575 + 1023 = 1049598.
        const double size = 1 << (i % 20);
        sum += size;
        child(platform::format(i < 12 ? "a%02d.txt" : (i < 13 ? "b%02d.c" : "c%02d.txt"), i), TYFileType::PlainFile,
              size);
    }
    // These four have size 0 so that they affect the extensions alone.
    child("noext", TYFileType::PlainFile, 0);
    child("d e.x y", TYFileType::PlainFile, 0);
    child(".profile", TYFileType::PlainFile, 0);
    child(".tar.gz", TYFileType::PlainFile, 0);
    auto sub = child("sub.d", TYFileType::Folder, -1);   // summed from its children
    sub->repStatus(TYRepStatus::Valid);
    add(sub, "x", TYFileType::PlainFile, site)->fSize(5);
    sum += 5;
    // The folder sub.d counts with "d", .tar.gz gives "gz", and .profile, noext and the ending
    // with a blank give nothing. The list is sorted and free of duplicates.
    const StringArray extensions{"c", "d", "gz", "txt"};
    // Runs a summary to its end and returns it with the number of steps, the last one included.
    const auto gather = [&](std::size_t count, int parts) {
        TYFolderSummary summary(folder, parts);
        std::size_t steps = 1;
        while (!summary.step(count)) ++steps;
        return std::make_pair(std::move(summary), steps);
    };
    for (const std::size_t count : {1, 2, 7, 12, 35, 1000}) {
        auto [summary, steps] = gather(count, TYFolderSummary::BothParts);
        // There are 35 children: 30 files, four odd names and sub.d. Steps of 2 make 18. The file
        // inside sub.d doesn't add to the count.
        EXPECT_EQ(steps, (folder->childCount() + count - 1) / count) << count;
        EXPECT_EQ(summary.size(0), sum) << count;
        EXPECT_EQ(summary.extensions(), extensions) << count;
    }
    // The direct calls on the folder must agree with the stepped walk, as both answer the same
    // questions.
    EXPECT_EQ(folder->_recursiveSize(0), sum);
    EXPECT_EQ(folder->filenameExtensionArray(), extensions);

    // A size not known: the size is unknown, the extensions are still all
    // gathered; asked for the size alone, the walk ends at that child.
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The changes are applied in turn and not undone, so a99.txt is still there for the second
    // case and for the check after the loop.
    const Case cases[] = {
        {"a file of unknown size", [&] { child("a99.txt", TYFileType::PlainFile, -1); }},
        {"a folder not loaded", [&] { sub->repStatus(TYRepStatus::NotLoaded); }},
    };
    for (const auto& c : cases) {
        c.change();
        auto [both, steps] = gather(4, TYFolderSummary::BothParts);
        EXPECT_EQ(both.size(0), -1) << c.what;
        EXPECT_EQ(both.extensions(), extensions) << c.what;
        EXPECT_EQ(folder->_recursiveSize(0), -1) << c.what;
        EXPECT_EQ(folder->sizeString(), "--") << c.what;
    }
    // (a99.txt is the 15th name: the fourth step of four.)
    auto [sizeOnly, steps] = gather(4, TYFolderSummary::SizePart);
    // .profile, .tar.gz and the twelve a names come before a99.txt. The fourth step covers names
    // 13 to 16 and meets it there, while a full walk over 36 children would take 9 steps.
    EXPECT_EQ(steps, 4u);
    EXPECT_EQ(sizeOnly.size(0), -1);
    // A part that was not asked for is reported as absent, which keeps it apart from a gathered
    // but empty list.
    EXPECT_FALSE(sizeOnly.has(TYFolderSummary::ExtensionsPart));

    // A folder not valid has no size, whatever its children.
    folder->repStatus(TYRepStatus::NotLoaded);
    // No step is made: the status of the folder alone settles that there is no size.
    TYFolderSummary invalid(folder);
    EXPECT_FALSE(invalid.has(TYFolderSummary::SizePart));
    EXPECT_EQ(invalid.size(0), -1);
}

// Goes through the filter numbers and the three arrangements on one folder, whose sizes are chosen
// so that order by size differs from order by name.
TEST_F(ListingTest, FilteredListsAndTheirOrder) {
    child("b.txt", TYFileType::PlainFile, 10);
    child("a.c", TYFileType::PlainFile, 30);
    child(".hidden", TYFileType::PlainFile, 99);
    child("dirZ", TYFileType::Folder, 5);
    child("dirA", TYFileType::Folder, 50);
    child("tool", TYFileType::ExecutableFile, 20);
    using V = std::vector<std::string>;
    auto& defaults = platform::standardUserDefaults();

    // Arrangement 3 puts folders before files, 2 puts files first, and 1 mixes them. Within a
    // group the names are in order.
    defaults.set("TYDirectorySortType", 3);
    EXPECT_EQ(names(folder->filteredFiles(1, "", 1)), (V{"dirA", "dirZ", "a.c", "b.txt", "tool"}));
    defaults.set("TYDirectorySortType", 2);
    EXPECT_EQ(names(folder->filteredFiles(1, "", 1)), (V{"a.c", "b.txt", "tool", "dirA", "dirZ"}));
    // By size the arrangement is mixed: larger first.
    EXPECT_EQ(names(folder->filteredFiles(1, "", 3)), (V{"dirA", "a.c", "tool", "b.txt", "dirZ"}));
    defaults.set("TYDirectorySortType", 1);
    EXPECT_EQ(names(folder->filteredFiles(1, "", 1)), (V{"a.c", "b.txt", "dirA", "dirZ", "tool"}));

    // The extension is ignored by the folder filter. It takes effect with filter 7 below.
    EXPECT_EQ(names(folder->filteredFiles(2, "txt", 1)), (V{"dirA", "dirZ"}));
    EXPECT_EQ(names(folder->filteredFiles(3, "", 1)), (V{"a.c", "b.txt", "tool"}));
    EXPECT_EQ(names(folder->filteredFiles(4, "", 1)), (V{"tool"}));
    // Filter 5 shows hidden files even while the setting to show them is off.
    EXPECT_EQ(names(folder->filteredFiles(5, "", 1)), (V{".hidden"}));
    EXPECT_EQ(names(folder->filteredFiles(7, "txt", 1)), (V{"b.txt"}));
    // An empty extension matches everything, folders included. Of the six children just .hidden is
    // missing.
    EXPECT_EQ(names(folder->filteredFiles(7, "", 1)).size(), 5u);
    EXPECT_EQ(names(folder->filteredFiles(1, "", 0)).size(), 5u);   // unsorted
    defaults.set("TYShowHiddenFiles", true);
    // .hidden is now in the list but not at its head, so the order isn't that of the plain bytes,
    // where a dot comes before the letters.
    EXPECT_EQ(names(folder->filteredFiles(1, "", 1)).front(), "a.c");
    EXPECT_EQ(folder->filteredFiles(1, "", 1).size(), 6u);
    EXPECT_EQ(names(folder->filteredFiles(5, "", 1)), (V{".hidden"}));

    child("c d.x y", TYFileType::PlainFile);
    child("e.txt", TYFileType::PlainFile);
    // "txt" appears once for its two files, and the ending "x y" is dropped because of the blank.
    EXPECT_EQ(folder->filenameExtensionArray(), (StringArray{"c", "txt"}));
}

// The file system type decides whether a look-up under the wrong case finds the file. The exact
// name is found on every type listed.
TEST_F(ListingTest, NamesIgnoreCaseOnlyOnSomeVolumes) {
    child("ReadMe", TYFileType::PlainFile);
    struct Case {
        TYFileSystemType type;
        bool ignoresCase;
    };
    const Case cases[] = {{TYFileSystemType::HFS, true},
                          {TYFileSystemType::MSDOS, true},
                          {TYFileSystemType::VFAT, true},
                          {TYFileSystemType::NTFS, true},
                          {TYFileSystemType::UFS, false},
                          {TYFileSystemType::Ext2, false},
                          {TYFileSystemType::OtherFileSystem, false}};
    for (const auto& c : cases) {
        auto info = TYFSInfo::newWithSourceRep(root);
        info->fileSystemType(c.type);
        // The info is set on the root while the look-up is made on the folder below, so the rule
        // must be found by way of the parent.
        root->fsInfo(info);
        EXPECT_EQ(static_cast<bool>(folder->fileWithName("readme")), c.ignoresCase) << c.type;
        EXPECT_TRUE(folder->fileWithName("ReadMe")) << c.type;
    }
    root->fsInfo(nullptr);
}

TEST_F(ListingTest, CollectedSizeAndOperationStarters) {
    child("a", TYFileType::PlainFile, 10);
    auto sub = child("sub", TYFileType::Folder, -1);
    sub->repStatus(TYRepStatus::Valid);
    auto x = add(sub, "x", TYFileType::PlainFile, site);
    x->fSize(5);
    // Never marked valid, so its children aren't consulted and its own size of 7 is used.
    auto unloaded = child("unloaded", TYFileType::Folder, 7);
    // 10 for a, 5 for the file inside sub and 7 for the unloaded folder make 22.
    EXPECT_EQ(folder->collectRecursiveSize(), 22.0);
    // Collecting also writes: the unknown size of sub has been replaced by the sum of its
    // children.
    EXPECT_EQ(sub->fSize(), 5.0);
    EXPECT_EQ(x->collectRecursiveSize(), 5.0);
    EXPECT_EQ(unloaded->collectRecursiveSize(), 7.0);

    // The site offers no permission change or sizing here: the rows close.
    EXPECT_EQ(folder->setPerms(0755, 0, 0777, 1, 1), 1);
    folder->getSizeInfo();
    x->getSizeInfo();
    EXPECT_TRUE(panel->rows.empty());
    // Three starters were called but two rows were opened and closed, so one of the calls did
    // without a row.
    EXPECT_EQ(panel->removedKeys.size(), 2u);
}

TEST_F(ListingTest, ReloadingAFileReadsItsFolderAndSubtree) {
    auto x = child("x", TYFileType::PlainFile);
    auto sub = child("sub", TYFileType::Folder);
    sub->repStatus(TYRepStatus::Valid);
    // A file can't be listed by itself, so reloading it makes the site read the folder that holds
    // it.
    x->reloadSelf();
    ASSERT_EQ(site->validations.size(), 1u);
    EXPECT_EQ(site->validations[0].first, folder);
    EXPECT_EQ(site->validations[0].second, TYOpCode::ListFolder);
    // The sibling folder loses its loaded state too, since the reload covers the whole subtree.
    EXPECT_EQ(sub->repStatus(), TYRepStatus::NotLoaded);
    EXPECT_EQ(folder->repStatus(), TYRepStatus::NotLoaded);   // the site offers no listing
    EXPECT_TRUE(panel->rows.empty());
}

TEST_F(ListingTest, IconsByType) {
    services->extensionImages = {{"pdf", "pdfIcon"}};
    // Images by path are keyed by the full path, which starts with /f because the root has an
    // empty name. vol2 has no entry here and falls back to the folder image.
    services->pathImages = {{"/f/own", "ownIcon"}, {"/f/vol", "volIcon"}};
    struct Case {
        std::string name;
        TYFileType type;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", TYFileType::PlainFile, "doc"},
        {"doc.pdf", TYFileType::PlainFile, "pdfIcon"},
        {"d", TYFileType::Folder, "folderimage"},
        {"h", TYFileType::HomeFolder, "homeFolder"},
        {"tool", TYFileType::ExecutableFile, "defaultUnixIcon"},
        {"s", TYFileType::ScriptFile, "scriptfile"},
        {"own", TYFileType::OwnIconFile, "ownIcon"},
        {"vol", TYFileType::FixedVolume, "volIcon"},
        {"vol2", TYFileType::RemovableVolume, "folderimage"},
        {"nfs", TYFileType::UnmountableVolume, "nfsMount"},
        {"bad", TYFileType::BadFolder, "badFolder"},
        {"sock", TYFileType::Socket, "defaultUnknownIcon"},
        {"dev", TYFileType::Device, "defaultUnknownIcon"},
        {"u", TYFileType::UnknownLink, "unknownlink"},
        {"doc3", TYFileType::FirstDocument, "doc"},
    };
    for (const auto& c : cases) EXPECT_EQ(icon(child(c.name, c.type)), c.expected) << c.name;
    // The root is of type Folder like "d" above, so its icon comes from its place in the tree and
    // not from its type.
    EXPECT_EQ(icon(root), "machine");
}

TEST_F(ListingTest, TheLocalFolderIconIsTheCustomImageOnceLoaded) {
    auto dir = TYFileRep::newWithType<TYLocalDirRep>(TYFileType::Folder, "pics", site);
    // The rep is made by hand to get the local class, so it must be linked both ways: the parent
    // gives it its path, and the root must list it as a child.
    dir->parent(root);
    root->addFileRep(dir);
    EXPECT_EQ(icon(dir), "folderimage");
    platform::standardUserDefaults().set("TY_DIR_IMAGE_NAME", "Icon.png");
    // The setting says Icon.png and the child is icon.png. The match ignores case, and the image
    // is then loaded from the path of the child as it is really named.
    auto image = add(dir, "icon.png", TYFileType::PlainFile, site);
    services->fileImages = {{"/pics/icon.png", "custom"}};
    EXPECT_EQ(icon(dir), "custom");
    services->fileImages.clear();
    EXPECT_EQ(icon(dir), "custom");   // kept
    // The name "/" alone makes this the computer icon. The rep has not been put into the tree.
    auto top = TYFileRep::newWithType<TYLocalDirRep>(TYFileType::Folder, "/", site);
    EXPECT_EQ(icon(top), "computer");
}

}   // namespace
}   // namespace modeltest
