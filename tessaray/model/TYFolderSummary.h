// What a folder's status line tells of its children: their summed size (as
// TYFileRep::_recursiveSize answers it) and their distinct extensions (as
// filenameExtensionArray answers them), gathered in one walk that may be
// taken in steps, so that a folder of very many children is walked across
// several passes of the run loop instead of in one. Main thread.
#pragma once

#include "tessaray/model/TYFileRep.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace tessaray {

class TYFolderSummary {
public:
    enum Parts { SizePart = 1, ExtensionsPart = 2, BothParts = 3 };

    // Nothing walked yet; the folder's status and change counter of this
    // moment are kept.
    explicit TYFolderSummary(platform::Ref<const TYFileRep> folder, int parts = BothParts);

    // Walks at most `count` more children; answers true once every child
    // the parts need is walked.
    bool step(std::size_t count);
    bool isDone() const { return done_; }
    // Whether the part is gathered (asked for, and the folder was valid for the size).
    bool has(int part) const { return (parts_ & part) != 0; }
    const platform::Ref<const TYFileRep>& folder() const { return folder_; }
    // The folder's change counter when the walk began: a walk of a folder
    // that moved it since is stale.
    std::uint32_t folderVersion() const { return folderVersion_; }

    // Once done: the summed size, the child folders of unknown size summed
    // now (at once); -1 when a size is unknown or the folder was not valid.
    double size(int blockSize) const;
    // Once done: the extensions, sorted.
    StringArray extensions() const { return StringArray(found_.begin(), found_.end()); }

private:
    platform::Ref<const TYFileRep> folder_;
    int parts_;
    std::uint32_t folderVersion_;
    bool done_ = false;
    std::optional<std::string> cursor_;
    double sum_ = 0;
    bool unknown_ = false;          // a child that is not a folder has no size
    TYFileRep::RepArray folders_;   // child folders without a size of their own
    std::set<std::string, std::less<>> found_;
    std::string last_;   // the extension found last
};

}   // namespace tessaray
