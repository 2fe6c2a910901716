// Tessaray: the local-and-remote file browser.
#include "tessaray/app/TYAppController.h"
#include "tessaray/app/TYApplication.h"
#include "tessaray/model/TYFileRep.h"
#include "tessaray/model/TYProcessPanelManagerBase.h"
#include "tessaray/model/TYGlobals.h"
#include "platform/workspace/Workspace.h"
#include "tessaray/operations/TYLocalConnection.h"
#include "platform/core/Bundle.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/InterfaceFile.h"
#include "tessaray/remote/shell/TYRexecFileSystemRep.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <memory>

int main(int argc, char** argv) {
    using namespace tessaray;
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGWINCH, SIG_IGN);
    // A running instance takes the arguments, and this process ends.
    if (const int status = TYAppController::handArgumentsToRunningInstance(argc, argv); status >= 0) return status;
    // Without a display the windows would be drawn nowhere: say so and stop,
    // unless a toolkit platform is chosen on purpose.
    if (!platform::ui::Application::hasDisplay()) {
        std::fputs("Tessaray needs a graphical session: neither DISPLAY nor WAYLAND_DISPLAY is set.\n", stderr);
        return 1;
    }
    // A display that does not answer would make the toolkit abort.
    if (const std::string problem = platform::ui::Application::displayProblem(); !problem.empty()) {
        std::fprintf(stderr, "Tessaray needs a graphical session: %s.\n", problem.c_str());
        return 1;
    }
    platform::Bundle::setUpMain("tessaray");
    // The settings are the domain of the bundle's identifier.
    platform::Value identifier = platform::Bundle::main().objectForInfoDictionaryKey("CFBundleIdentifier");
    if (identifier.isString()) platform::UserDefaults::setStandardIdentifier(identifier.asString());
    platform::ui::Application& app = TYApplication::create(argc, argv);
    platform::ui::Application::useToolkitRunLoop();
    TYAppController::registerClass();
    // The local disk site hands its file operations to this class; the shell
    // sites are found by the name the protocol map gives.
    TYLocalConnection::registerClass();
    platform::ClassRegistry::shared().registerClass<TYRexecFileSystemRep>("TYRexecFileSystemRep");
    TYAppController::initializeApplicationClass();
    TYAppController::initializeClass();

    // The main interface file makes the controller, the application's
    // delegate, with its panels and menus; run() then launches.
    std::string error;
    auto mainInterface = platform::ui::InterfaceFile::load("MainMenu", app.weak_from_this().lock(), &error);
    if (!mainInterface) {
        platform::logLine(0, error);
        return 1;
    }
    // The URLs and files of the command line, once launch is done.
    TYAppController::openLaunchArguments();
    app.run();
    // No thread posts to the main loop any more: the mount table's watcher
    // would otherwise outlive the loop while the process exits.
    if (auto* controller = dynamic_cast<TYAppController*>(tyGlobals().appDelegate.get()))
        controller->stopWatchingMounts();
    // The panel's windows go before the toolkit does.
    tyGlobals().processPanelManager.reset();
    tyGlobals().appDelegate.reset();
    tyGlobals().workspace.reset();
    // So do the calls the main loop still holds (viewers released after
    // their site closed, delayed releases): dropped unrun now, they never
    // destroy a window in the clean-up at exit, after the toolkit's own.
    for (int round = 0; round < 16; ++round) {
        auto held = platform::RunLoop::setMain(std::make_shared<platform::RunLoop>());
        held.reset();
        if (platform::RunLoop::main().nextDueTime(platform::RunLoop::kDefaultMode) == platform::RunLoop::kForever)
            break;
    }
    return 0;
}
