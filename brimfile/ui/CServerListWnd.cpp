/*
 * Keeps the stored sites in memory and shows them in a window or as a pop-up menu. The constructor
 * loads them and the destructor saves them, so the list can be used without opening a window. The
 * browser's rows and fChosen point to records that fSiteList owns, so the rows must be rebuilt
 * after a record is removed. Changes made in the window go to disk at once through Write, while
 * SetNewServerInfo and AddServerInfo change memory alone and rely on a later save. Choosing a row
 * sets fChosen and sends a command to the application.
 */
#include "brimfile/ui/CServerListWnd.h"

#include "brimfile/ui/AppPreferences.h"
#include "brimfile/ui/CBrowser.h"
#include "brimfile/ui/CQuestionWnd.h"
#include "brimfile/ui/CServerInfoWnd.h"
#include "brimfile/ui/DictFunctions.h"
#include "brimfile/ui/MenuResources.h"
#include "brimfile/ui/PassFunctions.h"
#include "brimfile/ui/WindowOwner.h"

#include "platform/ui/Control.h"
#include "platform/ui/DataBrowser.h"
#include "platform/ui/Font.h"
#include "platform/ui/FontFamilies.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Window.h"

#include <cstdlib>
#include <vector>

namespace brimfile {

using platform::ui::CommandEvent;
using platform::ui::CommandEventKind;

CServerListWnd* sAddrBook = nullptr;

namespace {

const DataBrowserPropertyID kSiteColumns[] = {kPropName};

// The 16-bit numbers of a stored site, and their defaults.
struct SiteNumber {
    const char* key;
    std::int16_t CServerInfo::*field;
    std::int16_t def;
};
// Load and Save both walk this table, so a number added here is read and written under the same
// key. The default is used by Load alone.
const SiteNumber kNumbers[] = {
    {"Passive", &CServerInfo::fPassive, 0},  {"UseProxy", &CServerInfo::fUseProxy, 0},
    {"Unicode", &CServerInfo::fUnicode, 1},  {"KeepAlive", &CServerInfo::fKeepAlive, 0},
    {"KeepSec", &CServerInfo::fKeepSec, 90},
};

}   // namespace

CServerListWnd::CServerListWnd() : CSizedWindowPB(false) { Load(); }

CServerListWnd::~CServerListWnd() {
    if (fOwnerRef) *fOwnerRef = nullptr;
    Save();
    // The list control goes before the window that holds its control.
    fSiteBrowser.reset();
}

void CServerListWnd::Load() {
    platform::Value options = AppPreferences().object(kOptGroup);
    if (options.isDictionary()) fLastSel = GetString(options.asDictionary(), "LastSel");

    platform::Value stored = AppPreferences().object(kListGroup);
    if (!stored.isArray()) return;
    // A copy of the stored array, edited in step with the loop and written back only if a password
    // moved. Elements that are not dictionaries are skipped as sites but stay in the copy.
    platform::Array rewritten = stored.asArray();
    bool moved = false;
    for (platform::Value& element : rewritten) {
        if (!element.isDictionary()) continue;
        const platform::Dictionary& d = element.asDictionary();
        auto site = std::make_unique<CServerInfo>();
        site->fName = GetString(d, "Name");
        site->fAddr = GetString(d, "Addr");
        site->fUser = GetString(d, "User");
        site->fAcct = GetString(d, "Acct");
        site->fRemote = GetString(d, "Remote");
        site->fProxy = GetString(d, "Proxy");
        GetSpec(d, "Local", site->fLocal);
        for (const SiteNumber& n : kNumbers) GetNumber16(d, n.key, (*site).*n.field, n.def);
        LegacyPass legacy = LegacyPass::None;
        // The password is looked up by address and user name, so both must be read before this.
        site->fPass = LoadSitePassword(site->fAddr, site->fUser, GetString(d, "Pass"), &legacy);
        if (legacy == LegacyPass::Moved) {
            // The keychain holds it now: the group keeps no copy.
            platform::Dictionary without = d;
            // d refers into element, so the change is made on a copy that then replaces the
            // element; d must not be used after that.
            without["Pass"] = std::string();
            element = platform::Value(std::move(without));
            moved = true;
        }
        fSiteList.Add(std::move(site));
    }
    if (moved) {
        AppPreferences().set(kListGroup, platform::Value(std::move(rewritten)));
        SynchronizeAppPreferences();
    }
}

void CServerListWnd::Save() {
    platform::Dictionary options;
    SetString(options, "LastSel", fLastSel);
    AppPreferences().set(kOptGroup, platform::Value(std::move(options)));

    platform::Array list;
    CServerInfo* site = nullptr;
    // Get moves i on by itself and gives false past the last record, so the loop has no step of
    // its own.
    for (int i = 0; fSiteList.Get(site, i);) {
        if (!site->fPass.IsEmpty()) StoreSitePassword(site->fAddr, site->fUser, site->fPass);
        platform::Dictionary d;
        SetString(d, "Name", site->fName);
        SetString(d, "Addr", site->fAddr);
        SetString(d, "User", site->fUser);
        SetString(d, "Pass", YString());
        SetString(d, "Acct", site->fAcct);
        SetString(d, "Remote", site->fRemote);
        SetString(d, "Proxy", site->fProxy);
        for (const SiteNumber& n : kNumbers) SetNumber16(d, n.key, (*site).*n.field);
        if (!SetSpec(d, "Local", site->fLocal)) continue;
        list.push_back(platform::Value(std::move(d)));
    }
    AppPreferences().set(kListGroup, platform::Value(std::move(list)));
}

void CServerListWnd::Write() {
    Save();
    SynchronizeAppPreferences();
}

bool CServerListWnd::Open(CServerListWnd** ownerRef) {
    fOwnerRef = ownerRef;
    if (fWindow && Visible()) {
        Show(true);
        return true;
    }
    if (fWindow) {
        ShowCentered();
        return true;
    }
    return Create();
}

bool CServerListWnd::Create() {
    SCtrls table[] = {{kConnect, &fConnectButton}, {kSiteList, &fListControl}, {kEdit, &fEditButton},
                      {kDelete, &fDeleteButton},   {kNew, &fNewButton},        {kCloseButton, &fCloseButton}};
    if (!CSizedWindowPB::Create("ServerList", table, 6, "others2")) return false;
    auto* list = dynamic_cast<platform::ui::DataBrowser*>(fListControl);
    if (!list) return false;
    fSiteBrowser = std::make_unique<CBrowser>(list, kSiteColumns, 1, this, kBrowserSites);
    if (!fSiteBrowser->InitializedOK()) return false;
    AddPBHandler(fConnectButton, 148, 149, false);
    AddPBHandler(fEditButton, 146, 147, false);
    AddPBHandler(fDeleteButton, 155, 153, false);
    AddPBHandler(fNewButton, 152, 150, false);
    AddPBHandler(fCloseButton, 154, 156, false);
    Selection(fSiteBrowser.get(), 0);
    RefreshBrowser(fLastSel.c_str());
    // Opened without a site chosen before, the window selects its first row,
    // so that Return connects to it at once.
    if (fSiteBrowser->GetSelectedItems().empty()) {
        auto rows = fSiteBrowser->GetItems(false);
        if (!rows.empty()) {
            list->setSelectedItems({rows.front()}, platform::ui::DataBrowser::SelectionOption::Assign);
            list->revealItem(rows.front());
        }
    }
    // Counted again, because the first row may have been selected after RefreshBrowser set the
    // buttons.
    Selection(fSiteBrowser.get(), static_cast<std::uint32_t>(fSiteBrowser->GetSelectedItems().size()));
    DisableWindowMenu(true);
    ShowCentered();
    return true;
}

ControlRef CServerListWnd::Control(std::int32_t id) const {
    ControlRef c = nullptr;
    GetControl(id, &c);
    return c;
}

void CServerListWnd::RefreshBrowser(const char* name) {
    if (!fSiteBrowser) return;
    // The position has to be saved while the rows are still there.
    if (!name) fSiteBrowser->SaveScrollPosition();
    fSiteBrowser->RemoveAllRows();
    CServerInfo* site = nullptr;
    for (int i = 0; fSiteList.Get(site, i);) fSiteBrowser->AddRow(site);
    fSiteBrowser->AssignRows(true, name);
    // An empty list reports no selection change: the buttons follow here.
    Selection(fSiteBrowser.get(), static_cast<std::uint32_t>(fSiteBrowser->GetSelectedItems().size()));
}

void CServerListWnd::Selection(CBrowser*, std::uint32_t count) {
    for (ControlRef c : {fConnectButton, fEditButton, fDeleteButton}) {
        if (auto* control = dynamic_cast<platform::ui::Control*>(c)) {
            // These buttons act on one site, so 0 or 2 selected rows disable them and a single row
            // enables them.
            control->setEnabled(count == 1);
            control->setNeedsDisplay();
        }
    }
}

CServerInfo* CServerListWnd::GetSelectedServer() const {
    if (!fSiteBrowser) return nullptr;
    auto selected = fSiteBrowser->GetSelectedItems();
    if (selected.empty()) return nullptr;
    return fSiteBrowser->GetSrvItem(selected.front());
}

// Null, which comes when OK arrives with no row selected, sends no command and leaves fChosen and
// fLastSel as they were. Otherwise fLastSel takes the name, which Create selects when a window is
// next built from the saved options.
void CServerListWnd::Choose(CServerInfo* site) {
    fButton = 1;
    if (!site) return;
    fChosen = site;
    fLastSel = site->fName;
    SendCommandEventToApp(commandCode("conX"));
}

void CServerListWnd::DoubleClick(CBrowser*, DataBrowserItemID item, std::uint32_t) {
    if (CServerInfo* site = fSiteBrowser ? fSiteBrowser->GetSrvItem(item) : nullptr) Choose(site);
}

void CServerListWnd::EditInfo() {
    CServerInfo* stored = GetSelectedServer();
    if (!stored) return;
    // The editor works on a copy, so Cancel leaves the stored record alone; on OK the whole copy
    // is assigned back. The copy is declared before the editor, which points to it, and so
    // outlives it.
    CServerInfo copy = *stored;
    CServerInfoWnd editor;
    if (!editor.Create(&copy, &fSiteList)) return;
    editor.RunModal();
    if (editor.Button() != 1) return;
    *stored = copy;
    RefreshBrowser(stored->fName.c_str());
    Write();
}

void CServerListWnd::NewInfo() {
    // The new site belongs to this method until OK, so Cancel frees it without its having entered
    // the list.
    auto site = std::make_unique<CServerInfo>();
    CServerInfoWnd editor;
    if (!editor.Create(site.get(), &fSiteList)) return;
    editor.RunModal();
    if (editor.Button() != 1) return;
    // Copied out first, because the move leaves site null.
    YString name = site->fName;
    fSiteList.Add(std::move(site));
    RefreshBrowser(name.c_str());
    Write();
}

void CServerListWnd::RemoveInfo() {
    CServerInfo* site = GetSelectedServer();
    if (!site) return;
    // Remove frees the record, so the name is copied beforehand and site must not be used
    // afterwards.
    YString name = site->fName;
    if (CQuestionWnd::ShowQuestion("WantDel", kBtnOK | kBtnNo, name.UTF8().c_str(), -1) != kBtnOK) return;
    fSiteList.Remove(name.c_str());
    RefreshBrowser(nullptr);
    Write();
}

// Connect and Close go through HandleEvent as commands, so they end in the same code as those
// commands from elsewhere; the other three buttons act directly.
void CServerListWnd::PBPressed(ControlRef control) {
    if (control == fConnectButton)
        SendCommandEventToMyWindow(kCmdOK);
    else if (control == fEditButton)
        EditInfo();
    else if (control == fDeleteButton)
        RemoveInfo();
    else if (control == fNewButton)
        NewInfo();
    else if (control == fCloseButton)
        SendCommandEventToMyWindow(kCmdClose);
}

OSStatus CServerListWnd::HandleEvent(CommandEvent& event) {
    const bool closeBox = event.kind() == CommandEventKind::WindowClose;
    if (event.kind() == CommandEventKind::Command || closeBox) {
        const CommandID code = closeBox ? kCmdClose : event.command();
        // The owner destroys the window after this event; the destructor
        // writes the list and clears sAddrBook.
        if (code == kCmdClose) {
            // Puts the list on disk now; the destructor saves again later but does not
            // synchronise.
            Write();
            Close();
            WindowOwner::Shared().CloseLater(this);
            return noErr;
        }
        if (code == kCmdCancel) {
            Write();
            Close();
            WindowOwner::Shared().CloseLater(this);
            return noErr;
        }
        if (code == kCmdOK) {
            Choose(GetSelectedServer());
            return noErr;
        }
    }
    return CSizedWindowPB::HandleEvent(event);
}

void CServerListWnd::ShowServerList(WindowRef window, std::int16_t top, std::int16_t left, const char* mark) {
    fChosen = nullptr;
    // Set to the value for no choice first, so the early return without a menu reports that too.
    fButton = 2;
    auto menu = GetMenuResource(kSitesMenu);
    if (!menu) return;
    std::int16_t font = 0, size = 0;
    if (platform::ui::fontFamilyExists("Arial")) {
        font = static_cast<std::int16_t>(platform::ui::fontFamilyNumber("Arial"));
        size = 10;
    }
    // The menu is shared: the sites are added for this pop-up only.
    const int own = menu->numberOfItems();
    fSiteList.Sort();
    std::vector<CServerInfo*> sites;
    int marked = 0;
    CServerInfo* site = nullptr;
    for (int i = 0; fSiteList.Get(site, i);) {
        menu->addItem(site->fName.UTF8());
        sites.push_back(site);
        // Menu positions count from 1 and the site is already in the vector: with 3 own items the
        // second site gets 3 + 2 = 5. Testing marked keeps the first match if names repeat.
        if (mark && site->fName == mark && !marked) marked = own + static_cast<int>(sites.size());
    }
    fButton = 1;
    int chosen = PopUpMenuResource(kSitesMenu, window, top, left, marked, font, size);
    while (menu->numberOfItems() > own) menu->removeItemAtIndex(own);
    if (chosen == 0) {
        fButton = 2;
        return;
    }
    // The reverse step: with 3 own items, choice 5 gives sites[5 - 3 - 1], the second site. A
    // choice from 1 to 3 is one of the menu's own items and leaves fChosen null with fButton 1.
    if (chosen > own && chosen - own <= static_cast<int>(sites.size()))
        fChosen = sites[static_cast<std::size_t>(chosen - own - 1)];
}

void CServerListWnd::SetNewServerInfo(const CServerInfo& site, bool remote) {
    CServerInfo* stored = SesionExists(site);
    if (!stored) return;
    if (remote)
        stored->fRemote = site.fRemote;
    else
        stored->fLocal = site.fLocal;
}

CServerInfo* CServerListWnd::SesionExists(const CServerInfo& site) const {
    CServerInfo* stored = nullptr;
    for (int i = 0; fSiteList.Get(stored, i);)
        if (stored->fName == site.fName) return stored;
    return nullptr;
}

bool CServerListWnd::ServerExists(const CServerInfo& site) const {
    CServerInfo* stored = nullptr;
    // The name is not compared, so the same site stored under another name counts as present.
    for (int i = 0; fSiteList.Get(stored, i);)
        if (stored->fAddr == site.fAddr && stored->fUser == site.fUser && stored->fPass == site.fPass &&
            stored->fRemote == site.fRemote)
            return true;
    return false;
}

// Tries names until one is free; a name not in the list comes back unchanged. A taken "Site"
// becomes "Site(1)" and, if that is taken too, "Site(2)".
YString CServerListWnd::UniqueName(const YString& name) const {
    std::string n(name.View());
    while (fSiteList.ServerExist(n.c_str())) {
        auto open = n.rfind('(');
        // Reads the number after the last opening bracket; text that is no number gives 0.
        // "Site(9)" becomes "Site(10)", while "Site(x)" has no number and "Site(2" no closing
        // bracket, so they become "Site(x)(1)" and "Site(2(1)".
        long number = open == std::string::npos ? 0 : std::strtol(n.c_str() + open + 1, nullptr, 10);
        if (number != 0 && n.find(')', open + 1) != std::string::npos)
            n = n.substr(0, open) + "(" + std::to_string(number + 1) + ")";
        else
            n += "(1)";
    }
    return YString(n.c_str());
}

void CServerListWnd::AddServerInfo(const CServerInfo& site) {
    auto copy = std::make_unique<CServerInfo>(site);
    // The name is settled before the copy joins the list, where the search would otherwise find
    // the copy itself.
    copy->fName = UniqueName(site.fName);
    fSiteList.Add(std::move(copy));
}

}   // namespace brimfile
