// The stored site list ("SrvList" and "SrvListOpt") and its window. An
// object loads the whole list when it is made and writes it back when it
// goes. It serves four uses: the site list window (the address book,
// sAddrBook while it exists), the site pop-up of a main window, the main
// window's commands that store a folder into the connected site, and the
// bookmark import. Passwords live in the keychain; "Pass" is written
// empty. Main thread only.
#pragma once

#include "brimfile/ui/CServerInfo.h"
#include "brimfile/ui/CServerInfoList.h"
#include "brimfile/ui/CSizedWindowPB.h"

#include "brimfile/engine/YString.h"

#include <cstdint>
#include <memory>

namespace brimfile {

class CBrowser;
class CServerListWnd;

// The site list window while it exists (held by the window owner), else
// null; its destructor clears it.
extern CServerListWnd* sAddrBook;

class CServerListWnd : public CSizedWindowPB {
public:
    static constexpr const char* kListGroup = "SrvList";
    static constexpr const char* kOptGroup = "SrvListOpt";
    static constexpr std::int16_t kSitesMenu = 131;
    // Control IDs of the window "ServerList".
    enum : std::int32_t { kConnect = 1, kSiteList = 2, kEdit = 3, kDelete = 4, kNew = 5, kCloseButton = 6 };

    // Loads "SrvListOpt" and "SrvList". A password that an earlier
    // installation left in "Pass" is moved into the keychain; when one
    // moved, "SrvList" is written at once with that "Pass" empty and the
    // preferences are synchronised.
    CServerListWnd();
    // Clears the owner's variable, writes "SrvListOpt" then "SrvList" (in
    // Get order: sorted by name after a use of the pop-up). No
    // synchronisation here.
    ~CServerListWnd() override;

    // Remembers the variable that points to this object; brings the window
    // forward with the focus, or builds and shows it. False when it cannot
    // be built.
    bool Open(CServerListWnd** ownerRef);
    bool Create();
    // The site pop-up (menu 131, the sites in name order after its own
    // items) at a point of the window's content (origin top left), the
    // site named `mark` checked. Button() 1 when an item was chosen (then
    // fChosen is its site, or null for the menu's own items), 2 when none.
    void ShowServerList(WindowRef window, std::int16_t top, std::int16_t left, const char* mark);
    // The first stored site of the same name takes the site's remote
    // folder (remote set) or local folder; nothing when there is none.
    void SetNewServerInfo(const CServerInfo& site, bool remote);
    // Appends a copy of the site under a name not yet in the list.
    void AddServerInfo(const CServerInfo& site);
    // Whether a stored site has the same address, user, password and remote folder.
    bool ServerExists(const CServerInfo& site) const;
    // The first stored site of that name, or null.
    CServerInfo* SesionExists(const CServerInfo& site) const;
    // The name a site added under `name` gets in this list.
    YString UniqueName(const YString& name) const;

    void EditInfo();
    void NewInfo();
    void RemoveInfo();
    CServerInfo* GetSelectedServer() const;
    // Refills the list selecting that name; null keeps the scroll position.
    void RefreshBrowser(const char* name);

    OSStatus HandleEvent(platform::ui::CommandEvent& event) override;
    void PBPressed(ControlRef control) override;
    void Selection(CBrowser* list, std::uint32_t count) override;
    void DoubleClick(CBrowser* list, DataBrowserItemID item, std::uint32_t modifiers) override;
    void RecalcWindowControls() override {}

    CServerInfo* fChosen = nullptr;   // points into fSiteList
    YString fLastSel;
    CServerInfoList& SiteList() { return fSiteList; }
    CBrowser* SiteBrowser() const { return fSiteBrowser.get(); }
    ControlRef Control(std::int32_t id) const;

private:
    void Load();
    void Save();
    // Saves the list and writes the settings to disk at once.
    void Write();
    // The row chosen by the connect button or a double click: 'conX'.
    void Choose(CServerInfo* site);

    std::unique_ptr<CBrowser> fSiteBrowser;
    CServerInfoList fSiteList;
    CServerListWnd** fOwnerRef = nullptr;
    ControlRef fConnectButton = nullptr, fListControl = nullptr, fEditButton = nullptr, fDeleteButton = nullptr,
               fNewButton = nullptr, fCloseButton = nullptr;
};

}   // namespace brimfile
