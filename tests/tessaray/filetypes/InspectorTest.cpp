// The inspector panel's controller: which owner and group controls a site
// gets, a Set that stops at the first refused code, refreshes that leave an
// edited panel alone, pane switches that discard, and several items.
#include "tessaray/filetypes/ImageServer.h"
#include "tessaray/filetypes/TYAppScan.h"
#include "tessaray/filetypes/TYFileTypeServer.h"
#include "tessaray/filetypes/TYInspectorController.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "platform/ui/ButtonCell.h"
#include "platform/ui/FilePanel.h"
#include "platform/ui/Matrix.h"
#include "tessaray/views/TYImage.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYMultipleRep.h"
#include "platform/core/Bundle.h"
#include "platform/core/RunLoop.h"
#include "platform/core/VirtualClock.h"
#include "platform/ui/Alert.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/Button.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "support/TempPath.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

using namespace tessaray;
using platform::Ref;

// A site whose group list the test sets directly. The order matters: the group pop-up is compared
// with "staff", "wheel" as given here, and a group outside the list is expected at index 2.
class Site : public TYFileSystemRep {
public:
    StringArray namedGroups() override { return groups; }
    StringArray groups{"staff", "wheel"};
};

// A file that records what the inspector applies to it.
class Item : public TYFileRep {
public:
    // Items start as local files; a test sets local to 0 to make the inspector treat one as
    // remote.
    int isLocal() const override { return local; }
    // Notes the call and also stores the code in the item, so a display that is filled again reads
    // the new code. The result 0 lets the inspector's Set go on to the next step, as the row with
    // two valid codes shows.
    int setTypeCode(const std::string& code) override {
        calls.push_back("type:" + code);
        typeString(code);
        return 0;
    }
    int setCreatorCode(const std::string& code) override {
        calls.push_back("creator:" + code);
        creatorString(code);
        return 0;
    }
    // Bits present in mask are dropped from the recorded mode, and the rest is written in decimal:
    // 0644 with an empty mask becomes "perms:420". The item's own permissions are left as they
    // were.
    int setPerms(int mode, int, int mask, int, int) override {
        calls.push_back("perms:" + std::to_string(mode & ~mask & 07777));
        return 1;
    }
    // Records the application instead of starting it, so a test can tell an opened document from a
    // pick that did nothing.
    int openDocumentInApp(const std::string& application) override {
        calls.push_back("open:" + application);
        return 1;
    }
    int local = 1;
    std::vector<std::string> calls;
};

// Sets up an inspector over one folder of a test site. The inspector does not get its item passed
// in: it asks the provider, which reads current, so a test changes current first and then calls
// update, as show does.
class Inspector : public ::testing::Test {
protected:
    // The main run loop found at set-up, which the tear-down puts back because it is shared by the
    // whole process.
    std::shared_ptr<platform::RunLoop> previous;
    Ref<Site> site;
    Ref<TYFileRep> folder;
    Ref<TYInspectorController> inspector;
    // What the provider hands to the inspector at each update; null means that nothing is
    // selected.
    Ref<TYFileRep> current;

    void SetUp() override {
        // The last argument 0 keeps a platform that the environment already names; "offscreen" is
        // only the fallback for a run without a display.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // What the alert script reports as a failure becomes a non-fatal test failure, so the rest
        // of the test still runs.
        platform::ui::AlertScript::setFailureHandler([](const std::string& p) { ADD_FAILURE() << p; });
        auto clock = std::make_shared<platform::VirtualClock>();
        // Both arguments are the same virtual clock, so the loop depends on no real time. It is
        // installed before the inspector is made, and the loop it replaces is kept for the
        // tear-down.
        previous = platform::RunLoop::setMain(std::make_shared<platform::RunLoop>(clock, clock));
        site = platform::make<Site>();
        folder = platform::make<TYFileRep>();
        folder->filename("home");
        folder->fileType(TYFileType::Folder);
        folder->fsRep(site);
        inspector = platform::make<TYInspectorController>();
        inspector->setup();
        inspector->currentItemProvider([this] { return current; });
    }
    void TearDown() override {
        // Children and parents hold each other: the tree is let go of by hand.
        folder->releaseSubtree();
        platform::RunLoop::setMain(previous);
    }

    // Makes a new item at each call, even for a name used before, and links it both ways: the item
    // knows its parent and the folder lists it. The defaults, owner "ann", group "staff" and mode
    // 0644, are values that the tests compare with.
    Ref<Item> file(const std::string& name, const std::string& owner = "ann", const std::string& group = "staff") {
        auto rep = platform::make<Item>();
        rep->filename(name);
        rep->fileType(TYFileType::PlainFile);
        rep->fileOwner(owner);
        rep->fileGroup(group);
        rep->permissions(0644);
        rep->parent(folder);
        rep->fsRep(site);
        folder->addFileRep(rep);
        return rep;
    }
    // A click on the cell of the bit: its next state, then the matrix's action.
    static void click(const Ref<TYPermissionMatrix>& matrix, int bit) {
        // The state advances by one and wraps at the number of states: with two states 1 goes back
        // to 0, with three 1 goes to 2 and 2 to 0. The cell is selected and given its new state
        // before the action runs, since calling buttonClicked directly does neither.
        auto cell = matrix->cellForBit(bit);
        const int next = (cell->state() + 1) % cell->numStates();
        matrix->selectCellWithTag(bit);
        cell->setBState(next);
        matrix->buttonClicked(matrix);
    }
    // The order matters: update asks the provider, so current has to hold the new item by then.
    void show(const Ref<TYFileRep>& rep) {
        current = rep;
        inspector->update();
    }
};

// The files belong to "ann", so the three rows are the super user, the owner and a stranger. Where
// a control is not placed, the plain field must show the value instead.
TEST_F(Inspector, OwnerComboOnlyForTheSuperUserAndGroupPopUpForSuperUserOrOwner) {
    struct Case {
        int root;
        std::string user;
        bool combo, popup;
    } cases[] = {
        {1, "root", true, true},
        {0, "ann", false, true},    // the owner may change the group
        {0, "bob", false, false},   // someone else sees plain text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        site->isRoot(c.root);
        site->remoteUserName(c.user);
        // The user changes between rows, and the controls placed depend on the user, so the
        // displays are reset before the next file is shown.
        inspector->resetDisplays();
        show(file("a.txt"));
        EXPECT_EQ(inspector->ownerComboPlaced(), c.combo);
        EXPECT_EQ(inspector->groupsPopupPlaced(), c.popup);
        if (!c.combo) {
            EXPECT_EQ(inspector->ownerField->stringValue(), "ann");
        }
        if (!c.popup) {
            EXPECT_EQ(inspector->groupField->stringValue(), "staff");
        } else {
            EXPECT_EQ(inspector->groupsPopup->titleOfSelectedItem(), "staff");
        }
        // Ends the row with nothing selected, so the next row's file does not directly follow this
        // one.
        current = nullptr;
        inspector->update();
    }
}

// The file's group "games" is not one of the site's two named groups. It is appended after "staff"
// (0) and "wheel" (1), so the selected index is 2 and the pop-up can still show the real group.
TEST_F(Inspector, GroupNotAmongTheNamedGroupsIsAddedAtTheEnd) {
    site->isRoot(1);
    show(file("a.txt", "ann", "games"));
    ASSERT_TRUE(inspector->groupsPopupPlaced());
    EXPECT_EQ(inspector->groupsPopup->itemTitles(), (std::vector<std::string>{"staff", "wheel", "games"}));
    EXPECT_EQ(inspector->currentGroupItemIndex(), 2);
}

// Set works in the order type, creator, permissions, checking each code just before it is applied.
// A bad type therefore leaves no calls at all, while a bad creator comes too late to hold back the
// type: "type:TEXT" is already recorded, but no permissions follow.
TEST_F(Inspector, SetStopsAtTheFirstRefusedCode) {
    struct Case {
        std::string type, creator;
        std::string alert;
        std::vector<std::string> calls;
    } cases[] = {
        {"abc", "WXYZ", "The Type must be four characters, \"abc\" is not valid!", {}},
        {"TEXT", "ab", "The Creator must be four characters, \"ab\" is not valid!", {"type:TEXT"}},
        {"TEXT", "WXYZ", "", {"type:TEXT", "creator:WXYZ", "perms:420"}},
        {"", "", "", {"type:", "creator:", "perms:420"}},   // emptied fields clear the codes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type + "/" + c.creator);
        auto rep = file("doc");
        rep->typeString("OLDT");
        rep->creatorString("OLDC");
        // Starting from 0640, the click on bit 04 below gives 0644, which the item records as
        // decimal 420.
        rep->permissions(0640);
        // Tag 413 is the pane with the type and creator fields, which has its own matrix,
        // permissionMatrixA. It is chosen before the item is shown, because a change of pane
        // discards edits.
        inspector->setTabViewWithTag(413);
        show(rep);
        EXPECT_TRUE(inspector->typeField->isEnabled());
        EXPECT_EQ(inspector->typeField->stringValue(), "OLDT");
        inspector->typeField->setStringValue(c.type);
        inspector->creatorField->setStringValue(c.creator);
        // Group read bit for others: 0644 applied.
        click(inspector->permissionMatrixA, 04);
        ASSERT_TRUE(inspector->setButton->isEnabled());
        platform::ui::AlertScript script;
        // The answer has to be scripted before Set runs, since the alert comes up inside that
        // call. Rows with an empty alert script nothing and expect Set to run through.
        if (!c.alert.empty()) script.expect("Alert", c.alert, 0);
        inspector->set(nullptr);
        EXPECT_EQ(rep->calls, c.calls);
    }
}

// Two separate reasons to switch the fields off: the first item is a plain file but not local, the
// second is local but a folder.
TEST_F(Inspector, RemoteFilesFoldersAndSelectionsHaveNoTypeFields) {
    auto remote = file("r.txt");
    remote->local = 0;
    auto localFolder = platform::make<Item>();
    localFolder->filename("dir");
    localFolder->fileType(TYFileType::Folder);
    localFolder->parent(folder);
    localFolder->fsRep(site);
    for (const Ref<TYFileRep>& rep : {Ref<TYFileRep>(remote), Ref<TYFileRep>(localFolder)}) {
        SCOPED_TRACE(rep->filename());
        // The code is set on purpose: the empty field below then shows that the inspector
        // withholds it, not that there was nothing to show.
        rep->typeString("TEXT");
        show(rep);
        EXPECT_FALSE(inspector->typeField->isEnabled());
        EXPECT_FALSE(inspector->creatorField->isEnabled());
        EXPECT_EQ(inspector->typeField->stringValue(), "");
    }
}

// The owners differ and give a dash, while the shared group "staff" is shown as it is. The
// argument of stringForSel picks the owner with true and the group with false.
TEST_F(Inspector, SeveralItemsShowADashNoDateAndThreeStates) {
    auto a = file("a", "ann", "staff");
    auto b = file("b", "bob", "staff");
    a->modifyDate(platform::CalendarDate{});
    auto selection = TYMultipleRep::newWithReps({a, b}, site);
    selection->parent(folder);
    show(selection);
    EXPECT_EQ(inspector->stringForSel(true), "\u2013");
    EXPECT_EQ(inspector->stringForSel(false), "staff");
    EXPECT_EQ(inspector->ownerField->stringValue(), "\u2013");
    EXPECT_FALSE(inspector->clockDate.has_value());
    EXPECT_FALSE(inspector->typeField->isEnabled());
    // The third state stands for leaving a bit as it is. Both files have mode 0644, yet all twelve
    // bits start that way, hence the mask 07777.
    EXPECT_EQ(inspector->permissionMatrix->cellForBit(0400)->numStates(), 3);
    EXPECT_EQ(inspector->permissionMatrix->noChange(), 07777);
}

// An update for the same item must keep unsaved edits, while an update that finds another item
// must drop them, or a's changes could be applied to b.
TEST_F(Inspector, RefreshLeavesAnEditedPanelAloneAndAnotherItemDropsTheEdits) {
    auto a = file("a");
    auto b = file("b");
    show(a);
    click(inspector->permissionMatrix, 01);
    ASSERT_TRUE(inspector->isEdited());
    // The item reports a new version of itself while the panel holds an edit; the update that
    // follows must not fill the panel again.
    a->updateCurrentVersion(false);
    inspector->update();
    EXPECT_TRUE(inspector->isEdited());
    EXPECT_TRUE(inspector->permissionMatrix->isDirty());
    show(b);
    EXPECT_FALSE(inspector->isEdited());
    EXPECT_FALSE(inspector->permissionMatrix->isDirty());
    EXPECT_EQ(inspector->currentRep(), b);
}

TEST_F(Inspector, PaneSwitchDiscardsAndTags410And414ChangeNothing) {
    auto a = file("a");
    show(a);
    click(inspector->permissionMatrix, 01);
    ASSERT_TRUE(inspector->setButton->isEnabled());
    // These two tags select no pane here: the Attributes pane stays and, unlike with a real
    // switch, the pending edit survives.
    for (int tag : {410, 414}) {
        inspector->setTabViewWithTag(tag);
        EXPECT_EQ(inspector->selectedPane(), TYInspectorController::Attributes) << tag;
        EXPECT_TRUE(inspector->setButton->isEnabled()) << tag;
    }
    inspector->setTabViewWithTag(413);
    EXPECT_EQ(inspector->selectedPane(), TYInspectorController::AccessType);
    EXPECT_FALSE(inspector->setButton->isEnabled());
    EXPECT_FALSE(inspector->isEdited());
    // Going back to the first pane shows a clean matrix, so the edit was dropped and not merely
    // hidden. The empty call list after it shows that it was not applied on the way either.
    inspector->setTabViewWithTag(411);
    EXPECT_FALSE(inspector->permissionMatrix->isDirty());
    EXPECT_TRUE(a->calls.empty());
}

}   // namespace

namespace {

// Add on a file without an extension never opens the open panel: a file
// with a type code gets the plain alert, any other the one that can open
// the preferences on the default application's tab.
TEST_F(Inspector, AddWithoutAnExtensionShowsOneOfTwoAlerts) {
    using platform::ui::Alert;
    // The "%" is a placeholder for the file name. Each of the two messages holds exactly one,
    // which the replacement below relies on.
    const std::string claimed = "\"%\" has type and creator, and it is claimed by a Classic or Carbon app. Please use "
                                "the Finder to reset the app in which documents of this type are opened.";
    const std::string unclaimed = "\"%\" is not claimed by any application. Such documents are opened by the Default "
                                  "Open Application which is defined in the Preferences under the Tools tab.";
    // answer is the button the scripted alert returns, and tabOpened the preferences tab expected
    // after it, with -1 for none. Only the alternate button of the unclaimed alert leads to tab 2.
    struct Case {
        std::string type;
        const std::string* message;
        int answer;
        int tabOpened;
    } cases[] = {
        {"TEXT", &claimed, Alert::DefaultReturn, -1},
        {"", &unclaimed, Alert::DefaultReturn, -1},
        {"", &unclaimed, Alert::AlternateReturn, 2},
    };
    int tab = -1, panels = 0;
    inspector->showGlobalPrefsTab([&](int t) { tab = t; });
    // Stands in for the open panel and counts its runs; the count must still be 0 after all rows.
    inspector->chooseApplication([&](const std::string&) {
        ++panels;
        return std::string();
    });
    for (const auto& c : cases) {
        // Cleared for each row, so a tab opened by an earlier row cannot pass for this one's.
        tab = -1;
        auto rep = file("README");
        rep->local = 0;   // keeps the type code as set here
        rep->typeString(c.type);
        show(rep);
        std::string message = *c.message;
        message.replace(message.find('%'), 1, "README");
        platform::ui::AlertScript script;
        script.expect("Alert", message, c.answer);
        inspector->addApp(nullptr);
        EXPECT_EQ(tab, c.tabOpened);
    }
    EXPECT_EQ(panels, 0);
}

}   // namespace

namespace {

using platform::Value;

// An empty path is stored as an empty string, so the key is there even for an application without
// a path.
Value appEntry(const std::string& name, const std::string& path) {
    return Value::dictionary({{kTYIconEntryAppName, Value(name)}, {kTYIconEntryAppPath, Value(path)}});
}

// The Tools pane over the icon service's tables: the "txt" extension lists
// an application with a path and one without.
class ToolsPane : public Inspector {
protected:
    // This folder is a directory path and hides the base fixture's folder item inside this class.
    // The inherited file() still uses the item, as it was compiled in the base class.
    std::string folder, first, chosen;
    // saves counts how often the suffix tables are saved, choices how often the inspector reports
    // that an application choice is finished.
    int saves = 0, choices = 0;

    void SetUp() override {
        Inspector::SetUp();
        if (platform::mainBundle().name() != "tessaray") platform::Bundle::setUpMain("tessaray");
        // Applications that exist: a choice of a missing one is dropped.
        std::string tmpl = testsupport::TempPath("ty-tools-XXXXXX");
        // mkdtemp writes the real name over the X's in place, so folder is copied from the
        // template only afterwards. If it fails, folder stays empty and the tear-down removes
        // nothing.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        folder = tmpl;
        first = folder + "/ty-first.desktop";
        chosen = folder + "/ty-chosen.desktop";
        for (const auto& path : {first, chosen}) {
            std::FILE* f = std::fopen(path.c_str(), "w");
            ASSERT_TRUE(f);
            std::fputs("[Desktop Entry]\nType=Application\nName=Tool\nExec=true\n", f);
            std::fclose(f);
        }
        // The shared state is cleared first and the test's saver and tables are put in afterwards,
        // so the reset cannot undo them.
        ImageServer::resetClass();
        TYImage::flushCache();
        tyGlobals().appDefaults.clear();
        TYFileTypeServices::setShared(std::make_shared<TYFileTypeServer>());
        ImageServer::suffixInfoSaver() = [this] { ++saves; };
        suffixDict.clear();
        suffixDict["txt"] = Value::dictionary(
            {{kTYIconEntryAppList, Value(platform::Array{appEntry("First", first), appEntry("Second", "")})}});
        typeDict.clear();
        // The type table gives a file without an extension something to list when its type code is
        // "TEXT".
        typeDict["TEXT"] = Value::dictionary({{kTYIconEntryAppList, Value(platform::Array{appEntry("First", first)})}});
        inspector->afterAppChoice([this] { ++choices; });
        // Tag 412 is the Tools pane; it is selected before any test shows a file.
        inspector->setTabViewWithTag(412);
    }
    // The tables, defaults and shared server are global and would otherwise reach the next test.
    // The base tear-down comes last, and the error code keeps a failed removal from throwing.
    void TearDown() override {
        TYFileTypeServices::setShared(nullptr);
        ImageServer::resetClass();
        TYImage::flushCache();
        suffixDict.clear();
        typeDict.clear();
        tyGlobals().appDefaults.clear();
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
        Inspector::TearDown();
    }
    // Selecting a cell from code does not run the action, so showApp is called by hand. Tags
    // follow the order of the application list: 0 is "First", 1 is "Second". A failed assertion
    // here leaves this helper, not the calling test.
    void choose(int tag) {
        ASSERT_TRUE(inspector->appMatrix->selectCellWithTag(tag));
        inspector->showApp(inspector->appMatrix);
    }
    // Uses find so that asking does not create the table, whose absence one test checks. An empty
    // result can mean no table, no entry for the extension, or an entry with an empty path.
    std::string recordedChoice(const std::string& extension) {
        auto it = tyGlobals().appDefaults.find("TYSuffixDefaults");
        if (it == tyGlobals().appDefaults.end() || !it->second.contains(extension)) return "";
        return it->second[extension][kTYIconEntryAppPath].stringValue();
    }
};

TEST_F(ToolsPane, NoToolsForFoldersApplicationsAndLinksOfUnknownTargets) {
    struct Case {
        std::string name;
        TYFileType type;
        bool tools;
    } cases[] = {
        {"a.txt", TYFileType::PlainFile, true},
        {"docs", TYFileType::Folder, false},          // a plain folder on a site with permissions
        {"Tool.app", TYFileType::PlainFile, false},   // an application
        {"b.txt", TYFileType::UnknownLink, false},    // a link whose target is not known
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rep = file(c.name);
        // Replaces the plain file type given by file() before the item is first shown. The
        // extension "txt" is in the table, so for "b.txt" it is the link type alone that takes the
        // tools away.
        rep->fileType(c.type);
        show(rep);
        EXPECT_EQ(inspector->toolsBoxPlaced(), c.tools);
        EXPECT_EQ(inspector->noToolsMessage->isHidden(), c.tools);
        // Two is the length of the "txt" list. Without tools the array must be empty too, so no
        // earlier list stays behind the message.
        EXPECT_EQ(inspector->currentAppArray().size(), c.tools ? 2u : 0u);
    }
}

// The first application is selected at once and does not count as an edit, though Set Default is
// already enabled. Choosing another one is an edit and blocks refreshes; going back to the first
// ends it.
TEST_F(ToolsPane, TheFirstApplicationIsSelectedAndAnotherChoiceKeepsRefreshesAway) {
    auto rep = file("a.txt");
    show(rep);
    ASSERT_EQ(inspector->appMatrix->numberOfColumns(), 2);
    ASSERT_TRUE(inspector->appMatrix->selectedCell());
    EXPECT_EQ(inspector->appMatrix->selectedCell()->tag(), 0);
    EXPECT_EQ(inspector->appMessageText->stringValue(), first);
    EXPECT_FALSE(inspector->isEdited());
    EXPECT_TRUE(inspector->setDefButton->isEnabled());

    choose(1);
    EXPECT_TRUE(inspector->isEdited());
    // The second entry has no path, so the message text becomes empty.
    EXPECT_EQ(inspector->appMessageText->stringValue(), "");
    rep->updateCurrentVersion(false);
    inspector->update();
    EXPECT_EQ(inspector->appMatrix->selectedCell()->tag(), 1) << "the list stays as the user left it";
    choose(0);
    EXPECT_FALSE(inspector->isEdited());
}

TEST_F(ToolsPane, EntryWithoutAPathShowsTheUnknownIconAndOpensNothing) {
    auto rep = file("a.txt");
    show(rep);
    auto cell = inspector->appMatrix->cellWithTag(1);
    ASSERT_TRUE(cell);
    // Makes sure that the unknown icon has a picture; otherwise the comparison below could hold
    // between two nulls.
    ASSERT_TRUE(TYImage::defaultUnknownIcon()->image());
    EXPECT_EQ(cell->image(), TYImage::defaultUnknownIcon()->image());
    choose(1);
    // Picking the entry without a path must reach no openDocumentInApp call; the same action on
    // tag 0 then records "open:" with the first path.
    inspector->appPicked(inspector->appMatrix);
    EXPECT_TRUE(rep->calls.empty());
    choose(0);
    inspector->appPicked(inspector->appMatrix);
    EXPECT_EQ(rep->calls, (std::vector<std::string>{"open:" + first}));
}

// Nothing is picked beforehand, so this sets the application that is already selected. It must
// still be recorded, saved once and reported once.
TEST_F(ToolsPane, SetDefaultRecordsTheFirstApplicationToo) {
    show(file("a.txt"));
    inspector->setAppDefault(inspector->setDefButton);
    EXPECT_EQ(recordedChoice("txt"), first) << "the first application is still recorded";
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(choices, 1);
    EXPECT_EQ(inspector->appMatrix->selectedCell()->tag(), 0) << "the list is filled again";

    // A file without extension but with a type: no table changes, the
    // displays are still reset.
    auto typed = file("README");
    typed->typeString("TEXT");
    show(typed);
    EXPECT_TRUE(inspector->setDefButton->isEnabled());
    // Empties the earlier "txt" choice, so a table found afterwards could only come from the
    // second Set Default.
    tyGlobals().appDefaults.clear();
    inspector->setAppDefault(inspector->setDefButton);
    EXPECT_EQ(tyGlobals().appDefaults.count("TYSuffixDefaults"), 0u);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(choices, 2);
}

// The same button is tried twice: a cancelled panel records and saves nothing but still reports,
// and an accepted one binds "txt" to the chosen file. That gives one save but two reports.
TEST_F(ToolsPane, AddOpensThePanelInTheApplicationsFolderAndBindsTheChoice) {
    using platform::ui::OpenPanel;
    show(file("a.txt"));
    OpenPanel::scriptNextAnswer(false);
    inspector->addApp(nullptr);
    EXPECT_EQ(OpenPanel::lastRun().directory, "/usr/share/applications");
    EXPECT_EQ(recordedChoice("txt"), "");
    EXPECT_EQ(choices, 1) << "a cancelled panel still resets the displays";
    // The chosen application is not in the "txt" list; it only has to exist on disk, which the
    // set-up took care of.
    OpenPanel::scriptNextAnswer(true, {chosen});
    inspector->addApp(nullptr);
    EXPECT_EQ(recordedChoice("txt"), chosen);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(choices, 2);
}

}   // namespace
