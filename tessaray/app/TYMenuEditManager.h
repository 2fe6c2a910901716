// The site menus: the open-site and site-preference submenus of the main
// menu, split into "Public FTP" (anonymous) and "FTP" sites, built from the
// site documents of the support folder (or from the bundle's
// "MenuConfig.xml"), the auto-open sites collected on the way, and the
// titles of the Disconnect and Site Preferences items. The main interface
// file makes the manager with its outlets on the main menu's items; each
// item's submenu is the menu that is filled. Its own panel comes from the
// interface file "MenuEditor". Main thread only.
#pragma once

#include "platform/core/Object.h"
#include "platform/core/Value.h"
#include "platform/ui/InterfaceFile.h"

#include <string>
#include <vector>

namespace platform::ui {
class Menu;
class MenuItem;
class Panel;
}   // namespace platform::ui

namespace tessaray {

class TYAppController;

// Sorts site-document paths: one that begins with "." after one that does
// not, otherwise without regard to case. Negative, 0 or positive.
int compareMenuItem(const std::string& a, const std::string& b);

class TYMenuEditManager : public platform::Object, public platform::ui::InterfaceAwaking {
public:
    // Registers the class for the interface files.
    static void registerClass();

    // protocol list name ("FTP", "Public FTP") -> array of site-document paths
    const platform::Dictionary& siteMenusDict() const { return siteMenusDict_; }
    void siteMenusDict(platform::Dictionary dict) { siteMenusDict_ = std::move(dict); }
    const std::string& siteMenuRootPath() const { return siteMenuRootPath_; }
    void siteMenuRootPath(const std::string& path) { siteMenuRootPath_ = path; }

    // Rebuilds every site menu and feeds the controller's auto-login list.
    void loadConnectionMenus();
    // siteMenusDict and the controller's docPathsDict from the support folder.
    void initMenuConfig();
    // Every site document below the support folder (extension "tyd", all
    // levels, the "Conversion Failed" folder left out), in walk order.
    std::vector<std::string> currentSiteConfigList();
    // Empties both menus, then gives each readable document of the list its
    // items; only a walk with a preference menu collects auto-open sites.
    void recurseMenusWithContents(const std::vector<std::string>& paths,
                                  const platform::Ref<platform::ui::Menu>& prefMenu,
                                  const platform::Ref<platform::ui::Menu>& openMenu);
    // The items of one site. The document's path is each item's represented
    // object: the title is for display only and is never parsed.
    void putConnectionMenusForHost(const std::string& host, const std::string& user, const std::string& protocol,
                                   const platform::Ref<platform::ui::Menu>& prefMenu,
                                   const platform::Ref<platform::ui::Menu>& openMenu, const std::string& path);
    // The list of siteMenusDict for "FTP" or "Public FTP".
    std::vector<std::string> sitesWithProtocol(const std::string& listName) const;
    // The Disconnect and current Site Preferences items follow the current viewer.
    void resetConnMenuNames();

    void showMenuEditPanel(const platform::Ref<platform::Object>& sender);
    void update() {}
    void setup() {}
    void awakeFromInterface(platform::ui::InterfaceFile& file) override;
    // Takes the panel when the "MenuEditor" file is loaded with the manager as owner.
    void takePanel(platform::ui::InterfaceFile& file);

    // The open-site menus (group 4) and the site-preference menus (group 6).
    platform::Ref<platform::ui::Menu> aftpSitesMenu() const;
    platform::Ref<platform::ui::Menu> ftpSitesMenu() const;
    platform::Ref<platform::ui::Menu> sshSitesMenu() const;
    platform::Ref<platform::ui::Menu> sftpSitesMenu() const;
    platform::Ref<platform::ui::Menu> unixSitesMenu() const;
    platform::Ref<platform::ui::Menu> aftpSitePrefMenu() const;
    platform::Ref<platform::ui::Menu> ftpSitePrefMenu() const;
    platform::Ref<platform::ui::Menu> sshSitePrefMenu() const;
    platform::Ref<platform::ui::Menu> sftpSitePrefMenu() const;
    platform::Ref<platform::ui::Menu> unixSitePrefMenu() const;
    // The second set of open-site menus.
    platform::Ref<platform::ui::Menu> aftpSitesFMenu() const;
    platform::Ref<platform::ui::Menu> ftpSitesFMenu() const;

    platform::Ref<platform::ui::MenuItem> anonFtpConnsMenu() const { return anonFtpConnsMenu_; }
    platform::Ref<platform::ui::MenuItem> ftpConnsMenu() const { return ftpConnsMenu_; }
    platform::Ref<platform::ui::MenuItem> trashMenu() const { return trashMenu_; }
    platform::Ref<platform::ui::MenuItem> destroyMenu() const { return destroyMenu_; }
    platform::Ref<platform::ui::MenuItem> closeConnMenu() const { return closeConnMenu_; }
    platform::Ref<platform::ui::MenuItem> currentConnPrefMenu() const { return currentConnPrefMenu_; }
    platform::Ref<platform::ui::Panel> menuManagerPanel() const { return menuManagerPanel_; }

    // The controller the items are sent to (the application's delegate when not set).
    void controller(const platform::Ref<TYAppController>& controller) { controller_ = controller; }
    platform::Ref<TYAppController> controller() const;

private:
    platform::Dictionary siteMenusDict_;
    std::string siteMenuRootPath_;
    platform::Ref<platform::ui::Panel> menuManagerPanel_;
    platform::Ref<platform::ui::MenuItem> sshConnsMenu_, sftpConnsMenu_, ftpConnsMenu_, anonFtpConnsMenu_,
        unixConnsMenu_;
    platform::Ref<platform::ui::MenuItem> sshConnsFMenu_, sftpConnsFMenu_, ftpConnsFMenu_, anonFtpConnsFMenu_,
        unixConnsFMenu_;
    platform::Ref<platform::ui::MenuItem> sshConnPrefsMenu_, sftpConnPrefsMenu_, ftpConnPrefsMenu_,
        anonFtpConnPrefsMenu_, unixConnPrefsMenu_;
    platform::Ref<platform::ui::MenuItem> trashMenu_, connPrefMenu_, currentConnPrefMenu_, closeConnMenu_, destroyMenu_;
    platform::Weak<TYAppController> controller_;
};

}   // namespace tessaray
