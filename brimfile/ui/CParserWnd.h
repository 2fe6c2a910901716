// The import window: the bookmarks of another FTP program's bookmark file
// in a list (name, host, user), from which the user imports the chosen
// rows ('ok  ') or all of them ('iall'). Bookmark files are looked for in
// the folder the engine gives for Preferences (the XDG config folder).
// Main thread only.
#pragma once

#include "brimfile/ui/BookmarkImport.h"
#include "brimfile/ui/CWindow.h"

#include <memory>

namespace brimfile {

class CBrowser;

class CParserWnd : public CWindow {
public:
    static constexpr const char* kFetchFile = "Fetch Shortcuts";
    static constexpr const char* kFetchFile2 = "Raccourcis de Fetch";
    static constexpr const char* kTransmitFile = "Transmit Favorites";
    enum : std::int32_t { kList = 1 };

    CParserWnd();
    ~CParserWnd() override;

    // False when the bookmark file of that kind is known to be absent, and
    // for an unknown kind; true when there is no folder to look in.
    static bool PrefsPresent(EParser kind);
    // Reads and parses the bookmark file of that kind (Fetch: the first
    // name, else the second); false, and no records, when it is missing or
    // cannot be read.
    bool GetShortcuts(EParser kind);
    // Parses the file, then builds the window with one row for each record
    // that has a host and a name, sorted, centred. False when either fails.
    bool Create(EParser kind);
    // 'iall' chooses every record with a host and a name; 'ok  ' the
    // records of the selected rows; both end the modal run with OK.
    OSStatus HandleEvent(platform::ui::CommandEvent& event) override;

    ListOfShortcuts* Shortcuts() const { return fList.get(); }
    CBrowser* Browser() const { return fBrowser.get(); }

private:
    void ChooseAll();
    void ChooseSelected();

    std::unique_ptr<CParser> fParser;
    std::unique_ptr<ListOfShortcuts> fList;
    // Declared last: its rows point into the records, so it goes first.
    std::unique_ptr<CBrowser> fBrowser;
    ControlRef fListControl = nullptr;
};

}   // namespace brimfile
