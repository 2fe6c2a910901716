#include "tessaray/model/TYFolderSummary.h"

#include <utility>

namespace tessaray {

TYFolderSummary::TYFolderSummary(platform::Ref<const TYFileRep> folder, int parts)
    : folder_(std::move(folder)), parts_(parts), folderVersion_(folder_->currentVersion()) {
    // Without a valid folder there is no size to sum.
    if (folder_->repStatus() != TYRepStatus::Valid) parts_ &= ~SizePart;
    done_ = parts_ == 0;
}

bool TYFolderSummary::step(std::size_t count) {
    if (done_) return true;
    const bool more = folder_->visitChildren(cursor_, count, [this](const platform::Ref<TYFileRep>& child) {
        if ((parts_ & SizePart) && !unknown_) {
            const double size = child->fSize();
            if (size >= 0)
                sum_ += size;
            else if (child->isDirectory())
                folders_.push_back(child);
            else
                unknown_ = true;
        }
        if (parts_ & ExtensionsPart) {
            // A run of names of one extension (the usual case in a large
            // folder, whose names come sorted) adds it once.
            const std::string extension = child->filenameExtension();
            if (extension.empty() || extension.find(' ') != std::string::npos || extension == last_) return;
            last_ = extension;
            found_.emplace(extension);
        }
    });
    // The size alone is known to be unknown at the first child without one.
    done_ = !more || (parts_ == SizePart && unknown_);
    return done_;
}

double TYFolderSummary::size(int blockSize) const {
    if (!(parts_ & SizePart) || unknown_) return -1;
    double sum = sum_;
    for (const auto& folder : folders_) {
        const double size = folder->_recursiveSize(blockSize);
        if (size < 0) return -1;
        sum += size;
    }
    return sum;
}

}   // namespace tessaray
