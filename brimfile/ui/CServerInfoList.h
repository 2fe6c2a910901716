// The sites of the site list: records kept in the order they were added,
// each owned by the list, with an index by name (letter case ignored) that
// Sort builds and Get then walks. Main thread only.
#pragma once

#include "brimfile/ui/CServerInfo.h"

#include <memory>
#include <vector>

namespace brimfile {

class CServerInfoList {
public:
    CServerInfoList() = default;
    virtual ~CServerInfoList();
    CServerInfoList(const CServerInfoList&) = delete;
    CServerInfoList& operator=(const CServerInfoList&) = delete;

    // Appends the record, which the list owns from now on; false for a
    // null record. The name order is forgotten.
    bool Add(CServerInfo* record);
    bool Add(std::unique_ptr<CServerInfo> record) { return Add(record.release()); }
    // The record at `index` (from 0), which then moves on: in name order
    // after Sort, else in the order of adding. False past the last record.
    bool Get(CServerInfo*& record, int& index) const;
    // Frees the first record whose name is exactly this one; false when none.
    bool Remove(const char* name);
    void RemoveAll();
    // Orders the index by name, letter case ignored (names that differ only
    // in case come in no defined order).
    void Sort();
    // Whether a record has exactly this name.
    bool ServerExist(const char* name) const;
    int Count() const { return fCount; }
    bool Sorted() const { return fSorted; }

    static bool CompareFunc(const CServerInfo* a, const CServerInfo* b);

private:
    struct Node {
        std::unique_ptr<CServerInfo> fInfo;
        std::unique_ptr<Node> fNext;
    };

    std::unique_ptr<Node> fHead;
    int fCount = 0;
    bool fSorted = false;
    std::vector<CServerInfo*> fIndex;
};

}   // namespace brimfile
