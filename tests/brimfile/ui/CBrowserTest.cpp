// The list control: cell formats, the comparator, patterns, selections kept
// across a rebuild, locking, the table of lists and drags between lists.
#include "WindowTesting.h"

#include "brimfile/ui/CBrowser.h"
#include "brimfile/ui/CSizedWindowPB.h"

#include "platform/ui/DataBrowser.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

#include "support/ScratchFolder.h"
#include "support/WindowDrawn.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <set>

namespace brimfile::test {

namespace {

using platform::ui::DataBrowser;

// The columns the test lists show; the array goes to CBrowser together with its length, 3.
const DataBrowserPropertyID kColumns[] = {kPropName, kPropSize, kPropDate};

// An owner that records what its lists tell it.
class Owner : public CWindow {
public:
    void DoubleClick(CBrowser*, DataBrowserItemID item, std::uint32_t) override { doubleClicks.push_back(item); }
    void Selection(CBrowser*, std::uint32_t n) override { selections.push_back(n); }
    // Makes a new menu for each request. The caller's reference keeps it alive after this method
    // returns.
    void ShowMenu(CBrowser*, platform::Ref<platform::ui::Menu>* menu) override {
        ++menus;
        auto m = platform::make<platform::ui::Menu>("ctx");
        m->addItem("One");
        m->addItem("Two");
        *menu = m;
    }
    void MenuSelected(CBrowser*, platform::ui::Menu*, int item) override { chosen.push_back(item); }
    // Counts the drops offered to the owner and accepts them. The drag table compares this count
    // with the result of the drag.
    bool HasReceivedDrag(CBrowser*, void*, DataBrowserItemID) override {
        ++received;
        return true;
    }
    void DragWasReceived(CBrowser*, void*) override { ++dragsReceived; }
    // The test chooses the answer through acceptNoItem, for drops that hit no row.
    bool AcceptDragForNoItem(CBrowser*) override { return acceptNoItem; }
    std::vector<DataBrowserItemID> doubleClicks;
    std::vector<std::uint32_t> selections;
    std::vector<int> chosen;
    int menus = 0, received = 0, dragsReceived = 0;
    bool acceptNoItem = true;
};

// Listing entries that outlive their lists.
struct Entries {
    // Rows refer to these entries by address. A deque keeps its elements in place when it grows at
    // the end, whereas a vector could move them and leave the rows pointing at freed memory.
    std::deque<FileInfoClass> all;
    FileInfoClass* add(const char* name, std::uint64_t size, std::uint32_t attrs = 0, std::uint32_t seconds = 0) {
        all.emplace_back();
        FileInfoClass& e = all.back();
        e.name = name;
        e.size = size;
        e.attributes = attrs;
        e.modTime.lowSeconds = seconds;
        return &e;
    }
};

class CBrowserTest : public WindowTest {
protected:
    // Makes a control with three columns and a list on top of it. The columns must exist first, as
    // the list is given their ids together with the control.
    std::unique_ptr<CBrowser> list(EBrowserType type = kBrowserRemote) {
        // The columns come from the interface file in the program.
        auto control = platform::make<DataBrowser>(platform::ui::Rect(0, 0, 400, 200));
        control->addColumn(kPropName, "Name", 200);
        control->addColumn(kPropSize, "Size", 80);
        control->addColumn(kPropDate, "Date", 100);
        // The list receives only the bare pointer, so the fixture holds a reference for as long as
        // the test runs.
        controls.push_back(control);
        return std::make_unique<CBrowser>(control.get(), kColumns, 3, &owner, type);
    }
    // Reads the names as the list shows them, in the order of its items, so it serves to check
    // both sorting and texts.
    std::vector<std::string> names(const CBrowser& b) {
        std::vector<std::string> out;
        for (DataBrowserItemID id : b.GetItems(false)) out.push_back(b.GetTextItem(id, kPropName));
        return out;
    }
    std::vector<std::string> selectedNames(const CBrowser& b) {
        std::vector<std::string> out;
        for (DataBrowserItemID id : b.GetSelectedItems()) out.push_back(b.GetTextItem(id, kPropName));
        return out;
    }
    // Finds a row by its shown name, which may differ from the entry's own bytes. Without a match
    // the result is 0, the id that stands for no row.
    DataBrowserItemID idOf(const CBrowser& b, const std::string& name) {
        for (DataBrowserItemID id : b.GetItems(false))
            if (b.GetTextItem(id, kPropName) == name) return id;
        return 0;
    }
    // These members outlive the lists that tests hold in local variables, so a list can still
    // reach its owner, entries and control while it is destroyed.
    Owner owner;
    Entries entries;
    std::vector<platform::Ref<DataBrowser>> controls;
};

TEST_F(CBrowserTest, ConvertSize) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 k"},
        {1, "1 k"},
        {1023, "1 k"},
        {1024, "1 k"},
        {1535, "1 k"},
        {1536, "2 k"},
        {1048576, "1024 k"},
        {1048577, "1.0 M"},
        {1073741824, "1024.0 M"},
        {1073741825, "1.0 G"},
        // Beyond 32 bits: whole, never cut to the low 32 bits.
        {4294967296ULL, "4.0 G"},
        {5ULL << 30, "5.0 G"},
        {3ULL << 40, "3072.0 G"},
    };
    // Up to 1048576 bytes the size is in k, rounded to the nearest but at least 1 for a file that
    // is not empty: 1535 / 1024 is just under 1.5 and gives 1, 1536 gives 2. One byte more
    // switches to M, and likewise past 1073741824 to G. There is no larger unit, so 3 * 2^40 shows
    // as 3072.0 G.
    for (const auto& [n, text] : cases) EXPECT_EQ(CBrowser::ConvertSize(n), text) << n;
}

TEST_F(CBrowserTest, FilesBeyondFourGigabytesShowAndSortByTheirSize) {
    auto b = list();
    b->AddRow(entries.add("five.img", 5ULL << 30));
    b->AddRow(entries.add("small", 2000));
    b->AddRow(entries.add("one.img", 1ULL << 30));
    b->AddRow(entries.add("four.img", (4ULL << 30) + 100));   // 100 in its low 32 bits
    ASSERT_TRUE(b->AssignRows(false, nullptr));
    b->Control()->setSortProperty(kPropSize);
    // Cut to 32 bits, "four.img" would count as 100 and come before "small", and "five.img" would
    // be 5 * 2^30 - 2^32 = 2^30, equal to "one.img".
    EXPECT_EQ(names(*b), (std::vector<std::string>{"small", "one.img", "four.img", "five.img"}));
    EXPECT_EQ(b->GetTextItem(idOf(*b, "five.img"), kPropSize), "5.0 G");
    // A folder size counted beyond 32 bits is shown and sorted whole, too.
    b->ChangeSizeItem(idOf(*b, "small"), "6442450944 3 1", true);
    // The first number of the text is the size: 6442450944 is 6 * 1073741824. The two numbers
    // after it do not show in the cell.
    EXPECT_EQ(b->GetTextItem(idOf(*b, "small"), kPropSize), "6.0 G");
    // The new size takes its place in the order with this call: "small" moves from the first row
    // to the last.
    b->ReSort();
    EXPECT_EQ(names(*b), (std::vector<std::string>{"one.img", "four.img", "five.img", "small"}));
}

TEST_F(CBrowserTest, ComparatorTable) {
    struct Case {
        const char* what;
        DataBrowserPropertyID sortBy;
        bool foldersFirst, caseSensitive, decreasing;
        std::vector<std::string> order;
    };
    // ".." leads in each increasing order, although its size and date of 900 are the largest.
    // Names compare digits as numbers, so file2 comes before file10. By size, "a", "B" and
    // "file10" tie at 100 and fall back to their names: without case "a" comes first, with case
    // "B" does. Decreasing order turns everything round, so even ".." goes last.
    const Case cases[] = {
        {"by name, digits as numbers", kPropName, false, false, false, {"..", "a", "B", "dir", "file2", "file10"}},
        {"by name, folders first", kPropName, true, false, false, {"..", "dir", "a", "B", "file2", "file10"}},
        {"by size, equal sizes by name without case",
         kPropSize,
         false,
         false,
         false,
         {"..", "dir", "a", "B", "file10", "file2"}},
        {"by size, equal sizes by name with case",
         kPropSize,
         false,
         true,
         false,
         {"..", "dir", "B", "a", "file10", "file2"}},
        {"by date", kPropDate, false, false, false, {"..", "file10", "B", "a", "dir", "file2"}},
        {"by date, folders first", kPropDate, true, false, false, {"..", "dir", "file10", "B", "a", "file2"}},
        {"decreasing reverses every answer", kPropName, false, false, true, {"file10", "file2", "dir", "B", "a", ".."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh list for each case, since the options and the sort settings stay with the list.
        // The entries of earlier cases simply remain in the deque.
        auto b = list();
        b->SetFoldersFirst(c.foldersFirst);
        b->SetCaseSensitive(c.caseSensitive);
        b->AddRow(entries.add("file2", 500, 0, 600));
        b->AddRow(entries.add("B", 100, 0, 300));
        b->AddRow(entries.add("..", 900, kAttrFolder, 900));
        b->AddRow(entries.add("file10", 100, 0, 200));
        b->AddRow(entries.add("dir", 0, kAttrFolder, 500));
        b->AddRow(entries.add("a", 100, 0, 400));
        ASSERT_TRUE(b->AssignRows(false, nullptr));
        // Direction and column are set after the rows are in, so the check covers sorting a filled
        // list again.
        b->Control()->setSortOrder(c.decreasing ? DataBrowser::SortOrder::Decreasing
                                                : DataBrowser::SortOrder::Increasing);
        b->Control()->setSortProperty(c.sortBy);
        EXPECT_EQ(names(*b), c.order);
    }
}

TEST_F(CBrowserTest, RowsTextsAndHiddenLinks) {
    auto b = list();
    b->AddRow(entries.add("folder", 0, kAttrFolder));
    b->AddRow(entries.add("sized folder", 2048, kAttrFolder));
    b->AddRow(entries.add("linked folder", 2048, kAttrFolder | kAttrLink));
    b->AddRow(entries.add("hidden link", 10, kAttrLinkUnchecked));
    b->AddRow(entries.add("file", 5000));
    b->AssignRows(false, nullptr);
    EXPECT_EQ(names(*b).size(), 4u) << "rows flagged 0x100 get no row";
    // A folder without a counted size shows "-", and one with a size shows it: 2048 gives "2 k". A
    // link to a folder shows "-" whatever size its entry carries.
    EXPECT_EQ(b->GetTextItem(idOf(*b, "folder"), kPropSize), "-");
    EXPECT_EQ(b->GetTextItem(idOf(*b, "sized folder"), kPropSize), "2 k");
    EXPECT_EQ(b->GetTextItem(idOf(*b, "linked folder"), kPropSize), "-");
    EXPECT_EQ(b->GetTextItem(idOf(*b, "file"), kPropSize), "5 k");
    EXPECT_EQ(b->GetTextItem(0, kPropName), "???");
    EXPECT_EQ(b->GetTextItem(idOf(*b, "file"), commandCode("xxxx")), "???");
    // The entry carries its row's id in the form of a pointer, which leads from an entry back to
    // its row.
    EXPECT_EQ(b->GetFileItem(idOf(*b, "file"))->rowLink, reinterpret_cast<void*>(idOf(*b, "file")));
    EXPECT_TRUE(b->GetIconItem(idOf(*b, "folder"))) << "our own folder icon";
    EXPECT_EQ(b->GetIconItem(idOf(*b, "folder")), platform::ui::Image::named("icon_fldr"));

    DataBrowserItemID file = idOf(*b, "file");
    // Given as a number, 4294967295, the largest 32-bit value, makes the cell show "-" and does
    // not count as a size.
    b->ChangeSizeItem(file, 4294967295u);
    EXPECT_EQ(b->GetTextItem(file, kPropSize), "-");
    EXPECT_EQ(b->GetFileItem(file)->size, 5000u) << "the size is kept";
    // The text form does reach the entry: 3145728 is 3 * 1048576, so the cell shows "3.0 M" and
    // the entry's 5000 is replaced.
    b->ChangeSizeItem(file, "3145728 4 1", true);
    EXPECT_EQ(b->GetTextItem(file, kPropSize), "3.0 M");
    EXPECT_EQ(b->GetFileItem(file)->size, 3145728u);
    b->ChangeSizeItem(0, 10u);   // nothing
}

// A listed name with a CR, or a NUL byte (held as LF by the listing), shows
// them as escapes in its row; the entry keeps its bytes.
TEST_F(CBrowserTest, ControlBytesOfListedNamesShowEscaped) {
    auto b = list(kBrowserRemote);
    b->AddRow(entries.add("cr\rname.txt", 5));
    b->AddRow(entries.add("nul\nname.txt", 5));
    b->AddRow(entries.add("back\\slash", 5));
    b->AssignRows(false, nullptr);
    std::vector<std::string> shown = names(*b);
    // Sorted here because the test is about the texts, not about the list's own order.
    std::sort(shown.begin(), shown.end());
    // A backslash in a name is shown single, not doubled, so only the control bytes are escaped.
    EXPECT_EQ(shown, (std::vector<std::string>{"back\\slash", "cr\\rname.txt", "nul\\0name.txt"}));
    // The row is looked up by its escaped text, but the entry behind it still has the real CR, the
    // name as the listing gave it.
    EXPECT_EQ(b->GetFileItem(idOf(*b, "cr\\rname.txt"))->name, "cr\rname.txt");
}

TEST_F(CBrowserTest, PatternTable) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*.TXT", "readme.txt", true}, {"*.TXT", "A.TXT", true},  {"*.TXT", "a.txt.gz", false}, {"AB*BC", "ABC", true},
        {"AB*BC", "xABC", false},      {"***", "anything", true}, {"", "anything", true},       {"a*", "Abc", true},
        {"*b*", "abc", true},          {"*x", "abc", false},
    };
    for (const Case& c : cases) {
        CBrowserFinder f;
        f.SplitFileName(c.pattern);
        // "AB*BC" fits "ABC" because the second part is searched from one character after the
        // start of the first: "BC" is found at 1 and ends with the name. "xABC" fails, as a
        // pattern without a leading star must fit from the first character.
        EXPECT_EQ(f.SearchingFileMatch(c.name), c.matches) << c.pattern << " on " << c.name;
    }
}

TEST_F(CBrowserTest, SelectGroupAddsAndRemovesOnlyMatches) {
    auto b = list();
    for (const char* n : {"a.txt", "b.txt", "c.doc", "d.doc"}) b->AddRow(entries.add(n, 1));
    b->AssignRows(false, nullptr);
    // The row selected beforehand fits neither of the next two patterns, so it shows that adding
    // and removing leave other rows alone.
    b->Control()->setSelectedItems({idOf(*b, "c.doc")}, DataBrowser::SelectionOption::Assign);
    b->SelectGroup("*.txt", true);
    EXPECT_EQ(selectedNames(*b), (std::vector<std::string>{"a.txt", "b.txt", "c.doc"}));
    b->SelectGroup("a*", false);
    EXPECT_EQ(selectedNames(*b), (std::vector<std::string>{"b.txt", "c.doc"}));
    b->SelectGroup("*.none", true);
    EXPECT_EQ(selectedNames(*b), (std::vector<std::string>{"b.txt", "c.doc"})) << "no match: unchanged";
}

TEST_F(CBrowserTest, SelectionAndFolderSizesSurviveARebuild) {
    auto b = list();
    // Each fill adds new entries under the same names. Neither pointers nor ids can therefore
    // carry the selection or the folder sizes over; they have to be matched by name.
    auto fill = [&] {
        b->RemoveAllRows();
        b->AddRow(entries.add("one", 1));
        b->AddRow(entries.add("Two", 2));
        b->AddRow(entries.add("dir", 0, kAttrFolder));
        b->AddRow(entries.add("new", 3));
        b->AssignRows(true, nullptr);
    };
    fill();
    // The folder gets a size while nothing is selected. As the store below then keeps nothing, the
    // size is gone after the rebuild as well, and "-" is back.
    b->ChangeSizeItem(idOf(*b, "dir"), 2048u);
    b->StoreSelectedItems("new");
    fill();
    b->RestoreSelectedItems(true);
    EXPECT_TRUE(selectedNames(*b).empty()) << "nothing stored without a selection, the extra name neither";
    EXPECT_EQ(b->GetTextItem(idOf(*b, "dir"), kPropSize), "-");

    b->ChangeSizeItem(idOf(*b, "dir"), 2048u);
    b->Control()->setSelectedItems({idOf(*b, "Two")}, DataBrowser::SelectionOption::Assign);
    // The extra name joins the selected "Two" and is found without regard to case, so the row
    // "new" is selected although it was not before.
    b->StoreSelectedItems("NEW");
    fill();
    b->RestoreSelectedItems(true);
    EXPECT_EQ(selectedNames(*b), (std::vector<std::string>{"new", "Two"})) << "names compared without case";
    EXPECT_EQ(b->GetTextItem(idOf(*b, "dir"), kPropSize), "2 k");
    // The selection is emptied first, so anything selected after the second restore could only
    // come from stored names that were not released.
    b->Control()->setSelectedItems({}, DataBrowser::SelectionOption::Assign);
    b->RestoreSelectedItems(true);
    EXPECT_TRUE(selectedNames(*b).empty()) << "what was stored is released after one restore";
}

TEST_F(CBrowserTest, ALockedListIgnoresTheUser) {
    auto b = list(kBrowserSites);
    // Sixty rows do not fit into a height of 200, which gives the wheel something to scroll.
    for (int i = 0; i < 60; ++i) b->AddRow(entries.add(("row" + std::to_string(i)).c_str(), 1));
    b->AssignRows(false, nullptr);
    DataBrowser* c = b->Control();
    // On the screen, so that the list can scroll.
    auto window = platform::make<platform::ui::Window>(platform::ui::Rect(0, 0, 400, 200));
    // controls.back() is this list's control, because list() added it last.
    window->contentView()->addSubview(controls.back());
    window->makeKeyAndOrderFront();
    platform::ui::Application::shared().processEvents();
    DataBrowserItemID first = c->items().front();
    c->setSelectedItems({first}, DataBrowser::SelectionOption::Assign);
    // Scripted choices count from 0, so 1 picks "Two". It is set before the lock, so a menu that
    // opened by mistake would not wait for a user.
    platform::ui::Menu::setScriptedChoice(1);
    b->Lock(true);
    // Forgets what selecting the first row may have reported, so that only events during the lock
    // are counted.
    owner.selections.clear();
    c->doubleClickItem(first);
    c->pressKey(platform::ui::Event::key(platform::ui::EventType::KeyDown, "\r"));
    c->openContextMenu(platform::ui::Point{5, 5});
    // Starts at -1, so a call that failed to fill it in could not pass for a position of 0.
    std::int32_t top = -1;
    c->setScrollPosition(0, 0);
    c->turnWheel(-1);
    c->scrollPosition(&top, nullptr);
    // Even a selection made by the program is not reported to the owner while the list is locked.
    c->setSelectedItems({c->items().back()}, DataBrowser::SelectionOption::Assign);
    EXPECT_TRUE(owner.doubleClicks.empty());
    EXPECT_EQ(owner.menus, 0);
    EXPECT_TRUE(owner.selections.empty());
    EXPECT_EQ(top, 0) << "the wheel does nothing";

    b->Lock(false);
    // Selects the first row again, as the call made under the lock asked for the last one. The
    // Return key below acts on the selected row.
    c->setSelectedItems({first}, DataBrowser::SelectionOption::Assign);
    c->doubleClickItem(first);
    c->pressKey(platform::ui::Event::key(platform::ui::EventType::KeyDown, "\r"));
    EXPECT_EQ(owner.doubleClicks, (std::vector<DataBrowserItemID>{first, first})) << "double click, then Return";
    EXPECT_FALSE(owner.selections.empty());
    c->openContextMenu(platform::ui::Point{5, 5});
    EXPECT_EQ(owner.menus, 1);
    EXPECT_EQ(owner.chosen, std::vector<int>{2}) << "menu items count from 1";
    // Sets the distance of a wheel step before the wheel is turned; without a step the position
    // could stay at 0 and the check below would fail.
    b->SetupMouseWheel();
    c->turnWheel(-1);
    c->scrollPosition(&top, nullptr);
    EXPECT_GT(top, 0) << "one step down scrolls by the wheel step";
    window->close();
}

TEST_F(CBrowserTest, AFiftySixthListIsNotRegistered) {
    // Holds the lists alive, because a destroyed list gives its slot back and the table would
    // never fill up.
    std::vector<std::unique_ptr<CBrowser>> lists;
    int registered = 0;
    for (int i = 0; i < CBrowsersTable::kSlots; ++i) {
        lists.push_back(list());
        if (CBrowser::sBrowsersTable.GetBrowserObj(lists.back()->Control())) ++registered;
    }
    EXPECT_EQ(registered, CBrowsersTable::kSlots);
    auto extra = list();
    // A list that finds no free slot is still built and still takes rows, but the table cannot
    // lead from its control back to it.
    EXPECT_EQ(CBrowser::sBrowsersTable.GetBrowserObj(extra->Control()), nullptr);
    extra->AddRow(entries.add("name", 1));
    extra->AssignRows(false, nullptr);
    DataBrowserItemID id = extra->Control()->items().front();
    // Asks through the control's callbacks, the way cells are drawn. They find no list for this
    // control and answer with an empty text.
    EXPECT_EQ(extra->Control()->callbacks().text(id, kPropName), "") << "its cells show no texts";
    // Destroys the last registered list and so frees exactly one slot. The list made next takes
    // it; the extra one is not registered later.
    lists.pop_back();
    auto again = list();
    EXPECT_EQ(CBrowser::sBrowsersTable.GetBrowserObj(again->Control()), again.get()) << "a freed slot is used";
}

// Sites and bookmarks: their own row kinds, texts and icons; a list keeps
// the kind of its first row.
TEST_F(CBrowserTest, SiteAndBookmarkRows) {
    const DataBrowserPropertyID siteColumns[] = {kPropName};
    auto siteControl = platform::make<DataBrowser>(platform::ui::Rect(0, 0, 200, 100));
    siteControl->addColumn(kPropName, "Name", 200);
    CBrowser sites(siteControl.get(), siteColumns, 1, &owner, kBrowserSites);
    // Sized once and never grown, so the addresses given to the list stay valid, also for the
    // second fill below.
    std::deque<CServerInfo> servers(3);
    servers[0].fName = "site10";
    servers[1].fName = "Site2";
    servers[2].fName = "alpha";
    for (CServerInfo& s : servers) EXPECT_TRUE(sites.AddRow(&s));
    EXPECT_FALSE(sites.AddRow(entries.add("file", 1))) << "a list of sites takes no listing rows";
    Shortcut stray;
    EXPECT_FALSE(sites.AddRow(&stray));
    // The cast selects the overload for sites; a bare nullptr would fit the other pointer types as
    // well.
    EXPECT_FALSE(sites.AddRow(static_cast<CServerInfo*>(nullptr)));
    // The name given here selects its row as the rows are assigned, which the check of the
    // selected names below relies on.
    ASSERT_TRUE(sites.AssignRows(false, "Site2"));
    EXPECT_EQ(names(sites), (std::vector<std::string>{"alpha", "Site2", "site10"})) << "by name, numbers as numbers";
    DataBrowserItemID id = idOf(sites, "Site2");
    // Only the getter for the row's own kind answers with the object that was added. The other two
    // give null, so a caller can tell the kinds apart.
    EXPECT_EQ(sites.GetSrvItem(id), &servers[1]);
    EXPECT_EQ(sites.GetFileItem(id), nullptr);
    EXPECT_EQ(sites.GetShortcutItem(id), nullptr);
    EXPECT_EQ(sites.GetIconItem(id), platform::ui::Image::named("icon_ilft"));
    EXPECT_EQ(selectedNames(sites), std::vector<std::string>{"Site2"});
    sites.SelectAllItems(CBrowser::kAdd);
    EXPECT_EQ(selectedNames(sites), std::vector<std::string>{"Site2"}) << "only listing entries are selected all";
    // Null means no extra name: only the current selection, "Site2", is stored.
    sites.StoreSelectedItems(nullptr);
    sites.RemoveAllRows();
    for (CServerInfo& s : servers) sites.AddRow(&s);
    sites.AssignRows(false, nullptr);
    sites.RestoreSelectedItems(true);
    EXPECT_EQ(selectedNames(sites), std::vector<std::string>{"Site2"}) << "the selection survives a rebuild";

    // Bookmark columns are named by four-letter codes, one each for the name, the host and the
    // user. The port set below has no column.
    const DataBrowserPropertyID bookmarkColumns[] = {commandCode("sess"), commandCode("serv"), commandCode("user")};
    auto bookmarkControl = platform::make<DataBrowser>(platform::ui::Rect(0, 0, 300, 100));
    for (DataBrowserPropertyID p : bookmarkColumns) bookmarkControl->addColumn(p, "", 100);
    CBrowser bookmarks(bookmarkControl.get(), bookmarkColumns, 3, &owner, kBrowserOther);
    Shortcut mirror;
    mirror.fName = "Mirror";
    mirror.fHost = "ftp.example.org";
    mirror.fUser = "anonymous";
    mirror.fPort = 21;
    EXPECT_TRUE(bookmarks.AddRow(&mirror));
    EXPECT_FALSE(bookmarks.AddRow(&servers[0])) << "a list of bookmarks takes no sites";
    ASSERT_TRUE(bookmarks.AssignRows(false, nullptr));
    DataBrowserItemID row = bookmarkControl->items().front();
    EXPECT_EQ(bookmarks.GetTextItem(row, commandCode("sess")), "Mirror");
    EXPECT_EQ(bookmarks.GetTextItem(row, commandCode("serv")), "ftp.example.org");
    EXPECT_EQ(bookmarks.GetTextItem(row, commandCode("user")), "anonymous");
    EXPECT_EQ(bookmarks.GetIconItem(row), nullptr) << "bookmarks have no icon";
    EXPECT_EQ(bookmarks.GetShortcutItem(row), &mirror);
    EXPECT_EQ(bookmarks.GetSrvItem(row), nullptr);
    bookmarks.RefreshDateTime(3, true);
    EXPECT_EQ(bookmarks.GetTextItem(row, commandCode("user")), "anonymous") << "no date is made for a bookmark";
}

TEST_F(CBrowserTest, DragAcceptRules) {
    auto remote = list(kBrowserRemote);
    auto local = list(kBrowserLocal);
    auto remote2 = list(kBrowserRemote);
    FSSpec rootSpec("/"), fileSpec("/tmp/x");
    FileInfoClass* rootEntry = entries.add("root", 0, kAttrFolder | kAttrVolume);
    // Gives the entry its place on the local disk. The path "/" makes this one the startup disk,
    // which may be a target but may not be dragged itself.
    rootEntry->SetInfo(&rootSpec);
    FileInfoClass* fileEntry = entries.add("x", 10);
    fileEntry->SetInfo(&fileSpec);
    local->AddRow(fileEntry);
    local->AddRow(rootEntry);
    local->AddRow(entries.add("localdir", 0, kAttrFolder));
    local->AssignRows(false, nullptr);
    remote->AddRow(entries.add("..", 0, kAttrFolder));
    remote->AddRow(entries.add("remotefile", 10));
    remote->AddRow(entries.add("remotedir", 0, kAttrFolder));
    remote->AssignRows(false, nullptr);
    remote2->AddRow(entries.add("dir2", 0, kAttrFolder));
    remote2->AddRow(entries.add("file2", 1));
    remote2->AssignRows(false, nullptr);

    struct Case {
        const char* what;
        CBrowser* from;
        std::string item;
        CBrowser* to;
        std::string over;   // "" outside the rows
        bool noItemAccepts;
        bool received;
    };
    // A row names the source list and item, then the target list and the row under the pointer.
    // Drops are taken between a remote and a local list, onto a folder or a volume, or outside the
    // rows if the owner agrees. The same volume "root" is refused as the dragged item and accepted
    // as the target.
    const Case cases[] = {
        {"local file onto a remote folder", local.get(), "x", remote.get(), "remotedir", true, true},
        {"local file outside the remote rows", local.get(), "x", remote.get(), "", true, true},
        {"outside the rows when the owner refuses", local.get(), "x", remote.get(), "", false, false},
        {"local file onto a remote file", local.get(), "x", remote.get(), "remotefile", true, false},
        {"the startup disk is refused", local.get(), "root", remote.get(), "remotedir", true, false},
        {"a remote drag onto a remote list is refused", remote2.get(), "file2", remote.get(), "remotedir", true, false},
        {"a remote drag onto a local folder", remote.get(), "remotefile", local.get(), "localdir", true, true},
        {"a remote drag onto a local volume", remote.get(), "remotefile", local.get(), "root", true, true},
        {"a local drag onto the local list is refused", local.get(), "x", local.get(), "localdir", true, false},
        {"'..' is not dragged", remote.get(), "..", local.get(), "localdir", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.acceptNoItem = c.noItemAccepts;
        owner.received = 0;
        // Item 0 stands for a drop outside the rows, where the owner's AcceptDragForNoItem
        // decides.
        DataBrowserItemID over = c.over.empty() ? 0 : idOf(*c.to, c.over);
        bool got = c.from->Control()->dragItemsTo({idOf(*c.from, c.item)}, c.to->Control(), over);
        EXPECT_EQ(got, c.received);
        // A refused drag must not reach HasReceivedDrag at all, and an accepted one reaches it
        // once.
        EXPECT_EQ(owner.received, c.received ? 1 : 0);
    }

    // A locked target refuses everything.
    owner.acceptNoItem = true;
    remote->Lock(true);
    // The same drag was accepted in the second case of the table, so here only the lock can be the
    // cause of the refusal.
    EXPECT_FALSE(local->Control()->dragItemsTo({idOf(*local, "x")}, remote->Control(), 0));
    remote->Lock(false);
}

TEST_F(CBrowserTest, ThePreparedListOfARemoteDrag) {
    auto remote = list(kBrowserRemote);
    auto local = list(kBrowserLocal);
    remote->AddRow(entries.add("a", 1));
    remote->AddRow(entries.add("b", 2));
    remote->AssignRows(false, nullptr);
    local->AddRow(entries.add("dir", 0, kAttrFolder));
    local->AssignRows(false, nullptr);
    // The prepared list has a head entry of its own, so a count of 1 means that nothing is
    // prepared.
    EXPECT_EQ(remote->PreparedForDownload()->Count(), 1) << "the head entry";

    // Cancelled: nothing is told, the list is reset.
    int preparedDuring = 0;
    owner.dragsReceived = 0;
    // The last argument, false, ends the drag without a drop. Both items must then leave the
    // prepared list, and the owner must not be told.
    remote->Control()->dragItemsTo({idOf(*remote, "a"), idOf(*remote, "b")}, local->Control(), 0, false);
    EXPECT_EQ(owner.dragsReceived, 0);
    EXPECT_EQ(remote->PreparedForDownload()->Count(), 1) << "reset after a cancelled drag";

    // Dropped: the owner hears it once, while the items are still prepared.
    struct Counting : Owner {
        CBrowser* list = nullptr;
        int* during = nullptr;
        // Reads the count inside the callback, since the prepared list is already back to its head
        // entry when dragItemsTo returns.
        void DragWasReceived(CBrowser* b, void*) override {
            ++dragsReceived;
            *during = b->PreparedForDownload()->Count();
        }
    } counting;
    // Must be set before the drag, as the callback writes through this pointer.
    counting.during = &preparedDuring;
    const DataBrowserPropertyID cols[] = {kPropName};
    auto control = platform::make<DataBrowser>(platform::ui::Rect(0, 0, 100, 100));
    control->addColumn(kPropName, "Name", 100);
    {
        // The block ends the list's life before that of its control and its owner, both declared
        // outside.
        CBrowser r(control.get(), cols, 1, &counting, kBrowserRemote);
        r.AddRow(entries.add("a", 1));
        r.AddRow(entries.add("b", 1));
        r.AssignRows(false, nullptr);
        std::vector<DataBrowserItemID> both = control->items();
        EXPECT_TRUE(control->dragItemsTo(both, local->Control(), idOf(*local, "dir")));
        EXPECT_EQ(counting.dragsReceived, 1);
        // One head entry and two dragged items make 3.
        EXPECT_EQ(preparedDuring, 3) << "the head and both items";
        EXPECT_EQ(r.PreparedForDownload()->Count(), 1);
    }
}

// A list window from the test interface file, filled, with picture
// buttons, saved as PNG and not blank.
class ListWindow : public CSizedWindowPB {
public:
    ListWindow() : CSizedWindowPB(false) {}
    // The window keeps the layout of its interface file, so there is nothing to move when its size
    // changes.
    void RecalcWindowControls() override {}
    void PBPressed(ControlRef) override {}
    // Null until Create fills them in through the table of control numbers, so they may be used
    // only after it has succeeded.
    ControlRef fList = nullptr, fPB1 = nullptr, fPB2 = nullptr;
};

class ListWindowShot : public CBrowserTest {};

TEST_F(ListWindowShot, AFilledListIsDrawn) {
    ListWindow w;
    // Pairs control numbers of the interface file with the addresses of the members that receive
    // the controls.
    CWindow::SCtrls table[] = {{20, &w.fList}, {21, &w.fPB1}, {22, &w.fPB2}};
    ASSERT_TRUE(w.Create("Lists", table, 3, kTestWindows.c_str()));
    ASSERT_TRUE(w.AddPBHandler(w.fPB1, 138, 135, false));
    ASSERT_TRUE(w.AddPBHandler(w.fPB2, 140, 139, false));
    // Gives null if control 20 is missing or of another kind, and the test then stops before the
    // list is built on it.
    auto* control = dynamic_cast<DataBrowser*>(w.fList);
    ASSERT_TRUE(control);
    EXPECT_EQ(control->columns().size(), 3u);
    // Declared after the window and so destroyed before it, while the control it works on still
    // exists.
    CBrowser b(control, kColumns, 3, &w, kBrowserRemote);
    b.SetFoldersFirst(true);
    b.AddRow(entries.add("..", 0, kAttrFolder));
    // This date is above 2147483647, so it needs the unsigned 32-bit field; a signed one could not
    // hold it.
    b.AddRow(entries.add("Documents", 0, kAttrFolder, 3000000000u));
    b.AddRow(entries.add("report.txt", 15000, 0, 3100000000u));
    // 52428800 bytes are 50 * 1048576, so this row's size cell reads "50.0 M".
    b.AddRow(entries.add("archive.tar.gz", 52428800, 0, 3200000000u));
    ASSERT_TRUE(b.AssignRows(false, "report.txt"));
    w.Show(true);
    // Handles the pending events before the picture is taken, so that the window has had its
    // chance to draw.
    platform::ui::Application::shared().processEvents();
    EXPECT_EQ(selectedNames(b), std::vector<std::string>{"report.txt"});

    auto shot = w.GetWindowRef()->snapshot();
    ASSERT_TRUE(shot);
    EXPECT_GT(testsupport::distinctColours(*shot, 3), 8u) << "the window is not blank";
    // The picture buttons show their glyphs: the copy button's blue and green
    // arrows, the refresh button's green circle.
    auto near = [](const platform::ui::Color& c, int r, int g, int b) {
        // Components run from 0 to 1 and are scaled to 255. Each may miss its target by up to 11,
        // so a red of 36 accepts 25 to 47, which leaves room for blended edges.
        return std::abs(int(c.redComponent() * 255) - r) < 12 && std::abs(int(c.greenComponent() * 255) - g) < 12 &&
               std::abs(int(c.blueComponent() * 255) - b) < 12;
    };
    int blue = 0, green = 0;
    for (int y = 0; y < shot->pixelsHigh(); ++y)
        for (int x = 0; x < shot->pixelsWide(); ++x) {
            platform::ui::Color c = shot->colorAt(x, y);
            // The answer is a bool and adds 1 for a matching pixel. The counts are compared with
            // low limits, so the exact shape of a glyph does not matter.
            blue += near(c, 36, 104, 176);
            green += near(c, 34, 128, 74);
        }
    EXPECT_GT(blue, 10) << "no glyph of the copy button";
    EXPECT_GT(green, 20) << "no glyph of the copy and refresh buttons";
    const std::string png = ::testing::TempDir() + "brimfile-list-window.png";
    // The picture goes to the test's temporary folder and is not removed here, so it can be looked
    // at after a run.
    EXPECT_TRUE(w.GetWindowRef()->writePNG(png));
    EXPECT_GT(std::filesystem::file_size(png), 1000u) << png;
}

}   // namespace

}   // namespace brimfile::test
