// The application search panel: shows the search path for editing, a
// search and a stop button and a status line, and runs the application
// scan. The panel runs modally until the scan ends or the user stops it;
// the main thread does nothing else meanwhile, and takes the scan's tables
// over once the scan's thread has finished. The application controller owns
// one and passes its outlets and actions to it. Main thread.
#pragma once

#include "tessaray/filetypes/TYAppScanRunner.h"
#include "platform/core/Object.h"

#include <functional>
#include <string>

namespace platform::ui {
class Panel;
class TextField;
class TextView;
}   // namespace platform::ui

namespace tessaray {

class TYAppScanPanel {
public:
    // The panel (appListPanel), the edited search path (appListEditText) and
    // the status line (appListText).
    void setOutlets(const platform::Ref<platform::ui::Panel>& panel,
                    const platform::Ref<platform::ui::TextView>& editText,
                    const platform::Ref<platform::ui::TextField>& statusText);

    // Shows TYAppSearchPath joined with ";" and runs the panel modally, one
    // event pass at a time, until a scan ends, stop is pressed or the modal
    // run is ended otherwise; waits for a running scan to finish,
    // hands its tables to the tables handler, closes the panel, and stores
    // the edited text split at ";" as TYAppSearchPath (written at once).
    // With searchAtOnce the search starts as the panel opens, and the panel
    // closes by itself when it is done.
    void runAppListPanel(bool searchAtOnce = false);
    // The search button: starts a scan of the edited text, unless one runs.
    void startScan();
    // The stop button.
    void abortScan();
    // The status line ("" for an empty one).
    void displayAppListMessage(const std::string& text);

    // Receives what a scan found, when it ended or was stopped, before
    // runAppListPanel returns.
    void setTablesHandler(std::function<void(TYAppScanTables)> handler) { tablesHandler_ = std::move(handler); }
    // The theme icons of desktop entries (see TYAppScan).
    void setIconPathFinder(TYAppScan::IconPathFinder finder) { iconPaths_ = std::move(finder); }

    platform::Ref<platform::ui::Panel> panel() const { return panel_; }
    TYAppScanRunner& runner() { return runner_; }

private:
    platform::Ref<platform::ui::Panel> panel_;
    platform::Ref<platform::ui::TextView> editText_;
    platform::Ref<platform::ui::TextField> statusText_;
    std::function<void(TYAppScanTables)> tablesHandler_;
    TYAppScan::IconPathFinder iconPaths_;
    TYAppScanRunner runner_;
};

}   // namespace tessaray
