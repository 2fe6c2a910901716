// What the file model asks of the application controller beyond the
// framework's controller. The program's application controller derives from
// ZNAppController (the framework's ZNDocumentControllerBase with windows)
// and from this; the one controller is kept in tyGlobals().appDelegate.
// The model uses the framework side too: currentDoc() (the current viewer)
// and freeDoc() (forgetting a closed site).
#pragma once

#include "tessaray/model/TYDisplayManagerBase.h"
#include "tessaray/model/TYGlobals.h"
#include "tessaray/model/TYModelTypes.h"
#include "platform/core/Object.h"
#include "platform/core/Format.h"
#include "platform/core/Value.h"

#include <string>
#include <vector>

namespace platform::ui {
class Window;
}

namespace tessaray {

class TYAppControllerBase {
public:
    virtual ~TYAppControllerBase() = default;

    // Sends updateDisplays to every open document (main thread). Callers
    // queue it with queueUpdateDisplays() so that many requests make one.
    virtual void updateDisplays() = 0;
    // Asks the application object to update its windows now (main thread).
    virtual void updateWindows() = 0;
    // The window of the current viewer, or null.
    virtual platform::Ref<platform::ui::Window> currentViewerWindow() = 0;
    // Full path of a site document for host, user and protocol; "" when the
    // support folder is not usable.
    virtual std::string docPathForHost(const std::string& host, const std::string& user,
                                       const std::string& protocol) = 0;
    // The support folder that holds the site documents (the folder of
    // docPathForHost's answers); "" when it is not usable.
    virtual std::string documentDirectory();
    // Alert in a sheet on the window (or an application-modal panel): the
    // message is the format filled with the arguments (names and server texts
    // go in the arguments, never the format). Empty default title shows "OK";
    // empty alternate or other titles leave those buttons out; with repeat
    // given a check box stops repeated questions and its state is written
    // back. Answers 1 default, 0 alternate, -1 other. Main thread.
    virtual int runAlertSheetInWindow(const platform::Ref<platform::ui::Window>& window, const std::string& title,
                                      const std::string& defaultButton, const std::string& alternateButton,
                                      const std::string& otherButton, int* repeat, const std::string& message,
                                      const std::vector<platform::FormatArg>& arguments) = 0;
    // The same for the operation of a process key, on that row's message
    // window. Main thread: a worker asks through askUserAndWait, which hands
    // the question over and waits for the answer.
    virtual int runAlertSheetForKey(const std::string& key, const std::string& title, const std::string& defaultButton,
                                    const std::string& alternateButton, const std::string& otherButton, int* repeat,
                                    const std::string& message, const std::vector<platform::FormatArg>& arguments) = 0;

    // The system beep (main thread).
    virtual void beep() = 0;
    // The display ID of the current viewer; "" when there is none.
    virtual std::string currentDisplayID() = 0;
    // The log-in panel window (null before it is loaded).
    virtual platform::Ref<platform::ui::Window> loginPanel() = 0;
    // The local disk site, made and loaded on first use; with a non-zero
    // flag its viewer windows are brought up too. Main thread.
    virtual platform::Ref<TYFileSystemRep> getLocalViewer(int flag) = 0;
    // Opens the log-in panel again, filled from the site's settings.
    virtual void reRunLoginPanelFor(const platform::Ref<TYFileSystemRep>& site) = 0;
    // Adds the site's log-in row and starts its log-in on a worker.
    virtual void launchNewConnection(const platform::Ref<TYFileSystemRep>& site) = 0;
    // The remembered toolbar configuration name ("" when none).
    virtual std::string defaultToolbarID() = 0;
    // Queues the inspector's update (it shows the current viewer's rep).
    virtual void queueInspectorUpdate() = 0;
    // Rebuilds the site menus 1 s from now, replacing a pending request.
    virtual void reloadConnectionMenusLater() = 0;
    // The local disk site is closing: the next request makes a new one.
    virtual void localViewerDidRelease() {}
    // A site is closing (its viewers go with it). Main thread.
    virtual void siteDidClose() {}
    // Opens the site-preferences panel on the site given as sender (a site,
    // else the current viewer's site). Main thread.
    virtual void showConnPrefs(const platform::Ref<platform::Object>& /*sender*/) {}
};

// Queues the controller's updateDisplays on the main run loop, coalesced
// (queueSelector); nothing without a controller. Main thread.
void queueUpdateDisplays();

class ZNDocumentControllerBase;
// The controller's framework side (null without a controller).
platform::Ref<ZNDocumentControllerBase> appFrameworkController();

}   // namespace tessaray
