// The information window of one item of a main window's pane: name, icon,
// kind, size, path, modification date, owner, group and permissions. It
// computes the size of a folder (locally with a counting worker, remotely
// through the main window's size command) and changes the permissions
// (locally at once or, for a folder and its contents, with a worker;
// remotely through the main window's permission command). Not modal;
// several may be open. The window owner holds it and destroys it after the
// user closed it; it may outlive its main window. Main thread only.
#pragma once

#include "brimfile/ui/CPermissions.h"
#include "brimfile/ui/CWindow.h"

#include "brimfile/engine/CLocalAttrSetter.h"
#include "brimfile/engine/CLocalCounter.h"
#include "brimfile/engine/MacFSTypes.h"
#include "brimfile/engine/YString.h"

#include "platform/core/Object.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class Timer;
}

namespace brimfile {

class CBrowser;
class CMainWindow;

class CGetInfo : public CWindow {
public:
    // The main window's information-window slots.
    static constexpr int kSlotCount = 5;
    using InfoSlots = std::array<CGetInfo*, kSlotCount>;
    static constexpr double kTimerInterval = 0.5;
    static constexpr double kOkDelay = 2;

    // Controls of the window "GetInfo".
    enum : std::int32_t {
        kIcon = 1,
        kName = 2,
        kKind = 3,
        kSize = 4,
        kPath = 5,
        kDate = 6,
        kOwner = 7,
        kGroup = 8,
        kSizeDetail = 12,
        kCalcButton = 13,
        kSizeProgress = 14,
        kFirstBox = 16,
        kOctalField = 25,
        kLabel1 = 26,
        kLabel2 = 27,
        kLabel3 = 28,
        kPermProgress = 29,
        kRecursiveBox = 30,
        kRecursiveLabel = 31,
        kApplyButton = 32,
        kDoneText = 33,
    };

    // The main window that opens the window; it outlives the calls made
    // into it while it is listed (they check).
    explicit CGetInfo(CMainWindow* mainWindow);
    // Frees the slot; stops a remote request of this window (the main
    // window's command) and waits for a local worker to stop.
    ~CGetInfo() override;

    // For the row of the list: the folder text of the item's folder, the
    // remote server type (EServerType) or -1 for a local item, and the
    // main window's slots (taken by a remote folder or volume). False for a
    // row without entry, a window that cannot be loaded, or a sixth remote
    // folder window; the caller then destroys the window.
    bool Create(CBrowser* list, DataBrowserItemID item, const char* folderPath, int serverType, InfoSlots* slots);
    OSStatus HandleEvent(platform::ui::CommandEvent& event) override;

    // The main window's size or permission request of this window ended.
    void SizeReady(const char* text);
    void PermReady(bool succeeded);
    // The connection ends or the main window closes: no more remote counting.
    void DisableSizeCount();

    // The decimal digits grouped by three with "." and " B" (1.234.567 B).
    static std::string ConvertToStrSize(std::uint64_t bytes);
    // The mode of a listing's permission text ("-rwxr-x---" gives 0750).
    static std::uint16_t GetPermCode(const char* text);
    // Whether the window is open (answers for pointers that may be stale).
    static bool IsOpen(const CGetInfo* info);

    // --- for the main window and tests ---
    const YString& FolderPath() const { return fFolderPath; }
    const YString& ItemName() const { return fItemName; }
    const FSSpec& ItemSpec() const { return fItemSpec; }
    const std::string& KindKey() const { return fKindKey; }
    std::uint16_t Mode() const { return fMode; }
    int RemoteKind() const { return fRemoteKind; }
    bool RemoteBusy() const { return fRemoteBusy; }
    bool Registered() const { return fRegistered; }
    bool Counting() const { return fCounting; }
    bool SettingPerm() const { return fSettingPerm; }
    CPermissions& Permissions() { return fPermissions; }
    ControlRef Control(std::int32_t index) const;
    std::string Text(std::int32_t index) const;   // UTF-8

private:
    void TimerInfoCounter();
    void TimerInfoAttr();
    void TimerDelay();
    void ShowSetOk();
    void SetFileFoldInfo(std::uint64_t bytes, std::uint32_t files, std::uint32_t folders);
    // The item's path on the server (the folder text, "/" unless it ends
    // with one, the name).
    YString RemoteItemPath() const;
    // The main window, while it is still listed.
    CMainWindow* MainWindow() const;
    void RemoveTimer(platform::Ref<platform::Timer>& timer);
    void SetEnabled(std::int32_t index, bool enable);
    void SetShown(std::int32_t index, bool show);
    void SetProgress(std::int32_t index, bool on);
    void SetText(std::int32_t index, const std::string& utf8);

    YString fFolderPath;
    platform::Ref<platform::Timer> fSizeTimer, fPermTimer, fOkTimer;
    std::unique_ptr<CLocalCounter> fCounter;
    std::unique_ptr<CLocalAttrSetter> fAttrSetter;
    bool fCounting = false;
    bool fSettingPerm = false;
    YString fItemName;
    CMainWindow* fMainWindow;   // checked against the window list before each call
    int fRemoteKind = -1;
    bool fRemoteBusy = false;
    InfoSlots* fInfoSlots = nullptr;   // the main window's, cleared by DisableSizeCount
    bool fRegistered = false;
    std::uint16_t fMode = 0;
    std::uint16_t fSettingMode = 0;   // the mode of the running recursive change
    FSSpec fItemSpec;
    std::string fKindKey;
    CPermissions::Boxes fBoxes{};
    CPermissions fPermissions;
};

}   // namespace brimfile
