// A folder's children as the viewers' lists need them, in two steps: take()
// reads, on the main thread, what the filter and the sort look at (names,
// the kinds the filters ask about, the sort fields) together with the reps
// themselves; arrange() then filters and sorts from those fields alone, so
// it may run on any thread (a large folder is arranged on a worker while
// the main thread goes on). The reps stay with the caller on the main
// thread: a listing holds none.
#pragma once

#include "tessaray/model/TYFileRep.h"
#include "platform/core/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaray {

class TYChildListing {
public:
    // The folder's children for the filter and the key, as filteredFiles
    // takes them (with the hidden-files preference, the folders-and-files
    // arrangement and the sort direction of this moment). `reps` receives
    // the children in dictionary order: entry i of the listing is reps[i].
    // Main thread.
    static TYChildListing take(const TYFileRep& folder, int filter, const std::string& extension, int sortKey,
                               TYFileRep::RepArray& reps);
    // The same taken in steps: begin() holds the settings of this moment and
    // no child yet; each takeStep() takes at most `count` more children (in
    // dictionary order, after the last one taken) into the listing and
    // `reps`, and answers true once the last child is taken. A folder that
    // changes meanwhile moves its change counter past folderVersion(), the
    // counter when the listing began. Main thread.
    static TYChildListing begin(const TYFileRep& folder, int filter, const std::string& extension, int sortKey);
    bool takeStep(const TYFileRep& folder, std::size_t count, TYFileRep::RepArray& reps);

    // The indexes of the children listed, in the order shown. Any thread.
    std::vector<std::uint32_t> arrange() const;

    // The reps at the indexes, in that order.
    static TYFileRep::RepArray pick(const TYFileRep::RepArray& reps, const std::vector<std::uint32_t>& order);
    // The same, moving the reps out of `reps`.
    static TYFileRep::RepArray pick(TYFileRep::RepArray&& reps, const std::vector<std::uint32_t>& order);

    // The folder's change counter when the listing was taken.
    std::uint32_t folderVersion() const { return folderVersion_; }
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::string name;
        std::string other;   // the owner (key 4) or the group (key 5)
        std::optional<platform::Date> date;
        double size = 0;
        bool asFile = false;       // shown as a file, not a folder
        bool executable = false;   // asked only by the executables' filter
    };
    void sortIndexes(std::vector<std::uint32_t>& order) const;

    std::vector<Entry> entries_;
    std::string extension_;
    int filter_ = 1;
    int sortKey_ = 1;
    int arrangement_ = 1;   // folders and files apart: 2 files first, 3 folders first
    bool showHidden_ = false;
    bool reversed_ = false;
    std::uint32_t folderVersion_ = 0;
    std::optional<std::string> cursor_;   // the name of the last child taken
};

}   // namespace tessaray
