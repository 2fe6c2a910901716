/*
 * Checks how a file entry is built and copied and how a list keeps its entries. An entry shared
 * with a list outlives its removal from it, while copying an entry or assigning a list makes new
 * objects with file locations of their own. The list tests read through Get, which moves the
 * caller's index on by itself, so two calls in a row give neighbouring entries.
 */
#include "brimfile/engine/CFileInfoList.h"
#include "brimfile/engine/CMacFS.h"
#include "brimfile/engine/FileInfoClass.h"

#include <gtest/gtest.h>

namespace brimfile {

namespace {

// The cast gives the null date a type, since the constructors also take an FTIME_T. An entry made
// this way has no valid modification time, which the test of SetUpDirTime relies on.
FileInfoRef Entry(const char* name, std::uint64_t size = 0, std::uint32_t attributes = 0) {
    return std::make_shared<FileInfoClass>(name, size, attributes, static_cast<const UTCDateTime*>(nullptr));
}

TEST(FileInfoClass, DefaultsOfTheConstructors) {
    FileInfoClass empty;
    EXPECT_EQ(empty.Spec(), nullptr);
    EXPECT_EQ(empty.name, "");
    // Owner and group fall back to one blank rather than an empty string, also when null is passed
    // for them; permission falls back to an empty string.
    EXPECT_EQ(empty.owner, " ");
    EXPECT_EQ(empty.group, " ");
    EXPECT_EQ(empty.permission, "");
    EXPECT_FALSE(CMacFS::UTCDateTimeOK(empty.modTime));

    FileInfoClass remote("a.txt", 12, 0, static_cast<const UTCDateTime*>(nullptr), nullptr, nullptr, nullptr);
    EXPECT_EQ(remote.owner, " ");
    EXPECT_EQ(remote.group, " ");
    EXPECT_EQ(remote.permission, "");
    EXPECT_EQ(remote.size, 12u);

    FileInfoClass full("b", 5000000000ULL, kAttrFolder, static_cast<const UTCDateTime*>(nullptr), "joe", "staff",
                       "drwxr-xr-x");
    EXPECT_EQ(full.size, 5000000000ULL);   // sizes beyond 4 GB stay whole
    EXPECT_EQ(full.owner, "joe");
    EXPECT_TRUE(full.IsFolder());

    FTIME_T t{2004, 3, 5, 10, 20, 30};
    FileInfoClass dated("c", 1, 0, t);
    EXPECT_EQ(dated.modTime, CMacFS::FTimeToUTC(t));
    EXPECT_TRUE(CMacFS::UTCDateTimeOK(dated.modTime));
}

TEST(FileInfoClass, CopiesOwnTheirFileLocation) {
    FSSpec spec("/tmp/x");
    FileInfoClass local(&spec, "x", 3, 0, nullptr);
    // Unlike the location, rowLink is copied as a plain pointer. The address of spec only serves
    // as a value to recognise.
    local.rowLink = &spec;
    FileInfoClass copy(local);
    ASSERT_NE(copy.Spec(), nullptr);
    EXPECT_NE(copy.Spec(), local.Spec());
    EXPECT_EQ(copy.Spec()->path, "/tmp/x");
    EXPECT_EQ(copy.rowLink, &spec);
    // Clearing the location of the original must leave the copy's path readable; a shared location
    // would show here.
    local.SetInfo(nullptr);
    EXPECT_EQ(local.Spec(), nullptr);
    EXPECT_EQ(copy.Spec()->path, "/tmp/x");
    FileInfoClass assigned;
    assigned = copy;
    EXPECT_NE(assigned.Spec(), copy.Spec());
    EXPECT_EQ(assigned.name, "x");
}

TEST(CFileInfoList, GetWalksByIndexAndOverrunsByOne) {
    CFileInfoList list;
    EXPECT_FALSE(list.Add(nullptr));
    ASSERT_TRUE(list.Add(Entry("one")));
    ASSERT_TRUE(list.Add(Entry("two")));
    ASSERT_TRUE(list.Add(Entry("three")));
    FileInfoRef entry;
    int index = 0;
    std::vector<std::string> names;
    while (list.Get(entry, index)) names.push_back(entry->name.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"one", "two", "three"}));
    // Three entries take four calls: the failing one moves the index too, from 3 to 4. Starting
    // beyond the end changes nothing about that, so 5 becomes 6.
    EXPECT_EQ(index, 4);
    index = 5;
    EXPECT_FALSE(list.Get(entry, index));
    EXPECT_EQ(index, 6);
    EXPECT_TRUE(list.AreMoreFiles(2));
    EXPECT_FALSE(list.AreMoreFiles(3));
    EXPECT_TRUE(list.FileExist("TWO"));
    EXPECT_FALSE(list.FileExist("four"));
    list.RemoveFirstItem();
    index = 0;
    ASSERT_TRUE(list.Get(entry, index));
    EXPECT_EQ(entry->name, "two");
}

TEST(CFileInfoList, EntriesHeldElsewhereSurviveRemoval) {
    CFileInfoList list;
    FileInfoRef kept = Entry("kept", 7);
    list.Add(kept);
    list.Add(Entry("other"));
    list.RemoveAll();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(kept->name, "kept");
    // Only the reference held by this test is left, so the list has let go of its own.
    EXPECT_EQ(kept.use_count(), 1);
}

TEST(CFileInfoList, AssignmentMakesNewEntries) {
    CFileInfoList source;
    FSSpec spec("/data");
    source.Add(std::make_shared<FileInfoClass>(&spec, "", 1234, kAttrFolder, nullptr));
    source.Add(Entry("a", 1));
    CFileInfoList copy;
    copy.Add(Entry("old"));
    // Assignment replaces what the list held: "old" is gone and the count is 2, not 3.
    copy = source;
    ASSERT_EQ(copy.Count(), 2);
    FileInfoRef a, b;
    int i = 0, j = 0;
    source.Get(a, i);
    copy.Get(b, j);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(b->size, 1234u);
    ASSERT_NE(b->Spec(), nullptr);
    EXPECT_NE(b->Spec(), a->Spec());
    b->name = "changed";
    EXPECT_EQ(a->name, "");
}

TEST(CFileInfoList, SetUpDirTimeDatesTheFirstEntry) {
    CFileInfoList list;
    list.SetUpDirTime(FTIME_T{2001, 1, 2, 3, 4, 5});   // empty: nothing happens
    list.Add(Entry(".."));
    list.Add(Entry("f"));
    FTIME_T t{99, 12, 31, 23, 59, 0};
    list.SetUpDirTime(t);
    FileInfoRef first, second;
    int index = 0;
    list.Get(first, index);
    list.Get(second, index);
    EXPECT_EQ(first->modTime, CMacFS::FTimeToUTC(t));
    EXPECT_FALSE(CMacFS::UTCDateTimeOK(second->modTime));
}

}   // namespace

}   // namespace brimfile
