// The connection preference pane of shell sites: the login shell and the
// search path, on top of the common settings of remote sites. It edits an
// open site or the stored dictionary of a site that is not open. A new
// shell for an open site is tried on the host before it is taken; a change
// of the search path alone is saved without asking the host.
//
// Threads: main thread only (the shell check waits for the host's replies).
#pragma once

#include "platform/core/Format.h"
#include "platform/ui/InterfaceFile.h"
#include "tessaray/app/TYRemoteConnPrefManager.h"

#include <string>
#include <vector>

namespace platform::ui {
class TabView;
class TextField;
class View;
}   // namespace platform::ui

namespace tessaray {

class TYRexecFileSystemRep;

class TYRexecConnPrefManager : public TYRemoteConnPrefManager, public platform::ui::InterfaceAwaking {
public:
    // The shared pane, made on first use with the interface file "RexecPrefs".
    static platform::Ref<TYRexecConnPrefManager> connPrefManager();
    // Whether the shared pane exists and edits the site.
    static int isFsRepLoaded(const platform::Ref<TYFileSystemRep>& site);
    // The default dictionary of a new shell site: the "DEFAULT" entry of
    // the command templates without its commands, over the common defaults.
    static platform::Dictionary newPrefDict();
    static std::string fileSystemRepClass() { return "TYRexecFileSystemRep"; }

    // Takes the pane's view out of the interface file's holder window.
    void awakeFromInterface(platform::ui::InterfaceFile& file) override;
    platform::Ref<platform::ui::View> connPrefView() const override { return connPrefView_; }
    platform::Ref<platform::ui::TextField> remoteShellText() const { return remoteShellText_; }
    platform::Ref<platform::ui::TextField> pathText() const { return pathText_; }
    // The tab view of the panel that shows the pane (set by that panel).
    platform::Ref<platform::ui::TabView> tabView() const { return tabView_; }
    void tabView(const platform::Ref<platform::ui::TabView>& view) { tabView_ = view; }

    int isUpdated() override;
    // Whether the program exists on the open site's host (and, for a shell,
    // starts there and is Bourne compatible): 1, or 0 after an alert.
    int verifyProgramPath(const std::string& path, const std::string& label, int isShell);
    // Applies the pane to what it edits; the pane's window is closed.
    void setPreferences() override;
    void writePrefsToDict(platform::Dictionary& dict) override;
    void refreshPrefsPanel() override;
    void resetDefaults() override;

private:
    platform::Ref<TYRexecFileSystemRep> rexecSite() const;
    void alert(const std::string& message, const std::vector<platform::FormatArg>& arguments);

    platform::Ref<platform::ui::TextField> remoteShellText_;
    platform::Ref<platform::ui::TextField> pathText_;
    platform::Ref<platform::ui::Window> _tmpWindow;
    platform::Ref<platform::ui::View> connPrefView_;
    platform::Ref<platform::ui::TabView> tabView_;
    platform::Ref<platform::ui::InterfaceFile> interfaceFile_;
};

}   // namespace tessaray
