// The application object of Tessaray: three Command-key shortcuts (Command
// is the Ctrl key here), the key and selection messages passed to the
// current viewer, the end of another application passed to the remote-edit
// monitor, the title path menu of the viewer windows (their folder path up
// to the site's root, or to the home folder of a home-only site) and the
// toolbar configuration the user saved last. Main thread.
#pragma once

#include "platform/core/NotificationCenter.h"
#include "platform/ui/Application.h"

namespace platform::ui {
class Menu;
class Window;
}   // namespace platform::ui

namespace tessaray {

class TYApplication : public platform::ui::Application {
public:
    TYApplication();
    ~TYApplication() override;

    // Makes the program's application object, with the program's arguments.
    static TYApplication& create(int& argc, char** argv);
    // The class initialiser: the viewers' path menu and the notice of saved
    // toolbar configurations take the platform's place (once).
    static void initialize();

    // Ctrl-1, Ctrl-. and Ctrl-` (with no other modifier) ask the delegate
    // for the inspector, the operations panel and the go-to-folder sheet,
    // each coalesced into one call; every other event goes the platform's way.
    void sendEvent(const platform::ui::Event& event) override;

    // Observes the workspace's notice that an application terminated (an
    // earlier observation is dropped first).
    void observeApplicationTermination();
    // Passes the notice to the remote-edit monitor.
    void workspaceAppQuit(const platform::Notification& notification);

    // Passed to the current viewer; nothing without one.
    void arrowKeyDown(const platform::ui::Event& event);
    void arrowKeyUp(const platform::ui::Event& event);
    void selectAll(const platform::Ref<platform::Object>& sender);

    // The path menu of the viewer window handling a Command-click: its shown
    // folder, then each parent up to the root (a home-only site stops at the
    // home folder), each item loading its folder in that viewer. Other
    // windows keep the platform's menu.
    static void fillPathMenu(platform::ui::Window& window, platform::ui::Menu& menu);
    // A toolbar's configuration was saved: its name is remembered for the
    // next start.
    static void toolbarConfigurationSaved(const std::string& name);

private:
    platform::NotificationCenter::Token terminationObserver_ = 0;
};

}   // namespace tessaray
