// The viewer's toolbar: the items each kind of site shows and allows, their
// validation, the filter and sort pop-ups, the FTP transfer style, and the
// toolbar of a duplicated or restored viewer.
#include "tessaray/views/ViewerFixture.h"

#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/model/TYFSInfo.h"
#include "tessaray/model/TYFTPTransferTypeSite.h"
#include "platform/core/Format.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYDocumentWindow.h"

namespace viewertest {
namespace {

namespace ui = platform::ui;
using platform::Dictionary;
using platform::Value;
using Ids = std::vector<std::string>;

// A site that has a trash, which puts the Trash item in the default toolbar and leaves Delete
// among the allowed ones only.
class TrashSite : public ViewerSite {
public:
    TrashSite() { trash = 1; }
};

// The transfer-type interface is what sets this site apart from a plain ViewerSite, and with it
// come the transfer-style item and pop-up. The type is a public field, so a test can change it
// without going through the viewer and then see whether the toolbar follows.
class FTPLikeSite : public ViewerSite, public TYFTPTransferTypeSite {
public:
    TYFTPTransferType type = TYFTPTransferType::FTPTransferBinary;
    TYFTPTransferType ftpTransferType() const override { return type; }
    void ftpTransferType(TYFTPTransferType t) override { type = t; }
};

// A view whose visible selection is a switch, so that validation can be tested without real rows.
// Selecting turns it on and deselecting turns it off, as in a real view, and resets counts the
// redisplays that a new sort order asks for.
class SelectingView : public FakeFSView {
public:
    using FakeFSView::FakeFSView;
    bool visibleSelection = true;
    int resets = 0;
    bool hasVisibleSelection() override { return visibleSelection; }
    void resetDisplays() override { ++resets; }
    void selectRep(const RepRef& rep) override {
        FakeFSView::selectRep(rep);
        visibleSelection = true;
    }
    void deselectAll() override {
        FakeFSView::deselectAll();
        visibleSelection = false;
    }
};

// A toolbar whose configuration holds a single entry.
class ThinToolbar : public ui::Toolbar {
public:
    using ui::Toolbar::Toolbar;
    // One entry is below the two that a duplicated viewer needs before it takes over a toolbar
    // configuration.
    Dictionary configurationDictionary() const override { return {{"IsShown", Value(true)}}; }
};

enum class Kind { Local, AnonymousFTP, FTP, Shell };

class ToolbarViewerTest : public ViewerFixture {
protected:
    // Each site made in a test is kept here, so that TearDown can end and unload them all, however
    // many the test's cases made.
    std::vector<Ref<ViewerSite>> sites;

    void SetUp() override {
        ViewerFixture::SetUp();
        // A default that is not the first sort entry: a fall back to the default then shows as tag
        // 2, index 1 in the pop-up, and cannot be mistaken for a plain reset to the top.
        platform::UserDefaults::standard().set("TYDefaultSortTag", Value(2));
        // All three styles get the same view class, so the cast in view() holds whichever style a
        // viewer opens with. Each view is also recorded in madeViews.
        for (int style = 1; style <= 3; ++style)
            TYDisplayManager::setViewFactory(style, [this](int s, const ui::Rect& frame) {
                auto view = platform::make<SelectingView>(frame, s);
                madeViews.push_back(view);
                return view;
            });
    }
    void TearDown() override {
        for (auto& site : sites) {
            site->hasTerminated(1);
            site->unload();
        }
        sites.clear();
        // The user defaults and the sort direction are shared by the whole process, so what a test
        // set would leak into the next one.
        for (const char* key : {"TYDefaultSortTag", "TYShowHiddenFiles"})
            platform::UserDefaults::standard().remove(key);
        _globalSortFlip = 1;
        ViewerFixture::TearDown();
    }

    template <class Site> Ref<Site> site(int local = 0) {
        auto s = platform::make<Site>();
        EXPECT_TRUE(s->init());
        s->operationClass = operationClass;
        s->local = local;
        s->remoteHostName(local ? "Local File Viewer" : "ftp.example.org");
        s->remoteUserName("ann");
        // The root counts as listed from the start, so a viewer opened on it has a folder that is
        // already loaded.
        listed(s->directoryForPath("/"));
        sites.push_back(s);
        return s;
    }
    Ref<ViewerSite> siteOfKind(Kind kind) {
        switch (kind) {
        case Kind::Local: return site<TrashSite>(1);
        case Kind::AnonymousFTP: {
            auto s = site<FTPLikeSite>();
            // Set before the site is handed out, since the viewer made later picks its items by
            // it: an anonymous log-in gets no Delete.
            s->isAnonymous(1);
            return s;
        }
        case Kind::FTP: return site<FTPLikeSite>();
        case Kind::Shell: return site<ViewerSite>();
        }
        return nullptr;
    }
    // A viewer of the site's root with its toolbar.
    Ref<TYDisplayManager> viewer(const Ref<ViewerSite>& s, const Ref<TYFileRep>& rep = nullptr) {
        auto manager = openViewer(s, rep ? rep : s->rootRep());
        // The toolbar is not part of opening a viewer. A test that wants one without it calls
        // openViewer itself, as the duplicate test does.
        if (manager) manager->setupToolbar();
        return manager;
    }
    static Ref<ui::Toolbar> bar(const Ref<TYDisplayManager>& manager) { return manager->window()->toolbar(); }
    static Ref<ui::ToolbarItem> item(const Ref<TYDisplayManager>& manager, const std::string& id) {
        // Searches only the items now in the bar, so an item that is allowed but not shown gives
        // null.
        for (const auto& i : bar(manager)->items())
            if (i->itemIdentifier() == id) return i;
        return nullptr;
    }
    static Ref<SelectingView> view(const Ref<TYDisplayManager>& manager) {
        return std::dynamic_pointer_cast<SelectingView>(manager->currentViewer());
    }
    // A listed folder under the root with files of the names.
    static Ref<TYFileRep> folder(const Ref<ViewerSite>& s, const std::string& path, const Ids& names) {
        auto f = s->directoryForPath(path);
        for (const auto& name : names) add(f, name, TYFileType::PlainFile, s);
        // Marked as listed after the children are added, because the filter offers the extensions
        // of a loaded folder only.
        listed(f);
        return f;
    }
    static Ids titles(const Ref<ui::PopUpButton>& popup) { return popup->itemTitles(); }
};

// These entries come first in the filter pop-up whatever the folder holds; the tests append the
// expected extensions to them.
const Ids kFixedFilters{"All", "Folders Only", "Files Only"};

TEST_F(ToolbarViewerTest, DefaultAndAllowedItemsBySiteKind) {
    const std::string nav = NavigateToolbarItemIdentifier, type = ViewTypeToolbarItemIdentifier,
                      sep = ui::ToolbarSeparatorItemIdentifier, reload = ReloadToolbarItemIdentifier,
                      info = InfoToolbarItemIdentifier, trash = MoveToTrashToolbarItemIdentifier,
                      del = DeleteToolbarItemIdentifier, sort = SortToolbarItemIdentifier,
                      filter = FilterToolbarItemIdentifier, ftp = FTPStyleToolbarItemIdentifier,
                      flex = ui::ToolbarFlexibleSpaceItemIdentifier, space = ui::ToolbarSpaceItemIdentifier;
    // Both lists are compared in order. Delete is the telling item: allowed but not shown by
    // default where there is a trash, in neither list for an anonymous site, and in both for the
    // other two kinds.
    struct Case {
        Kind kind;
        Ids defaults, allowed;
    } cases[] = {
        {Kind::Local,
         {nav, type, sep, reload, info, trash, sort, filter},
         {nav, type, reload, info, del, filter, flex, space, sep, sort, trash}},
        {Kind::AnonymousFTP,
         {nav, type, ftp, sep, reload, info, sort, filter},
         {nav, type, ftp, reload, info, filter, sort, flex, space, sep}},
        {Kind::FTP,
         {nav, type, ftp, sep, reload, info, del, sort, filter},
         {nav, type, ftp, reload, info, del, filter, flex, space, sep, sort}},
        {Kind::Shell,
         {nav, type, sep, reload, info, del, sort, filter},
         {nav, type, reload, info, del, filter, flex, space, sep, sort}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        auto manager = viewer(siteOfKind(c.kind));
        ASSERT_NE(bar(manager), nullptr);
        // Each viewer has a toolbar identifier of its own, so configurations saved under it do not
        // mix between viewers.
        EXPECT_EQ(bar(manager)->identifier(), manager->displayID());
        EXPECT_EQ(bar(manager)->itemIdentifiers(), c.defaults);
        EXPECT_EQ(manager->toolbarAllowedItemIdentifiers(*bar(manager)), c.allowed);
        EXPECT_TRUE(bar(manager)->allowsUserCustomization());
        EXPECT_EQ(bar(manager)->displayMode(), ui::ToolbarDisplayModeIconOnly);
    }
}

TEST_F(ToolbarViewerTest, ItemsCarryTheirTableEntries) {
    auto manager = viewer(siteOfKind(Kind::Local));
    auto trash = item(manager, MoveToTrashToolbarItemIdentifier);
    ASSERT_NE(trash, nullptr);
    EXPECT_EQ(trash->label(), "Trash");
    EXPECT_EQ(trash->toolTip(), "Move To Trash");
    EXPECT_EQ(trash->tag(), 261);
    EXPECT_EQ(trash->action().name(), "moveToTrash:");
    EXPECT_EQ(trash->target(), manager);
    // Delete is not in a local site's bar, so item() would give null. The manager is asked to make
    // it, as the toolbar does for an allowed item.
    auto del = manager->toolbar(*bar(manager), DeleteToolbarItemIdentifier, false);
    EXPECT_EQ(del->tag(), 260);
    EXPECT_EQ(del->action().name(), "destroy:");
    EXPECT_EQ(del->toolTip(), "Delete Selection Permanently");

    // A view item is its view at the view's size, with a menu form.
    auto sort = item(manager, SortToolbarItemIdentifier);
    EXPECT_EQ(sort->label(), "Sorting");
    EXPECT_EQ(sort->view(), manager->sortPopup());
    // Equal smallest and largest sizes keep the toolbar from stretching or squeezing the pop-up.
    EXPECT_EQ(sort->minSize(), manager->sortPopup()->frame().size);
    EXPECT_EQ(sort->maxSize(), manager->sortPopup()->frame().size);
    auto viewType = item(manager, ViewTypeToolbarItemIdentifier)->menuFormRepresentation();
    ASSERT_NE(viewType, nullptr);
    ASSERT_EQ(viewType->submenu()->numberOfItems(), 3);
    EXPECT_EQ(viewType->submenu()->itemAtIndex(0)->title(), "Icons");
    // The tags run against the order of the entries: Icons stands first with tag 3 and the last
    // entry has tag 1. Code must therefore go by the tag and not by the index.
    EXPECT_EQ(viewType->submenu()->itemAtIndex(0)->tag(), 3);
    EXPECT_EQ(viewType->submenu()->itemAtIndex(2)->tag(), 1);
    // Made on request even for a local site, which neither shows nor allows it.
    auto ftp = manager->toolbar(*bar(manager), FTPStyleToolbarItemIdentifier, false)->menuFormRepresentation();
    EXPECT_EQ(ftp->submenu()->itemAtIndex(2)->title(), "Text");
    EXPECT_EQ(ftp->submenu()->itemAtIndex(2)->tag(), 266);
    EXPECT_EQ(manager->toolbar(*bar(manager), "no such item", false), nullptr);

    // The Navigate menu form follows its buttons; the hidden-files item the user default.
    auto nav = item(manager, NavigateToolbarItemIdentifier)->menuFormRepresentation()->submenu();
    auto back = nav->itemAtIndex(0);
    // Each entry of the menu form carries the button it stands for as its represented object, and
    // its validation asks that button. Switching the button off must therefore disable the entry.
    auto button = std::dynamic_pointer_cast<ui::Button>(back->representedObject());
    ASSERT_NE(button, nullptr);
    button->setEnabled(false);
    EXPECT_FALSE(manager->validateMenuItem(*back));
    button->setEnabled(true);
    EXPECT_TRUE(manager->validateMenuItem(*back));
    auto hidden = platform::make<ui::MenuItem>("Show Hidden Files");
    // The manager is told which item is the hidden-files one before it is validated; the answer
    // then follows TYShowHiddenFiles, which is unset at first and so counts as off.
    manager->filterHiddenMenu(hidden);
    EXPECT_FALSE(manager->validateMenuItem(*hidden));
    platform::UserDefaults::standard().set("TYShowHiddenFiles", Value(true));
    EXPECT_TRUE(manager->validateMenuItem(*hidden));
}

TEST_F(ToolbarViewerTest, TrashAndDeleteNeedAVisibleSelectionInAWritableFolder) {
    // For each kind one case has everything needed, one lacks only the selection and one is only
    // read-only, so a failure points to the condition that broke.
    struct Case {
        Kind kind;
        const char* item;
        bool selection, readOnly, enabled;
    } cases[] = {
        {Kind::Local, MoveToTrashToolbarItemIdentifier, true, false, true},
        {Kind::Local, MoveToTrashToolbarItemIdentifier, false, false, false},
        {Kind::Local, MoveToTrashToolbarItemIdentifier, true, true, false},
        {Kind::FTP, DeleteToolbarItemIdentifier, true, false, true},
        {Kind::FTP, DeleteToolbarItemIdentifier, false, false, false},
        {Kind::FTP, DeleteToolbarItemIdentifier, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.item) + (c.selection ? " selection" : "") + (c.readOnly ? " read-only" : ""));
        auto s = siteOfKind(c.kind);
        auto f = folder(s, "/data", {"a"});
        if (c.readOnly) {
            auto info = platform::make<TYFSInfo>();
            info->isReadOnly(true);
            // Read-only is a property of the shown folder's file system information, so it is set
            // on the folder and not on the site.
            f->fsInfo(info);
        }
        auto manager = viewer(s, f);
        // Changed after the viewer has opened, so the window's update is needed to validate the
        // items again.
        view(manager)->visibleSelection = c.selection;
        manager->window()->update();
        EXPECT_EQ(item(manager, c.item)->isEnabled(), c.enabled);
        // Info is expected to be on in every case, which shows that the two conditions belong to
        // Trash and Delete alone.
        EXPECT_TRUE(item(manager, InfoToolbarItemIdentifier)->isEnabled());
    }
}

// Selecting by typing ends half a second after the last key, when no event
// follows: the window's items are validated then, so Trash turns on at once.
TEST_F(ToolbarViewerTest, SelectingByTypingEnablesTrashAtOnce) {
    auto s = siteOfKind(Kind::Local);
    // The two names start with different letters, so the single key n picks out notes.txt.
    auto f = folder(s, "/data", {"notes.txt", "zeta"});
    auto manager = viewer(s, f);
    view(manager)->visibleSelection = false;
    manager->window()->update();
    ASSERT_FALSE(item(manager, MoveToTrashToolbarItemIdentifier)->isEnabled());
    auto window = std::dynamic_pointer_cast<TYDocumentWindow>(manager->window());
    ASSERT_TRUE(window);
    window->keyDown(key("n"));
    // Just past the half second. No update of the window is called here, unlike above, so the item
    // can turn on only through the validation at the end of typing.
    clock->advance(0.6);
    EXPECT_EQ(manager->currentFileRep(), f->fileWithCSName("notes.txt"));
    EXPECT_TRUE(item(manager, MoveToTrashToolbarItemIdentifier)->isEnabled());
}

// A folder of more children than its status line walks in a pass: its
// size and the filter's extensions are gathered over several passes (sizes
// that tell a child missed or counted twice; extensions that change across
// the steps' ends), and a change of the folder meanwhile is what they show.
TEST_F(ToolbarViewerTest, ALargeFoldersLineAndFilterAreGatheredOverPassesAndFollowAChange) {
    auto s = siteOfKind(Kind::Local);
    // Opened on a small folder, so that gathering the big one begins only with the updateDisplays
    // below.
    auto manager = viewer(s, folder(s, "/small", {"a.txt"}));
    auto big = s->directoryForPath("/big");
    double sum = 0;
    for (int i = 0; i < 25000; ++i) {
        // Numbers 9990 to 10009 and those from 20000 on are .c files, the others .txt. The
        // extension thus changes shortly before and after 10000 and again at 20000.
        const char* pattern = i < 9990 || (i >= 10010 && i < 20000) ? "f%05d.txt" : "f%05d.c";
        // Sizes run from 1 to 25000 and so differ from child to child. They add up to 25000 *
        // 25001 / 2 = 312512500, which a double holds exactly, so the sums can be compared for
        // equality.
        add(big, platform::format(pattern, i), TYFileType::PlainFile, s)->fSize(i + 1);
        sum += i + 1;
    }
    listed(big);
    manager->currentFileRep(big);   // as when the shown folder's read has ended
    // A text that no folder gives, so that a line left unwritten cannot pass.
    manager->infoText()->setStringValue("stale");
    auto& loop = platform::RunLoop::main();
    manager->updateDisplays();
    // Runs what is due once, which leaves the gathering part-way when the folder changes.
    loop.fireDue(platform::RunLoop::kDefaultMode);   // the first step

    // Meanwhile a child comes and one goes.
    add(big, "zz.md", TYFileType::PlainFile, s)->fSize(1000000);
    // The first file has size 1 and had its turn early, so a walk that merely went on would keep
    // counting it. The new total is 312512500 + 1000000 - 1 = 313512499.
    big->removeRep(big->fileWithCSName("f00000.txt"));
    sum += 1000000 - 1;
    big->updateCurrentVersion(true);
    manager->updateDisplays();
    // Time for the gathering to start again and finish after the change.
    for (int pass = 0; pass < 10; ++pass) loop.fireDue(platform::RunLoop::kDefaultMode);

    EXPECT_EQ(big->fSize(), sum);   // stored by the line, as a folder's summed size is
    EXPECT_EQ(manager->infoText()->stringValue(), big->longDataString());
    Ids expected = kFixedFilters;
    // md comes only from the file added meanwhile, so its presence shows that the filter was
    // gathered from the changed folder as well.
    expected.insert(expected.end(), {"c", "md", "txt"});
    EXPECT_EQ(titles(manager->filterPopup()), expected);
}

TEST_F(ToolbarViewerTest, TheFilterOffersTheShownFoldersExtensionsAndWarns) {
    auto s = siteOfKind(Kind::Local);
    // Two .txt files make one entry, plain has no extension and makes none, and the entries are
    // sorted although b.txt was added first.
    auto data = folder(s, "/data", {"b.txt", "a.c", "c.txt", "plain"});
    auto other = folder(s, "/other", {"x.md"});
    auto manager = viewer(s, data);
    auto filter = manager->filterPopup();
    Ids expected = kFixedFilters;
    expected.insert(expected.end(), {"c", "txt"});
    EXPECT_EQ(titles(filter), expected);
    // Extension entries share the tag 0, while the fixed ones have 1 to 3. For tag 0 the extension
    // itself says what to filter by.
    EXPECT_EQ(filter->itemAtIndex(3)->tag(), 0);
    EXPECT_EQ(filter->itemAtIndex(3)->action().name(), "filterDirectory:");
    EXPECT_EQ(filter->indexOfSelectedItem(), 0);

    // The warning for each kind of entry.
    struct Warning {
        int index;
        const char* text;
        const char* tip;
        int tag;
        const char* extension;
    } warnings[] = {
        {0, "", "", 1, ""},
        {1, "F", "Filter on: Folders Only", 2, ""},
        {2, "F", "Filter on: Files Only", 3, ""},
        {3, "F", "Filter on: .c Only", 0, "c"},
    };
    for (const auto& w : warnings) {
        SCOPED_TRACE(w.index);
        filter->chooseItemAtIndex(w.index);
        manager->updateFilterWarning();
        EXPECT_EQ(manager->filterWarningText()->stringValue(), w.text);
        EXPECT_EQ(manager->filterWarningText()->toolTip(), w.tip);
        // Starts with a value that no entry gives, to show that the call writes an empty string
        // for the fixed entries and does not leave the caller's text alone.
        std::string extension = "unset";
        EXPECT_EQ(manager->filterTagAndExtension(&extension), w.tag);
        EXPECT_EQ(extension, w.extension);
    }

    // A refresh of the same folder keeps the chosen extension.
    manager->updateToolbar();
    EXPECT_EQ(filter->titleOfSelectedItem(), "c");
    EXPECT_EQ(titles(filter), expected);

    // Another folder: its own extensions, the filter and the sort reset.
    manager->sortPopup()->chooseItemAtIndex(2);
    EXPECT_EQ(manager->currentSortTag(), 3);
    manager->loadRepAnswer(other);
    Ids others = kFixedFilters;
    others.push_back("md");
    EXPECT_EQ(titles(filter), others);
    EXPECT_EQ(filter->indexOfSelectedItem(), 0);
    EXPECT_EQ(manager->currentSortTag(), 2);   // TYDefaultSortTag
    EXPECT_EQ(manager->sortPopup()->indexOfSelectedItem(), 1);
    EXPECT_EQ(manager->lastLoadedDirPath(), "/other");

    // A folder that has not finished loading: no extension entries.
    auto loading = s->directoryForPath("/loading");
    add(loading, "z.txt", TYFileType::PlainFile, s);
    // The folder already has a .txt child, but a listing that is not complete could still bring
    // others, so txt is not offered yet.
    loading->repStatus(TYRepStatus::NotLoaded);
    manager->currentFileRep(loading);
    manager->updateToolbar();
    EXPECT_EQ(titles(filter), kFixedFilters);
}

TEST_F(ToolbarViewerTest, SortingFromThePopUpAndTheMenuForm) {
    auto s = siteOfKind(Kind::Shell);
    auto manager = viewer(s, folder(s, "/data", {"a"}));
    // Reversed beforehand, to show that choosing a sort entry puts the direction back to 1.
    _globalSortFlip = -1;
    manager->sortPopup()->chooseItemAtIndex(4);
    EXPECT_EQ(manager->currentSortTag(), 5);
    EXPECT_EQ(_globalSortFlip, 1);
    EXPECT_GT(view(manager)->resets, 0);

    // The menu form's entry selects the pop-up's entry of its title.
    auto form = item(manager, SortToolbarItemIdentifier)->menuFormRepresentation()->submenu();
    // Found by title, the way the manager then finds the matching entry of the pop-up. The sort
    // tag follows from there, so the menu form and the pop-up stay in step.
    auto size = form->itemAtIndex(form->indexOfItemWithTitle("Size"));
    manager->sortDirectory(size);
    EXPECT_EQ(manager->currentSortTag(), 3);
    EXPECT_EQ(manager->sortPopup()->titleOfSelectedItem(), "Size");
    auto filterForm = item(manager, FilterToolbarItemIdentifier)->menuFormRepresentation()->submenu();
    manager->filterDirectory(filterForm->itemAtIndex(2));
    EXPECT_EQ(manager->filterPopup()->indexOfSelectedItem(), 2);

    // Just below and just above the valid tags 1 to 5, and a negative one. Each is replaced by the
    // user default, 2 in this fixture.
    for (int key : {0, 6, -1}) {
        SCOPED_TRACE(key);
        manager->currentSortTag(key);
        EXPECT_EQ(manager->currentSortTag(), 2);
    }
    // When the default is itself out of range, the last resort is sorting by name.
    platform::UserDefaults::standard().set("TYDefaultSortTag", Value(9));
    manager->currentSortTag(0);
    EXPECT_EQ(manager->currentSortTag(), TYSortByName);
}

TEST_F(ToolbarViewerTest, TheTransferStyleShowsOnFTPSitesOnly) {
    auto shell = viewer(siteOfKind(Kind::Shell));
    // Old text shows that a site without transfer types has the field cleared, not just left
    // alone.
    shell->ftpTransferTypeText()->setStringValue("old");
    shell->window()->update();
    EXPECT_FALSE(shell->ftpTransferTypeEnabled());
    EXPECT_FALSE(shell->ftpTransferTypePopup()->isEnabled());
    EXPECT_EQ(shell->ftpTransferTypeText()->stringValue(), "");
    EXPECT_EQ(shell->ftpTransferTypeText()->toolTip(), "");

    auto s = std::dynamic_pointer_cast<FTPLikeSite>(siteOfKind(Kind::FTP));
    auto manager = viewer(s);
    // The type is changed behind the viewer's back, so the pop-up and the text catch up only when
    // the window updates.
    s->type = TYFTPTransferType::FTPTransferText;
    manager->window()->update();
    EXPECT_TRUE(manager->ftpTransferTypePopup()->isEnabled());
    EXPECT_EQ(manager->ftpTransferTypePopup()->indexOfSelectedItem(), 2);
    EXPECT_EQ(manager->ftpTransferTypeText()->stringValue(), "TEXT");
    EXPECT_EQ(manager->ftpTransferTypeText()->toolTip(), "FTP Transfer Mode: Text");

    // Choosing from the pop-up sets the site's style and refreshes the text.
    struct Choice {
        int index;
        TYFTPTransferType type;
        const char* text;
    } choices[] = {{0, TYFTPTransferType::FTPTransferBinary, "BIN"},
                   {1, TYFTPTransferType::FTPTransferByKind, "AUTO"},
                   {2, TYFTPTransferType::FTPTransferText, "TEXT"}};
    for (const auto& c : choices) {
        SCOPED_TRACE(c.text);
        // No window update follows: the choice itself must both set the site's type and rewrite
        // the text.
        manager->ftpTransferTypePopup()->chooseItemAtIndex(c.index);
        EXPECT_EQ(s->type, c.type);
        EXPECT_EQ(manager->ftpTransferTypeText()->stringValue(), c.text);
    }
    // Another tag sets nothing; a type out of range leaves the texts.
    auto other = platform::make<ui::MenuItem>("Other");
    other->setTag(267);
    manager->ftpTransferType(other);
    EXPECT_EQ(s->type, TYFTPTransferType::FTPTransferText);
    // Not one of the type's values. The text must stay at TEXT from the last valid type and not be
    // blanked.
    s->type = static_cast<TYFTPTransferType>(7);
    manager->window()->update();
    EXPECT_EQ(manager->ftpTransferTypeText()->stringValue(), "TEXT");
}

TEST_F(ToolbarViewerTest, ADuplicateCopiesTheToolbarConfiguration) {
    auto s = siteOfKind(Kind::Shell);
    auto model = viewer(s);
    auto modelBar = bar(model);
    // Items, display mode and visibility are all moved away from their defaults, so that a copy
    // which merely built a standard toolbar would fail each check below.
    modelBar->removeItemAtIndex(0);
    modelBar->insertItemWithItemIdentifier(ui::ToolbarFlexibleSpaceItemIdentifier, 0);
    modelBar->setDisplayMode(ui::ToolbarDisplayModeLabelOnly);
    modelBar->setVisible(false);

    auto copy = TYDisplayManager::duplicateViewer(model);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(bar(copy), nullptr);
    EXPECT_EQ(bar(copy)->identifier(), copy->displayID());
    // The configuration is copied but not the identifier. With a shared one, later changes to
    // either toolbar would be saved over the other's.
    EXPECT_NE(copy->displayID(), model->displayID());
    EXPECT_EQ(bar(copy)->itemIdentifiers(), modelBar->itemIdentifiers());
    EXPECT_EQ(bar(copy)->displayMode(), ui::ToolbarDisplayModeLabelOnly);
    EXPECT_FALSE(bar(copy)->isVisible());
    // Saved under the copy's own identifier.
    EXPECT_EQ(platform::UserDefaults::standard().dictionary(ui::Toolbar::defaultsKey(copy->displayID())),
              bar(copy)->configurationDictionary());

    // No toolbar, or a configuration of fewer than 2 entries: no toolbar.
    auto bare = openViewer(s, s->rootRep());
    EXPECT_EQ(bar(TYDisplayManager::duplicateViewer(bare)), nullptr);
    // ThinToolbar reports a single entry, so this viewer has a toolbar and its duplicate still
    // gets none.
    bare->window()->setToolbar(platform::make<ThinToolbar>("thin"));
    EXPECT_EQ(bar(TYDisplayManager::duplicateViewer(bare)), nullptr);
}

TEST_F(ToolbarViewerTest, TheSavedStateKeepsTheToolbarFlag) {
    auto s = siteOfKind(Kind::Shell);
    auto manager = viewer(s);
    auto menuItem = [](int tag) {
        auto i = platform::make<ui::MenuItem>("Toolbar");
        i->setTag(tag);
        return i;
    };
    // Tag 111 asks for the toolbar to be shown and 0 for it to be hidden. Hiding runs first, since
    // the toolbar starts out visible and a call that did nothing would pass as showing.
    for (int tag : {0, 111}) {
        SCOPED_TRACE(tag);
        const bool shown = tag == 111;
        manager->showToolbar(menuItem(tag));
        EXPECT_EQ(bar(manager)->isVisible(), shown);
        const Dictionary d = manager->stateDict();
        EXPECT_EQ(d.at("TYNeedsToolbarDisplay").stringValue(), shown ? "YES" : "NO");

        auto again = TYDisplayManager::newManager();
        // The new manager gets its site and is added to the site's viewers before the state is
        // read, because the saved state is restored against that site.
        again->fileSystemRep(s);
        s->addViewer(again);
        ASSERT_EQ(again->loadFromDictAnswer(d), 1);
        // A hidden toolbar is still there after restoring; only its visibility differs, so the
        // user can show it again.
        ASSERT_NE(bar(again), nullptr);
        EXPECT_EQ(bar(again)->isVisible(), shown);
        EXPECT_EQ(again->toolbarVisible(), shown ? 1 : 0);
    }
}

}   // namespace
}   // namespace viewertest
