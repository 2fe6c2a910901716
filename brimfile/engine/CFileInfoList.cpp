/*
 * Keeps listing entries in order as shared references. Add and Get share the entry itself with the
 * caller, while copying a list clones its entries, so a change made through one list does not show
 * in its copy. Walks go by position: start at 0 and call Get until it fails.
 */
#include "brimfile/engine/CFileInfoList.h"

#include <new>
#include <strings.h>

namespace brimfile {

CFileInfoList::CFileInfoList(const CFileInfoList& other) { *this = other; }

CFileInfoList& CFileInfoList::operator=(const CFileInfoList& other) {
    if (this == &other) return *this;
    RemoveAll();
    try {
        for (const auto& entry : other.fItems) fItems.push_back(std::make_shared<FileInfoClass>(*entry));
    } catch (const std::bad_alloc&) {
        // The copy ends with the entries made so far.
    }
    return *this;
}

CFileInfoList::CFileInfoList(CFileInfoList&& other) noexcept { fItems.swap(other.fItems); }

CFileInfoList& CFileInfoList::operator=(CFileInfoList&& other) noexcept {
    if (this != &other) {
        // Cleared before the swap, so the source ends empty instead of receiving this list's old
        // entries.
        fItems.clear();
        fItems.swap(other.fItems);
    }
    return *this;
}

CFileInfoList::~CFileInfoList() = default;

bool CFileInfoList::Add(FileInfoRef entry) {
    if (!entry) return false;
    try {
        fItems.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CFileInfoList::Get(FileInfoRef& out, int& index) const {
    // The index moves even on failure: a walk over two entries leaves it at 3, with the last entry
    // still in out.
    int at = index++;
    if (at < 0 || at >= Count()) return false;
    out = fItems[static_cast<std::size_t>(at)];
    return true;
}

bool CFileInfoList::AreMoreFiles(int index) const { return index >= 0 && index < Count(); }

bool CFileInfoList::FileExist(const char* name) const {
    if (!name) return false;
    for (const auto& entry : fItems)
        if (strcasecmp(entry->name.c_str(), name) == 0) return true;
    return false;
}

void CFileInfoList::RemoveFirstItem() {
    if (!fItems.empty()) fItems.pop_front();
}

void CFileInfoList::RemoveAll() { fItems.clear(); }

void CFileInfoList::SetUpDirTime(const FTIME_T& time) {
    // The entry is shared, so whoever else holds it sees the new time.
    if (!fItems.empty()) fItems.front()->SetTime(time);
}

}   // namespace brimfile
