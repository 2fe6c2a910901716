// The find window of a main window: searches the local disk with a local
// finder worker of its own, or the server through the main window's engine
// (command FIND), for names that match a pattern below one folder (and
// optionally its sub-folders), and lists what it finds. A double click on a
// result shows the item in the main window's pane. The group "FindWindow"
// carries the pattern, the folder text and the sub-folder flag from one find
// window to the next. The window owner holds it: it destroys the window
// after the user closed it, or when its main window goes. Main thread only.
#pragma once

#include "brimfile/ui/CConfig.h"
#include "brimfile/ui/CWindow.h"

#include "brimfile/engine/CFileInfoList.h"
#include "brimfile/engine/CLocalFinder.h"
#include "brimfile/engine/MacFSTypes.h"
#include "brimfile/engine/YString.h"

#include "platform/core/Object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

namespace platform {
class Timer;
}
namespace platform::ui {
class Button;
}

namespace brimfile {

class CBrowser;
class CMainWindow;

class CFindWnd : public CWindow, public CConfig {
public:
    static constexpr const char* kGroup = "FindWindow";
    static constexpr double kFinderInterval = 0.1;
    enum : std::int32_t {
        kPattern = 1,
        kFolder = 2,
        kStartButton = 3,
        kSubFolders = 4,
        kResults = 5,
        kBusy = 6,
        kStatus = 7,
        kAllVolumes = 10,
    };

    // Defaults, the local finder, loads "FindWindow".
    CFindWnd();
    // Stops a running search (a remote one through the main window, with
    // its question), clears the main window's pointer unless that window is
    // going, and saves "FindWindow".
    ~CFindWnd() override;

    // Builds and shows the window for the main window; ownerRef is the main
    // window's find-window pointer (cleared when this window goes). Remote
    // mode shows remoteFolder ("/" for the empty text; fFolder when null);
    // local mode searches localFolder (all volumes when null). False without
    // a main window or pointer, or when the window cannot be built.
    bool Create(CMainWindow* owner, const char* remoteFolder, bool foldersFirst, CFindWnd** ownerRef, bool local,
                const FSSpec* localFolder);
    OSStatus HandleEvent(platform::ui::CommandEvent& event) override;
    void Selection(CBrowser* browser, std::uint32_t count) override;
    void DoubleClick(CBrowser* browser, DataBrowserItemID item, std::uint32_t modifiers) override;

    // One item found: a local file specification's path, or a remote kind
    // letter followed by the path. True when it was listed.
    bool AddFoundFile(const FSSpec& local);
    // A remote file's size is shown only when its listing gave one.
    bool AddFoundFile(const YString& remote, std::optional<std::uint64_t> size = std::nullopt);
    // Whether the entry's size is known (else none is shown).
    bool SizeKnown(const FileInfoClass* entry) const { return !fUnsized.contains(entry); }
    // The search ended; the count text "files folders" (null: the local
    // finder's).
    void EndOfSearching(const char* countText);
    void StartForControls(bool start);
    void StoreValues();
    void StopLocalFinder();
    void RemoveFinderTimer();
    void TimerInfoFinder();
    // The main window is going: this window must not touch it any more.
    void OwnerGone() { fOwnerGone = true; }

    // For the main window and tests.
    bool LocalSearch() const { return fLocalSearch; }
    bool Searching() const;
    bool FinderRunning() const { return fFinderRunning; }
    CBrowser* Results() const { return fResults.get(); }
    const CFileInfoList& Found() const { return fFound; }
    const std::string& Summary() const { return fSummary; }
    std::string StatusText() const;
    const FSSpec& SearchFolder() const { return fSearchFolder; }
    ControlRef Control(std::int32_t id) const;
    platform::ui::Button* BrowseButton() const { return fBrowseButton.get(); }

    YString fPattern;
    YString fFolder;
    std::int16_t fSubFolder = 1;

private:
    void SetStatus(const std::string& utf8);
    void ShowFolderText();
    bool AddEntry(FileInfoRef entry, bool sized = true);
    void RemoveAllFound();

    FSSpec fSearchFolder = FSSpec::Special(FSSpec::kVolumeList);
    bool fLocalSearch = true;
    CMainWindow* fOwner = nullptr;    // the main window destroys this window when it goes
    CFindWnd** fOwnerRef = nullptr;   // the main window's pointer to this window
    bool fOwnerGone = false;
    std::unique_ptr<CBrowser> fResults;
    CFileInfoList fFound;                                // the rows point into these entries
    std::unordered_set<const FileInfoClass*> fUnsized;   // entries of fFound whose size is not known
    bool fSearching = false;
    std::unique_ptr<CLocalFinder> fFinder;
    bool fFinderRunning = false;
    platform::Ref<platform::Timer> fFinderTimer;
    std::string fSummary;
    platform::Ref<platform::ui::Button> fBrowseButton;
    SConfig fTable16[1];
    SConfig fTableStr[2];
};

}   // namespace brimfile
