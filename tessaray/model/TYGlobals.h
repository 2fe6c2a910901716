// The process-wide state of the file model, the operations and the remote
// sites, in one place. The program's start-up fills it on the main thread
// before any operation runs; tests start from reset() and put in the doubles
// they need.
#pragma once

#include "platform/core/Object.h"
#include "platform/core/Value.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
class Workspace;
}

namespace tessaray {

class TYAppControllerBase;
class TYProcessPanelManagerBase;

struct TYGlobals {
    // The program's application controller (null before start-up).
    platform::Ref<TYAppControllerBase> appDelegate;
    // The program's operations panel (main thread only). Without one no
    // operation can be started.
    platform::Ref<TYProcessPanelManagerBase> processPanelManager;
    // What the model tells the desktop about files it changed and asks it to
    // open or show; without one nothing is told.
    std::shared_ptr<platform::Workspace> workspace;
    // The application-defaults dictionary (the suffix and type mappings of
    // the user, key TYSuffixDefaults: extension -> application entry), read
    // at start-up and written back when the program quits. Main thread only.
    platform::Dictionary appDefaults;
    // The file names that whole-tree operations pass over (the user default
    // TYFileNamesToIgnore). Written on the main thread before any operation
    // runs; read by every worker afterwards. Empty until set.
    std::vector<std::string> ignoreFiles;

    // The lock of progress reporting. A worker holds it while it changes the
    // progress counters and texts of its operation (or of its site's own
    // row); the operations panel holds it while it reads them for display
    // and while it cancels an operation. It is recursive because a cancel,
    // made with the lock held, calls into the operation object, whose own
    // updates take it again.
    std::recursive_mutex threadLock;
    // Taken around the reaping of a child process, by every part of the
    // program that reaps one. When a cancel also needs it, the order is
    // threadLock first, then waitLock.
    std::mutex waitLock;
    // Taken around every trace line printed to standard output.
    std::mutex printLock;

    // Forgets the controller, the panel, the workspace, the defaults and the
    // ignored names (the locks stay: they may be held). Tests, between cases.
    void reset();
};

// The one instance of the process.
TYGlobals& tyGlobals();

}   // namespace tessaray
