// What a site asks of its viewers (the display managers of its viewer
// windows). The viewer controller class derives from this; TYDisplayManagerClass
// is the class side that sites reach by class name.
#pragma once

#include "tessaray/model/TYModelTypes.h"
#include "tessaray/model/TYProcessCellBase.h"
#include "platform/core/Object.h"
#include "platform/core/Value.h"

#include <string>
#include <vector>

namespace platform::ui {
class Window;
}

namespace tessaray {

class TYDisplayManagerBase {
public:
    virtual ~TYDisplayManagerBase() = default;

    // The viewer's identifier.
    virtual std::string displayID() const = 0;
    // The viewer's window (null before its interface file is loaded).
    virtual platform::Ref<platform::ui::Window> window() const = 0;
    // Whether that window is on screen.
    virtual bool isWindowVisible() const = 0;
    // The reps the viewer shows (its shelf and its current view).
    virtual std::vector<platform::Ref<TYFileRep>> displayedReps() const = 0;

    // Messages a site fans out to its viewers.
    virtual void unload() = 0;
    virtual void hasTerminated(int flag) = 0;
    virtual void displayWindow(int flag) = 0;
    virtual void updateViewer() = 0;
    virtual void resetDisplays() = 0;
    virtual void updateDisplays() = 0;
    virtual void pathDeleted(const std::string& path) = 0;
    virtual void displayAvailSpace() = 0;
    virtual void selectParentOf(const platform::Ref<TYFileRep>& rep) = 0;
    virtual void dragMenuCallBack(const platform::Ref<platform::Object>& argument) = 0;
    // An operations-panel row was added for one of the site's reps.
    virtual void operationStarted() = 0;
    virtual void removeProgressBar() = 0;
    // Percent of the operation of the key; 101 means not measurable.
    virtual void percentOfProgress(int percent, const std::string& key) = 0;
    // A successful operation this viewer started has ended (its row).
    virtual void operationFinished(const platform::Ref<TYProcessCellBase>& cell) = 0;
    // Shows the rep (its folder, with the rep selected when it is a file).
    virtual void loadRep(const platform::Ref<TYFileRep>& rep) = 0;
    // Set-up of a site's first viewer: its toolbar (with the configuration
    // name when not empty) and the inspector's link to it.
    virtual void setupToolbar(const std::string& configurationName) = 0;
    virtual void setupInspector() = 0;

    // The site document's part of a viewer: its state as a dictionary, and
    // a viewer made from the class restored from such a dictionary (the start
    // rep and the site are given first).
    virtual platform::Dictionary stateDict() const { return {}; }
    virtual void initRep(const platform::Ref<TYFileRep>& /*rep*/) {}
    virtual void fileSystemRep(const platform::Ref<TYFileSystemRep>& /*site*/) {}
    virtual void loadFromDict(const platform::Dictionary& /*dict*/) {}
    // Puts the rep in the first empty slot of the shelf, row by row; nothing
    // when it is on the shelf already.
    virtual void dropRepInAvailableCell(const platform::Ref<TYFileRep>& /*rep*/) {}
};

// The class side of a viewer class. A viewer class registers its class
// object under its class name in platform::ClassRegistry (the factory
// answers the one class object), so that sites reach it by name.
class TYDisplayManagerClass {
public:
    virtual ~TYDisplayManagerClass() = default;

    // A new viewer of the same site, root, style and current rep; null when
    // the viewer has no root.
    virtual platform::Ref<TYDisplayManagerBase> duplicateViewer(const platform::Ref<TYDisplayManagerBase>& viewer) = 0;
    // A new viewer of the site rooted at the root rep, showing loadRep; mode
    // 2 makes the first viewer of a site, type is the viewer style.
    virtual platform::Ref<TYDisplayManagerBase>
    getNewViewerRootedAt(const platform::Ref<TYFileRep>& root, const platform::Ref<TYFileSystemRep>& site,
                         const platform::Ref<TYDisplayManagerBase>& forViewer, int mode, int type,
                         const platform::Ref<TYFileRep>& loadRep) = 0;

    // A new viewer not yet given its site or state (null when the class
    // makes none).
    virtual platform::Ref<TYDisplayManagerBase> newViewer() { return nullptr; }

    // The class object registered under the name; null when none is.
    static platform::Ref<TYDisplayManagerClass> named(const std::string& className);
};

}   // namespace tessaray
