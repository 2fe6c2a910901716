// A list of listing entries. The list holds one counted reference to each of
// its entries; whoever keeps an entry beyond a list operation holds its own.
#pragma once

#include "brimfile/engine/FileInfoClass.h"

#include <deque>

namespace brimfile {

class CFileInfoList {
public:
    CFileInfoList() = default;
    // Both make new entries, copies of the source's.
    CFileInfoList(const CFileInfoList& other);
    CFileInfoList& operator=(const CFileInfoList& other);
    // Both take over the source's entries, leaving it empty.
    CFileInfoList(CFileInfoList&& other) noexcept;
    CFileInfoList& operator=(CFileInfoList&& other) noexcept;
    virtual ~CFileInfoList();

    // Appends at the tail; false for a null entry.
    bool Add(FileInfoRef entry);
    // The entry at position index (0 = first), and index + 1. At the end:
    // false, and the index still grows by one.
    bool Get(FileInfoRef& out, int& index) const;
    // Whether an entry exists at that position.
    bool AreMoreFiles(int index) const;
    // Whether an entry has that name, compared without letter case.
    bool FileExist(const char* name) const;
    void RemoveFirstItem();
    void RemoveAll();
    // Gives the first entry, if any, that time.
    void SetUpDirTime(const FTIME_T& time);

    int Count() const { return static_cast<int>(fItems.size()); }
    bool IsEmpty() const { return fItems.empty(); }

private:
    std::deque<FileInfoRef> fItems;
};

}   // namespace brimfile
