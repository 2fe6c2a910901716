// File reps: fields and the change counter, children and the merge of a new
// listing, status rules, error texts, and the queries of a rep.
#include "ModelTestDoubles.h"

#include "tessaray/foundation/TYFunctions.h"
#include "platform/core/UserDefaults.h"
#include "support/WaitUntil.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace tessaray;

using namespace modeltest;
using platform::Ref;

namespace {

// Every test gets a new site whose root is marked Valid by hand, so the tree can be built and
// queried without running a listing. The helpers build folders, dictionaries and lists of names,
// which the tests below compare.
class FileRepTest : public ModelFixture {
protected:
    Ref<TestSite> site;
    Ref<TYFileRep> root;

    void SetUp() override {
        ModelFixture::SetUp();
        site = makeSite();
        root = site->directoryForPath("/");
        root->repStatus(TYRepStatus::Valid);
    }
    // The site is unloaded before the base class takes down its own state, the reverse of the
    // order in SetUp.
    void TearDown() override {
        site->unload();
        ModelFixture::TearDown();
    }
    // Only the rep at the end of the path is marked Valid. For "/usr/lib" the status goes to
    // "lib", while "usr" keeps whatever status the site gave it.
    Ref<TYFileRep> folder(const std::string& path) {
        auto rep = site->directoryForPath(path);
        rep->repStatus(TYRepStatus::Valid);
        return rep;
    }
    // The key is the filename at the time of the call, so a later rename does not move the entry.
    // Of two reps with the same name, the later one wins.
    static TYFileRep::FileDict dictOf(const std::vector<Ref<TYFileRep>>& reps) {
        TYFileRep::FileDict dict;
        for (const auto& r : reps) dict[r->filename()] = r;
        return dict;
    }
    // The order of the array is kept, so a comparison with the result also checks the order of the
    // children.
    static std::vector<std::string> names(const TYFileRep::RepArray& reps) {
        std::vector<std::string> out;
        for (const auto& r : reps) out.push_back(r->filename());
        return out;
    }
};

// ---- counter ---------------------------------------------------------------------

TEST_F(FileRepTest, EveryShownFieldMovesTheCounterBookkeepingDoesNot) {
    auto rep = add(root, "f", TYFileType::PlainFile, site);
    auto info = TYFSInfo::newWithSourceRep(rep);
    const platform::CalendarDate date = platform::CalendarDate::fromComponents(2003, 1, 2, 3, 4, 5);
    struct Case {
        const char* what;
        std::function<void()> change;
        bool moves;
    };
    // The rows run from top to bottom on one rep, which the lambdas hold by reference. "filename
    // again" expects no move only because the "filename" row has already stored "g", so a row that
    // changes a field must stay ahead of its "again" row, with nothing between them that sets the
    // field to something else.
    const Case cases[] = {
        {"fileOwner", [&] { rep->fileOwner("me"); }, true},
        {"fileGroup", [&] { rep->fileGroup("staff"); }, true},
        {"linkTo", [&] { rep->linkTo("x"); }, true},
        {"kindString", [&] { rep->kindString("Plain text"); }, true},
        {"typeString", [&] { rep->typeString("TEXT"); }, true},
        {"creatorString", [&] { rep->creatorString("ttxt"); }, true},
        {"backupDate", [&] { rep->backupDate(date); }, true},
        {"creationDate", [&] { rep->creationDate(date); }, true},
        {"modifyDate", [&] { rep->modifyDate(date); }, true},
        {"fsInfo", [&] { rep->fsInfo(info); }, true},
        {"fileType", [&] { rep->fileType(TYFileType::ExecutableFile); }, true},
        {"filePackage", [&] { rep->filePackage(TYFilePackageKind::NotPackage); }, true},
        {"permissions", [&] { rep->permissions(0644); }, true},
        {"fSize", [&] { rep->fSize(12); }, true},
        {"filename", [&] { rep->filename("g"); }, true},
        {"parent", [&] { rep->parent(root); }, true},
        {"repStatus", [&] { rep->repStatus(TYRepStatus::Valid); }, true},
        // The same value again (an equal text or date, the same object).
        {"fileOwner again", [&] { rep->fileOwner("me"); }, false},
        {"modifyDate again", [&] { rep->modifyDate(date); }, false},
        {"fsInfo again", [&] { rep->fsInfo(info); }, false},
        {"filename again", [&] { rep->filename("g"); }, false},
        // Bookkeeping.
        {"isLoading", [&] { rep->isLoading(1); }, false},
        {"isAlias", [&] { rep->isAlias(1); }, false},
        {"isHomePath", [&] { rep->isHomePath(1); }, false},
        {"isUpperAscii", [&] { rep->isUpperAscii(1); }, false},
        {"fsRep", [&] { rep->fsRep(site); }, false},
        {"ownersArray", [&] { rep->ownersArray(StringArray{"a"}); }, false},
        {"fileDict", [&] { rep->fileDict(TYFileRep::FileDict{}); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only a difference from this value is checked, not a step of one, so a setter may move
        // the counter more than once.
        const auto before = rep->currentVersion();
        c.change();
        EXPECT_EQ(rep->currentVersion() != before, c.moves);
    }
}

// The Mac file information, the other dates and the volume information are
// held apart from the common fields: none of them is there until given, an
// empty value given to a rep without them is no change, and each reads back
// what was given, also after the others were set.
TEST_F(FileRepTest, RarelySetValuesReadBackAndNoneIsNoChange) {
    auto rep = add(root, "f", TYFileType::PlainFile, site);
    auto version = rep->currentVersion();
    rep->kindString("");
    rep->typeString("");
    rep->creatorString("");
    rep->aliasTo("");
    rep->backupDate(std::nullopt);
    rep->creationDate(std::nullopt);
    rep->fsInfo(nullptr);
    // One comparison covers the seven setters above; if it fails, it does not tell which of them
    // moved the counter.
    EXPECT_EQ(rep->currentVersion(), version);

    const auto created = platform::CalendarDate::fromComponents(2001, 2, 3, 4, 5, 6);
    const auto backedUp = platform::CalendarDate::fromComponents(2002, 12, 31, 23, 59, 58);
    auto info = TYFSInfo::newWithSourceRep(rep);
    // The setters are mixed instead of grouped by kind, so each later value has to leave those
    // stored before it as they were.
    rep->typeString("TEXT");
    rep->creationDate(created);
    rep->creatorString("ttxt");
    rep->backupDate(backedUp);
    rep->aliasTo("/x");
    rep->kindString("Plain text");
    rep->fsInfo(info);
    EXPECT_EQ(rep->typeString(), "TEXT");
    EXPECT_EQ(rep->creatorString(), "ttxt");
    EXPECT_EQ(rep->kindString(), "Plain text");
    EXPECT_EQ(rep->aliasTo(), "/x");
    ASSERT_TRUE(rep->creationDate());
    EXPECT_EQ(rep->creationDate()->unixTime(), created.unixTime());
    EXPECT_EQ(rep->creationDate()->second(), 6);
    ASSERT_TRUE(rep->backupDate());
    EXPECT_EQ(rep->backupDate()->year(), 2002);
    // 2002 is not a leap year, so 31 December is day 365.
    EXPECT_EQ(rep->backupDate()->dayOfYear(), 365);
    EXPECT_EQ(rep->fsInfo(), info);

    // Clearing a text that was there is a change, unlike the empty texts given at the start, and
    // it must not take the creator text with it.
    version = rep->currentVersion();
    rep->typeString("");
    EXPECT_NE(rep->currentVersion(), version);
    EXPECT_EQ(rep->typeString(), "");
    EXPECT_EQ(rep->creatorString(), "ttxt");

    // A folder's owners: none until it is made a folder or given some; an
    // empty list is not none.
    EXPECT_FALSE(rep->ownersArray().has_value());
    // The optional tells two states apart: an empty list has a value, nullopt has none. Code that
    // treats both as "no owners" would lose this difference.
    rep->ownersArray(StringArray{});
    ASSERT_TRUE(rep->ownersArray().has_value());
    EXPECT_TRUE(rep->ownersArray()->empty());
    rep->ownersArray(StringArray{"ann", "bob"});
    EXPECT_EQ(rep->ownersArray(), (std::optional<StringArray>(StringArray{"ann", "bob"})));
    rep->ownersArray(std::nullopt);
    EXPECT_FALSE(rep->ownersArray().has_value());
    // The site made this rep as a folder, so it has an owner list although no setter was called
    // for it.
    EXPECT_TRUE(folder("/owned")->ownersArray().has_value());
}

// Owner and group names are kept once for all entries that carry them: an
// entry keeps its name when others with the same name change theirs or go
// away, and a name given again after all its holders went is there anew.
// The modification date and the link text come and go without others.
TEST_F(FileRepTest, SharedOwnerNamesOutliveTheirFirstHolders) {
    auto a = add(root, "a", TYFileType::PlainFile, site);
    auto b = add(root, "b", TYFileType::PlainFile, site);
    a->fileOwner("ann");
    b->fileOwner("ann");
    // "ann" is also used as a group here, so that dropping it as the owner of a must leave the
    // group name of a in place.
    a->fileGroup("ann");
    b->fileGroup("staff");
    // Both entries carried "ann". Giving a another owner may change only a, not the name that b
    // still carries.
    a->fileOwner("bob");
    EXPECT_EQ(b->fileOwner(), "ann");
    EXPECT_EQ(a->fileGroup(), "ann");
    // Once a is out of the folder, stripped and reset, this test holds no reference to it, and b
    // is the one entry left here with the owner "ann".
    root->removeRep(a);
    a->strip();
    a.reset();
    EXPECT_EQ(b->fileOwner(), "ann");
    // With b cleared, none of this test's entries carries "ann" any longer; the next line has to
    // enter the name anew instead of finding something stale.
    b->fileOwner("");
    b->fileOwner("ann");
    EXPECT_EQ(b->fileOwner(), "ann");
    EXPECT_EQ(b->fileGroup(), "staff");

    const auto when = platform::CalendarDate::fromComponents(2019, 3, 4, 12, 34, 0);
    b->linkTo("target");
    b->modifyDate(when);
    ASSERT_TRUE(b->modifyDate());
    EXPECT_EQ(b->modifyDate()->unixTime(), when.unixTime());
    EXPECT_EQ(b->modifyDate()->minute(), 34);
    const auto version = b->currentVersion();
    // Taking away a date that was set moves the counter, just as setting one does.
    b->modifyDate(std::nullopt);
    EXPECT_NE(b->currentVersion(), version);
    EXPECT_FALSE(b->modifyDate());
    b->linkTo("");
    EXPECT_EQ(b->linkTo(), "");
    EXPECT_EQ(b->fileOwner(), "ann");
}

// Naming a rep as the site's home turns it from Folder into HomeFolder. From then on a new type is
// ignored without an error and without moving the counter, and a Computer rep refuses in the same
// way. The ordinary folder at the end shows that other reps do take the new type.
TEST_F(FileRepTest, HomeAndComputerTypesAreNeverReplaced) {
    auto home = add(root, "u", TYFileType::Folder, site);
    site->homeDirectoryRep(home);
    EXPECT_EQ(home->fileType(), TYFileType::HomeFolder);
    auto version = home->currentVersion();
    home->fileType(TYFileType::PlainFile);
    EXPECT_EQ(home->fileType(), TYFileType::HomeFolder);
    EXPECT_EQ(home->currentVersion(), version);

    auto computer = add(root, "c", TYFileType::Computer, site);
    computer->fileType(TYFileType::Folder);
    EXPECT_EQ(computer->fileType(), TYFileType::Computer);

    auto dir = add(root, "d", TYFileType::Folder, site);
    version = dir->currentVersion();
    dir->fileType(TYFileType::PlainFile);
    EXPECT_EQ(dir->fileType(), TYFileType::PlainFile);
    EXPECT_NE(dir->currentVersion(), version);
}

TEST_F(FileRepTest, ParentRefusesSelfAndFolderRenameRecomputesPathsBelow) {
    auto a = folder("/a");
    auto b = folder("/a/b");
    auto f = add(b, "f", TYFileType::PlainFile, site);
    // The path is read once before the rename, so a path kept from this read would show up as
    // stale further down.
    EXPECT_EQ(f->fullPath(), "/a/b/f");
    const auto fVersion = f->currentVersion();
    // The rename is two levels above f, yet f's counter has to move as well, because its full path
    // changes from "/a/b/f" to "/z/b/f".
    a->filename("z");
    EXPECT_NE(f->currentVersion(), fVersion);
    EXPECT_EQ(b->fullPath(), "/z/b");
    EXPECT_EQ(f->fullPath(), "/z/b/f");

    // A rep that is its own parent would leave a walk up the tree without an end. The call is
    // refused with a log line, and the earlier parent b stays.
    f->parent(f);
    EXPECT_EQ(f->parent(), b);
    EXPECT_TRUE(logged("Setting parent to self:f"));
}

TEST_F(FileRepTest, FullPathOfRootsAndLooseReps) {
    EXPECT_EQ(root->fullPath(), "/");
    // The root's path already ends in a slash, so joining must give "/a" and not "//a".
    EXPECT_EQ(add(root, "a", TYFileType::PlainFile, site)->fullPath(), "/a");
    auto loose = TYFileRep::newWithType(TYFileType::Folder, "loose", site);
    EXPECT_EQ(loose->fullPath(), "loose");
    // A parent without a path gives none.
    auto nameless = TYFileRep::newWithType(TYFileType::Folder, "", site);
    auto child = TYFileRep::newWithType(TYFileType::PlainFile, "c", site);
    child->parent(nameless);
    // A plain join would give "/c", which would look like an entry of the root.
    EXPECT_EQ(child->fullPath(), "");
}

// ---- children and the merge rule -----------------------------------------------------

TEST_F(FileRepTest, AddAndRemoveChildren) {
    auto dir = folder("/d");
    // Children are kept by name, so a rep without one has no key; it is logged and left out, and
    // the count stays 0.
    dir->addFileRep(TYFileRep::newWithType(TYFileType::PlainFile, "", site));
    EXPECT_EQ(dir->childCount(), 0u);
    EXPECT_TRUE(logged("Trying to add file without a name!"));
    auto a = add(dir, "a", TYFileType::PlainFile, site);
    auto a2 = TYFileRep::newWithType(TYFileType::PlainFile, "a", site);
    // A second rep named "a" takes the place of the first one instead of standing beside it, which
    // is why the count stays 1.
    dir->addFileRep(a2);
    EXPECT_EQ(dir->childCount(), 1u);
    EXPECT_EQ(dir->fileWithCSName("a"), a2);
    // Membership goes by the object and not by the name: a has the same name as a2, but it is no
    // longer the one in the folder.
    EXPECT_FALSE(dir->hasFileRep(a));
    EXPECT_TRUE(dir->hasFileRep(a2));
    dir->removeRep(a2);
    EXPECT_EQ(dir->childCount(), 0u);
    // A file gets its dictionary with its first child.
    auto file = add(dir, "file", TYFileType::PlainFile, site);
    EXPECT_FALSE(file->fileDict().has_value());
    file->addFileRep(TYFileRep::newWithType(TYFileType::PlainFile, "x", site));
    EXPECT_TRUE(file->fileDict().has_value());
}

TEST_F(FileRepTest, NewListingMergeRule) {
    auto viewer = platform::make<FakeViewer>("v");
    site->addViewer(viewer);
    // Each row describes one new listing for a folder that already has children. A child missing
    // from the listing is either marked deleted or just dropped, and "deleted" names those that
    // are marked.
    struct Case {
        const char* what;
        std::vector<std::string> old;
        std::vector<std::string> fresh;   // names of the new listing
        bool homeAncestor;
        std::vector<std::string> deleted;   // old children sent deleteSelf
        std::vector<std::string> after;     // children afterwards
    };
    // The sizes decide. A listing with fewer entries sends deleteSelf to the children it lacks:
    // {a,b,c,d} against {b,c} deletes a and d. With as many entries or more, missing children
    // leave without being marked, so "a" in the fifth row is not deleted. An empty listing on an
    // ancestor of the home is ignored and the children stay.
    const Case cases[] = {
        {"empty listing on a home ancestor", {"a", "b"}, {}, true, {}, {"a", "b"}},
        {"empty listing elsewhere", {"a", "b"}, {}, false, {"a", "b"}, {}},
        {"smaller listing", {"a", "b", "c", "d"}, {"b", "c"}, false, {"a", "d"}, {"b", "c"}},
        {"smaller listing on a home ancestor", {"a", "b", "c"}, {"b"}, true, {"a", "c"}, {"b"}},
        {"same size, other names", {"a", "b"}, {"b", "e"}, false, {}, {"b", "e"}},
        {"larger listing", {"a"}, {"b", "c"}, false, {}, {"b", "c"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a folder of its own, "/m0" to "/m5" in table order, so that the paths of
        // deleted entries stay distinct for the viewer check at the end.
        auto dir = folder("/m" + std::to_string(n++));
        // The flag must be set before the listing is installed, because the merge asks for it at
        // that moment.
        dir->isHomePath(c.homeAncestor ? 1 : 0);
        // This map keeps the old reps alive after the folder has dropped them; otherwise they
        // could not be asked for isDeleted below.
        std::map<std::string, Ref<TYFileRep>> old;
        for (const auto& name : c.old) old[name] = add(dir, name, TYFileType::PlainFile, site);
        // The listing reuses the reps of names that stay.
        std::vector<Ref<TYFileRep>> fresh;
        for (const auto& name : c.fresh)
            fresh.push_back(old.count(name) ? old[name] : TYFileRep::newWithType(TYFileType::PlainFile, name, site));
        dir->fileDict(dictOf(fresh));
        for (const auto& [name, rep] : old) {
            const bool wasDeleted = std::count(c.deleted.begin(), c.deleted.end(), name) > 0;
            EXPECT_EQ(rep->isDeleted(), wasDeleted) << name;
        }
        EXPECT_EQ(names(dir->fileArray()), c.after);
        for (const auto& name : c.after) {
            // A name in both lists must still be the same object, since others may hold references
            // to it. Names that are new in the listing have no earlier object to compare with.
            if (old.count(name)) {
                EXPECT_EQ(dir->fileWithCSName(name), old[name]) << "identity kept for " << name;
            }
        }
    }
    // The viewers forget the deleted paths (queued, coalesced per path).
    clock->advance(0.2);
    // Rows two, three and four delete two children each: a and b, then a and d, then a and c. That
    // makes six paths, and "/m2/a" belongs to the third row.
    EXPECT_EQ(viewer->deletedPaths.size(), 6u);
    EXPECT_TRUE(std::count(viewer->deletedPaths.begin(), viewer->deletedPaths.end(), "/m2/a"));
}

// A loaded folder that leaves the tree is freed with everything below it;
// a folder the listing keeps keeps its children.
TEST_F(FileRepTest, FoldersLeavingTheTreeAreFreedWithTheirSubtrees) {
    auto dir = folder("/leaving");
    // Weak pointers watch the reps without keeping them alive, so expired() tells whether
    // something still holds one.
    std::weak_ptr<TYFileRep> gone, goneChild, kept, keptChild, replaced, removed;
    {
        // The strong references live only inside this block. After it ends, a rep survives only if
        // the tree or some other holder still refers to it.
        auto a = add(dir, "a", TYFileType::HomeFolder, site);
        goneChild = add(a, "a1", TYFileType::PlainFile, site);
        auto b = add(dir, "b", TYFileType::HomeFolder, site);
        keptChild = add(b, "b1", TYFileType::PlainFile, site);
        auto c = add(dir, "c", TYFileType::HomeFolder, site);
        add(c, "c1", TYFileType::PlainFile, site);
        auto d = add(dir, "d", TYFileType::HomeFolder, site);
        add(d, "d1", TYFileType::PlainFile, site);
        gone = a;
        kept = b;
        replaced = c;
        removed = d;
        // Three entries against four make this a smaller listing, so "a" is deleted under the
        // merge rule, while b, c and d stay the same objects.
        dir->fileDict(dictOf({b, c, d}));                                             // a smaller listing drops "a"
        dir->addFileRep(TYFileRep::newWithType(TYFileType::HomeFolder, "c", site));   // "c" replaced
        dir->removeRep(d);                                                            // "d" removed
    }
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(goneChild.expired());
    EXPECT_TRUE(replaced.expired());
    EXPECT_TRUE(removed.expired());
    // This has to stop the test on failure, because the last check goes through the locked
    // pointer, which would be null.
    ASSERT_FALSE(kept.expired());
    EXPECT_FALSE(keptChild.expired());
    EXPECT_EQ(kept.lock()->fileWithCSName("b1"), keptChild.lock());
}

TEST_F(FileRepTest, DeleteSelfMarksSubtreeButSparesHome) {
    auto a = folder("/a");
    auto b = folder("/a/b");
    auto f = add(b, "f", TYFileType::PlainFile, site);
    auto info = TYFSInfo::newWithSourceRep(b);
    b->fsInfo(info);
    // The information is entered both on the folder and in the site's list. Deleting an ancestor
    // must take it out of the list too, or the site would keep a volume whose folder is gone.
    site->addFSInfo(info);
    a->deleteSelf();
    EXPECT_TRUE(a->isDeleted());
    EXPECT_TRUE(b->isDeleted());
    EXPECT_TRUE(f->isDeleted());
    EXPECT_TRUE(site->fsInfoObjects().empty());

    // For the home folder the whole call has no effect: neither the folder nor the file below it
    // is marked, so its subtree is not reached either.
    auto home = folder("/home/me");
    site->homeDirectoryRep(home);
    auto inHome = add(home, "x", TYFileType::PlainFile, site);
    home->deleteSelf();
    EXPECT_FALSE(home->isDeleted());
    EXPECT_FALSE(inHome->isDeleted());
}

// ---- status -------------------------------------------------------------------------------

TEST_F(FileRepTest, StatusRule) {
    // "asked" is the status given to the setter and "stored" is the one read back; the setter may
    // replace the first by Valid.
    struct Case {
        const char* what;
        TYFileType type;
        bool homeAncestor;
        TYRepStatus asked;
        TYRepStatus stored;
    };
    using enum codes::TYFileType;
    using enum codes::TYRepStatus;
    // An ordinary entry, such as a file, device or socket, keeps Deleted and turns the other
    // statuses asked here into Valid. Folders and links store what they are given. An ancestor of
    // the home turns Unreadable and Deleted into Valid but may be NotLoaded, so it can still be
    // loaded again. The HomeFolder row has the flag off: the type alone protects it.
    const Case cases[] = {
        {"file, unreadable", PlainFile, false, Unreadable, Valid},
        {"file, deleted", PlainFile, false, Deleted, Deleted},
        {"file, not loaded", PlainFile, false, NotLoaded, Valid},
        {"folder, unreadable", Folder, false, Unreadable, Unreadable},
        {"folder, failed", Folder, false, ListingFailed, ListingFailed},
        {"folder, not loaded", Folder, false, NotLoaded, NotLoaded},
        {"home ancestor, unreadable", Folder, true, Unreadable, Valid},
        {"home ancestor, deleted", Folder, true, Deleted, Valid},
        {"home ancestor, not loaded", Folder, true, NotLoaded, NotLoaded},
        {"home folder, failed", HomeFolder, false, ListingFailed, Valid},
        {"link of unknown kind", UnknownLink, false, Unreadable, Unreadable},
        {"link to a file", FileLink, false, ListingFailed, ListingFailed},
        {"link to a folder", FolderLink, false, NotLoaded, NotLoaded},
        {"device", Device, false, NotLoaded, Valid},
        {"socket, deleted", Socket, false, Deleted, Deleted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rep for each row keeps a status from an earlier row from passing for the expected
        // one.
        auto rep = TYFileRep::newWithType(c.type, "r", site);
        // The flag comes first because the setter applies the rule when the status is given, not
        // when it is read.
        rep->isHomePath(c.homeAncestor ? 1 : 0);
        rep->repStatus(c.asked);
        EXPECT_EQ(rep->repStatus(), c.stored);
    }
}

TEST_F(FileRepTest, RecursiveAndInvalidatedStatus) {
    auto top = folder("/t");
    auto sub = folder("/t/s");
    auto file = add(sub, "f", TYFileType::PlainFile, site);
    auto link = add(top, "l", TYFileType::UnknownLink, site);
    link->repStatus(TYRepStatus::Valid);
    // Given directly, a link can store NotLoaded, as the table above shows for a link to a folder.
    // The recursive call passes links by, so this one stays Valid, while both folders change.
    top->recursiveStatus(TYRepStatus::NotLoaded);
    EXPECT_EQ(top->repStatus(), TYRepStatus::NotLoaded);
    EXPECT_EQ(sub->repStatus(), TYRepStatus::NotLoaded);
    EXPECT_EQ(file->repStatus(), TYRepStatus::Valid);
    EXPECT_EQ(link->repStatus(), TYRepStatus::Valid);   // only folders take statuses other than Deleted
    top->recursiveStatus(TYRepStatus::Created);         // never stored, here or below
    EXPECT_EQ(top->repStatus(), TYRepStatus::NotLoaded);
    EXPECT_EQ(sub->repStatus(), TYRepStatus::NotLoaded);
    // Deleted is the exception and reaches every kind of entry below, the file and the link
    // included.
    top->recursiveStatus(TYRepStatus::Deleted);
    EXPECT_TRUE(file->isDeleted());
    EXPECT_TRUE(link->isDeleted());
    EXPECT_TRUE(top->isDeleted());

    // Statuses from -4 to 4 go back to NotLoaded, unnamed ones (read from
    // elsewhere) included; Created and Reserved stay, as does anything else.
    for (TYRepStatus status : {TYRepStatus::Valid, TYRepStatus::LoadedWithError, TYRepStatus::NotLoaded,
                               TYRepStatus::Unreadable, TYRepStatus::ListingFailed, static_cast<TYRepStatus>(4)}) {
        // The rep is still Deleted from the step above when the loop starts. The setter has to
        // overwrite that, otherwise invalidateStatus would leave Deleted in place and the check
        // would fail.
        top->repStatus(status);
        top->invalidateStatus();
        EXPECT_EQ(top->repStatus(), TYRepStatus::NotLoaded) << status;
    }
    for (TYRepStatus status : {TYRepStatus::Deleted, TYRepStatus::FetchingInfo, TYRepStatus::Created,
                               TYRepStatus::Reserved, static_cast<TYRepStatus>(5), static_cast<TYRepStatus>(-6)}) {
        // Set directly, Created is stored, although the recursive call above ignores it. The
        // values 5 and -6 lie just outside or beyond the range from -4 to 4 and are therefore
        // kept.
        top->repStatus(status);
        const auto version = top->currentVersion();
        // A status that stays must not move the counter either, or viewers of the rep would see a
        // change where there is none.
        top->invalidateStatus();
        EXPECT_EQ(top->repStatus(), status);
        EXPECT_EQ(top->currentVersion(), version);
    }
}

TEST_F(FileRepTest, ErrorTextClassification) {
    auto rep = folder("/e");
    using enum codes::TYRepStatus;
    // The phrases are found anywhere in the text and without regard to case: "ls: /x: Permission
    // DENIED" gives Unreadable. Created is the answer when no phrase matches, the empty text
    // included; it is a result for the caller and not a status to store as it is.
    const std::pair<const char*, TYRepStatus> cases[] = {
        {"ls: /x: Permission DENIED", Unreadable},
        {"ls: /x: No Such File or directory", Deleted},
        {"cd: /x: no such file or directory", Deleted},   // "no such file" is looked for first
        {"550 /x: NOT FOUND", Deleted},
        {"can't cd to /x", Unreadable},
        {"Couldn't open folder", Unreadable},
        {"cd: /x: is a file", Unreadable},
        {"folder is UNREADABLE", Unreadable},
        {"Connection timed out", Created},
        {"", Created},
    };
    for (const auto& [text, status] : cases) EXPECT_EQ(rep->errorStatusForString(text), status) << text;
}

TEST_F(FileRepTest, FailureStatus) {
    auto parent = folder("/p");
    auto dir = folder("/p/d");
    auto sub = folder("/p/d/s");
    auto file = add(sub, "f", TYFileType::PlainFile, site);

    // The root is the one folder that must stay usable: even a refused permission ends in Valid,
    // whatever its status was before.
    root->repStatus(TYRepStatus::NotLoaded);
    root->setFailureStatus("Permission denied");
    EXPECT_EQ(root->repStatus(), TYRepStatus::Valid);

    // A refused permission concerns this folder alone. The folder below keeps its status, and the
    // parent is not read again.
    dir->setFailureStatus("Permission denied");
    EXPECT_EQ(dir->repStatus(), TYRepStatus::Unreadable);
    EXPECT_EQ(sub->repStatus(), TYRepStatus::Valid);
    EXPECT_TRUE(site->validations.empty());

    dir->repStatus(TYRepStatus::Valid);
    // No phrase matches this text, so it is classified as Created and stored as ListingFailed. It
    // also spreads to the folders below, but not to the file, and asks for a new listing of the
    // parent.
    dir->setFailureStatus("Connection timed out");
    EXPECT_EQ(dir->repStatus(), TYRepStatus::ListingFailed);
    EXPECT_EQ(sub->repStatus(), TYRepStatus::ListingFailed);
    EXPECT_EQ(file->repStatus(), TYRepStatus::Valid);
    ASSERT_EQ(site->validations.size(), 1u);   // the parent is read again
    EXPECT_EQ(site->validations[0].first, parent);
    EXPECT_EQ(site->validations[0].second, TYOpCode::ListFolder);

    // This text is classified as Deleted, which takes the whole subtree along, the file included.
    dir->setFailureStatus("No such file or directory");
    EXPECT_TRUE(dir->isDeleted());
    EXPECT_TRUE(file->isDeleted());
}

TEST_F(FileRepTest, ValidityAndLoadability) {
    auto dir = folder("/v");
    auto child = add(dir, "c", TYFileType::Folder, site);
    child->repStatus(TYRepStatus::Valid);
    EXPECT_TRUE(child->isValidAndLoaded());
    // Leaving the folder does not change the child's status, so isValid still holds.
    // isValidAndLoaded also needs the child to be in its parent's listing, and so it fails.
    dir->removeRep(child);
    EXPECT_TRUE(child->isValid());
    EXPECT_FALSE(child->isValidAndLoaded());
    // A newly made folder has not been given the status Valid, and it has no parent either.
    EXPECT_FALSE(TYFileRep::newWithType(TYFileType::Folder, "x", site)->isValidAndLoaded());

    auto deep = add(child, "deep", TYFileType::Folder, site);
    EXPECT_TRUE(deep->isLoadable());
    // The child was removed from dir but still has it as its parent, so the walk upwards meets the
    // unreadable folder even before the child is added again.
    dir->repStatus(TYRepStatus::Unreadable);
    EXPECT_FALSE(child->isLoadable());   // an unreadable ancestor
    dir->addFileRep(child);
    EXPECT_FALSE(deep->isLoadable());
}

// ---- loading and sizes (what the tree needs of them) ----------------------------------------

TEST_F(FileRepTest, ValidateRep) {
    auto file = add(root, "f", TYFileType::PlainFile, site);
    // The answers are 1 for nothing to load, 0 for a load in progress and -1 for a load the site
    // refused. A plain file has no listing to fetch, so no row appears in the panel.
    EXPECT_EQ(file->validateRep(), 1);
    EXPECT_TRUE(panel->rows.empty());

    auto dir = folder("/vd");
    site->validateAnswer = 1;
    EXPECT_EQ(dir->validateRep(), 0);
    EXPECT_EQ(dir->isLoading(), 1);
    // Starting the load takes the folder from Valid back to NotLoaded, so it does not count as
    // loaded while the answer is still to come.
    EXPECT_EQ(dir->repStatus(), TYRepStatus::NotLoaded);
    EXPECT_EQ(panel->rows.size(), 1u);
    // The loading flag stops a second request. The call gives the same answer as before and adds
    // no second row to the panel.
    EXPECT_EQ(dir->validateRep(), 0);   // loading already
    EXPECT_EQ(panel->rows.size(), 1u);

    auto refused = folder("/rd");
    // After a refusal nothing may be left behind: the loading flag is back at 0 and the panel
    // still shows just the row of the first folder.
    site->validateAnswer = 0;
    EXPECT_EQ(refused->validateRep(), -1);
    EXPECT_EQ(refused->isLoading(), 0);
    EXPECT_EQ(panel->rows.size(), 1u);

    auto link = add(root, "ln", TYFileType::UnknownLink, site);
    site->validateAnswer = 1;
    link->validateRep();
    // A link of unknown kind asks for its target instead of a folder listing.
    EXPECT_EQ(site->validations.back().second, TYOpCode::LoadLinkTarget);

    site->homeOnly(1);
    auto ancestor = folder("/ha");
    ancestor->isHomePath(1);
    ancestor->repStatus(TYRepStatus::NotLoaded);
    // Taken after the status is set to NotLoaded, so the check below concerns validateRep alone.
    // With the site limited to the home, an ancestor becomes Valid without a load, and that step
    // does not move the counter.
    const auto version = ancestor->currentVersion();
    EXPECT_EQ(ancestor->validateRep(), 1);
    EXPECT_EQ(ancestor->repStatus(), TYRepStatus::Valid);
    EXPECT_EQ(ancestor->currentVersion(), version);
}

TEST_F(FileRepTest, SizeString) {
    auto file = add(root, "f", TYFileType::PlainFile, site);
    // No size has been given yet, and an unknown size is shown as "--" and not as zero.
    EXPECT_EQ(file->sizeString(), "--");
    auto dir = folder("/s");
    add(dir, "a", TYFileType::PlainFile, site)->fSize(1000);
    add(dir, "b", TYFileType::PlainFile, site)->fSize(24);
    // The folder's size is the sum of its children, 1000 + 24 = 1024. The expected text comes from
    // the shared helper, so a change of the number format does not break this check.
    EXPECT_EQ(dir->sizeString(), stringForSize(1024));
    EXPECT_EQ(dir->fSize(), 1024);
    auto dir2 = folder("/s2");
    add(dir2, "a", TYFileType::PlainFile, site)->fSize(10);
    add(dir2, "u", TYFileType::Folder, site);   // not loaded, size unknown
    // One child of unknown size makes the whole sum unknown. Showing 10 would claim a total that
    // leaves out a folder.
    EXPECT_EQ(dir2->sizeString(), "--");
}

// ---- kinds, names and access -----------------------------------------------------------------

TEST_F(FileRepTest, DotFilesExtensionsAndApplications) {
    struct Case {
        const char* name;
        bool dot;
        const char* extension;
    };
    // The extension is what follows the last dot, unless that dot is the first character:
    // ".profile" has none, ".a.b" has "b" and "a.tar.gz" has "gz". The single "." does not count
    // as a dot file, but ".." does.
    const Case cases[] = {{".", false, ""},    {".a", true, ""},         {"..", true, ""},
                          {"a", false, ""},    {"a.txt", false, "txt"},  {".profile", true, ""},
                          {".a.b", true, "b"}, {"a.tar.gz", false, "gz"}};
    for (const auto& c : cases) {
        auto rep = TYFileRep::newWithType(TYFileType::PlainFile, c.name, site);
        EXPECT_EQ(rep->isDotFile(), c.dot) << c.name;
        EXPECT_EQ(rep->isHidden(), c.dot) << c.name;
        EXPECT_EQ(rep->filenameExtension(), c.extension) << c.name;
    }
    // Either the extension or the type is enough, and the extension is compared with case, so
    // "X.APP" is not an application.
    EXPECT_TRUE(TYFileRep::newWithType(TYFileType::PlainFile, "X.app", site)->isApplication());
    EXPECT_TRUE(TYFileRep::newWithType(TYFileType::PlainFile, "X.debug", site)->isApplication());
    EXPECT_FALSE(TYFileRep::newWithType(TYFileType::PlainFile, "X.APP", site)->isApplication());
    EXPECT_TRUE(TYFileRep::newWithType(TYFileType::Application, "X", site)->isApplication());
    auto package = TYFileRep::newWithType(TYFileType::Application, "X.bundle", site);
    package->filePackage(TYFilePackageKind::Package);
    // Being marked as a package outweighs the type Application when the extension is not one of
    // those accepted above.
    EXPECT_FALSE(package->isApplication());
}

TEST_F(FileRepTest, PackagesOpenabilityAndTypeTables) {
    services->packageExtensions = {"app", "rtfd"};
    auto pkg = folder("/Doc.rtfd");
    // NotLoaded shows that opening a package does not depend on its listing having been read.
    pkg->repStatus(TYRepStatus::NotLoaded);
    EXPECT_TRUE(pkg->isOpenable());   // a package is claimed
    EXPECT_EQ(pkg->filePackage(), TYFilePackageKind::Package);
    pkg->filePackage(TYFilePackageKind::OpenedAsFolder);
    // A reset keeps the choice to open a package as a folder, because "rtfd" is a package
    // extension. For "/plain.d" below, no package is claimed, so the same call gives NotPackage.
    pkg->resetFilePackage();
    EXPECT_EQ(pkg->filePackage(), TYFilePackageKind::OpenedAsFolder);
    auto plain = folder("/plain.d");
    plain->filePackage(TYFilePackageKind::OpenedAsFolder);
    plain->resetFilePackage();
    EXPECT_EQ(plain->filePackage(), TYFilePackageKind::NotPackage);
    EXPECT_FALSE(plain->isOpenable());
    EXPECT_FALSE(add(root, "l", TYFileType::FileLink, site)->isOpenable());
    EXPECT_TRUE(add(root, "t", TYFileType::PlainFile, site)->isOpenable());

    // The third element of a row decides: "A" marks text and "B" does not. The row "two" has the
    // same first two elements as "txt" but lacks the third, so it is not text. The extension is
    // looked up with case, so "TXT" finds no row.
    platform::Dictionary table;
    table["txt"] = platform::Value::array({"TEXT", "ttxt", "A"});
    table["bin"] = platform::Value::array({"BINA", "xxxx", "B"});
    table["two"] = platform::Value::array({"TEXT", "ttxt"});
    services->typeTable = table;
    EXPECT_TRUE(add(root, "a.txt", TYFileType::PlainFile, site)->isTextType());
    EXPECT_FALSE(add(root, "a.bin", TYFileType::PlainFile, site)->isTextType());
    EXPECT_FALSE(add(root, "a.two", TYFileType::PlainFile, site)->isTextType());
    EXPECT_FALSE(add(root, "a.TXT", TYFileType::PlainFile, site)->isTextType());
}

TEST_F(FileRepTest, ReadableAndWritable) {
    // The user is "me" and belongs to group 1, which the site names "staff". The rows below
    // therefore use "staff" for a group of the user and "wheel" for a foreign one.
    site->remoteUserName("me");
    site->groups(platform::Array{platform::Value(1)});
    site->groupNameFor[1] = "staff";
    struct Case {
        const char* what;
        int mode;
        const char* owner;
        const char* group;
        bool superUser;
        bool readable;
        bool writable;
    };
    // Owner bits count only for the owner and group bits only for a member, while the bits for
    // others count for anyone. With mode 0660 and "wheel" the answer is no twice; with "staff" it
    // is yes twice. Being super-user adds reading but not writing, an empty owner makes the entry
    // readable whatever its bits are, and 0002 gives writing without reading.
    const Case cases[] = {
        {"other-readable, foreign", 0644, "you", "wheel", false, true, false},
        {"other-readable, foreign, super-user", 0644, "you", "wheel", true, true, false},
        {"group-readable in my group", 0640, "you", "staff", false, true, false},
        {"group-writable in my group", 0660, "you", "staff", false, true, true},
        {"group bits, not my group", 0660, "you", "wheel", false, false, false},
        {"mine", 0600, "me", "wheel", false, true, true},
        {"mine without bits", 0000, "me", "wheel", false, false, false},
        {"foreign private", 0600, "you", "wheel", false, false, false},
        {"foreign private, super-user", 0600, "you", "wheel", true, true, false},
        {"unknown owner", 0000, "", "", false, true, false},
        {"other-writable", 0002, "you", "wheel", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        site->isRoot(c.superUser ? 1 : 0);
        auto rep = TYFileRep::newWithType(TYFileType::PlainFile, "f", site);
        rep->permissions(c.mode);
        rep->fileOwner(c.owner);
        rep->fileGroup(c.group);
        EXPECT_EQ(rep->isReadable(), c.readable);
        EXPECT_EQ(rep->isWritable(), c.writable);
    }
    // Eleven rows asked for access, yet the group names were looked up just once. They are kept on
    // the site, not on the rep.
    EXPECT_EQ(site->groupLookups, 1);   // named groups are built once
    // A site without permissions has nothing to judge by, so it allows all three kinds of access.
    site->perms = 0;
    auto any = TYFileRep::newWithType(TYFileType::PlainFile, "f", site);
    EXPECT_TRUE(any->isReadable());
    EXPECT_TRUE(any->isWritable());
    EXPECT_TRUE(any->isExecutable());
}

// ---- volumes -------------------------------------------------------------------------------------

TEST_F(FileRepTest, VolumeQuestionsWalkUpToTheMountPoint) {
    // A rep without a parent or volume information finds no mount point, and each question has to
    // cope with that: the yes-or-no ones say no, the others have no value.
    auto loose = TYFileRep::newWithType(TYFileType::Folder, "loose", site);
    EXPECT_FALSE(loose->isCaseSensitive());
    EXPECT_FALSE(loose->isHFS());
    EXPECT_FALSE(loose->availSpace().has_value());
    EXPECT_EQ(loose->mountPoint(), nullptr);

    auto rootInfo = TYFSInfo::newWithSourceRep(root);
    root->fsInfo(rootInfo);
    // The tree now has two volumes, the root and the stick, and only these two reps carry volume
    // information. The reps below them get their answers by walking up to the nearest one.
    auto vol = folder("/Volumes/stick");
    auto volInfo = TYFSInfo::newWithSourceRep(vol);
    volInfo->fileSystemType(TYFileSystemType::MSDOS);
    volInfo->isRemovable(true);
    volInfo->isReadOnly(true);
    vol->fsInfo(volInfo);
    auto inRoot = folder("/usr/lib");
    auto onStick = add(vol, "f", TYFileType::PlainFile, site);

    EXPECT_TRUE(inRoot->isCaseSensitive());   // another file system compares with case
    EXPECT_FALSE(onStick->isCaseSensitive());
    EXPECT_EQ(onStick->mountPoint(), vol);
    EXPECT_EQ(inRoot->mountPoint(), root);
    EXPECT_TRUE(onStick->isOnSameVolumeAs(vol));
    EXPECT_FALSE(onStick->isOnSameVolumeAs(inRoot));
    EXPECT_FALSE(onStick->isOnSameVolumeAs(nullptr));
    EXPECT_TRUE(onStick->isReadOnly());
    EXPECT_TRUE(onStick->isRemovable());
    // The question is about the mount point itself. The file lies on a removable volume but is not
    // the place where it is mounted.
    EXPECT_FALSE(onStick->isRemovableMountPoint());
    EXPECT_TRUE(vol->isRemovableMountPoint());
    EXPECT_FALSE(inRoot->isReadOnly());

    // These types compare names without case, like MSDOS above. The information object is changed
    // in place, so the answers must follow it without being set on the file again.
    for (TYFileSystemType type : {TYFileSystemType::HFS, TYFileSystemType::VFAT, TYFileSystemType::NTFS}) {
        volInfo->fileSystemType(type);
        EXPECT_FALSE(onStick->isCaseSensitive()) << type;
    }
    // The loop ended with NTFS, so the type has to be set back before the HFS checks.
    volInfo->fileSystemType(TYFileSystemType::HFS);
    EXPECT_TRUE(onStick->isHFS());
    add(vol, "ReadMe", TYFileType::PlainFile, site);
    // Finding a child by name follows the volume's rule: on HFS "README" finds "ReadMe", while on
    // the root volume "USR" does not find "usr".
    EXPECT_NE(vol->fileWithName("README"), nullptr);
    EXPECT_EQ(root->fileWithName("USR"), nullptr);
    EXPECT_EQ(root->fileWithName(""), nullptr);
}

// ---- position in the tree ---------------------------------------------------------------------

TEST_F(FileRepTest, RelativePathsAncestryAndHomeOnlyForms) {
    auto home = folder("/home/me");
    site->homeDirectoryRep(home);
    site->validateParentsOfHome();
    auto docs = folder("/home/me/docs");
    auto f = add(docs, "f", TYFileType::PlainFile, site);
    auto other = folder("/usr");

    // With false the path starts with a slash at the rep asked; with true it starts with that
    // rep's own name. From home, f is "/docs/f" or "me/docs/f". A rep outside the subtree gives an
    // empty text, which differs from the "/" for the rep itself.
    EXPECT_EQ(root->relativePathOf(f, false), "/home/me/docs/f");
    EXPECT_EQ(home->relativePathOf(f, false), "/docs/f");
    EXPECT_EQ(home->relativePathOf(f, true), "me/docs/f");
    EXPECT_EQ(home->relativePathOf(home, false), "/");
    EXPECT_EQ(home->relativePathOf(home, true), "me");
    EXPECT_EQ(home->relativePathOf(other, false), "");

    EXPECT_EQ(home->homeOnlyFullPath(), "/");
    EXPECT_EQ(f->homeOnlyFullPath(), "/docs/f");
    EXPECT_EQ(other->homeOnlyFullPath(), "");

    EXPECT_TRUE(root->isAncestorOf(f));
    // A rep counts as its own ancestor here, so a caller that needs a proper ancestor has to
    // exclude the equal case.
    EXPECT_TRUE(f->isAncestorOf(f));
    EXPECT_FALSE(f->isAncestorOf(root));
    auto otherSite = makeSite();
    auto foreign = TYFileRep::newWithType(TYFileType::PlainFile, "f", otherSite);
    // The same kind of entry on another site is not below this root.
    EXPECT_FALSE(root->isAncestorOf(foreign));

    // The root counts as an element of its own: "/", "home", "me", "docs" and "f" make five.
    EXPECT_EQ(f->pathElementCount(), 5);
    EXPECT_EQ(names(f->pathElements()), (std::vector<std::string>{"/", "home", "me", "docs", "f"}));
    site->homeOnly(1);
    // Limited to the home, the list starts at the home folder, so the root and "home" drop out.
    // The viewer root moves with the same switch.
    EXPECT_EQ(names(f->pathElements()), (std::vector<std::string>{"me", "docs", "f"}));
    EXPECT_EQ(site->viewerRootRep(), home);
    site->homeOnly(0);
    EXPECT_EQ(site->viewerRootRep(), root);

    EXPECT_EQ(docs->directoryAncestor(), docs);
    // The search starts at the rep itself: a folder answers with itself and a file with the folder
    // it lies in. Once docs is marked as a package it is passed over and home is the answer.
    EXPECT_EQ(f->directoryAncestor(), docs);
    docs->filePackage(TYFilePackageKind::Package);
    EXPECT_EQ(docs->directoryAncestor(), home);
    home->isHomePath(0);
    // Only docs is given the status here, yet the answer for f lies above docs, since an entry
    // below a deleted folder is not accepted.
    docs->repStatus(TYRepStatus::Deleted);
    EXPECT_EQ(f->undeletedAncestor(), home);
}

// ---- links ---------------------------------------------------------------------------------------

TEST_F(FileRepTest, LinkTargetsInTheLoadedTree) {
    auto lib = folder("/usr/lib");
    auto x = add(lib, "x", TYFileType::PlainFile, site);
    auto link = add(lib, "l", TYFileType::FileLink, site);
    struct Case {
        const char* contents;
        const char* target;   // full path, "" for none
    };
    // Relative texts start at the link's folder, "/usr/lib". For "../lib/x" the walk goes up to
    // "/usr", down to "lib" and then to "x". Doubled and trailing slashes are skipped. Two steps
    // up reach the root; a third leaves the tree and gives no target, instead of staying at the
    // root. A name missing anywhere on the way also ends the walk without a target.
    const Case cases[] = {
        {"x", "/usr/lib/x"},
        {"/usr/lib/x", "/usr/lib/x"},
        {"../lib/x", "/usr/lib/x"},
        {"./x", "/usr/lib/x"},
        {"/usr//lib/", "/usr/lib"},
        {"//usr/lib//x", "/usr/lib/x"},
        {"/", "/"},
        {"..", "/usr"},
        {"../..", "/"},
        {"../../..", ""},
        {"../../../x", ""},
        {"missing", ""},
        {"/usr/missing/x", ""},
        {".", "/usr/lib"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contents);
        link->linkTo(c.contents);
        // The text is filled beforehand, so a row with target "" shows that a failed walk clears
        // the caller's text.
        std::string path = "untouched";
        auto target = link->linkTargetPath(&path);
        EXPECT_EQ(path, c.target);
        EXPECT_EQ(target ? target->fullPath() : "", c.target);
    }
    link->linkTo("");
    std::string path = "untouched";
    // A link without text is different from one whose target is missing: the function returns
    // before it touches the caller's text.
    EXPECT_EQ(link->linkTargetPath(&path), nullptr);
    EXPECT_EQ(path, "untouched");

    // A link whose folder's parent has no parent: ".." leaves the tree.
    auto top = add(root, "top", TYFileType::FileLink, site);
    // The link lies directly in the root, so ".." has no folder to go to. The null argument shows
    // that a caller may leave out the path.
    top->linkTo("../x");
    EXPECT_EQ(top->linkTargetPath(nullptr), nullptr);
}

TEST_F(FileRepTest, TypeNameAndLinkPaths) {
    auto lib = folder("/usr/lib");
    auto sub = folder("/usr/lib/sub");
    auto link = add(lib, "l", TYFileType::UnknownLink, site);
    link->linkTo("sub");
    std::string name, path;
    // The target is in the loaded tree, so its type is returned instead of the link's own,
    // together with its name and full path.
    EXPECT_EQ(link->typeName(&name, &path), TYFileType::Folder);
    EXPECT_EQ(name, "sub");
    EXPECT_EQ(path, "/usr/lib/sub");
    // Without a loaded target the link keeps its own type. The name is then the last part of the
    // link text and the path is the text itself.
    link->linkTo("/nowhere/thing");
    EXPECT_EQ(link->typeName(&name, &path), TYFileType::UnknownLink);
    EXPECT_EQ(name, "thing");
    EXPECT_EQ(path, "/nowhere/thing");
    EXPECT_EQ(sub->typeName(&name, &path), TYFileType::Folder);
    EXPECT_EQ(path, "/usr/lib/sub");

    // Only a leading "./" or "../" is resolved against the given folder: "../a" drops "dir" from
    // "/base/dir" and gives "/base/a". Other texts come back as they are, so "a/b" stays relative.
    const std::pair<const char*, const char*> expansions[] = {
        {"./a/b", "/base/dir/a/b"}, {"../a", "/base/a"}, {"a/b", "a/b"}, {"/abs", "/abs"}, {"", ""}};
    for (const auto& [contents, expanded] : expansions) {
        link->linkTo(contents);
        EXPECT_EQ(link->fullLinkPath("/base/dir"), expanded) << contents;
    }
    // The loop above ended with an empty link text, so the link is given one again before the
    // questions about links.
    link->linkTo("x");
    EXPECT_TRUE(link->isLink());
    auto file = add(lib, "f", TYFileType::PlainFile, site);
    EXPECT_FALSE(file->isLink());
    EXPECT_TRUE(lib->hasLinks());
    EXPECT_FALSE(sub->hasLinks());
}

// ---- texts -----------------------------------------------------------------------------------------

TEST_F(FileRepTest, Texts) {
    auto dir = folder("/d");
    auto bare = add(dir, "name", TYFileType::PlainFile, site);
    bare->fSize(-1);
    site->perms = 0;
    // Five columns are joined by two spaces: name, owner and group, size, date and permissions.
    // Empty columns keep their separators, which gives four spaces on either side of "--". The
    // size of -1 stands for unknown.
    EXPECT_EQ(bare->longDataString(), "name    --    ");
    site->perms = 1;
    bare->fileOwner("me");
    bare->fileGroup("staff");
    bare->fSize(1024);
    bare->permissions(0644);
    bare->modifyDate(platform::CalendarDate::fromComponents(2003, 1, 2, 3, 4, 5));
    // The date is written as month, day and two-digit year, so 2 January 2003 gives "01/02/03".
    // Mode 0644 gives "rw-r--r--".
    EXPECT_EQ(bare->longDataString(), "name  me:staff  " + stringForSize(1024) + "  01/02/03  rw-r--r--");
    EXPECT_EQ(bare->longDescription(), "name - /d");
    // Lists that show objects reach the rep's own long text through the shared helper.
    EXPECT_EQ(longDescription(static_cast<const platform::Object&>(*bare)), "name - /d");
    EXPECT_EQ(bare->description(), "name");
    EXPECT_EQ(TYFileRep::nameArrayForFiles({bare, dir}), (StringArray{"name", "d"}));
    EXPECT_EQ(bare->filePathList(), "/d/name");
    EXPECT_EQ(bare->numberOfReps(), 1);
}

// ---- unload ----------------------------------------------------------------------------------------

TEST_F(FileRepTest, UnloadDetachesTheSubtreeAndLetsItGo) {
    auto dir = folder("/u");
    auto sub = folder("/u/s");
    auto f = add(sub, "f", TYFileType::PlainFile, site);
    f->fileOwner("me");
    auto info = TYFSInfo::newWithSourceRep(sub);
    sub->fsInfo(info);
    std::weak_ptr<TYFileRep> weakSub = sub, weakF = f;
    // The call on the top folder has to reach each rep below it and cut the links in both
    // directions, including the one from the volume information back to its rep; otherwise a
    // leftover reference could keep the subtree alive.
    dir->unload();
    EXPECT_EQ(dir->fsRep(), nullptr);
    EXPECT_EQ(f->fsRep(), nullptr);
    EXPECT_EQ(f->fileOwner(), "");
    EXPECT_EQ(sub->fsInfo(), nullptr);
    EXPECT_EQ(info->srcRep(), nullptr);
    EXPECT_FALSE(dir->fileDict().has_value());
    // These are the test's own references to the two reps. The folder is still held, so their
    // expiry shows that it no longer holds its children.
    sub.reset();
    f.reset();
    EXPECT_TRUE(weakSub.expired());
    EXPECT_TRUE(weakF.expired());
}

// ---- threads ---------------------------------------------------------------------------------------

// A worker installs listings into a folder while the main thread reads the
// tree: the lock and the atomics keep both sides consistent, so no read sees
// a half-made value. Each reader pass counts; at a few points the worker
// waits until the reader has finished a pass, so that reading overlaps the
// listings however the threads are scheduled.
TEST_F(FileRepTest, WorkerListingsWhileTheMainThreadReads) {
    auto dir = folder("/w");
    // With 300 rounds and a checkpoint every 100, the worker waits at rounds 0, 100 and 200.
    constexpr int kReps = 20, kRounds = 300, kCheckpointEvery = 100;
    // The same reps are used in every round, so the reader can hold one while the worker writes
    // new values into it.
    std::vector<Ref<TYFileRep>> pool;
    for (int i = 0; i < kReps; ++i)
        pool.push_back(TYFileRep::newWithType(TYFileType::PlainFile, "f" + std::to_string(i), site));

    std::mutex passLock;
    std::condition_variable passDone;
    int passes = 0;
    std::atomic<bool> done{false};
    std::atomic<bool> readerTooLate{false};
    std::thread worker([&] {
        for (int round = 0; round < kRounds; ++round) {
            if (round % kCheckpointEvery == 0) {
                std::unique_lock lock(passLock);
                // The count is read under the lock and one more is asked for, so the reader must
                // complete a pass after the worker got here; passes counted earlier do not satisfy
                // the wait.
                const int wanted = passes + 1;
                if (!testsupport::waitOn(
                        passDone, lock, [&] { return passes >= wanted; }, "the main thread to read the folder")) {
                    readerTooLate = true;
                    break;
                }
            }
            TYFileRep::FileDict listing;
            // This leaves out about a third of the reps, a different third each round: 13 entries
            // in round 0, 14 in round 1 and 13 in round 2. Going from 14 to 13 is a smaller
            // listing, so the merge rule also deletes reps while the reader is at work.
            for (int i = 0; i < kReps; ++i)
                if ((i + round) % 3) listing[pool[i]->filename()] = pool[i];
            for (const auto& [name, rep] : listing) {
                // Parent, size and owner are written before the rep is put into the folder, so the
                // reader never meets a listed rep without them. Setting Valid also brings back a
                // rep that an earlier, smaller listing had marked deleted.
                rep->parent(dir);
                rep->fSize(round);
                rep->fileOwner(round % 2 ? "a" : "b");
                rep->repStatus(TYRepStatus::Valid);
            }
            dir->fileDict(std::move(listing));
            dir->repStatus(TYRepStatus::Valid);
        }
        // Reached after the last round and also after a wait that ran out, so the reader's loop
        // ends in both cases.
        done = true;
    });

    // Every value read must be one the worker wrote whole.
    std::string torn;
    // This limits the reader's loop in case the worker never sets the flag.
    const auto deadline = std::chrono::steady_clock::now() + testsupport::kWaitLimit;
    while (!done) {
        for (const auto& rep : dir->fileArray()) {
            const std::string name = rep->filename();
            const std::string path = rep->fullPath();
            const std::string owner = rep->fileOwner();
            const double size = rep->fSize();
            (void)rep->isValidAndLoaded();
            (void)rep->sizeString();
            // Only the first mismatch is kept. The fields may come from different rounds, so they
            // are not compared with each other; each is checked against the values the worker can
            // write, which for the size are 0 to 299.
            if (torn.empty() && (path != "/w/" + name || (owner != "a" && owner != "b") || size < 0 || size >= kRounds))
                torn = name + ": path " + path + ", owner " + owner + ", size " + std::to_string(size);
        }
        (void)dir->fileWithName("F3");
        (void)dir->currentVersion();
        {
            // The count changes under the lock that the worker's condition is checked with, so the
            // worker cannot miss the notice between its check and its sleep.
            std::lock_guard lock(passLock);
            ++passes;
        }
        passDone.notify_all();
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "the worker did not finish its listings within the wait limit";
            break;
        }
    }
    // The thread uses local variables by reference and must be joined before they go, also after a
    // timeout. From here on the plain counter can be read without the lock.
    worker.join();
    EXPECT_FALSE(readerTooLate.load());
    // Each of the three checkpoints needed at least one more finished pass, so a worker that got
    // through all its rounds has seen three or more.
    EXPECT_GE(passes, kRounds / kCheckpointEvery) << "the worker saw that many passes";
    EXPECT_EQ(torn, "") << "a value read while the worker wrote";
    for (const auto& rep : dir->fileArray()) EXPECT_EQ(rep->fullPath(), "/w/" + rep->filename());
}

// ---- volume information -----------------------------------------------------------------------

TEST_F(FileRepTest, FreeSpaceTexts) {
    struct Case {
        std::uint32_t blockSize;
        std::uint32_t blocks;
        TYFileSystemType type;
        const char* name;
        bool readOnly;
        const char* text;
    };
    // 4096 * 262144 bytes is exactly 1024 MB and is still shown in MB; one block more switches to
    // GB. 512 * 1000 bytes is 500 KB, while 512 * 1700 is 850 KB and already appears as 0.83 MB.
    // The brackets hold the type name and "ro" where they apply. Without a given name MSDOS still
    // supplies "msdos", but AFS supplies nothing.
    const Case cases[] = {
        {4096, 262144, TYFileSystemType::OtherFileSystem, "", false, "1024.00 MB free "},
        {4096, 262145, TYFileSystemType::OtherFileSystem, "", false, "1.00 GB free "},
        {512, 1000, TYFileSystemType::OtherFileSystem, "", false, "500.00 KB free "},
        {512, 1700, TYFileSystemType::OtherFileSystem, "", false, "0.83 MB free "},
        {512, 1000, TYFileSystemType::HFS, "hfs", true, "500.00 KB free (hfs,ro)"},
        {512, 1000, TYFileSystemType::AFS, "", true, "500.00 KB free (ro)"},
        {512, 1000, TYFileSystemType::AFS, "", false, "500.00 KB free "},
        {512, 1000, TYFileSystemType::MSDOS, "", false, "500.00 KB free (msdos)"},
    };
    for (const auto& c : cases) {
        auto info = TYFSInfo::newWithSourceRep(root);
        info->blockSize(c.blockSize);
        info->availBlocks(c.blocks);
        info->fileSystemType(c.type);
        info->fsTypeName(c.name);
        info->isReadOnly(c.readOnly);
        // With the status Valid the text is worked out from the numbers at once; without it the
        // information would first have to be fetched, as in the remote case below.
        info->repStatus(TYRepStatus::Valid);
        EXPECT_EQ(info->availSpace().value_or("(none)"), c.text);
    }
    auto zero = TYFSInfo::newWithSourceRep(root);
    // A block size of 0 gives no value and a log line, so it cannot be mistaken for a volume with
    // no free space.
    zero->blockSize(0);
    EXPECT_FALSE(zero->availSpace().has_value());
    EXPECT_TRUE(logged("No BlockSize, cannot return Avail Space"));

    // Not loaded on a site that cannot fetch it: "" now, the operation row
    // finished at once, the status left at 9 (no text).
    auto remote = TYFSInfo::newWithSourceRep(root);
    remote->fsRep(site);
    EXPECT_EQ(remote->availSpace().value_or("(none)"), "");
    EXPECT_EQ(remote->repStatus(), TYRepStatus::FetchingInfo);
    EXPECT_TRUE(panel->rows.empty());
    // The status left by the first call changes the answer: the first gave an empty text, the
    // second gives no value at all.
    EXPECT_FALSE(remote->availSpace().has_value());

    EXPECT_EQ(TYFSInfo::fsTypeFromName("HFS"), 2u);
    EXPECT_EQ(TYFSInfo::fsTypeFromName("vfat"), 8u);
    // A name that is not in the table gives 0 and not an error.
    EXPECT_EQ(TYFSInfo::fsTypeFromName("cd9660"), 0u);
}

}   // namespace
