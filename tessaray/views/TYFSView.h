// The abstract view of a viewer window: the column browser, the list and the
// icons derive from it. Every operation has a harmless default, so a kind of
// view overrides only what it needs.
#pragma once

#include "tessaray/model/TYFileRep.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <vector>

namespace platform::ui {
class Event;
}

namespace tessaray {

class TYDisplayManager;

class TYFSView : public platform::ui::View {
public:
    using RepRef = platform::Ref<TYFileRep>;

    TYFSView();
    explicit TYFSView(const platform::ui::Rect& frame);
    ~TYFSView() override;

    virtual void resetFirstResponder() {}
    virtual bool hasVisibleSelection() { return false; }
    virtual bool hasLinkTarget() { return false; }
    virtual void sizeToFit() {}
    virtual RepRef previousSelectionByName() { return nullptr; }
    virtual RepRef nextSelectionByName() { return nullptr; }
    virtual RepRef repForColumn(int /*column*/) { return nullptr; }
    virtual std::vector<RepRef> displayedReps() { return {}; }
    virtual void startEditRepName(const RepRef& /*rep*/) {}
    virtual void windowDidResize() {}
    virtual void windowWillResize() {}
    virtual void updateDisplays() {}
    virtual void resetDisplays() {}
    virtual void makeColumnCurrent(int /*column*/) {}
    virtual void readjustWidthFor(int /*columns*/) {}
    virtual void deselectAll() {}
    virtual void unload() {}
    virtual int currentLoadedColumn() { return -1; }
    virtual int columns() { return 0; }
    virtual void makeColumnFor(int /*column*/) {}
    virtual void selectRep(const RepRef& /*rep*/) {}
    // Loads a chain of folders from the root down; the reps actually shown.
    virtual std::vector<RepRef> loadPath(const std::vector<RepRef>& /*reps*/) { return {}; }
    virtual void keyDownInColumn(const platform::ui::Event& /*event*/, int /*column*/) {}
    virtual void keyUpInColumn(const platform::ui::Event& /*event*/, int /*column*/) {}
    virtual void arrowKeyUp(const platform::ui::Event& /*event*/) {}
    virtual void arrowKeyDown(const platform::ui::Event& /*event*/) {}
    // Type-ahead: the first rep whose name begins with the text.
    virtual RepRef repWithNameApprox(const std::string& /*text*/) { return nullptr; }
    virtual void selectAll(const platform::Ref<platform::Object>& /*sender*/) {}
    // The user clicked an item; kinds of view answer what they loaded.
    virtual RepRef cellClicked(const platform::Ref<platform::Object>& sender);
    // Shows the rep and answers the rep current afterwards (an ancestor when
    // the load stopped early); null when nothing could be shown.
    virtual RepRef loadRep(const RepRef& rep);
    virtual int numberOfItems() { return 0; }

    platform::Ref<TYFileSystemRep> fileSystemRep() const { return fileSystemRep_.lock(); }
    virtual void fileSystemRep(const platform::Ref<TYFileSystemRep>& site) { fileSystemRep_ = site; }
    platform::Ref<TYDisplayManager> displayManager() const { return displayManager_.lock(); }
    virtual void displayManager(const platform::Ref<TYDisplayManager>& manager) { displayManager_ = manager; }
    virtual RepRef directoryRep() const { return directoryRep_; }
    void directoryRep(const RepRef& rep);
    std::uint32_t currentVersion() const { return currentVersion_; }
    void currentVersion(std::uint32_t version) { currentVersion_ = version; }
    int wantsCleanLoad() const { return wantsCleanLoad_; }
    void wantsCleanLoad(int mode) { wantsCleanLoad_ = mode; }
    int hasTerminated() const { return hasTerminated_; }
    virtual void hasTerminated(int flag) { hasTerminated_ = flag; }

private:
    platform::Weak<TYDisplayManager> displayManager_;
    platform::Weak<TYFileSystemRep> fileSystemRep_;
    RepRef directoryRep_;
    std::uint32_t currentVersion_ = 0;
    int wantsCleanLoad_ = 0;
    int hasTerminated_ = 0;
};

}   // namespace tessaray
