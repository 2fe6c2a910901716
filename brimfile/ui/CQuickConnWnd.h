// The quick-connect dialog: a site given by address, user and password
// without a stored site record, kept in the group "QuickConn" between uses.
// The password is kept (in the keychain) only while the remember box is
// on; "Pass" is written empty. The main window runs the dialog and
// connects to fQuickSite after OK. Main thread only.
#pragma once

#include "brimfile/ui/CConfig.h"
#include "brimfile/ui/CServerInfo.h"
#include "brimfile/ui/CWindow.h"

#include <cstdint>

namespace brimfile {

class CQuickConnWnd : public CWindow, public CConfig {
public:
    static constexpr const char* kGroup = "QuickConn";
    // Control IDs of the window "QuickConn".
    enum : std::int32_t { kAddr = 1, kUser = 2, kPass = 3, kPassive = 5, kRemember = 6, kUseProxy = 7, kUnicode = 9 };

    // Loads "QuickConn"; with the remember box on, the password is the
    // stored one or the keychain's (a password an earlier installation
    // left in "Pass" moves into the keychain, and the group is written at
    // once without it); otherwise it is empty.
    CQuickConnWnd();
    // With the remember box on a password goes into the keychain; "Pass"
    // is saved empty in every case, with the rest of "QuickConn".
    ~CQuickConnWnd() override;

    bool Create();
    OSStatus HandleEvent(platform::ui::CommandEvent& event) override;
    // Box 7 clicked: the proxy sheet.
    void ProxyWnd();
    // The site's name from its address: the text before the first colon,
    // white space removed, when the colon is not the first character.
    static YString NameFromAddress(const YString& address);

    CServerInfo fQuickSite;
    ControlRef Control(std::int32_t id) const;

private:
    void Save();
    void ExchangeGroup(bool save, YString& pass);
};

}   // namespace brimfile
