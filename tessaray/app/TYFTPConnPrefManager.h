// The connection preference pane of FTP sites: account, copying links, the
// "-a" listing flag, passive mode, transfer type and MacBinary mode, on top
// of the common settings of remote sites. It edits an open site or the
// stored dictionary of a site that is not open.
//
// Threads: main thread only.
#pragma once

#include "tessaray/app/TYRemoteConnPrefManager.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/InterfaceFile.h"

#include <string>

namespace platform::ui {
class Button;
class PopUpButton;
class TextField;
class View;
}   // namespace platform::ui

namespace tessaray {

class TYFTPFileSystemRep;

class TYFTPConnPrefManager : public TYRemoteConnPrefManager, public platform::ui::InterfaceAwaking {
public:
    ~TYFTPConnPrefManager() override;
    // The shared pane, made on first use with the interface file "FTPPrefs".
    static platform::Ref<TYFTPConnPrefManager> connPrefManager();
    // Whether the shared pane exists and edits the site.
    static int isFsRepLoaded(const platform::Ref<TYFileSystemRep>& site);
    static std::string fileSystemRepClass() { return "TYFTPFileSystemRep"; }

    // Takes the pane's view out of the interface file's holder window.
    void awakeFromInterface(platform::ui::InterfaceFile& file) override;
    platform::Ref<platform::ui::View> connPrefView() const override { return connPrefView_; }
    platform::Ref<platform::ui::Button> copyLinkButton() const { return copyLinkButton_; }
    platform::Ref<platform::ui::Button> contControlButton() const { return contControlButton_; }
    platform::Ref<platform::ui::Button> useAFlagButton() const { return useAFlagButton_; }
    platform::Ref<platform::ui::Button> pasvButton() const { return pasvButton_; }
    platform::Ref<platform::ui::PopUpButton> macbPopup() const { return macbPopup_; }
    platform::Ref<platform::ui::PopUpButton> transferTypePopup() const { return transferTypePopup_; }
    platform::Ref<platform::ui::TextField> accountText() const { return accountText_; }

    // Whether anything differs from the open site or the stored dictionary
    // (a missing "-a" flag or transfer type counts as the user default).
    int isUpdated() override;
    // Applies the pane to the open site, saves it and closes the pane's window.
    void setPreferences() override;
    void writePrefsToDict(platform::Dictionary& dict) override;
    void refreshPrefsPanel() override;
    void resetDefaults() override;

private:
    platform::Ref<TYFTPFileSystemRep> ftpSite() const;
    // Shows the MacBinary mode: 1 to 3 select their item, others "N/A" disabled.
    void showMacBinaryMode(int mode);
    void showTransferType(int type);

    platform::Ref<platform::ui::Window> _tmpWindow;
    platform::Ref<platform::ui::View> connPrefView_;
    platform::Ref<platform::ui::Button> copyLinkButton_;
    platform::Ref<platform::ui::Button> contControlButton_;
    platform::Ref<platform::ui::Button> useAFlagButton_;
    platform::Ref<platform::ui::Button> pasvButton_;
    platform::Ref<platform::ui::PopUpButton> macbPopup_;
    platform::Ref<platform::ui::PopUpButton> transferTypePopup_;
    platform::Ref<platform::ui::TextField> accountText_;
    platform::Ref<platform::ui::InterfaceFile> interfaceFile_;
    platform::NotificationCenter::Token macBinaryObserver_{};
};

}   // namespace tessaray
