// The controller's application search panel: the panel of the main
// interface file runs the application scan; what the scan found becomes the
// icon service's tables and is written to the application-defaults file.
#include "tessaray/app/TYAppController.h"

#include "tessaray/filetypes/ImageServer.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/ui/Actions.h"
#include "platform/ui/ThemeIcon.h"
#include "tessaray/views/TYViewerGlobals.h"

namespace tessaray {

void TYAppController::awakeAppListPanel() {
    using S = platform::Selector;
    platform::ui::Actions::registerOnce<TYAppScanPanel>({
        S::method<TYAppController>("startScan:", &TYAppController::startScan),
        S::method<TYAppController>("abortScan:", &TYAppController::abortScan),
    });
    // Once, from the main interface file: later interface files the
    // controller owns hold no such panel.
    if (appScanPanel_.panel() || !appListPanel_) return;
    appScanPanel_.setOutlets(appListPanel_, appListEditText_, appListText_);
    platform::Weak<TYAppController> weak = selfAs<TYAppController>();
    appScanPanel_.setTablesHandler([weak](TYAppScanTables tables) {
        if (auto me = weak.lock()) me->takeAppScanTables(std::move(tables));
    });
    ImageServer::appListPanelRunner() = [weak](bool searchAtOnce) {
        if (auto me = weak.lock()) me->runAppListPanel(searchAtOnce);
    };
}

namespace {

// Desktop entries show the theme's icon of their types (else their own
// Icon), found on the scan's thread in the theme named here.
void setThemeIconFinder(TYAppScanPanel& panel) {
    const std::string theme = platform::ui::iconThemeName();
    const int size = viewerGlobals().tyImageSize;
    panel.setIconPathFinder([theme, size](const std::string& mimeType, const std::string& icon) {
        std::string path = platform::ui::themeIconFileForMimeType(mimeType, size, theme);
        if (path.empty() && !icon.empty()) path = platform::ui::themeIconFile(icon, size, theme);
        return path;
    });
}

}   // namespace

void TYAppController::runAppListPanel(bool searchAtOnce) {
    if (searchAtOnce) setThemeIconFinder(appScanPanel_);
    appScanPanel_.runAppListPanel(searchAtOnce);
}

void TYAppController::startScan(const platform::Ref<platform::Object>&) {
    setThemeIconFinder(appScanPanel_);
    appScanPanel_.startScan();
}

void TYAppController::abortScan(const platform::Ref<platform::Object>&) { appScanPanel_.abortScan(); }

void TYAppController::displayAppListMessage(const std::string& text) { appScanPanel_.displayAppListMessage(text); }

void TYAppController::takeAppScanTables(TYAppScanTables tables) {
    suffixDict = std::move(tables.suffixDict);
    typeDict = std::move(tables.typeDict);
    // Stored also after a stop, empty tables included.
    if (defaultsPath_.empty()) return;
    tyGlobals().appDefaults["TYSuffixMappings"] = platform::Value(suffixDict);
    tyGlobals().appDefaults["TYTypeMappings"] = platform::Value(typeDict);
    std::string error;
    if (!platform::PropertyList::write(platform::Value(tyGlobals().appDefaults), defaultsPath_,
                                       platform::PropertyListFormat::XML, &error))
        platform::logLine(0, "Cannot write " + defaultsPath_ + ": " + error);
}

}   // namespace tessaray
