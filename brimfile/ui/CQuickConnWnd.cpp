/*
 * Carries the last quick-connect site from the settings through a dialog and back. The constructor
 * loads the group and then the password, Create fills the controls from fQuickSite, the OK command
 * reads them back, and the destructor saves. ExchangeGroup takes the password as a separate
 * string, so that it never goes into fQuickSite or the settings by itself.
 */
#include "brimfile/ui/CQuickConnWnd.h"

#include "brimfile/ui/AppPreferences.h"
#include "brimfile/ui/CProxyWnd.h"
#include "brimfile/ui/CQuestionWnd.h"
#include "brimfile/ui/ControlFunctions.h"
#include "brimfile/ui/PassFunctions.h"

#include "platform/ui/Control.h"
#include "platform/ui/Window.h"

namespace brimfile {

using platform::ui::CommandEvent;
using platform::ui::CommandEventKind;

namespace {}   // namespace

// The quick-connect group of the settings, read into the site or written
// from it; "Pass" goes through `pass`.
void CQuickConnWnd::ExchangeGroup(bool save, YString& pass) {
    // The same tables serve loading and saving, so a key added here works both ways. The counts 4
    // and 5 below must match their lengths.
    SConfig numbers[] = {{&fQuickSite.fPassive, "Passive"},
                         {&fQuickSite.fRemember, "Rem"},
                         {&fQuickSite.fUseProxy, "UseProxy"},
                         {&fQuickSite.fUnicode, "Unicode"}};
    SConfig strings[] = {{&fQuickSite.fName, "Name"},
                         {&fQuickSite.fAddr, "Addr"},
                         {&fQuickSite.fUser, "User"},
                         {&pass, "Pass"},
                         {&fQuickSite.fProxy, "Proxy"}};
    if (save)
        SaveDictionary(kGroup, numbers, 4, strings, 5, nullptr, 0);
    else
        LoadDictionary(kGroup, numbers, 4, strings, 5, nullptr, 0);
}

CQuickConnWnd::CQuickConnWnd() {
    YString stored;
    ExchangeGroup(false, stored);
    if (fQuickSite.fRemember == 0) {
        fQuickSite.fPass = YString();
        return;
    }
    LegacyPass legacy = LegacyPass::None;
    // Needs the address and user that ExchangeGroup has just loaded, because the password is
    // looked up by them.
    fQuickSite.fPass = LoadSitePassword(fQuickSite.fAddr, fQuickSite.fUser, stored, &legacy);
    if (legacy == LegacyPass::Moved) {
        // The keychain holds it now: the group keeps no copy.
        platform::Value group = AppPreferences().object(kGroup);
        if (group.isDictionary()) {
            // Only "Pass" changes in this copy; the whole group is then set back, which keeps its
            // other keys.
            platform::Dictionary d = group.asDictionary();
            d["Pass"] = std::string();
            AppPreferences().set(kGroup, platform::Value(std::move(d)));
            SynchronizeAppPreferences();
        }
    }
}

// Runs after Cancel too. The controls are copied into fQuickSite only on OK, so a cancelled edit
// is dropped, except for the proxy, which its sheet writes there directly.
CQuickConnWnd::~CQuickConnWnd() { Save(); }

void CQuickConnWnd::Save() {
    // An empty password is not stored, so it does not replace one kept earlier.
    if (fQuickSite.fRemember != 0 && !fQuickSite.fPass.IsEmpty())
        StoreSitePassword(fQuickSite.fAddr, fQuickSite.fUser, fQuickSite.fPass);
    YString empty;
    ExchangeGroup(true, empty);
}

ControlRef CQuickConnWnd::Control(std::int32_t id) const {
    ControlRef c = nullptr;
    GetControl(id, &c);
    return c;
}

bool CQuickConnWnd::Create() {
    // The entries carry no pointers to fill; Control finds each control by its ID when needed.
    SCtrls table[] = {{kAddr, nullptr},     {kUser, nullptr},     {kPass, nullptr},   {kPassive, nullptr},
                      {kRemember, nullptr}, {kUseProxy, nullptr}, {kUnicode, nullptr}};
    if (!CWindow::Create("QuickConn", table, 7)) return false;
    SetEditTextText(Control(kAddr), fQuickSite.fAddr.c_str(), false);
    SetEditTextText(Control(kUser), fQuickSite.fUser.c_str(), false);
    SetEditTextPasswordText(Control(kPass), fQuickSite.fPass.c_str(), false);
    SetControlValue(Control(kPassive), fQuickSite.fPassive);
    SetControlValue(Control(kRemember), fQuickSite.fRemember);
    SetControlValue(Control(kUseProxy), fQuickSite.fUseProxy);
    SetControlValue(Control(kUnicode), fQuickSite.fUnicode);
    fWindow->center();
    return true;
}

YString CQuickConnWnd::NameFromAddress(const YString& address) {
    // "host:2121" gives "host". ":21" has its colon at 0 and comes back whole, and an address
    // without a colon is returned untrimmed.
    int colon = address.Find(':');
    if (colon <= 0) return address;
    YString name = address.Left(colon);
    name.TrimWhite();
    return name;
}

OSStatus CQuickConnWnd::HandleEvent(CommandEvent& event) {
    if (event.kind() == CommandEventKind::Command) {
        if (event.command() == kCmdOK) {
            YString address;
            GetEditTextText(Control(kAddr), address);
            // Checked before anything is copied, so a refused OK leaves fQuickSite unchanged.
            if (address.IsEmpty()) {
                CQuestionWnd::ShowQuestion("NoFtpQAddr", kBtnOK, nullptr, -1);
                return noErr;   // the dialog stays open
            }
            fQuickSite.fAddr = address;
            GetEditTextText(Control(kUser), fQuickSite.fUser);
            GetEditTextPasswordText(Control(kPass), fQuickSite.fPass);
            fQuickSite.fPassive = static_cast<std::int16_t>(GetControlValue(Control(kPassive)));
            fQuickSite.fRemember = static_cast<std::int16_t>(GetControlValue(Control(kRemember)));
            // Agrees with what the proxy sheet set, since AskForSite unticks the box whenever it
            // leaves fUseProxy at 0.
            fQuickSite.fUseProxy = static_cast<std::int16_t>(GetControlValue(Control(kUseProxy)));
            fQuickSite.fUnicode = static_cast<std::int16_t>(GetControlValue(Control(kUnicode)));
            fQuickSite.fName = NameFromAddress(address);
        } else if (event.command() == commandCode("prxy")) {
            ProxyWnd();
            return noErr;
        }
    }
    return CWindow::HandleEvent(event);
}

void CQuickConnWnd::ProxyWnd() { CProxyWnd::AskForSite(GetWindowRef(), Control(kUseProxy), fQuickSite); }

}   // namespace brimfile
