// The main window's file operations without a server: the selection check,
// the head of the transfer list, local removing, renaming and new folders,
// the local listing's filters, double clicks, the opener and the context menu.
#include "MainWindowTesting.h"

#include "brimfile/ui/CCopyAsWnd.h"
#include "brimfile/ui/WindowOwner.h"
#include "brimfile/ui/CQuestionWnd.h"

#include "brimfile/engine/CMacFS.h"

#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/DataBrowser.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/Application.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Window.h"
#include "platform/workspace/FinderInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

namespace brimfile::test {

namespace {

namespace fs = std::filesystem;

// Command codes are four characters long, so "ok" is padded with two spaces. The scripts end both
// the question and the copy-as dialog with this one.
const CommandID kOK = commandCode("ok  ");
const CommandID kCancel = commandCode("not!");

// Fixture that records what each question window says and which buttons it offers, so a test can
// compare the exact messages after a scripted run. The helpers select rows by name and read the
// disk directly, which keeps what the pane shows apart from what the folder really holds.
class FileOperationsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The hook is static and captures this fixture, so it must not outlive the test; TearDown
        // clears it.
        CQuestionWnd::sWillRun = [this](const CQuestionWnd& q) {
            shown.push_back(q.Message());
            // A hidden button, or a control that is not a button, gives an empty title instead of
            // being left out. Each recorded row therefore has five entries in fixed places: yes,
            // no, yes to all, no to all, cancel.
            auto title = [](ControlRef c) {
                auto* b = dynamic_cast<platform::ui::Button*>(c);
                return b && !c->isHidden() ? b->title() : std::string();
            };
            buttons.push_back({title(q.fYesButton), title(q.fNoButton), title(q.fYesAllButton), title(q.fNoAllButton),
                               title(q.fCancelButton)});
        };
    }
    void TearDown() override {
        // Cleared before the base class tears down, so that a question run during or after that
        // step cannot reach a fixture that is going away.
        CQuestionWnd::sWillRun = nullptr;
        MainWindowTest::TearDown();
    }
    // Selects the rows of these names (none: clears the selection).
    static void Select(CBrowser* b, std::initializer_list<std::string> names) {
        // A name without a row adds nothing and raises no error, so a misspelt name shows up only
        // as a smaller selection. If two rows had the same name, both would be selected.
        std::vector<DataBrowserItemID> ids;
        for (const std::string& n : names)
            for (DataBrowserItemID id : b->GetItems(false))
                if (b->GetTextItem(id, kPropName) == n) ids.push_back(id);
        // Assign replaces the old selection instead of adding to it; that is why an empty list
        // clears it.
        b->Control()->setSelectedItems(ids, platform::ui::DataBrowser::SelectionOption::Assign);
    }
    // Returns 0 when no row has the name, so callers that need the row compare with 0 before they
    // use the id.
    static DataBrowserItemID Row(CBrowser* b, const std::string& name) {
        for (DataBrowserItemID id : b->GetItems(false))
            if (b->GetTextItem(id, kPropName) == name) return id;
        return 0;
    }
    // Rename, new folder and the keys are not told which pane they are for, so the tests give a
    // list the focus before they use them.
    static void Focus(CMainWindow* w, std::int32_t list) { w->GetWindowRef()->makeFirstResponder(w->Control(list)); }
    // Makes a window whose local pane lists the test's home folder and has the focus. The folder
    // is set before the refresh, because the refresh is what fills the rows from it.
    CMainWindow* LocalWindow() {
        CMainWindow* w = NewWindow();
        w->SetLocalDir(FSSpec(home));
        EXPECT_TRUE(w->RefreshFileBrowser());
        Focus(w, CMainWindow::kLocalList);
        return w;
    }
    // Lists a folder straight from the disk, hidden files included. The iterator gives no fixed
    // order, so the names are sorted by byte value: capitals come before small letters, as in
    // "Pictures" before "letters.txt".
    static std::vector<std::string> OnDisk(const std::string& folder) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Messages pile up over a whole test, in the order shown. Tests that compare the full list for
    // each case clear it first.
    std::vector<std::string> shown;
    // One row for each question, in step with the messages in shown.
    std::vector<std::vector<std::string>> buttons;
};

// The check has to ignore "..": selected alone it counts as nothing, and beside other rows it does
// not raise their number.
TEST_F(FileOperationsTest, SelectionCheck) {
    CMainWindow* w = LocalWindow();
    CBrowser* b = w->LocalBrowser();
    struct Case {
        const char* what;
        std::initializer_list<std::string> rows;
        bool many;
        bool ok;
        const char* single;    // the single entry, or null
        const char* message;   // the message shown, or null
    };
    // With {"..", "Documents"} one item is left after "..", so the check passes even when only one
    // is allowed, and it hands out Documents. With {"..", "Documents", "Music"} two are left, so
    // the same limit refuses them.
    const Case cases[] = {
        {"none", {}, true, false, nullptr, "Nothing is selected."},
        {"only ..", {".."}, true, false, nullptr, "Nothing is selected."},
        {".. with one", {"..", "Documents"}, false, true, "Documents", nullptr},
        {"two without .., one allowed", {"Documents", "Music"}, false, false, nullptr, "Please select one item only."},
        {"two without .., several allowed", {"Documents", "Music"}, true, true, nullptr, nullptr},
        {"three, one allowed", {"..", "Documents", "Music"}, false, false, nullptr, "Please select one item only."},
        {"three, several allowed", {"..", "Documents", "notes.txt"}, true, true, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        Select(b, c.rows);
        // The answer is queued before the call, because the question runs inside FilesSelectedOK
        // and has to be answered there.
        platform::ui::ModalScript script("Brim");
        if (c.message) script.expect("Question").command(kOK);
        // Starts as null, so a case with no single entry can tell that nothing was handed out. The
        // comparison below turns null into "(none)", since a null entry has no name to read.
        FileInfoClass* single = nullptr;
        EXPECT_EQ(w->FilesSelectedOK(b, c.many, &single), c.ok);
        EXPECT_EQ(single ? single->name.UTF8() : std::string("(none)"), c.single ? c.single : "(none)");
        EXPECT_EQ(shown, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    }
}

// Starts a transfer for each kind of selection and then inspects the list the window built. Its
// first entry is a head that describes the target of the whole transfer; the selected items follow
// it.
TEST_F(FileOperationsTest, TransferListHead) {
    struct Case {
        const char* what;
        bool upload;
        std::initializer_list<std::string> rows;
        // With 1 a transfer is confirmed first: a single item brings up the copy-as dialog,
        // several bring up a question. With 0 no dialog is expected.
        int mouseConf;
        const char* entered;   // typed into the copy-as dialog, or null
        std::string name;      // of the head
        std::uint32_t flags;
        bool target;   // the head names the local folder
        // In these cases a download sets this only if a folder is among the items, while an upload
        // sets it for plain files too.
        bool reenter;
        // Counts the selected items without "..", and without the head.
        int items;
        const char* browse;   // the question's fourth button, or null without a question
    };
    // A single item gives the head its own name and folder flag. Several items give it an empty
    // name and the folder flag, even if they are all files. A name typed into the copy-as dialog
    // replaces the item's name and leaves the flags at 0, also for the folder "dir" copied as
    // "other".
    const Case cases[] = {
        {"GET one file", false, {"a.txt"}, 0, nullptr, "a.txt", 0, true, false, 1, nullptr},
        {"GET one folder", false, {"..", "dir"}, 0, nullptr, "dir", kAttrFolder, true, true, 1, nullptr},
        {"GET several", false, {"a.txt", "b.bin"}, 0, nullptr, "", kAttrFolder, true, false, 2, nullptr},
        {"GET several with a folder", false, {"dir", "b.bin"}, 0, nullptr, "", kAttrFolder, true, true, 2, nullptr},
        {"GET one file confirmed", false, {"a.txt"}, 1, "renamed.txt", "renamed.txt", 0, true, false, 1, nullptr},
        {"GET one folder confirmed", false, {"dir"}, 1, "other", "other", 0, true, true, 1, nullptr},
        {"GET several confirmed", false, {"a.txt", "b.bin"}, 1, nullptr, "", kAttrFolder, true, false, 2, "Browse..."},
        {"PUT one file", true, {"notes.txt"}, 0, nullptr, "notes.txt", 0, false, true, 1, nullptr},
        {"PUT one folder", true, {"Music"}, 0, nullptr, "Music", kAttrFolder, false, true, 1, nullptr},
        {"PUT one file confirmed", true, {"notes.txt"}, 1, "up.txt", "up.txt", 0, false, true, 1, nullptr},
        {"PUT several confirmed", true, {"Music", "notes.txt"}, 1, nullptr, "", kAttrFolder, false, true, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The preference is stored before the window is made, so the value is in place whenever
        // the window reads it.
        platform::Dictionary p;
        p["MouseConf"] = platform::Value(c.mouseConf);
        SetGroup("Prefs", p);
        CMainWindow* w = LocalWindow();
        // Remote rows from a list of the test (it outlives the rows).
        CFileInfoList remote;
        // Only the first two entries carry the folder flag. The expected reenter values of the
        // downloads depend on that: "dir" with "b.bin" sets it, "a.txt" with "b.bin" does not.
        remote.Add(std::make_shared<FileInfoClass>("..", 0, kAttrFolder, nullptr));
        remote.Add(std::make_shared<FileInfoClass>("dir", 0, kAttrFolder, nullptr));
        remote.Add(std::make_shared<FileInfoClass>("a.txt", 3, 0, nullptr));
        remote.Add(std::make_shared<FileInfoClass>("b.bin", 9, 0, nullptr));
        w->AddFileListToBrowser(w->RemoteBrowser(), remote, nullptr);
        CBrowser* pane = c.upload ? w->LocalBrowser() : w->RemoteBrowser();
        Select(pane, c.rows);
        shown.clear();
        // Cleared for each case, so that exactly one recorded question can be demanded below.
        buttons.clear();
        {
            platform::ui::ModalScript script("Brim");
            if (c.entered) script.expect("CopyAs").text(CCopyAsWnd::kEntryFieldIndex, c.entered).command(kOK);
            if (c.browse) script.expect("Question").command(kOK);
            w->SendOrRetriveSelectedFiles(c.upload ? cmdPUT : cmdGET, pane);
            // Nothing may be left over: a dialog that was expected but did not come up would still
            // be counted here.
            EXPECT_EQ(script.remaining(), 0);
        }
        CFileInfoList list = w->TransferList();
        // One more than the items because of the head. For {"..", "dir"} the list holds two
        // entries, the head and "dir". It is an ASSERT because the head is read next.
        ASSERT_EQ(list.Count(), c.items + 1);
        FileInfoRef head;
        int i = 0;
        ASSERT_TRUE(list.Get(head, i));
        EXPECT_EQ(head->name.UTF8(), c.name);
        EXPECT_EQ(head->attributes, c.flags);
        EXPECT_EQ(head->size, 0u);   // the transfer type rides in the command
        // A download goes to the local folder, so its head carries a file spec with that path. An
        // upload's target is remote, and its head has none.
        EXPECT_EQ(head->Spec() != nullptr, c.target);
        if (c.target && head->Spec()) {
            EXPECT_EQ(head->Spec()->path, home);
        }
        EXPECT_EQ(w->ReenterRemote(), c.reenter);
        // The transfer type rides in the command the window started.
        if (const auto* get = std::get_if<cmd::GET>(&w->Running()))
            EXPECT_EQ(get->type, w->CurrentTransferType());
        else if (const auto* put = std::get_if<cmd::PUT>(&w->Running()))
            EXPECT_EQ(put->type, w->CurrentTransferType());
        else
            ADD_FAILURE() << "no transfer was started";
        // Browse only for a download of several items.
        if (c.browse) {
            // Must stop the case on failure, since the next line reads the first recorded row.
            ASSERT_EQ(buttons.size(), 1u);
            // Entry 1 is the title of fNoButton. It reads "Browse..." for the download of several
            // items; for the upload the expected text is empty, which is what the hook records for
            // a hidden button.
            EXPECT_EQ(buttons[0][1], c.browse);
        }
        // The window has to go while remote still exists, because its remote rows refer to that
        // list and the list ends with this pass of the loop.
        WindowOwner::Shared().Destroy(w);
        RemoveWndList();
    }
}

// Removes a link to a folder together with a real folder tree. The tree has to go with its
// contents, while the link must go without its target being entered.
TEST_F(FileOperationsTest, DeletingALinkKeepsItsTarget) {
    // The link has to appear as a row before it can be selected, so showing links is switched on
    // before the window lists the folder.
    SetGroup("Prefs", [] {
        platform::Dictionary p;
        p["ShowAlias"] = platform::Value(1);
        return p;
    }());
    // The target lies outside the listed folder and holds both a file and a folder. A removal that
    // followed the link would take at least one of them, and the checks at the end would see it.
    const std::string outside = dir + "/outside";
    fs::create_directories(outside + "/inner");
    std::ofstream(outside + "/keep.txt") << "keep";
    fs::create_directory_symlink(outside, home + "/link");
    // Two levels with a file at the bottom, so that removing "gone" has to work through the whole
    // tree.
    fs::create_directories(home + "/gone/deeper");
    std::ofstream(home + "/gone/deeper/x") << "x";
    CMainWindow* w = LocalWindow();
    // Stops here if the link is not listed, since the next line uses what its row gives back.
    ASSERT_NE(Row(w->LocalBrowser(), "link"), 0u);
    // The row carries both flags. Code that tests only the folder flag would treat the link as a
    // real folder and descend into the target.
    EXPECT_EQ(w->LocalBrowser()->GetFileItem(Row(w->LocalBrowser(), "link"))->attributes, kAttrLink | kAttrFolder);
    // The link is named first here, yet the question is expected to name "gone" first: its order
    // does not follow the order of this selection.
    Select(w->LocalBrowser(), {"link", "gone"});
    {
        platform::ui::ModalScript script("Brim");
        script.expect("Question").command(kOK);
        w->RemoveSelectedFiles();
        EXPECT_EQ(script.remaining(), 0);
    }
    // The question names what goes, and where.
    EXPECT_EQ(shown, std::vector<std::string>{"Remove these items from this computer: \"gone\", \"link\"?"});
    // symlink_status looks at the link itself. Plain exists would follow it, and would also report
    // false for a link that was left behind with its target destroyed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(home + "/link")));
    EXPECT_FALSE(fs::exists(home + "/gone"));
    EXPECT_TRUE(fs::exists(outside + "/keep.txt"));
    EXPECT_TRUE(fs::exists(outside + "/inner"));
    // The pane must have been refreshed by the removal, as the test does not do so itself. The
    // file ".hidden" on the disk is not among the rows.
    EXPECT_EQ(Names(w->LocalBrowser()), (std::vector<std::string>{"..", "Documents", "Music", "notes.txt"}));

    // Cancel removes nothing.
    Select(w->LocalBrowser(), {"notes.txt"});
    {
        platform::ui::ModalScript script("Brim");
        script.expect("Question").command(kCancel);
        w->RemoveSelectedFiles();
    }
    // The first question is still in shown, so only the last entry is compared. A single item gets
    // its own wording, without a list.
    EXPECT_EQ(shown.back(), "Remove \"notes.txt\" from this computer?");
    EXPECT_TRUE(fs::exists(home + "/notes.txt"));
}

// One window goes through all the cases in turn, and each starts from the disk the last one left.
// The order matters: "a good name" turns notes.txt into letters.txt, and the folder cases after it
// expect that name.
TEST_F(FileOperationsTest, LocalRenameAndNewFolder) {
    // A file inside Music shows at the end whether a refused case replaced the folder or put
    // something into it.
    std::ofstream(home + "/Music/song") << "la";
    CMainWindow* w = LocalWindow();
    CBrowser* b = w->LocalBrowser();
    struct Case {
        const char* what;
        bool newFolder;
        std::string entered;
        std::string message;   // empty: none
        std::vector<std::string> after;
        // The selection follows the entered name, even after a refusal. "Music" selects the
        // existing folder, "Pictures" the new one, and ".." the row of that name. Names without a
        // row, such as "." and "Music/moved", leave nothing selected. The empty name ends on "..".
        std::vector<std::string> selected;
    };
    const Case cases[] = {
        {"rename onto an existing name",
         false,
         "Music",
         "\"notes.txt\" could not be renamed: an item named \"Music\" exists already.",
         {".hidden", "Documents", "Music", "notes.txt"},
         {"Music"}},
        {"empty name",
         false,
         "",
         "\"notes.txt\" could not be renamed to \"\".",
         {".hidden", "Documents", "Music", "notes.txt"},
         {".."}},
        {"dot",
         false,
         ".",
         "\"notes.txt\" could not be renamed to \".\".",
         {".hidden", "Documents", "Music", "notes.txt"},
         {}},
        {"dot dot",
         false,
         "..",
         "\"notes.txt\" could not be renamed to \"..\".",
         {".hidden", "Documents", "Music", "notes.txt"},
         {".."}},
        {"a slash",
         false,
         "Music/moved",
         "\"notes.txt\" could not be renamed to \"Music/moved\".",
         {".hidden", "Documents", "Music", "notes.txt"},
         {}},
        {"a good name", false, "letters.txt", "", {".hidden", "Documents", "Music", "letters.txt"}, {"letters.txt"}},
        {"new folder that exists",
         true,
         "Music",
         "The folder could not be created: an item named \"Music\" exists already.",
         {".hidden", "Documents", "Music", "letters.txt"},
         {"Music"}},
        {"new folder with a slash",
         true,
         "Music/inner",
         "The folder could not be created.",
         {".hidden", "Documents", "Music", "letters.txt"},
         {}},
        {"new folder named ..",
         true,
         "..",
         "The folder could not be created.",
         {".hidden", "Documents", "Music", "letters.txt"},
         {".."}},
        {"new folder",
         true,
         "Pictures",
         "",
         {".hidden", "Documents", "Music", "Pictures", "letters.txt"},
         {"Pictures"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        // The file to rename is called notes.txt until the good rename and letters.txt from then
        // on, so the disk decides which row to select. A new folder needs no selection, so those
        // cases keep the one left by the case before.
        if (!c.newFolder) Select(b, {fs::exists(home + "/notes.txt") ? "notes.txt" : "letters.txt"});
        // Neither call below takes a pane, so the local list is given the focus anew in each case.
        Focus(w, CMainWindow::kLocalList);
        platform::ui::ModalScript script("Brim");
        // The order of the script is the order of the dialogs: first the name is entered, and only
        // then can a question report the refusal.
        script.expect("CopyAs").text(CCopyAsWnd::kEntryFieldIndex, c.entered).command(kOK);
        if (!c.message.empty()) script.expect("Question").command(kOK);
        if (c.newFolder)
            w->MakeDirectory();
        else
            w->RenameSelectedFile();
        EXPECT_EQ(script.remaining(), 0);
        EXPECT_EQ(shown, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        // Compares the disk, not the rows, so a change that the pane failed to show, or showed
        // without making it, is caught.
        EXPECT_EQ(OnDisk(home), c.after);
        EXPECT_EQ(SelectedNames(b), c.selected);
    }
    // Still only "song": neither "Music/moved" nor "Music/inner" reached into the folder.
    EXPECT_EQ(OnDisk(home + "/Music"), std::vector<std::string>{"song"});
}

// Sends key events to the window itself, so the path from the focused list to the file operation
// is tested along with the operation.
TEST_F(FileOperationsTest, KeysOfThePaneInFocus) {
    namespace ui = platform::ui;
    namespace keys = ui::keys;
    CMainWindow* w = LocalWindow();
    CBrowser* b = w->LocalBrowser();
    ui::Window* win = w->GetWindowRef();
    win->makeKeyAndOrderFront();
    // Sends one key press to the window. The character goes in as UTF-8 for both text arguments,
    // and the key is not marked as a repeat.
    auto press = [&](char32_t key, unsigned mods) {
        const std::string k = ui::utf8(key);
        win->sendEvent(ui::Event::key(ui::EventType::KeyDown, k, mods, k, false, win));
    };
    // Backspace and Alt+Up go to the folder above, the folder left selected.
    const std::pair<char32_t, unsigned> ups[] = {{keys::Delete, 0u},
                                                 {keys::UpArrow, ui::AlternateKeyMask | ui::FunctionKeyMask}};
    for (const auto& [key, mods] : ups) {
        // Each pass first goes down into Documents, so that both keys start from the same folder
        // and have one to leave.
        w->DoubleClick(b, Row(b, "Documents"), 0);
        ASSERT_EQ(w->LocalDir().path, home + "/Documents");
        press(key, mods);
        EXPECT_EQ(w->LocalDir().path, home);
        EXPECT_EQ(SelectedNames(b), std::vector<std::string>{"Documents"});
    }
    // Up alone, Backspace with Ctrl, and any key while no pane has the focus leave the folder.
    w->DoubleClick(b, Row(b, "Documents"), 0);
    // These two presses and the one without focus share a single check. One that did act would
    // change the folder, and the path would no longer end in Documents.
    press(keys::UpArrow, ui::FunctionKeyMask);
    press(keys::Delete, ui::CommandKeyMask);
    win->makeFirstResponder(nullptr);
    press(keys::Delete, 0);
    EXPECT_EQ(w->LocalDir().path, home + "/Documents");
    // The same key works again once the list has the focus, which shows that the missing focus was
    // what stopped it above.
    Focus(w, CMainWindow::kLocalList);
    press(keys::Delete, 0);
    ASSERT_EQ(w->LocalDir().path, home);

    // Delete asks before it removes the selection; F2 renames it.
    Select(b, {"notes.txt"});
    {
        ui::ModalScript script("Brim");
        script.expect("Question").command(kCancel);
        // ForwardDelete removes files, while the Delete code used above is Backspace and goes up a
        // folder. The two must not be mixed up.
        press(keys::ForwardDelete, ui::FunctionKeyMask);
        EXPECT_EQ(script.remaining(), 0);
    }
    // shown is not cleared in this test, so this also proves that none of the earlier keys brought
    // up a question.
    EXPECT_EQ(shown, std::vector<std::string>{"Remove \"notes.txt\" from this computer?"});
    EXPECT_TRUE(fs::exists(home + "/notes.txt"));
    {
        ui::ModalScript script("Brim");
        script.expect("CopyAs").text(CCopyAsWnd::kEntryFieldIndex, "letters.txt").command(kOK);
        // The function key codes follow one another, so F1 plus one is F2.
        press(keys::F1 + 1, ui::FunctionKeyMask);
        EXPECT_EQ(script.remaining(), 0);
    }
    EXPECT_TRUE(fs::exists(home + "/letters.txt"));
    EXPECT_FALSE(fs::exists(home + "/notes.txt"));
}

// The server would replace an item of the new name without a word: a name
// its folder lists is refused before anything is sent. (A rename that goes
// to the server is driven by the file-work journey.)
TEST_F(FileOperationsTest, RemoteRenameOntoAListedNameIsRefused) {
    CMainWindow* w = LocalWindow();
    // Both a file and a folder are offered as taken names, since a clash with either must be
    // refused.
    CFileInfoList remote;
    remote.Add(std::make_shared<FileInfoClass>("..", 0, kAttrFolder, nullptr));
    remote.Add(std::make_shared<FileInfoClass>("dir", 0, kAttrFolder, nullptr));
    remote.Add(std::make_shared<FileInfoClass>("notes.txt", 3, 0, nullptr));
    remote.Add(std::make_shared<FileInfoClass>("trash.txt", 9, 0, nullptr));
    w->AddFileListToBrowser(w->RemoteBrowser(), remote, nullptr);
    for (const char* taken : {"trash.txt", "dir"}) {
        SCOPED_TRACE(taken);
        shown.clear();
        // Selected again in each pass, so that the rename has its source whatever the last refusal
        // left selected.
        Select(w->RemoteBrowser(), {"notes.txt"});
        platform::ui::ModalScript script("Brim");
        script.expect("CopyAs").text(CCopyAsWnd::kEntryFieldIndex, taken).command(kOK);
        script.expect("Question").command(kOK);
        w->RenameRemoteFile(w->RemoteBrowser());
        EXPECT_EQ(script.remaining(), 0);
        EXPECT_EQ(shown, std::vector<std::string>{"\"notes.txt\" could not be renamed: an item named \"" +
                                                  std::string(taken) + "\" exists already."});
        // The refusal is made from the listed rows alone: no command may have been started, and no
        // name may be left in SelectAfter.
        EXPECT_EQ(w->RunningCommand(), cmdNONE);
        EXPECT_EQ(w->SelectAfter(), "");
    }
    // The rows point into the test's list: the window goes first.
    WindowOwner::Shared().Destroy(w);
    RemoveWndList();
}

// Sets up one item for each filter and compares the rows. Links are switched on, so a dangling
// link that is missing was left out for its lost target and not for being a link.
TEST_F(FileOperationsTest, ListingFilters) {
    platform::Dictionary p;
    p["ShowAlias"] = platform::Value(1);
    p["ShowHidden"] = platform::Value(0);
    SetGroup("Prefs", p);
    fs::create_directories(home + "/Invisible");
    std::ofstream(home + "/secret") << "s";
    platform::FinderInfo info{};
    platform::setFinderInfoFlags(info, 0x4000);
    // A result of 0 means the info was written. Some file systems do not store extended
    // attributes, so the outcome is kept, and the check for the invisible file is made only if
    // both writes worked.
    bool xattrs = platform::writeFinderInfo(home + "/secret", info) == 0 &&
                  platform::writeFinderInfo(home + "/Invisible", info) == 0;
    // Nothing is created under the target's name, so the link leads nowhere.
    fs::create_symlink(dir + "/nowhere", home + "/dangling");
    CMainWindow* w = LocalWindow();
    std::vector<std::string> names = Names(w->LocalBrowser());
    // An invisible folder is listed; an invisible file and a dangling link are not.
    EXPECT_NE(std::find(names.begin(), names.end(), "Invisible"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "dangling"), names.end());
    if (xattrs) {
        EXPECT_EQ(std::find(names.begin(), names.end(), "secret"), names.end());
    }
}

// Follows double clicks on a file, a folder and "..", and then the home page command. What is
// opened outside goes to a script, which lets the test see the exact arguments.
TEST_F(FileOperationsTest, DoubleClickAndOpener) {
    // A fake opener that writes down its arguments, one per line.
    const std::string record = dir + "/opened";
    const std::string opener = dir + "/fake-open";
    // The script loops over "$@" in quotes and writes a line for each argument. A path that had
    // been split at its spaces would give several lines instead of one.
    std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record << "'; done\n";
    ::chmod(opener.c_str(), 0755);
    // The opener is set before anything can be opened, so no real program is started by the test.
    prefs->set(CMainWindow::kOpenerKey, platform::Value(opener));
    // The name holds spaces, a semicolon and a command substitution. Passed through a shell it
    // would be split or run; passed as an argument it arrives unchanged.
    std::ofstream(home + "/two words; $(rm -rf x).txt") << "t";
    CMainWindow* w = LocalWindow();
    CBrowser* b = w->LocalBrowser();
    // Reads the record anew on each call. As long as the script has not written, the file is
    // missing and the result is empty, which suits the polling below.
    auto recorded = [&] {
        std::ifstream in(record);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    };
    // A file with the Option key: its path as the opener's one argument.
    const std::string path = home + "/two words; $(rm -rf x).txt";
    w->DoubleClick(b, Row(b, "two words; $(rm -rf x).txt"), 2048);
    // The opener runs as a process of its own, so its line may arrive after DoubleClick has
    // returned. The wait polls the record instead of reading it once.
    ASSERT_TRUE(testsupport::waitFor([&] { return recorded().size() == 1; }, "the opener's record"));
    EXPECT_EQ(recorded(), std::vector<std::string>{path});

    // A folder opens in the pane with ".." selected; ".." goes back selecting it.
    w->DoubleClick(b, Row(b, "Documents"), 0);
    EXPECT_EQ(w->LocalDir().path, home + "/Documents");
    EXPECT_EQ(SelectedNames(b), std::vector<std::string>{".."});
    w->DoubleClick(b, Row(b, ".."), 0);
    EXPECT_EQ(w->LocalDir().path, home);
    EXPECT_EQ(SelectedNames(b), std::vector<std::string>{"Documents"});

    // ".." at the root of a volume shows the volume list.
    w->SetLocalDir(FSSpec(std::string("/")));
    ASSERT_TRUE(w->RefreshFileBrowser());
    w->DoubleClick(b, Row(b, ".."), 0);
    EXPECT_EQ(w->LocalDir().vRefNum, FSSpec::kVolumeList);

    // The home page: nothing without an address, the address as one argument with one.
    w->OpenWWW();
    prefs->set(CMainWindow::kHomePageKey, platform::Value("https://example.org/a b"));
    w->OpenWWW();
    ASSERT_TRUE(testsupport::waitFor([&] { return recorded().size() == 2; }, "the opener's second record"));
    // The address contains a space, so getting the whole of it as the last line shows it was not
    // split.
    EXPECT_EQ(recorded().back(), "https://example.org/a b");
}

TEST_F(FileOperationsTest, ContextMenu) {
    CMainWindow* w = LocalWindow();
    CBrowser* b = w->LocalBrowser();
    struct Case {
        const char* what;
        std::initializer_list<std::string> rows;
        // The expected enabled states of menu items 1, 2, 4, 5, 6 and 7, in this order.
        bool info, calc, bbed, copy, rename, remove;
    };
    // The remote list is locked while disconnected: copying stays off.
    const Case cases[] = {
        {"nothing", {}, false, false, false, false, false, false},
        {"one folder", {"Documents"}, true, true, false, false, true, true},
        {"only ..", {".."}, true, true, false, false, false, true},
        {"a file and a folder", {"Documents", "notes.txt"}, true, true, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Select(b, c.rows);
        platform::Ref<platform::ui::Menu> menu;
        // The menu is handed out through the second argument, so its items can be read without a
        // user choosing one.
        w->ShowMenu(b, &menu);
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->numberOfItems(), 14);
        // The menu numbers its items from 1 but itemAtIndex counts from 0, hence the minus one.
        auto on = [&](int item) { return menu->itemAtIndex(item - 1)->isEnabled(); };
        EXPECT_EQ(on(1), c.info);
        EXPECT_EQ(on(2), c.calc);
        EXPECT_EQ(on(4), c.bbed);
        EXPECT_EQ(on(5), c.copy);
        EXPECT_EQ(on(6), c.rename);
        EXPECT_EQ(on(7), c.remove);
    }
    // Item 10 selects all rows but ".."; item 11 unselects them.
    Select(b, {});
    platform::Ref<platform::ui::Menu> menu;
    w->ShowMenu(b, &menu);
    w->MenuSelected(b, menu.get(), 10);
    // Events are processed before the selection is read, so that work the command left in the
    // queue is done by then.
    platform::ui::Application::shared().processEvents();
    EXPECT_EQ(SelectedNames(b), (std::vector<std::string>{"Documents", "Music", "notes.txt"}));
    w->MenuSelected(b, menu.get(), 11);
    platform::ui::Application::shared().processEvents();
    EXPECT_TRUE(SelectedNames(b).empty());
    EXPECT_EQ(CMainWindow::sContextMenuCode[7], commandCode("mkdr"));
}

// Follows an information window from the command that opens it to its end. No pointer is handed
// back, so the window is found by comparing the application's windows before and after.
TEST_F(FileOperationsTest, InfoCommandOpensTheInformationWindow) {
    CMainWindow* w = LocalWindow();
    Select(w->LocalBrowser(), {"notes.txt"});
    auto before = platform::ui::Application::shared().windows();
    CWindow::SendCommandEventTo(commandCode("info"), w->GetWindowRef(), 0);
    auto after = platform::ui::Application::shared().windows();
    platform::Ref<platform::ui::Window> info;
    // The window that was not there before is the new one. If none was added, info stays null and
    // the next check stops the test.
    for (const auto& win : after)
        if (std::find(before.begin(), before.end(), win) == before.end()) info = win;
    ASSERT_TRUE(info) << "no information window";
    EXPECT_TRUE(info->isVisible());
    // Its close command hides it, and its owner destroys it after the event.
    CWindow::SendCommandEventTo(kCmdClose, info.get(), 0);
    // Checked before the posted work runs, because closing only hides the window at this point.
    EXPECT_FALSE(info->isVisible());
    // Runs the owner's delayed destruction inside the test, so that it does not spill over into
    // tear-down.
    RunPosted();
    platform::ui::Application::shared().processEvents();
}

}   // namespace

}   // namespace brimfile::test
