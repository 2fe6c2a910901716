// The global preferences panel: the program-wide settings (viewer
// defaults, transfers and downloads, the default application and the
// application search path, logging, the default remote encoding, the
// anonymous FTP password and the proxies). Every setting is a user default;
// the panel writes them all at once into the program's persistent defaults
// domain, booleans as "YES"/"NO" and most numbers as decimal text.
// Settings read only at start-up (the column width, the login panel at
// start-up) count as change level 2 and get a notice that they take effect
// at the next start.
//
// The manager and its controls come from the interface file "GlobalPrefs".
// Threads: main thread only.
#pragma once

#include "tessaray/app/TYPrefManager.h"
#include "platform/core/Format.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/TabView.h"
#include "platform/ui/TextView.h"

#include <string>
#include <utility>
#include <vector>

namespace platform::ui {
class Button;
class Matrix;
class Panel;
class PopUpButton;
class TextField;
}   // namespace platform::ui

namespace tessaray {

class TYGlobalPrefManager : public TYPrefManager,
                            public platform::ui::InterfaceAwaking,
                            public platform::ui::TabViewDelegate,
                            public platform::ui::TextViewDelegate {
public:
    TYGlobalPrefManager();
    // Makes the class known to the interface files.
    static void registerClass();

    // Takes the controls; the set button starts disabled, the domain list
    // takes plain text and tells the manager of its changes, the sound
    // field shows the stored sound.
    void awakeFromInterface(platform::ui::InterfaceFile& file) override;

    // The domain list's entries: its text split at every run of blanks,
    // line ends and commas, empty pieces left out.
    std::vector<std::string> noSocksDomains() const;
    // 2 when a setting read only at start-up differs, else 1 when any
    // other differs, else 0. Also enables the proxy fields by their boxes.
    int isUpdated() override;
    // Saves the panel: 1 saved, 2 refused (after an alert in the panel;
    // nothing is stored then).
    int applyChanges(const platform::Ref<platform::Object>& sender = nullptr);
    // applyChanges(); the panel is hidden when it saved.
    void setPreferences() override;
    // Every control back to the stored values.
    void refreshPrefsPanel(const platform::Ref<platform::Object>& sender);
    void refreshPrefsPanel() override;
    void selectTabViewItem(int index);
    // A path picker button: asks for a file (a folder for the download
    // folder) and puts it into the button's field.
    void changeAppPath(const platform::Ref<platform::Object>& sender);
    // Asks for the sound played after a file operation.
    void changeSuccessSoundPath(const platform::Ref<platform::Object>& sender);
    // The panel, filled from the stored values, to the front.
    void getGlobalPrefsPanel(const platform::Ref<platform::Object>& sender);
    // The font actions have nothing to do.
    void changeFont(const platform::Ref<platform::Object>&) {}
    void getFontPanel(const platform::Ref<platform::Object>&) {}

    // The domain list's edits re-evaluate the buttons.
    void textDidChange(platform::ui::TextView& view) override;
    void textViewDidChangeSelection(platform::ui::TextView& view) override;

    // The path of an ssh-family client program: the first executable file of
    // that name in /usr/local/bin, /usr/bin, /bin, ~/unix/bin and
    // ~/Executables, else what `which` prints for it; "" when none.
    static std::string validSSHClientPath(const std::string& name);
    // Nothing to reset: the client paths are read where they are used.
    static void resetGlobalSSHClientPaths() {}

    // The controls (from the interface file).
    platform::Ref<platform::ui::Panel> globalPrefsPanel() const { return globalPrefsPanel_; }
    platform::Ref<platform::ui::TabView> tabView() const { return tabView_; }
    platform::Ref<platform::ui::TextField> columnWidthText() const { return columnWidthText_; }
    platform::Ref<platform::ui::TextField> defaultAppText() const { return defaultAppText_; }
    platform::Ref<platform::ui::TextField> defSSHClientText() const { return defSSHClientText_; }
    platform::Ref<platform::ui::TextField> ftpPassText() const { return ftpPassText_; }
    platform::Ref<platform::ui::TextField> appPathText() const { return appPathText_; }
    platform::Ref<platform::ui::TextField> dowloadDirText() const { return dowloadDirText_; }
    platform::Ref<platform::ui::TextField> socksProxyServerText() const { return socksProxyServerText_; }
    platform::Ref<platform::ui::TextField> httpProxyServerText() const { return httpProxyServerText_; }
    platform::Ref<platform::ui::TextField> ftpProxyServerText() const { return ftpProxyServerText_; }
    platform::Ref<platform::ui::TextField> localAddressesText() const { return localAddressesText_; }
    platform::Ref<platform::ui::TextField> socksPortText() const { return socksPortText_; }
    platform::Ref<platform::ui::TextField> httpPortText() const { return httpPortText_; }
    platform::Ref<platform::ui::TextField> remoteHostPortText() const { return remoteHostPortText_; }
    platform::Ref<platform::ui::TextField> successSoundTextField() const { return successSoundTextField_; }
    platform::Ref<platform::ui::Button> needsLoginPanelButton() const { return needsLoginPanelButton_; }
    platform::Ref<platform::ui::Button> showHiddenFilesButton() const { return showHiddenFilesButton_; }
    platform::Ref<platform::ui::Button> useSocksButton() const { return useSocksButton_; }
    platform::Ref<platform::ui::Button> useHTTPButton() const { return useHTTPButton_; }
    platform::Ref<platform::ui::Button> firewallButton() const { return firewallButton_; }
    platform::Ref<platform::ui::Button> sshSetButton() const { return sshSetButton_; }
    platform::Ref<platform::ui::Button> openAppSetButton() const { return openAppSetButton_; }
    platform::Ref<platform::ui::Button> dowloadDirSetButton() const { return dowloadDirSetButton_; }
    platform::Ref<platform::ui::Button> successSoundPathButton() const { return successSoundPathButton_; }
    platform::Ref<platform::ui::PopUpButton> sortPopup() const { return sortPopup_; }
    platform::Ref<platform::ui::PopUpButton> debugLevelPopup() const { return debugLevelPopup_; }
    platform::Ref<platform::ui::PopUpButton> remoteEncodingPopup() const { return remoteEncodingPopup_; }
    platform::Ref<platform::ui::PopUpButton> addressPopup() const { return addressPopup_; }
    platform::Ref<platform::ui::Matrix> postDownloadActionMatrix() const { return postDownloadActionMatrix_; }
    platform::Ref<platform::ui::TextView> noProxyText() const { return noProxyText_; }

private:
    using ButtonField = platform::Ref<platform::ui::Button> TYGlobalPrefManager::*;
    // The check boxes stored with the first settings, and those of the
    // proxies, with their user defaults.
    static const std::vector<std::pair<ButtonField, std::string>>& boxSettings();
    static const std::vector<std::pair<ButtonField, std::string>>& proxyBoxSettings();
    // An alert in the panel titled "Alert".
    void alert(const std::string& message, const std::vector<platform::FormatArg>& arguments);
    // The field a path picker button fills.
    platform::Ref<platform::ui::TextField> fieldOfPicker(const platform::Object* button) const;
    // The proxy fields follow their boxes.
    void enableProxyFields();

    platform::Ref<platform::ui::TextField> columnWidthText_, defaultAppText_, fontText_, defSSHClientText_,
        defSCPClientText_, defSFTPClientText_;
    platform::Ref<platform::ui::Panel> globalPrefsPanel_;
    platform::Ref<platform::ui::Button> needsLoginPanelButton_, showProgressButton_, finderDragButton_,
        openLocalButton_, beepButton_, archDeleteButton_, downloadRenameButton_;
    platform::Ref<platform::ui::Button> sshSetButton_, scpSetButton_, sftpSetButton_, openAppSetButton_,
        dowloadDirSetButton_;
    platform::Ref<platform::ui::Button> needsShelfButton_, needsIconPathButton_, needsToolBarButton_,
        savesPasswordButton_, overwriteWarningButton_, showHiddenFilesButton_, showDownloadProgressButton_,
        openRemoteViewerButton_, quitAfterDownloadButton_, decodeButton_;
    platform::Ref<platform::ui::PopUpButton> sortPopup_, debugLevelPopup_, stylePopup_, defaultProtocolPopup_,
        sortTypePopup_, remoteEncodingPopup_;
    platform::Ref<platform::ui::TextField> ftpPassText_, appPathText_, dowloadDirText_;
    platform::Ref<platform::ui::Matrix> postDownloadActionMatrix_;
    platform::Ref<platform::ui::TabView> tabView_;
    platform::Ref<platform::ui::TextField> socksProxyServerText_, httpProxyServerText_, ftpProxyServerText_,
        localAddressesText_;
    platform::Ref<platform::ui::Button> firewallButton_, useSocksButton_, useHTTPButton_, noLocalSocksButton_;
    platform::Ref<platform::ui::TextField> socksPortText_, httpPortText_, remoteHostPortText_;
    platform::Ref<platform::ui::TextView> noProxyText_;
    platform::Ref<platform::ui::PopUpButton> addressPopup_;
    platform::Ref<platform::ui::TextField> successSoundTextField_;
    platform::Ref<platform::ui::Button> successSoundPathButton_;
};

}   // namespace tessaray
