#include "tessaray/filetypes/TYAppScanPanel.h"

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

namespace {
// The longest the modal run idles between two event passes (seconds).
constexpr double kIdleBetweenPasses = 0.1;
}   // namespace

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

void TYAppScanPanel::runAppListPanel(bool searchAtOnce) {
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
    // 2. One event pass at a time while the flag is 1: whatever clears it
    // (the stop button, the end of a scan) ends the run, and a run stopped
    // any other way clears the flag.
    auto& app = Application::shared();
    Application::ModalSession* session = panel_ ? app.beginModalSession(*panel_) : nullptr;
    if (session && searchAtOnce) startScan();
    while (session && _appListStatusFlag == 1) {
        if (app.runModalSession(session) != Application::ModalResponseContinue) break;
        // Between passes the main thread waits for the next event, status
        // text or the scan's end (at most a short while) rather than
        // spinning while the scan works.
        platform::RunLoop::main().runUntil([] { return _appListStatusFlag != 1; }, kIdleBetweenPasses,
                                           platform::RunLoop::kModalMode);
    }
    _appListStatusFlag = 0;
    // 3. A scan still running stops at its next entry. What it handed to the
    // main thread (its last status texts, its end) runs while the panel is
    // still up, so that nothing of it reaches a later run of the panel.
    runner_.wait();
    if (session) platform::RunLoop::main().fireDue(platform::RunLoop::kModalMode);
    if (auto tables = runner_.takeTables(); tables && tablesHandler_) tablesHandler_(std::move(*tables));
    // 4.
    if (session) app.endModalSession(session);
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

}   // namespace tessaray
