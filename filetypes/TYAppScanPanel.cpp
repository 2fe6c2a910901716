#include "filetypes/TYAppScanPanel.h"

#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Panel.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

namespace tessaray {

using platform::ui::Application;

void TYAppScanPanel::setOutlets(const platform::Ref<platform::ui::Panel>& panel,
                                const platform::Ref<platform::ui::TextView>& editText,
                                const platform::Ref<platform::ui::TextField>& statusText) {
    panel_ = panel;
    editText_ = editText;
    statusText_ = statusText;
}

void TYAppScanPanel::displayAppListMessage(const std::string& text) {
    if (statusText_) statusText_->setStringValue(text);
}

void TYAppScanPanel::runAppListPanel() {
    auto& defaults = platform::UserDefaults::standard();
    // 1.
    std::string joined;
    for (const auto& folder : defaults.array("TYAppSearchPath")) {
        if (!joined.empty()) joined += ";";
        joined += folder.stringValue();
    }
    if (editText_) editText_->setString(joined);
    displayAppListMessage("");
    _appListStatusFlag = 1;
    // 2. The modal run goes on while the flag is 1: whatever clears it (the
    // stop button, the end of a scan) ends the run too, and a run ended any
    // other way clears the flag.
    if (panel_ && _appListStatusFlag == 1) Application::shared().runModalForWindow(*panel_);
    _appListStatusFlag = 0;
    // 3. A scan still running stops at its next entry.
    runner_.wait();
    if (auto tables = runner_.takeTables(); tables && tablesHandler_) tablesHandler_(std::move(*tables));
    // 4.
    if (panel_) panel_->orderOut();
    // 5. Stored split at ";" only.
    const std::string edited = editText_ ? editText_->string() : joined;
    platform::Array folders;
    std::size_t start = 0;
    for (;;) {
        const auto semicolon = edited.find(';', start);
        folders.push_back(platform::Value(edited.substr(start, semicolon - start)));
        if (semicolon == std::string::npos) break;
        start = semicolon + 1;
    }
    defaults.set("TYAppSearchPath", platform::Value(folders));
    defaults.synchronize();
}

void TYAppScanPanel::startScan() {
    if (runner_.isRunning()) return;
    const std::string text = editText_ ? editText_->string() : "";
    std::vector<std::string> noScan;
    for (const auto& folder : platform::UserDefaults::standard().array("TYNoScanLocalDirs"))
        if (folder.isString()) noScan.push_back(folder.asString());
    // Status texts and the end of the scan reach the panel through the main
    // run loop; the scan's thread touches no interface object.
    const std::string scanning = platform::localizedString("Scanning %@");
    platform::Weak<platform::ui::TextField> status = statusText_;
    platform::Weak<platform::ui::Panel> panel = panel_;
    auto loop = platform::RunLoop::mainLoop();
    runner_.startScan(
        text, std::move(noScan),
        [loop, status, scanning](const std::string& folder) {
            loop->post([status, text = platform::format(scanning, folder)] {
                if (auto field = status.lock()) field->setStringValue(text);
            });
        },
        iconPaths_,
        [loop, panel] {
            loop->post([panel] {
                auto p = panel.lock();
                auto& app = Application::shared();
                if (p && app.modalWindow() == p.get()) app.stopModal();
            });
        });
}

void TYAppScanPanel::abortScan() {
    _appListStatusFlag = 0;
    auto& app = Application::shared();
    if (panel_ && app.modalWindow() == panel_.get()) app.stopModal();
}

} // namespace tessaray
