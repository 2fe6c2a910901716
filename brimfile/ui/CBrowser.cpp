/*
 * Backs the list controls for remote files, local files, sites and bookmarks with a linked list of
 * rows. The address of a row serves as its item id in the control, so a row must stay allocated
 * while the control can still ask about it. AddRow builds rows, AssignRows hands them to the
 * control in one go, and RemoveAllRows empties both sides. The control calls back through static
 * functions, which look up the list object in a shared table and pass user actions on to the owner
 * window. A locked list ignores most of these actions.
 */
#include "brimfile/ui/CBrowser.h"

#include "brimfile/engine/CMacFS.h"

#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ThemeIcon.h"
#include "platform/workspace/MimeTypes.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <set>
#include <strings.h>

namespace brimfile {

using platform::ui::DataBrowser;
using platform::ui::DataBrowserDrag;

// Shared by all lists: maps a control to its CBrowser, so that the static callbacks can find the
// object.
CBrowsersTable CBrowser::sBrowsersTable;
// Scroll distance for one unit of wheel delta, see MouseWheelScroll.
std::int16_t CBrowser::sWheelScrollsBy = 50;

// --- CBrowsersTable ---------------------------------------------------------

bool CBrowsersTable::Add(ControlRefBrowser control, CBrowser* browser) {
    // A slot with a null control is free. The answer is false when none is left, and the list then
    // gets no callbacks.
    for (Slot& s : fSlots)
        if (!s.control) {
            s.control = control;
            s.browser = browser;
            return true;
        }
    return false;
}

bool CBrowsersTable::Remove(ControlRefBrowser control) {
    for (Slot& s : fSlots)
        if (s.control == control) {
            s = Slot{};
            return true;
        }
    return false;
}

CBrowser* CBrowsersTable::GetBrowserObj(ControlRefBrowser control) const {
    if (!control) return nullptr;
    for (const Slot& s : fSlots)
        if (s.control == control) return s.browser;
    return nullptr;
}

void CBrowsersTable::Clear() { fSlots.fill(Slot{}); }

// --- CBrowserFinder ---------------------------------------------------------

namespace {

std::string Upper(const char* text) {
    std::string s = text ? text : "";
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}   // namespace

// Cuts the pattern at its stars into upper-case parts and notes whether it begins or ends with
// one. For example "*.tar*gz" gives the parts ".TAR" and "GZ" with fLeadingStar set and
// fTrailingStar clear. Parts beyond kMaxTokens are dropped.
void CBrowserFinder::SplitFileName(const char* pattern) {
    Clear();
    fPatternCopy = Upper(pattern);
    if (fPatternCopy.empty()) return;
    fLeadingStar = fPatternCopy.front() == '*';
    fTrailingStar = fPatternCopy.back() == '*';
    std::size_t i = 0;
    while (i < fPatternCopy.size() && static_cast<int>(fTokens.size()) < kMaxTokens) {
        while (i < fPatternCopy.size() && fPatternCopy[i] == '*') ++i;
        std::size_t end = fPatternCopy.find('*', i);
        if (end == std::string::npos) end = fPatternCopy.size();
        // The test keeps out the empty part that a star at the end would otherwise produce.
        if (end > i) fTokens.push_back(fPatternCopy.substr(i, end - i));
        i = end;
    }
}

bool CBrowserFinder::SearchingFileMatch(const char* name) const {
    // An empty pattern, or one made of stars alone, has no parts and matches every name.
    if (fTokens.empty()) return true;
    std::string n = Upper(name);
    if (n.size() > 255) n.resize(255);
    std::size_t from = 0;
    std::size_t lastStart = 0;
    // The parts must occur in the order of the pattern, each search starting behind the start of
    // the previous hit.
    for (std::size_t t = 0; t < fTokens.size(); ++t) {
        std::size_t at = n.find(fTokens[t], from);
        if (at == std::string::npos) return false;
        // Without a leading star the name has to begin with the first part: "A*" takes "abc" but
        // not "cab".
        if (t == 0 && !fLeadingStar && at != 0) return false;
        lastStart = at;
        from = at + 1;   // the next part may overlap this one
    }
    if (fTrailingStar) return true;
    // The name must end with the last part.
    const std::string& last = fTokens.back();
    // find gave the first hit of the last part, which need not be the one at the end: for "*A" and
    // "BANANA" the hit is at 1 and the ending at 5. So the ending is compared separately and may
    // not lie before that hit. The size test comes first because the subtraction is unsigned.
    return n.size() >= last.size() && n.compare(n.size() - last.size(), last.size(), last) == 0 &&
           n.size() - last.size() >= lastStart;
}

// --- CBrowser ---------------------------------------------------------------

namespace {

platform::Ref<platform::ui::Image> SystemIcon(const char* code) {
    return platform::ui::Image::named(std::string("icon_") + code);
}

// Texts compared with digit runs as numbers (file2 before file10).
int NumericCompare(std::string_view a, std::string_view b, bool caseSensitive) {
    // Only ASCII digits form numbers. Bytes are otherwise compared as unsigned values, so those of
    // non-ASCII UTF-8 characters sort behind all ASCII.
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        if (digit(a[i]) && digit(b[j])) {
            // Finds the end of both digit runs. They are compared as text and not converted, so a
            // run of any length cannot overflow.
            std::size_t ei = i, ej = j;
            while (ei < a.size() && digit(a[ei])) ++ei;
            while (ej < b.size() && digit(b[ej])) ++ej;
            // The runs without their leading zeros: the longer is the larger.
            std::size_t si = i, sj = j;
            while (si < ei && a[si] == '0') ++si;
            while (sj < ej && b[sj] == '0') ++sj;
            std::string_view da = a.substr(si, ei - si), db = b.substr(sj, ej - sj);
            // Without leading zeros more digits mean a larger number: for "file2" and "file10" the
            // runs have 1 and 2 digits, so file2 comes first. Runs of equal length compare
            // correctly as text.
            if (da.size() != db.size()) return da.size() < db.size() ? -1 : 1;
            if (int c = da.compare(db)) return c < 0 ? -1 : 1;
            // Equal numbers are skipped whole, even if their zeros differ, so "a01" and "a1"
            // compare as equal.
            i = ei;
            j = ej;
            continue;
        }
        // Folds ASCII letters only; other bytes keep their case.
        if (!caseSensitive) {
            if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
            if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
        }
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // One text is used up: the one with something left is the larger, so "file" comes before
    // "file2".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

int StrComp(const char* a, const char* b, bool caseSensitive) {
    return caseSensitive ? std::strcmp(a, b) : strcasecmp(a, b);
}

}   // namespace

// Connects a control to this list. The type decides which callbacks are set, and a callback left
// out stays empty. Without a control or columns the object is marked as not initialized and is not
// entered in the table.
CBrowser::CBrowser(ControlRefBrowser control, const DataBrowserPropertyID* columns, int columnCount, CWindow* owner,
                   EBrowserType type)
    : fOwnerWindow(owner), fControl(control), fType(type) {
    if (!control || !columns || columnCount <= 0) {
        fInitializedOK = false;
        return;
    }
    // The callbacks find this list through the table; with the table full
    // they answer nothing.
    DataBrowser::Callbacks cb;
    // The lambdas hold the control and not this object. Once the destructor has taken the entry
    // out of the table, a late call finds nothing and gives an empty answer instead of reaching a
    // deleted list.
    cb.text = [control](auto item, auto property) { return YBrowserClient(control, item, property); };
    cb.icon = [control](auto item, auto property) { return YBrowserIcon(control, item, property); };
    cb.doubleClicked = [control](auto item, unsigned m) { YBrowserDoubleClick(control, item, m); };
    cb.selectionChanged = [control] { YBrowserSelectionChanged(control); };
    if (type != kBrowserOther) {
        cb.compare = [control](auto a, auto b, auto p) { return YBrowserCompare(control, a, b, p); };
        cb.contextMenu = [control] { return YBrowserContextualMenu(control); };
        cb.menuSelected = [control](platform::ui::Menu& m, int i) { YBrowserMenuSelected(control, m, i); };
    }
    // Only the two file lists take part in dragging; sites and bookmarks have no drag callbacks.
    if (type == kBrowserRemote || type == kBrowserLocal) {
        cb.addDragItem = [control](DataBrowserDrag& d, auto item) { return YBrowserAddDrag(control, d, item); };
        cb.acceptDrag = [control](const DataBrowserDrag& d, auto i) { return YBrowserAcceptDrag(control, d, i); };
        cb.receiveDrag = [control](const DataBrowserDrag& d, auto i) { return YBrowserReceiveDrag(control, d, i); };
        cb.dragEnded = [control](DataBrowserDrag& d, bool dropped) { YBrowserPostDrag(control, d, dropped); };
        cb.writeDrag = [control](const DataBrowserDrag& d, platform::ui::Pasteboard& pb) {
            YBrowserWriteDrag(control, d, pb);
        };
        cb.addFileItem = [control](DataBrowserDrag& d, const std::string& path) {
            return YBrowserAddFileItem(control, d, path);
        };
    }
    cb.keyDown = [control](const platform::ui::Event& e) { YBrowserKeyDown(control, e); };
    if (type == kBrowserSites || type == kBrowserOther)
        cb.wheel = [control](double delta) { return YBrowserWheel(control, delta); };
    control->setCallbacks(std::move(cb));
    if (type == kBrowserRemote) ResetPrepared();
    fColumns.assign(columns, columns + columnCount);
    fColumnCount = columnCount;
    sBrowsersTable.Add(control, this);
    // Follows the table entry, so that a comparison started from here can already find this list.
    if (type != kBrowserOther) control->setSortProperty(fColumns.front());
}

CBrowser::~CBrowser() {
    if (fControl && fInitializedOK) {
        RemoveAllRows();
        fControl->setCallbacks({});
    }
    // With a null control this only matches a free slot and clears it again.
    sBrowsersTable.Remove(fControl);
}

// fPrepared holds copies of the remote entries being dragged, behind one blank entry. The first
// dragged row is therefore at index 1, which YBrowserWriteDrag relies on.
void CBrowser::ResetPrepared() {
    fPrepared.RemoveAll();
    fPrepared.Add(std::make_shared<FileInfoClass>());
}

std::string CBrowser::ShownListedName(const char* name) {
    // A listed name holds LF only where the server sent a NUL byte (lines
    // end at LF): both are shown as escapes, as CR is.
    std::string shown;
    // Changes only the text for display; the entry keeps the name as the server sent it. A null
    // name gives an empty text.
    for (const char* p = name ? name : ""; *p; ++p) {
        if (*p == '\r')
            shown += "\\r";
        else if (*p == '\n')
            shown += "\\0";
        else
            shown += *p;
    }
    return shown;
}

std::string CBrowser::NameOf(const CBrowserRow& row) const { return row.fText[0].c_str(); }

// Walks the list and compares addresses without following the item, so it may be asked about a row
// that has already been deleted.
bool CBrowser::HasRow(DataBrowserItemID item) const {
    for (CBrowserRow* r = fFirstRow; r; r = r->fNext)
        if (reinterpret_cast<DataBrowserItemID>(r) == item) return true;
    return false;
}

// Gives the text of the size column. A file of 1 to 1023 bytes shows as "1 k", so that only an
// empty one reads "0 k". Up to 1 MB it rounds to the nearest k: 1535 gives "1 k" and 1536 gives "2
// k". Above that one decimal is shown, so 1572864 gives "1.5 M".
std::string CBrowser::ConvertSize(std::uint64_t n) {
    char text[32];
    if (n == 0)
        return "0 k";
    else if (n < 1024)
        return "1 k";
    else if (n <= 1048576)
        std::snprintf(text, sizeof text, "%llu k", static_cast<unsigned long long>((n + 512) / 1024));
    else if (n <= 1073741824)
        std::snprintf(text, sizeof text, "%.1f M", static_cast<double>(n) / 1048576.0);
    else
        std::snprintf(text, sizeof text, "%.1f G", static_cast<double>(n) / 1073741824.0);
    return text;
}

std::string CBrowser::ConvertDateTime(const UTCDateTime& time) const {
    // The rows of a listing often share their time (a listing shows
    // minutes): the local time's text is made once for a run of them.
    if (fLastDateText.valid && fLastDateText.flags == fDateTimeFlags && fLastDateText.seconds == fShowSeconds &&
        fLastDateText.time.highSeconds == time.highSeconds && fLastDateText.time.lowSeconds == time.lowSeconds)
        return fLastDateText.text;
    std::string text;
    char buffer[64];
    // Bit 1 of the flags asks for the date and bit 2 for the time; with both set the time follows
    // the date after a space.
    if (fDateTimeFlags & 1) {
        CMacFS::UTCDateToString(time, buffer, sizeof buffer, 0);
        text += buffer;
        text += ' ';
    }
    if (fDateTimeFlags & 2) {
        CMacFS::UTCTimeToString(time, buffer, sizeof buffer, fShowSeconds);
        text += buffer;
    }
    fLastDateText = {true, fDateTimeFlags, fShowSeconds, time, text};
    return text;
}

// Makes a row for a file entry without telling the control about it; AssignRows or AddAndAssignRow
// does that. The row points to the entry and the entry points back through rowLink, so the entry
// has to outlive the row.
bool CBrowser::AddRow(FileInfoClass* entry, void*) {
    if (!entry) return false;
    // A list holds rows of one kind. The first row added fixes the kind, and RemoveAllRows does
    // not reset it.
    if (fRowKind != kNoRows && fRowKind != kFileRows) return false;
    fRowKind = kFileRows;
    // Counts as success although no row is made and rowLink is not set.
    if (entry->attributes & kAttrLinkUnchecked) return true;   // hidden from the lists
    auto* row = new CBrowserRow;
    row->fItem = entry;
    entry->rowLink = row;
    // Name.
    char converted[1024];
    // If the conversion fails, the name is shown as it was listed.
    if (fType == kBrowserRemote && fUnicodeNames &&
        CMacFS::GetUniFileName(entry->name.c_str(), converted, sizeof converted))
        row->fText[0] = converted;
    else
        row->fText[0] = entry->name;
    if (fType == kBrowserRemote && std::strpbrk(row->fText[0].c_str(), "\r\n"))
        row->fText[0] = ShownListedName(row->fText[0].c_str()).c_str();
    // Size.
    bool folderWithoutSize = entry->IsFolder() && entry->size == 0;
    // A folder shows "-" until its size is known, and a link to a folder shows it even when the
    // entry carries a size.
    bool linkedFolder = entry->IsFolder() && entry->IsLink();
    row->fText[1] = (folderWithoutSize || linkedFolder) ? "-" : ConvertSize(entry->size).c_str();
    // Date.
    row->fText[2] = ConvertDateTime(entry->modTime).c_str();
    // Icon.
    if (row->fText[0] == "..") {
        row->fIcon = SystemIcon("baro");
    } else {
        // Entries with a local path get the icon of their MIME type. Links to folders are left out
        // so that they keep their own icon below.
        if (entry->Spec() && !linkedFolder && !entry->Spec()->path.empty()) {
            std::string mime = platform::mimeTypeForPath(entry->Spec()->path);
            if (!mime.empty()) row->fIcon = platform::ui::themeIconForMimeType(mime, 16);
        }
        // No MIME type or no themed icon: one of the general icons is used. The order matters,
        // since a link to a folder is also a folder and has to be tested first.
        if (!row->fIcon) {
            const char* code = linkedFolder                        ? "dbox"
                               : entry->IsFolder()                 ? "fldr"
                               : (entry->attributes & kAttrVolume) ? "idsk"
                                                                   : "docu";
            row->fIcon = SystemIcon(code);
        }
    }
    AppendRow(row);
    return true;
}

bool CBrowser::AddRow(CServerInfo* site) {
    if (!site || (fRowKind != kNoRows && fRowKind != kSiteRows)) return false;
    fRowKind = kSiteRows;
    auto* row = new CBrowserRow;
    row->fItem = site;
    row->fText[0] = site->fName;
    row->fIcon = SystemIcon("ilft");
    AppendRow(row);
    return true;
}

// The three texts are name, host and user, so column 2 holds no date here; RefreshDateTime touches
// only rows with a file entry for that reason.
bool CBrowser::AddRow(Shortcut* bookmark) {
    if (!bookmark || (fRowKind != kNoRows && fRowKind != kBookmarkRows)) return false;
    fRowKind = kBookmarkRows;
    auto* row = new CBrowserRow;
    row->fItem = bookmark;
    row->fText[0] = bookmark->fName;
    row->fText[1] = bookmark->fHost;
    row->fText[2] = bookmark->fUser;
    AppendRow(row);
    return true;
}

// Keeps the order of adding. The pointer to the last row saves a walk through the list for each
// new one.
void CBrowser::AppendRow(CBrowserRow* row) {
    if (fLastRow)
        fLastRow->fNext = row;
    else
        fFirstRow = row;
    fLastRow = row;
}

// Hands all rows to the control and sets the scroll position. A name to select takes precedence
// over keepScroll. Without rows it returns false, but the list no longer counts as empty.
bool CBrowser::AssignRows(bool keepScroll, const char* nameToSelect, void*) {
    fEmpty = false;
    if (!fFirstRow || !fControl) return false;
    std::vector<DataBrowserItemID> ids;
    for (CBrowserRow* r = fFirstRow; r; r = r->fNext) ids.push_back(reinterpret_cast<DataBrowserItemID>(r));
    fControl->addItems(ids);
    // Scrolls to the end and reads the position back, to learn the limit that MouseWheelScroll
    // needs. The position wanted is set afterwards.
    fControl->setScrollPosition(fControl->maxScrollTop(), fScrollLeft);
    fControl->scrollPosition(&fMaxScrollTop, nullptr);
    if (nameToSelect && *nameToSelect) {
        // Starts from the top, so that the list stays there when the name is not found.
        fControl->setScrollPosition(0, fScrollLeft);
        SelectAndRevealItem(nameToSelect);
    } else if (keepScroll) {
        // fScrollTop still holds the last saved position: RemoveAllRows scrolls the control to 0
        // but leaves the saved values alone, so they survive a refill.
        fControl->setScrollPosition(fScrollTop, fScrollLeft);
    } else {
        fControl->setScrollPosition(0, fScrollLeft);
    }
    // Adding the rows sorted and showed them all: no second pass over them.
    SaveScrollPosition();
    return true;
}

bool CBrowser::AddAndAssignRow(FileInfoClass* entry) {
    if (!AddRow(entry)) return false;
    // An entry hidden by AddRow got no row, and then there is nothing to add to the control.
    if (entry->rowLink && fControl) fControl->addItems({reinterpret_cast<DataBrowserItemID>(entry->rowLink)});
    return true;
}

// Deletes all rows and empties the control; the answer tells whether the control held any items.
// The file entries are written to here, so they must still exist when this is called.
bool CBrowser::RemoveAllRows() {
    fEmpty = true;
    fLastDateText.valid = false;   // each fill reads the zone afresh
    while (fFirstRow) {
        CBrowserRow* next = fFirstRow->fNext;
        // The link is cleared only if it points to this very row, because the entry may have been
        // given another row since.
        if (FileInfoClass* e = FileOf(fFirstRow); e && e->rowLink == fFirstRow) e->rowLink = nullptr;
        delete fFirstRow;
        fFirstRow = next;
    }
    fLastRow = nullptr;
    if (!fControl) return false;
    bool had = fControl->itemCount() > 0;
    fControl->removeItems();
    fControl->setScrollPosition(0, 0);
    return had;
}

void CBrowser::RemoveRow(DataBrowserItemID item) {
    if (!HasRow(item)) return;
    // The control gives up the id before the row is deleted, so that it cannot ask about freed
    // memory.
    fControl->removeItems({item});
    CBrowserRow* previous = nullptr;
    // r points to the link that leads to the row, so the first row is unlinked like any other.
    // previous is the row before it, and null when the first row goes, which leaves fLastRow null
    // if it was the only one.
    for (CBrowserRow** r = &fFirstRow; *r; previous = *r, r = &(*r)->fNext) {
        if (reinterpret_cast<DataBrowserItemID>(*r) != item) continue;
        CBrowserRow* gone = *r;
        *r = gone->fNext;
        if (gone == fLastRow) fLastRow = previous;
        if (FileInfoClass* e = FileOf(gone); e && e->rowLink == gone) e->rowLink = nullptr;
        delete gone;
        return;
    }
}

void CBrowser::Update() {
    if (fControl) fControl->updateItems();
}

// Affects only texts made from now on; RefreshDateTime also rewrites the rows already there.
void CBrowser::SetDateTime(std::uint8_t flags, bool seconds) {
    fDateTimeFlags = flags;
    fShowSeconds = seconds;
}

void CBrowser::RefreshDateTime(std::uint8_t flags, bool seconds) {
    SetDateTime(flags, seconds);
    for (CBrowserRow* r = fFirstRow; r; r = r->fNext)
        if (FileInfoClass* e = FileOf(r)) r->fText[2] = ConvertDateTime(e->modTime).c_str();
    Update();
}

// Sets the size text of a row, as it stands or, with parse, from a line of bytes, files and
// folders, of which only the bytes are used. An item whose row is gone is ignored, so a result
// that arrives late does no harm.
void CBrowser::ChangeSizeItem(DataBrowserItemID item, const char* text, bool parse) {
    if (!item || !text || !HasRow(item)) return;
    CBrowserRow* row = RowOf(item);
    if (parse) {
        unsigned long long bytes = 0;
        unsigned files = 0, folders = 0;
        std::sscanf(text, "%llu %u %u", &bytes, &files, &folders);
        // All ones: a count that could not be made.
        if (bytes == 4294967295ULL || bytes == ~0ULL) {
            row->fText[1] = "-";
        } else {
            row->fText[1] = ConvertSize(bytes).c_str();
            // Compare sorts by the size in the entry and not by the text, so the entry is updated
            // too. A count of 0 leaves it unchanged.
            if (FileInfoClass* e = FileOf(row); bytes != 0 && e) e->size = bytes;
        }
    } else {
        row->fText[1] = text;
    }
    Update();
}

void CBrowser::ChangeSizeItem(DataBrowserItemID item, std::uint64_t bytes) {
    char text[32];
    // Goes through the text form so that both overloads share the rules for sizes, including "-"
    // for all ones.
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(bytes));
    ChangeSizeItem(item, text, true);
}

// Spares a sort when the changed column does not decide the order.
void CBrowser::SortIfSortedBy(DataBrowserPropertyID property) {
    if (fControl && fControl->sortProperty() == property) ReSort();
}

void CBrowser::ReSort() {
    if (fControl) fControl->sort();
}

std::vector<DataBrowserItemID> CBrowser::GetItems(bool selectedOnly) const {
    if (!fControl) return {};
    return fControl->items(selectedOnly ? DataBrowser::ItemState::Selected : DataBrowser::ItemState::All);
}

bool CBrowser::AreSelectedItems(std::uint32_t* count) const {
    auto n = static_cast<std::uint32_t>(GetSelectedItems().size());
    if (count) *count = n;
    return n != 0;
}

FileInfoClass* CBrowser::GetFileItem(DataBrowserItemID item) const { return item ? FileOf(RowOf(item)) : nullptr; }

CServerInfo* CBrowser::GetSrvItem(DataBrowserItemID item) const {
    // The pointer in a row carries no type of its own; the kind of the rows is what makes this
    // cast valid.
    return item && fRowKind == kSiteRows ? static_cast<CServerInfo*>(RowOf(item)->fItem) : nullptr;
}

Shortcut* CBrowser::GetShortcutItem(DataBrowserItemID item) const {
    return item && fRowKind == kBookmarkRows ? static_cast<Shortcut*>(RowOf(item)->fItem) : nullptr;
}

platform::Ref<platform::ui::Image> CBrowser::GetIconItem(DataBrowserItemID item) const {
    return item ? RowOf(item)->fIcon : nullptr;
}

// The position in the constructor's column array is also the index into fText. The caller must
// therefore pass the columns in the order of the texts: name, size, date for files.
int CBrowser::GetColIdx(DataBrowserPropertyID property) const {
    auto it = std::find(fColumns.begin(), fColumns.end(), property);
    return it == fColumns.end() ? -1 : static_cast<int>(it - fColumns.begin());
}

std::string CBrowser::GetTextItem(DataBrowserItemID item, DataBrowserPropertyID property) const {
    int idx = GetColIdx(property);
    if (!item || idx < 0 || idx > 2) return "???";
    return RowOf(item)->fText[idx].UTF8();
}

void CBrowser::SelectAllItems(SelectionOption option) {
    std::vector<DataBrowserItemID> ids;
    // Leaves out the ".." row and rows without a file entry.
    for (CBrowserRow* r = fFirstRow; r; r = r->fNext)
        if (FileOf(r) && r->fText[0] != "..") ids.push_back(reinterpret_cast<DataBrowserItemID>(r));
    // The cast requires both enumerations to use the same values.
    fControl->setSelectedItems(ids, static_cast<DataBrowser::SelectionOption>(option));
}

// Compares with the text shown, which for remote files can differ from the name in the entry. The
// first match wins.
bool CBrowser::SelectAndRevealItem(const char* name) {
    if (!name) return false;
    for (CBrowserRow* r = fFirstRow; r; r = r->fNext) {
        if (r->fText[0] != name) continue;
        auto id = reinterpret_cast<DataBrowserItemID>(r);
        fControl->setSelectedItems({id}, DataBrowser::SelectionOption::Assign);
        fControl->revealItem(id);
        return true;
    }
    return false;
}

// Extends or reduces the selection by a pattern. With "a.txt" and "b.doc" selected, removing
// "*.txt" leaves "b.doc".
void CBrowser::SelectGroup(const char* pattern, bool select) {
    fGroupFinder.SplitFileName(pattern);
    std::vector<DataBrowserItemID> chosen;
    for (CBrowserRow* r = fFirstRow; r; r = r->fNext) {
        auto id = reinterpret_cast<DataBrowserItemID>(r);
        bool selected = fControl->isItemSelected(id);
        bool matches = fGroupFinder.SearchingFileMatch(r->fText[0].c_str());
        // For selecting, the rows already selected are collected too, because Assign replaces the
        // whole selection. For removing, only selected rows that match are needed.
        if (select ? (selected || matches) : (selected && matches)) chosen.push_back(id);
    }
    if (!chosen.empty())
        fControl->setSelectedItems(chosen, select ? DataBrowser::SelectionOption::Assign
                                                  : DataBrowser::SelectionOption::Remove);
    fGroupFinder.Clear();
}

// Remembers the selection by name across a refill, since the item ids die with the rows. With
// nothing selected it returns at once and an earlier store remains. extraName adds a name that
// need not be in the list yet.
void CBrowser::StoreSelectedItems(const char* extraName) {
    auto selected = GetSelectedItems();
    if (selected.empty()) return;
    fStoredNames.clear();
    fStoredSizes.clear();
    for (DataBrowserItemID id : selected) fStoredNames.push_back(NameOf(*RowOf(id)));
    if (extraName) fStoredNames.push_back(extraName);
    // Keeps the folder sizes that are shown, because new rows for these folders may start with "-"
    // again.
    for (CBrowserRow* r = fFirstRow; r; r = r->fNext)
        if (FileOf(r) && FileOf(r)->IsFolder() && strcasecmp(r->fText[1].c_str(), "-") != 0)
            fStoredSizes.emplace_back(NameOf(*r), r->fText[1].c_str());
}

// Selects the rows with the stored names and puts the folder sizes back, ignoring case. The store
// is used up either way; with apply false it is merely dropped.
void CBrowser::RestoreSelectedItems(bool apply) {
    if (fStoredNames.empty() && fStoredSizes.empty()) return;
    if (apply) {
        std::vector<DataBrowserItemID> chosen;
        for (CBrowserRow* r = fFirstRow; r; r = r->fNext) {
            for (const auto& n : fStoredNames)
                if (strcasecmp(n.c_str(), r->fText[0].c_str()) == 0) {
                    chosen.push_back(reinterpret_cast<DataBrowserItemID>(r));
                    break;
                }
            for (const auto& [name, size] : fStoredSizes)
                if (strcasecmp(name.c_str(), r->fText[0].c_str()) == 0) r->fText[1] = size.c_str();
        }
        fControl->setSelectedItems(chosen, DataBrowser::SelectionOption::Assign);
    }
    fStoredNames.clear();
    fStoredSizes.clear();
}

// Works only with exactly one row selected, and makes the name column editable before opening the
// edit session.
bool CBrowser::StartRenameOfSelItem() {
    auto selected = GetSelectedItems();
    if (selected.size() != 1) return false;
    fControl->setEditable(fColumns.front(), true);
    return fControl->openEditSession(selected.front(), fColumns.front());
}

void CBrowser::ResetScrollPosition() {
    fControl->setScrollPosition(0, 0);
    // Saved as well, so that a later AssignRows with keepScroll starts at the top too.
    SaveScrollPosition();
}

void CBrowser::SaveScrollPosition() { fControl->scrollPosition(&fScrollTop, &fScrollLeft); }

// Measures the scroll limit again by going to the end and back, leaving the visible position as it
// was.
void CBrowser::SetupMouseWheel() {
    std::int32_t top = 0, left = 0;
    fControl->scrollPosition(&top, &left);
    fControl->setScrollPosition(fControl->maxScrollTop(), left);
    fControl->scrollPosition(&fMaxScrollTop, nullptr);
    fControl->setScrollPosition(top, left);
}

void CBrowser::MouseWheelScroll(double delta) {
    if (fLocked) return;
    std::int32_t top = 0, left = 0;
    fControl->scrollPosition(&top, &left);
    // A positive delta scrolls up: from 120 a delta of 1 leads to 70, and from 30 to -20, which
    // the next line raises to 0.
    auto wanted = static_cast<std::int32_t>(top - delta * sWheelScrollsBy);
    // The limit is held at 0 or more because std::clamp requires that its lower bound does not
    // exceed the upper one.
    wanted = std::clamp(wanted, 0, std::max(0, fMaxScrollTop));
    fControl->setScrollPosition(wanted, left);
}

// Tells whether row a comes before row b. Both must be existing rows of this list.
bool CBrowser::Compare(DataBrowserItemID a, DataBrowserItemID b, DataBrowserPropertyID property) const {
    const CBrowserRow* ra = RowOf(a);
    const CBrowserRow* rb = RowOf(b);
    int idx = GetColIdx(property);
    // Sites and bookmarks have no file entry and are sorted by the text of the column.
    if (!FileOf(ra) || !FileOf(rb)) {
        if (idx < 0 || idx > 2) return false;
        return NumericCompare(ra->fText[idx].View(), rb->fText[idx].View(), fCaseSensitive) < 0;
    }
    // The parent folder goes ahead of everything else, so this is decided before folders and
    // columns are looked at.
    if (ra->fText[0] == "..") return true;
    if (rb->fText[0] == "..") return false;
    const FileInfoClass& ea = *FileOf(ra);
    const FileInfoClass& eb = *FileOf(rb);
    // Applies to every column: a folder and a file are never compared by size or date while the
    // option is on.
    if (fFoldersFirst && ea.IsFolder() != eb.IsFolder()) return ea.IsFolder();
    switch (idx) {
    case 0: return NumericCompare(ra->fText[0].View(), rb->fText[0].View(), fCaseSensitive) < 0;
    case 1: {
        const std::uint64_t sa = ea.size, sb = eb.size;
        if (sa != sb) return sa < sb;
        // Equal sizes fall back to the name in the entry, compared without regard to numbers, so
        // here file10 comes before file2.
        return StrComp(ea.name.c_str(), eb.name.c_str(), fCaseSensitive) < 0;
    }
    case 2: return CMacFS::UTCToLocSec(ea.modTime) < CMacFS::UTCToLocSec(eb.modTime);
    default: return false;
    }
}

// --- callbacks ----------------------------------------------------------------

std::string CBrowser::YBrowserClient(ControlRefBrowser control, DataBrowserItemID item, DataBrowserPropertyID p) {
    // Like the other callbacks, this finds no object when the control is not in the table, and
    // then gives an empty answer.
    CBrowser* b = sBrowsersTable.GetBrowserObj(control);
    return b ? b->GetTextItem(item, p) : std::string();
}

platform::Ref<platform::ui::Image> CBrowser::YBrowserIcon(ControlRefBrowser control, DataBrowserItemID item,
                                                          DataBrowserPropertyID p) {
    CBrowser* b = sBrowsersTable.GetBrowserObj(control);
    // Only the name column has an icon.
    return b && p == kPropName ? b->GetIconItem(item) : nullptr;
}

void CBrowser::YBrowserDoubleClick(ControlRefBrowser control, DataBrowserItemID item, unsigned modifiers) {
    CBrowser* b = sBrowsersTable.GetBrowserObj(control);
    if (b && !b->fLocked && item && b->fOwnerWindow) b->fOwnerWindow->DoubleClick(b, item, modifiers);
}

void CBrowser::YBrowserSelectionChanged(ControlRefBrowser control) {
    CBrowser* b = sBrowsersTable.GetBrowserObj(control);
    // Locking also keeps selection changes made by the program from reaching the window.
    if (b && !b->fLocked && b->fOwnerWindow)
        b->fOwnerWindow->Selection(b, static_cast<std::uint32_t>(b->GetSelectedItems().size()));
}

bool CBrowser::YBrowserCompare(ControlRefBrowser control, DataBrowserItemID a, DataBrowserItemID bItem,
                               DataBrowserPropertyID property) {
    CBrowser* b = sBrowsersTable.GetBrowserObj(control);
    return b && b->Compare(a, bItem, property);
}

platform::Ref<platform::ui::Menu> CBrowser::YBrowserContextualMenu(ControlRefBrowser control) {
    CBrowser* b = sBrowsersTable.GetBrowserObj(control);
    platform::Ref<platform::ui::Menu> menu;
    // The window supplies the menu; if it sets none, the null reference is returned.
    if (b && !b->fLocked && b->fOwnerWindow) b->fOwnerWindow->ShowMenu(b, &menu);
    return menu;
}

void CBrowser::YBrowserMenuSelected(ControlRefBrowser control, platform::ui::Menu& menu, int item) {
    CBrowser* b = sBrowsersTable.GetBrowserObj(control);
    if (b && b->fOwnerWindow) b->fOwnerWindow->MenuSelected(b, &menu, item + 1);   // items count from 1
}

// Return acts as a double click on the first selected row, with the modifiers of the key.
void CBrowser::YBrowserKeyDown(ControlRefBrowser control, const platform::ui::Event& key) {
    CBrowser* b = sBrowsersTable.GetBrowserObj(control);
    if (!b || b->fLocked || key.character() != platform::ui::keys::Return || !b->fOwnerWindow) return;
    auto selected = b->GetSelectedItems();
    if (!selected.empty()) b->fOwnerWindow->DoubleClick(b, selected.front(), key.modifierFlags());
}

bool CBrowser::YBrowserWheel(ControlRefBrowser control, double delta) {
    CBrowser* b = sBrowsersTable.GetBrowserObj(control);
    if (!b) return false;
    // A locked list does not move, but the answer is still true.
    b->MouseWheelScroll(delta);
    return true;
}

// Called for each row of a drag. It adds the flavors that tell YBrowserAcceptDrag where the row
// comes from, and refuses the parent folder.
bool CBrowser::YBrowserAddDrag(ControlRefBrowser control, DataBrowserDrag& drag, DataBrowserItemID item) {
    CBrowser* b = sBrowsersTable.GetBrowserObj(control);
    if (!b || b->fLocked || !item) return false;
    CBrowserRow* row = b->RowOf(item);
    FileInfoClass* entry = b->FileOf(row);
    if (!entry || row->fText[0] == "..") return false;
    if (b->fType == kBrowserRemote) {
        // Stores a copy, so that the dragged entry stays valid even if the listing is replaced
        // meanwhile.
        b->fPrepared.Add(std::make_shared<FileInfoClass>(*entry));
        b->fDropLocation = FSSpec();
        // A remote file has no local path to give, so it is only promised and the flavors carry no
        // data.
        drag.addFlavor(kFlavorPromisedFile);
        drag.addFlavor(kFlavorPromisedSpec);
        return true;
    }
    if (b->fType == kBrowserLocal && entry->Spec()) {
        const std::string& path = entry->Spec()->path;
        drag.addFlavor(kFlavorFile, std::vector<std::uint8_t>(path.begin(), path.end()));
        return true;
    }
    return false;
}

// Every item of the drag has to suit the list. The remote list wants files with a path and the
// local list wants promised ones. Local rows offer only the former and remote rows only the
// latter, so a drag within the same kind of list is refused.
bool CBrowser::YBrowserAcceptDrag(ControlRefBrowser control, const DataBrowserDrag& drag, DataBrowserItemID item) {
    CBrowser* b = sBrowsersTable.GetBrowserObj(control);
    if (!b || b->fLocked || !control->isEnabled()) return false;
    if (b->fType != kBrowserRemote && b->fType != kBrowserLocal) return false;
    for (const auto& i : drag.items()) {
        if (b->fType == kBrowserRemote) {
            auto f = i.flavors.find(kFlavorFile);
            if (f == i.flavors.end()) return false;
            if (std::string(f->second.begin(), f->second.end()) == "/") return false;   // the startup disk
        } else if (!i.flavors.count(kFlavorPromisedFile)) {
            return false;
        }
    }
    // Over empty space the window decides; over a row only folders and volumes accept a drop.
    if (!item) return b->fOwnerWindow && b->fOwnerWindow->AcceptDragForNoItem(b);
    const FileInfoClass* e = b->FileOf(b->RowOf(item));
    return e && (e->IsFolder() || (e->attributes & kAttrVolume));
}

bool CBrowser::YBrowserReceiveDrag(ControlRefBrowser control, const DataBrowserDrag& drag, DataBrowserItemID item) {
    CBrowser* b = sBrowsersTable.GetBrowserObj(control);
    if (!b || b->fLocked || !b->fOwnerWindow) return false;
    return b->fOwnerWindow->HasReceivedDrag(b, const_cast<DataBrowserDrag*>(&drag), item);
}

void CBrowser::YBrowserWriteDrag(ControlRefBrowser control, const DataBrowserDrag& drag,
                                 platform::ui::Pasteboard& pasteboard) {
    CBrowser* b = sBrowsersTable.GetBrowserObj(control);
    if (!b || drag.items().empty()) return;
    if (b->fType == kBrowserLocal) {
        // Local rows leave as file URLs.
        platform::Array paths;
        for (const auto& i : drag.items()) {
            auto f = i.flavors.find(kFlavorFile);
            if (f != i.flavors.end() && !f->second.empty())
                paths.push_back(platform::Value(std::string(f->second.begin(), f->second.end())));
        }
        if (paths.empty()) return;
        pasteboard.addTypes({platform::ui::FileURLPboardType});
        pasteboard.setPropertyList(platform::Value(paths), platform::ui::FileURLPboardType);
    } else if (b->fType == kBrowserRemote) {
        // Remote rows are no local files: they offer to be saved in a folder
        // the receiver names, under the first row's name.
        FileInfoRef first;
        int index = 1;   // after the blank head
        // With only the blank head in fPrepared no row was dragged, and nothing is offered.
        if (!b->fPrepared.Get(first, index) || !first) return;
        std::string name = first->name.UTF8();
        if (name.empty()) return;
        pasteboard.addTypes({platform::ui::DirectSavePboardType});
        pasteboard.setString(name, platform::ui::DirectSavePboardType);
    }
}

bool CBrowser::YBrowserAddFileItem(ControlRefBrowser control, DataBrowserDrag& drag, const std::string& path) {
    CBrowser* b = sBrowsersTable.GetBrowserObj(control);
    // Only the remote list takes files of other programs (they go up).
    if (!b || b->fType != kBrowserRemote || path.empty() || path[0] != '/') return false;
    // Uses the same flavor as a local row, so YBrowserAcceptDrag treats both alike.
    drag.addFlavor(kFlavorFile, std::vector<std::uint8_t>(path.begin(), path.end()));
    return true;
}

void CBrowser::YBrowserPostDrag(ControlRefBrowser control, DataBrowserDrag& drag, bool dropped) {
    CBrowser* b = sBrowsersTable.GetBrowserObj(control);
    if (!b || b->fType != kBrowserRemote) return;
    // The folder another program asked the rows to be saved in.
    if (drag.savedToFolder() && !drag.savedToFolder()->empty()) b->fDropLocation = FSSpec(*drag.savedToFolder());
    if (dropped && b->fOwnerWindow) b->fOwnerWindow->DragWasReceived(b, &drag);
    // Comes last because the window may still need the prepared entries. It also runs after a
    // cancelled drag, so that the next one starts with the blank head alone.
    b->ResetPrepared();
}

}   // namespace brimfile
