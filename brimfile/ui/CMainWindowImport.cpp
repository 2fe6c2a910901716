// The main window's bookmark import ('isfe', 'istr'): the chosen bookmarks
// of the import window become sites of the stored site list.
#include "brimfile/ui/CMainWindow.h"

#include "brimfile/ui/BrimfileApp.h"
#include "brimfile/ui/CParserWnd.h"
#include "brimfile/ui/CQuestionWnd.h"
#include "brimfile/ui/CServerListWnd.h"

#include <string>

namespace brimfile {

void CMainWindow::ParseAddressBookFrom(int parser) {
    // The open site list would write its own copy of the list over the import.
    if (IsAddressBookOpen()) {
        CQuestionWnd::ShowQuestion("CloseAB", kBtnOK, nullptr, -1);
        return;
    }
    CParserWnd window;
    if (!window.Create(static_cast<EParser>(parser))) return;
    window.RunModal();
    if (window.Button() != 1 || !window.Shortcuts()) return;
    {
        CServerListWnd sites;   // loads the stored list; its end stores it
        ListOfShortcuts* list = window.Shortcuts();
        // The list runs from the last record read to the first.
        list->Reset();
        while (list->HasNext()) {
            Shortcut* bookmark = list->Next();
            if (!bookmark->fChosen) continue;
            CServerInfo site;
            site = *bookmark;
            if (sites.ServerExists(site)) {
                std::string who = bookmark->fUser.UTF8() + "@" + bookmark->fHost.UTF8();
                if (CQuestionWnd::ShowQuestion("SrvExists", kBtnOK | kBtnNo, who.c_str(), -1) != kBtnOK) continue;
            }
            sites.AddServerInfo(site);
        }
    }
    SendCommandEventToApp(commandCode("conn"));
}

}   // namespace brimfile
