// The display manager of the local disk's viewer windows. Here: restoring a
// saved viewer whose folder may have gone (the path is repaired to the
// nearest readable ancestor, else the home folder), the local shelf, every
// load listing its folder again from the disk, typed paths that do not
// exist refused, ejecting removable volumes and the window titled with the
// shown folder's name.
#pragma once

#include "tessaray/views/TYDisplayManager.h"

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

    // A folder is listed again from the disk each time it is shown.
    void loadRepResetHistory(const RepRef& rep, int flag) override;
    // A path with nothing there gets the "%@ does not exist" sheet and the
    // view stays as it was.
    void selectPathWithString(const std::string& path) override;
    // Also titles the window with the shown folder's name.
    void currentFileRep(const RepRef& rep) override;
    using TYDisplayManager::currentFileRep;
    void ejectMedia(const platform::Ref<platform::Object>& sender);
    // Unmounts and ejects a removable volume through the workspace; a
    // failure shows its reason in a sheet. Anything else: nothing.
    void ejectRep(const RepRef& rep) override;

    // The local info box (kind and creation date too) is the one shown.
    platform::Ref<platform::ui::Box> inspectorBox() const override { return infoBoxL_.box; }
    using TYDisplayManager::inspectorBox;
    void setupInspector() override;
    void updateInspector() override;
    void resetDisplays() override;
    const InfoBox& localInfoBox() const { return infoBoxL_; }

    std::string className() const override { return "TYLocalDisplayManager"; }
};

}   // namespace tessaray
