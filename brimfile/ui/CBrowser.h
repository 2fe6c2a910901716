// The list control of every pane and list: the rows of a remote or local
// folder listing, their cell texts and icons, the answers to the list's
// callbacks (cell data, sorting, context menu, drags), the notifications
// to the owning window, the scroll position and selection kept across a
// rebuild, the mouse wheel, and selecting rows by a '*' name pattern.
// The list's callbacks find their CBrowser through sBrowsersTable. Main
// thread only.
#pragma once

#include "brimfile/ui/CServerInfo.h"
#include "brimfile/ui/CWindow.h"
#include "brimfile/ui/Shortcut.h"

#include "brimfile/engine/CFileInfoList.h"
#include "brimfile/engine/FileInfoClass.h"
#include "brimfile/engine/YString.h"

#include "platform/ui/DataBrowser.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace brimfile {

enum EBrowserType : std::uint32_t {
    kBrowserRemote = 0,
    kBrowserLocal = 1,
    kBrowserSites = 3,   // the site list and the find results
    kBrowserOther = 4,   // lists of the preferences and import windows
};

using DataBrowserPropertyID = platform::ui::DataBrowserPropertyID;
using ControlRefBrowser = platform::ui::DataBrowser*;

// Column properties.
constexpr DataBrowserPropertyID kPropName = commandCode("name");
constexpr DataBrowserPropertyID kPropSize = commandCode("size");
constexpr DataBrowserPropertyID kPropDate = commandCode("date");

// The flavours of drags between the program's lists.
inline constexpr const char* kFlavorPromisedFile = "phfs";   // from the remote list
inline constexpr const char* kFlavorPromisedSpec = "fssP";
inline constexpr const char* kFlavorFile = "hfs ";   // from the local list: the item's path

class CBrowserRow {
public:
    virtual ~CBrowserRow() = default;
    // The row's listing entry, site or bookmark (the list's row kind
    // says which); not owned.
    void* fItem = nullptr;
    platform::Ref<platform::ui::Image> fIcon;
    std::array<YString, 3> fText;
    YString fFourthText;
    std::uint32_t fColor = 0;
    CBrowserRow* fNext = nullptr;   // owned by the list's chain
};

// A '*' pattern, matched without letter case.
class CBrowserFinder {
public:
    static constexpr int kMaxTokens = 15;
    void SplitFileName(const char* pattern);
    bool SearchingFileMatch(const char* name) const;
    void Clear() {
        fPatternCopy.clear();
        fTokens.clear();
        fLeadingStar = fTrailingStar = false;
    }

private:
    std::string fPatternCopy;
    std::vector<std::string> fTokens;
    bool fLeadingStar = false;
    bool fTrailingStar = false;
};

class CBrowser;

// The controls and their lists: 55 slots.
class CBrowsersTable {
public:
    static constexpr int kSlots = 55;
    bool Add(ControlRefBrowser control, CBrowser* browser);
    bool Remove(ControlRefBrowser control);
    CBrowser* GetBrowserObj(ControlRefBrowser control) const;
    void Clear();

private:
    struct Slot {
        ControlRefBrowser control = nullptr;
        CBrowser* browser = nullptr;   // unregistered by its destructor
    };
    std::array<Slot, kSlots> fSlots{};
};

class CBrowser {
public:
    enum RowKind { kNoRows = 0, kFileRows = 1, kSiteRows = 2, kBookmarkRows = 3 };
    enum SelectionOption { kAssign, kAdd, kToggle, kRemove };

    static CBrowsersTable sBrowsersTable;
    static std::int16_t sWheelScrollsBy;

    CBrowser(ControlRefBrowser control, const DataBrowserPropertyID* columns, int columnCount, CWindow* owner,
             EBrowserType type);
    virtual ~CBrowser();
    CBrowser(const CBrowser&) = delete;
    CBrowser& operator=(const CBrowser&) = delete;

    // --- rows -----------------------------------------------------------
    bool AddRow(FileInfoClass* entry, void* container = nullptr);
    // A site row: the site's name with the FTP-location icon; a bookmark
    // row: name, host and user, no icon. False (nothing added) when the
    // list holds rows of another kind.
    bool AddRow(CServerInfo* site);
    bool AddRow(Shortcut* bookmark);
    bool AssignRows(bool keepScroll, const char* nameToSelect, void* container = nullptr);
    bool AddAndAssignRow(FileInfoClass* entry);
    bool RemoveAllRows();
    void RemoveRow(DataBrowserItemID item);
    void Update();
    void SetDateTime(std::uint8_t flags, bool seconds);
    void RefreshDateTime(std::uint8_t flags, bool seconds);
    void ChangeSizeItem(DataBrowserItemID item, const char* text, bool parse);
    void ChangeSizeItem(DataBrowserItemID item, std::uint64_t bytes);
    void SortIfSortedBy(DataBrowserPropertyID property);
    void ReSort();

    // --- queries and selection ------------------------------------------
    std::vector<DataBrowserItemID> GetItems(bool selectedOnly) const;
    std::vector<DataBrowserItemID> GetSelectedItems() const { return GetItems(true); }
    bool AreSelectedItems(std::uint32_t* count) const;
    // The row's item as listing entry, site or bookmark; null for a null
    // item or a row of another kind.
    FileInfoClass* GetFileItem(DataBrowserItemID item) const;
    CServerInfo* GetSrvItem(DataBrowserItemID item) const;
    Shortcut* GetShortcutItem(DataBrowserItemID item) const;
    platform::Ref<platform::ui::Image> GetIconItem(DataBrowserItemID item) const;
    std::string GetTextItem(DataBrowserItemID item, DataBrowserPropertyID property) const;   // UTF-8
    int GetColIdx(DataBrowserPropertyID property) const;
    void SelectAllItems(SelectionOption option);
    bool SelectAndRevealItem(const char* name);
    void SelectGroup(const char* pattern, bool select);
    void StoreSelectedItems(const char* extraName);
    void RestoreSelectedItems(bool apply);
    bool StartRenameOfSelItem();
    void ResetScrollPosition();
    void SaveScrollPosition();
    void SetupMouseWheel();
    void MouseWheelScroll(double delta);

    void Lock(bool flag) { fLocked = flag; }
    bool Locked() const { return fLocked; }
    void SetFoldersFirst(bool flag) { fFoldersFirst = flag; }
    bool FoldersFirst() const { return fFoldersFirst; }
    void SetCaseSensitive(bool flag) { fCaseSensitive = flag; }
    void SetUnicodeNames(bool flag) { fUnicodeNames = flag; }
    bool InitializedOK() const { return fInitializedOK; }
    bool Empty() const { return fEmpty; }
    EBrowserType Type() const { return fType; }
    FSSpec* DropLocation() { return &fDropLocation; }
    CFileInfoList* PreparedForDownload() { return &fPrepared; }
    ControlRefBrowser Control() const { return fControl; }

    static std::string ConvertSize(std::uint64_t bytes);
    // A remote listed name as its row shows it: CR as "\r", and the NUL
    // bytes the listing holds as LF as "\0".
    static std::string ShownListedName(const char* name);
    std::string ConvertDateTime(const UTCDateTime& time) const;

    // --- the list's callbacks (they find their list in sBrowsersTable) ---
    static std::string YBrowserClient(ControlRefBrowser control, DataBrowserItemID item,
                                      DataBrowserPropertyID property);
    static platform::Ref<platform::ui::Image> YBrowserIcon(ControlRefBrowser control, DataBrowserItemID item,
                                                           DataBrowserPropertyID property);
    static void YBrowserDoubleClick(ControlRefBrowser control, DataBrowserItemID item, unsigned modifiers);
    static void YBrowserSelectionChanged(ControlRefBrowser control);
    static bool YBrowserCompare(ControlRefBrowser control, DataBrowserItemID a, DataBrowserItemID b,
                                DataBrowserPropertyID property);
    static platform::Ref<platform::ui::Menu> YBrowserContextualMenu(ControlRefBrowser control);
    static void YBrowserMenuSelected(ControlRefBrowser control, platform::ui::Menu& menu, int item);
    static void YBrowserKeyDown(ControlRefBrowser control, const platform::ui::Event& key);
    static bool YBrowserWheel(ControlRefBrowser control, double delta);
    static bool YBrowserAddDrag(ControlRefBrowser control, platform::ui::DataBrowserDrag& drag, DataBrowserItemID item);
    static bool YBrowserAcceptDrag(ControlRefBrowser control, const platform::ui::DataBrowserDrag& drag,
                                   DataBrowserItemID item);
    static bool YBrowserReceiveDrag(ControlRefBrowser control, const platform::ui::DataBrowserDrag& drag,
                                    DataBrowserItemID item);
    static void YBrowserPostDrag(ControlRefBrowser control, platform::ui::DataBrowserDrag& drag, bool dropped);
    // What other programs see of a drag: local rows as file URLs, remote
    // rows as a name to save under (never as file URLs).
    static void YBrowserWriteDrag(ControlRefBrowser control, const platform::ui::DataBrowserDrag& drag,
                                  platform::ui::Pasteboard& pasteboard);
    // A file of another program's drag: taken by the remote list only.
    static bool YBrowserAddFileItem(ControlRefBrowser control, platform::ui::DataBrowserDrag& drag,
                                    const std::string& path);

private:
    bool Compare(DataBrowserItemID a, DataBrowserItemID b, DataBrowserPropertyID property) const;
    CBrowserRow* RowOf(DataBrowserItemID item) const { return reinterpret_cast<CBrowserRow*>(item); }
    // The row's listing entry; null in a list of sites or bookmarks.
    FileInfoClass* FileOf(const CBrowserRow* row) const {
        return fRowKind == kFileRows ? static_cast<FileInfoClass*>(row->fItem) : nullptr;
    }
    void AppendRow(CBrowserRow* row);
    bool HasRow(DataBrowserItemID item) const;
    void ResetPrepared();
    std::string NameOf(const CBrowserRow& row) const;   // the row's name text

    CWindow* fOwnerWindow;   // owns this list and outlives it
    bool fCaseSensitive = false;
    bool fUnicodeNames = false;
    ControlRefBrowser fControl;
    std::vector<DataBrowserPropertyID> fColumns;
    CBrowserRow* fFirstRow = nullptr;
    CBrowserRow* fLastRow = nullptr;   // the chain's end, so adding a row is not a walk
    int fColumnCount = 0;
    bool fInitializedOK = true;
    bool fEmpty = true;
    EBrowserType fType;
    CFileInfoList fPrepared;
    FSSpec fDropLocation;
    bool fLocked = false;
    bool fFoldersFirst = false;
    std::int32_t fScrollTop = 0;
    std::int32_t fScrollLeft = 0;
    std::uint8_t fDateTimeFlags = 1;
    bool fShowSeconds = true;
    // The last time shown as text, with the settings it was made under.
    struct DateText {
        bool valid = false;
        std::uint8_t flags = 0;
        bool seconds = false;
        UTCDateTime time{};
        std::string text;
    };
    mutable DateText fLastDateText;
    std::int32_t fMaxScrollTop = 0;
    RowKind fRowKind = kNoRows;
    std::vector<std::string> fStoredNames;
    std::vector<std::pair<std::string, std::string>> fStoredSizes;
    CBrowserFinder fGroupFinder;
};

}   // namespace brimfile
