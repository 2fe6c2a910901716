// The entry pool of a large listing: entries made in blocks keep their
// values and live exactly as long as something holds them (the pool, the
// folder and the thread that made them can all be gone first); reps made
// outside a pool's scope are untouched by it. The address sanitizer build
// reports a use of an entry after its end and a block never given back.
#include "ModelTestDoubles.h"

#include "tessaray/model/TYEntryPool.h"

#include <thread>

using namespace tessaray;

using namespace modeltest;
using platform::Ref;
using platform::Weak;

namespace {

class EntryPoolTest : public ModelFixture {
protected:
    Ref<TestSite> site;

    void SetUp() override {
        ModelFixture::SetUp();
        site = makeSite();
    }
    void TearDown() override {
        site->unload();
        ModelFixture::TearDown();
    }
    static std::string nameOf(std::size_t i) { return "entry-" + std::to_string(i) + "-with-a-long-name"; }
    // Enough entries for several blocks beyond the ones from the heap.
    static constexpr std::size_t kCount = TYEntryPool::kHeapEntries + 20000;
    // The entries of one listing, made in a pool that is gone on return.
    TYFileRep::FileDict makeListing() {
        TYFileRep::FileDict made;
        TYEntryPool pool;
        TYEntryPool::Scope scope(pool);
        for (std::size_t i = 0; i < kCount; ++i) {
            auto rep = TYFileRep::newWithType<TYFileRep>(TYFileType::PlainFile, nameOf(i), site);
            rep->fSize(static_cast<double>(i));
            rep->fileOwner(i % 2 ? "ann" : "bob");
            rep->linkTo(i % 3 ? "" : "/target/" + std::to_string(i));
            made.emplace(nameOf(i), rep);
        }
        return made;
    }
    static void expectIntact(const Ref<TYFileRep>& rep, std::size_t i) {
        EXPECT_EQ(rep->filename(), nameOf(i));
        EXPECT_EQ(rep->fSize(), static_cast<double>(i));
        EXPECT_EQ(rep->fileOwner(), i % 2 ? "ann" : "bob");
        EXPECT_EQ(rep->linkTo(), i % 3 ? "" : "/target/" + std::to_string(i));
    }
};

TEST_F(EntryPoolTest, EntriesLiveAsLongAsTheyAreHeldWhereverTheyAreLetGo) {
    auto listing = makeListing();
    ASSERT_EQ(listing.size(), kCount);
    // Some from the heap, the first and last of the blocks, and their
    // neighbours; everything else is held only by the listing.
    const std::vector<std::size_t> keptAt = {0,
                                             TYEntryPool::kHeapEntries - 1,
                                             TYEntryPool::kHeapEntries,
                                             TYEntryPool::kHeapEntries + 1,
                                             kCount / 2,
                                             kCount - 2,
                                             kCount - 1};
    std::vector<Ref<TYFileRep>> kept;
    for (std::size_t i : keptAt) kept.push_back(listing.at(nameOf(i)));
    std::vector<Weak<TYFileRep>> watched;
    for (std::size_t i = 0; i < kCount; i += 97) watched.push_back(listing.at(nameOf(i)));

    // The listing is let go on another thread.
    std::thread([dropped = std::move(listing)]() mutable { dropped.clear(); }).join();

    for (std::size_t k = 0; k < keptAt.size(); ++k) expectIntact(kept[k], keptAt[k]);
    std::size_t alive = 0;
    for (const auto& weak : watched) alive += weak.lock() ? 1 : 0;
    EXPECT_EQ(alive, 1u) << "only the entry at 0 is both watched and kept";

    // The last holders go, on this thread and another; weak references
    // outlive them.
    std::vector<Weak<TYFileRep>> last(kept.begin(), kept.end());
    std::thread([half = std::vector<Ref<TYFileRep>>(kept.begin(), kept.begin() + 3)]() mutable {
        half.clear();
    }).join();
    kept.clear();
    for (const auto& weak : last) EXPECT_FALSE(weak.lock());
}

TEST_F(EntryPoolTest, ChildrenListedInThePoolCanBeTakenOverAndFreedAnywhere) {
    // The children's nodes of a listing come from the pool's blocks; a
    // folder built on a reader is handed to a folder on another thread, its
    // nodes are erased there long after the pool is gone, moved into a list
    // made on the heap and back, and entries outlive the list they were in.
    auto listing = makeListing();
    TYFileRep::FileDict onTheHeap;
    onTheHeap.emplace("outside", TYFileRep::newWithType<TYFileRep>(TYFileType::PlainFile, "outside", site));
    onTheHeap.insert(listing.extract(nameOf(kCount - 1)));
    listing.insert(onTheHeap.extract("outside"));
    auto folder = site->directoryForPath("/taken");
    std::thread([&] { folder->fileDict(std::move(listing)); }).join();

    const auto kept = folder->fileWithCSName(nameOf(kCount - 2));
    ASSERT_TRUE(kept);
    folder->removeRep(folder->fileWithCSName(nameOf(kCount / 2)));
    EXPECT_FALSE(folder->fileWithCSName(nameOf(kCount / 2)));
    EXPECT_EQ(folder->fileWithCSName("outside")->filename(), "outside");
    EXPECT_EQ(folder->childCount(), kCount - 1);
    std::thread([&] { folder->unload(); }).join();
    EXPECT_EQ(kept->filename(), nameOf(kCount - 2)) << "a held entry outlives its folder's list";
    expectIntact(onTheHeap.at(nameOf(kCount - 1)), kCount - 1);
    onTheHeap.clear();
}

TEST_F(EntryPoolTest, OnlyTheThreadOfTheScopeMakesEntriesInThePool) {
    TYEntryPool pool;
    Ref<TYFileRep> madeElsewhere;
    {
        TYEntryPool::Scope scope(pool);
        EXPECT_EQ(TYEntryPool::current(), &pool);
        std::thread([&] {
            EXPECT_EQ(TYEntryPool::current(), nullptr);
            madeElsewhere = TYFileRep::newWithType<TYFileRep>(TYFileType::Folder, "other", site);
        }).join();
        {
            // A scope inside another one ends with the outer pool back.
            TYEntryPool inner;
            TYEntryPool::Scope innerScope(inner);
            EXPECT_EQ(TYEntryPool::current(), &inner);
        }
        EXPECT_EQ(TYEntryPool::current(), &pool);
    }
    EXPECT_EQ(TYEntryPool::current(), nullptr);
    ASSERT_TRUE(madeElsewhere);
    EXPECT_EQ(madeElsewhere->filename(), "other");
}

TEST_F(EntryPoolTest, AFolderMadeInThePoolKeepsItsChildrenUntilUnloaded) {
    // Folders and children of one listing hold each other (child to parent,
    // folder to child) until the folder is unloaded; the leak checker of the
    // address sanitizer build sees a block that a cycle keeps.
    auto top = site->directoryForPath("/top");
    TYFileRep::FileDict folders;
    {
        TYEntryPool pool;
        TYEntryPool::Scope scope(pool);
        for (std::size_t i = 0; i < kCount / 4; ++i) {
            auto folder = TYFileRep::newWithType<TYFileRep>(TYFileType::Folder, nameOf(i), site);
            folder->parent(top);
            auto child = TYFileRep::newWithType<TYFileRep>(TYFileType::PlainFile, "inner", site);
            child->parent(folder);
            folder->fileDict(TYFileRep::FileDict{{"inner", child}});
            folders.emplace(nameOf(i), folder);
        }
    }
    top->fileDict(std::move(folders));
    const auto last = top->fileWithCSName(nameOf(kCount / 4 - 1));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->fileWithCSName("inner")->parent(), last);
    top->unload();
    EXPECT_EQ(last->filename(), nameOf(kCount / 4 - 1)) << "a held folder outlives its parent's list";
}

}   // namespace
