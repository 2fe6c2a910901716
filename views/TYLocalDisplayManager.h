// The display manager of the local disk's viewer windows. Here: restoring a
// saved viewer whose folder may have gone (the path is repaired to the
// nearest readable ancestor, else the home folder) and the local shelf.
#pragma once

#include "views/TYDisplayManager.h"

#include <functional>
#include <string>

namespace tessaray {

class TYLocalDisplayManager : public TYDisplayManager {
public:
    static platform::Ref<TYLocalDisplayManager> newLocalManager();
    platform::Ref<TYDisplayManager> makeSameKind() const override;

    int loadFromDictAnswer(const platform::Dictionary& dict) override;
    ShelfMatrixFactory shelfMatrixClass() const override;

    // The saved path made readable: the path itself, else its nearest
    // readable ancestor, else the user's home folder. changed tells whether
    // it differs from the path given.
    static std::string repairedPath(const std::string& path, bool* changed);
    // Whether an item at the path can be read (the file manager's answer;
    // tests replace it, null restores it).
    using ReadableCheck = std::function<bool(const std::string& path)>;
    static void setReadableCheck(ReadableCheck check);

    std::string className() const override { return "TYLocalDisplayManager"; }
};

} // namespace tessaray
