// Brimfile: the two-pane FTP client.
#include "brimfile/ui/BrimfileApp.h"

#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Application.h"

#include <csignal>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    // Without a display the windows would be drawn nowhere: say so and stop,
    // unless a toolkit platform is chosen on purpose.
    if (!platform::ui::Application::hasDisplay()) {
        std::fputs("Brimfile needs a graphical session: neither DISPLAY nor WAYLAND_DISPLAY is set.\n", stderr);
        return 1;
    }
    // A display that does not answer would make the toolkit abort.
    if (const std::string problem = platform::ui::Application::displayProblem(); !problem.empty()) {
        std::fprintf(stderr, "Brimfile needs a graphical session: %s.\n", problem.c_str());
        return 1;
    }
    std::signal(SIGPIPE, SIG_IGN);
    platform::Bundle::setUpMain("brimfile");
    // The preferences are the domain of the bundle's identifier.
    platform::Value identifier = platform::Bundle::main().objectForInfoDictionaryKey("CFBundleIdentifier");
    if (identifier.isString()) platform::UserDefaults::setStandardIdentifier(identifier.asString());
    platform::ui::Application::create(argc, argv);
    platform::ui::Application::useToolkitRunLoop();
    return brimfile::BrimfileMain(argc, argv);
}
