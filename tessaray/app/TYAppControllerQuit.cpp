// Quitting: operations still running are named and the user chooses
// between letting them go on (Cancel) and stopping them (Quit); then the
// toolbar choice, every remote site closed (each saves its document), the
// local site's state and the application defaults saved.
#include "tessaray/app/TYAppController.h"
#include "tessaray/app/TYRemoteMethods.h"

#include "tessaray/foundation/NSUserDefaultsAdditions.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYGlobals.h"
#include "tessaray/model/TYOpInfo.h"
#include "tessaray/operations/TYThreadArgument.h"
#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "tessaray/views/TYProcessCell.h"
#include "tessaray/views/TYProcessPanelManager.h"

#include <unistd.h>

namespace tessaray {

namespace {

// The rows of operations that change something (transfers, edited
// documents, file operations); loads and look-ups only read and are not
// asked about.
std::vector<platform::Ref<TYProcessCell>> runningOperations() {
    auto panel = std::dynamic_pointer_cast<TYProcessPanelManager>(tyGlobals().processPanelManager);
    std::vector<platform::Ref<TYProcessCell>> running;
    if (!panel) return running;
    for (const auto& cell : panel->processCells()) {
        const TYOpInfo& info = opInfo(cell->op());
        if (!info.loads &&
            (info.pass != TYOpPass::Single || info.document || info.reload != TYOpReload::None || info.changesVolume))
            running.push_back(cell);
    }
    return running;
}

}   // namespace

bool TYAppController::confirmQuit() {
    if (quitAsked_) return false;   // the question is on screen already
    // An operation whose work has ended is not asked about, though the poll
    // has not handed its result over yet.
    TYThreadArgument::deliverFinished();
    auto running = runningOperations();
    if (running.empty()) return true;
    std::string names;
    constexpr std::size_t kNamed = 8;
    for (std::size_t i = 0; i < running.size() && i < kNamed; ++i) names += "\n" + running[i]->makeTitleString(0);
    if (running.size() > kNamed)
        names += "\n" +
                 platform::format(platform::localizedString("and %d more"), static_cast<int>(running.size() - kNamed));
    quitAsked_ = true;
    const int answer = runAlertSheetInWindow(
        nullptr, platform::localizedString("Quit"), platform::localizedString("Cancel"),
        platform::localizedString("Quit"), "", nullptr,
        platform::localizedString("These operations are still running:%@\n\nQuitting stops them; a "
                                  "file not yet transferred whole is left under its partial "
                                  "name."),
        {names});
    quitAsked_ = false;
    if (answer != 0) return false;
    // Stopped as by their Stop buttons: a transfer cut short keeps its
    // partial file, never the file's own name.
    for (const auto& cell : runningOperations()) {
        cell->killProcess(nullptr);
        cell->reallyKillprocess();
    }
    return true;
}

bool TYAppController::applicationShouldTerminate() {
    if (!confirmQuit()) return false;
    quitting_ = true;
    if (!newDummyDragAppPath_.empty()) ::unlink(newDummyDragAppPath_.c_str());
    if (!defaultToolbarID_.empty()) writePersistentDefaults("TYDefaultToolbarID", defaultToolbarID_);
    const auto documents = docArray();
    for (const auto& document : documents) {
        auto site = std::dynamic_pointer_cast<TYFileSystemRep>(document);
        if (site && site != localViewer_) site->closeConnection();
    }
    if (localViewer_) localViewer_->saveState(nullptr);
    saveSuffixInfo();
    // No more requests: the process ends now.
    stopRequestServices();
    return true;
}

}   // namespace tessaray
