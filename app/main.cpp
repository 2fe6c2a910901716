// Tessaray: the local-and-remote file browser.
#include "framework/ZNAppController.h"
#include "model/TYFileRep.h"
#include "model/TYProcessPanelManagerBase.h"
#include "model/TYWorkspace.h"
#include "operations/TYLocalConnection.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/workspace/DesktopWorkspace.h"
#include "platform/workspace/Sound.h"
#include "views/TYProcessPanelManager.h"

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    // Without a display the windows would be drawn nowhere: say so and stop,
    // unless a toolkit platform is chosen on purpose.
    if (!platform::ui::Application::hasDisplay()) {
        std::fputs("Tessaray needs a graphical session: neither DISPLAY nor WAYLAND_DISPLAY is set.\n", stderr);
        return 1;
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGWINCH, SIG_IGN);
    platform::Bundle::setUpMain("tessaray");
    platform::ui::Application& app = platform::ui::Application::create(argc, argv);
    platform::ui::Application::useToolkitRunLoop();
    tessaray::ZNAppController::registerFrameworkClasses();
    // The local disk site hands its file operations to this class.
    tessaray::TYLocalConnection::registerClass();
    // The desktop answers opening, whole-item file operations and the Trash;
    // its Duplicate names copies as the file model does.
    tessaray::_TYWorkspace = std::make_shared<platform::DesktopWorkspace>(
        [](const std::string& name, const std::vector<std::string>& inUse) {
            return tessaray::TYFileRep::duplicateNameFor(name, inUse);
        });

    // The main interface file makes the application's delegate and its menus.
    std::string error;
    auto mainInterface = platform::ui::InterfaceFile::load("MainMenu", app.weak_from_this().lock(), &error);
    if (!mainInterface) {
        platform::logLine(0, error);
        return 1;
    }
    // The success sound of file operations.
    tessaray::TYFileRep::setSoundLoader(
        [](const std::string& path) -> platform::Ref<platform::Object> { return platform::Sound::fromFile(path); });
    // The operations panel: the registry every operation starts through.
    auto processPanel = tessaray::TYProcessPanelManager::loadFromInterface(&error);
    if (!processPanel) {
        platform::logLine(0, error);
        return 1;
    }
    tessaray::_processPanelManager = processPanel;
    app.finishLaunching();
    // Until the program's own controller runs the start, open an untitled document.
    if (tessaray::ZNAppController* controller = tessaray::ZNAppController::shared()) controller->newDocument(nullptr);
    app.run();
    // The panel's windows go before the toolkit does.
    tessaray::_processPanelManager.reset();
    tessaray::_TYWorkspace.reset();
    return 0;
}
