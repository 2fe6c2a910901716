/*
 * Holds site records in a linked list that owns them, in the order added, with an index of plain
 * pointers beside it for sorted reading. Sort builds the index and sets fSorted; Add and Remove
 * clear that flag, so Get returns to the order of adding until Sort runs again.
 */
#include "brimfile/ui/CServerInfoList.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace brimfile {

CServerInfoList::~CServerInfoList() { RemoveAll(); }

bool CServerInfoList::Add(CServerInfo* record) {
    if (!record) return false;
    auto node = std::make_unique<Node>();
    // The list owns the record from here on and deletes it with its node.
    node->fInfo.reset(record);
    std::unique_ptr<Node>* end = &fHead;
    while (*end) end = &(*end)->fNext;
    *end = std::move(node);
    ++fCount;
    fSorted = false;
    return true;
}

bool CServerInfoList::Get(CServerInfo*& record, int& index) const {
    if (index < 0) return false;
    if (fSorted) {
        if (index >= static_cast<int>(fIndex.size())) return false;
        record = fIndex[static_cast<std::size_t>(index)];
        // The caller's index moves on with each hit, so a loop starts at 0 and calls until false.
        ++index;
        return true;
    }
    const Node* n = fHead.get();
    for (int i = 0; n && i < index; ++i) n = n->fNext.get();
    if (!n) return false;
    record = n->fInfo.get();
    ++index;
    return true;
}

bool CServerInfoList::Remove(const char* name) {
    const char* wanted = name ? name : "";
    for (std::unique_ptr<Node>* link = &fHead; *link; link = &(*link)->fNext) {
        if ((*link)->fInfo->fName == wanted) {
            // The node is taken out first, so its successor can be linked in before it is freed.
            std::unique_ptr<Node> gone = std::move(*link);
            *link = std::move(gone->fNext);
            --fCount;
            fSorted = false;
            fIndex.clear();
            return true;
        }
    }
    return false;
}

void CServerInfoList::RemoveAll() {
    // The index points into the nodes, so it is emptied before they go.
    fIndex.clear();
    // Unlinked one by one: a long list is not freed by recursion.
    while (fHead) fHead = std::move(fHead->fNext);
    fCount = 0;
    fSorted = false;
}

bool CServerInfoList::CompareFunc(const CServerInfo* a, const CServerInfo* b) {
    std::string_view x = a->fName.View(), y = b->fName.View();
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
        int cx = std::toupper(static_cast<unsigned char>(x[i]));
        int cy = std::toupper(static_cast<unsigned char>(y[i]));
        // "abc" sorts before "ABD" because C is less than D.
        if (cx != cy) return cx < cy;
    }
    // "ab" sorts before "ABC" as the shorter one. Names differing only in letter case count as
    // equal here, so their order after Sort is not fixed.
    return x.size() < y.size();
}

void CServerInfoList::Sort() {
    fIndex.clear();
    for (const Node* n = fHead.get(); n; n = n->fNext.get()) fIndex.push_back(n->fInfo.get());
    std::sort(fIndex.begin(), fIndex.end(), CompareFunc);
    fSorted = true;
}

bool CServerInfoList::ServerExist(const char* name) const {
    const char* wanted = name ? name : "";
    for (const Node* n = fHead.get(); n; n = n->fNext.get())
        if (n->fInfo->fName == wanted) return true;
    return false;
}

}   // namespace brimfile
