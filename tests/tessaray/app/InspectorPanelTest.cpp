// The inspector panel in the launched program: made from its interface file
// on first use, showing the current viewer's item, reached from the menus
// (Ctrl-1, Show Info, Inspector and the three tab items), emptied when its
// site closes, saved as a PNG per pane; and the owner, group and permission
// changes it applies to files of a real local folder.
#include "LaunchFixture.h"

#include "tessaray/app/TYApplication.h"
#include "tessaray/filetypes/TYInspectorController.h"
#include "tessaray/model/TYDisplayManagerBase.h"
#include "platform/ui/Button.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Panel.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TabView.h"
#include "platform/ui/TextField.h"
#include "platform/workspace/MemoryPasswordStore.h"
#include "support/FtpTestServer.h"
#include "support/WaitUntil.h"
#include "tessaray/views/TYDisplayManager.h"

#include <grp.h>
#include <pwd.h>

namespace launchtest {
namespace {

namespace ui = platform::ui;
using brimfile::FtpTestServer;
using platform::Value;

// The main menu's item with the action and tag, searched through submenus.
Ref<ui::MenuItem> menuItem(const Ref<ui::Menu>& menu, const std::string& action, int tag) {
    if (!menu) return nullptr;
    for (const auto& item : menu->items()) {
        if (item->action().name() == action && item->tag() == tag) return item;
        if (auto found = menuItem(item->submenu(), action, tag)) return found;
    }
    return nullptr;
}

class InspectorPanel : public LaunchFixture {
protected:
    std::shared_ptr<platform::MemoryPasswordStore> keychain;
    Ref<TYFileSystemRep> site;
    Ref<TYDisplayManager> viewer;
    std::string dir;

    void SetUp() override {
        LaunchFixture::SetUp();
        keychain = std::make_shared<platform::MemoryPasswordStore>();
        platform::PasswordStore::setStandard(keychain);
        setUserDefault("TYDisplayLoginAtStartup", Value("NO"));
        setUserDefault("TYShowLocalBrowser", Value("YES"));
        dir = root + "/files";
        fs::create_directories(dir + "/folder");
        beforeLaunch();
        launch();
        ASSERT_TRUE(controller);
        site = controller->getLocalViewer(1);
        ASSERT_TRUE(site);
        viewer = std::dynamic_pointer_cast<TYDisplayManager>(site->mainViewer());
        ASSERT_TRUE(viewer);
    }
    void TearDown() override {
        settle();
        platform::PasswordStore::setStandard(nullptr);
        LaunchFixture::TearDown();
    }
    // What a test changes in the bundle's copy before the program starts.
    virtual void beforeLaunch() {}
    Ref<TYFileRep> fileRep(const std::string& name, const std::string& text, mode_t mode) {
        const std::string path = dir + "/" + name;
        writeFile(path, text);
        ::chmod(path.c_str(), mode);
        auto rep = site->repForPath(path);
        EXPECT_TRUE(rep) << path;
        return rep;
    }
    // The viewer's current item becomes the rep; the viewer is current.
    void show(const Ref<TYFileRep>& rep) {
        viewer->currentFileRep(rep);
        controller->setCurrentDoc(viewer);
    }
    Ref<TYInspectorController> inspector() { return controller->inspectorIfLoaded(); }
    int selectedTab() {
        auto i = inspector();
        if (!i || !i->tabView) return -1;
        auto item = i->tabView->selectedTabViewItem();
        return item ? i->tabView->indexOfTabViewItem(item.get()) : -1;
    }
    // A click on a permission cell: its next state, then the matrix's action.
    static void click(const Ref<TYPermissionMatrix>& matrix, int bit) {
        auto cell = matrix->cellForBit(bit);
        ASSERT_TRUE(cell);
        const int next = (cell->state() + 1) % cell->numStates();
        matrix->selectCellWithTag(bit);
        cell->setBState(next);
        matrix->buttonClicked(matrix);
    }
    // Runs the main loop until the file's mode on disk is the one asked for.
    ::testing::AssertionResult waitForMode(const std::string& path, mode_t mode) {
        return testsupport::waitFor(
            [&] {
                clock->advance(0.2);
                ui::Application::shared().processEvents();
                return modeOf(path) == mode;
            },
            "the mode of " + path);
    }
};

TEST_F(InspectorPanel, PanelFromItsFileShowsTheCurrentItemOnEachPane) {
    auto rep = fileRep("notes.txt", "some notes", 0640);
    ASSERT_TRUE(rep);
    show(rep);
    EXPECT_FALSE(inspector()) << "made on first use";
    controller->getInspectorPanel(nullptr);
    auto i = inspector();
    ASSERT_TRUE(i);
    auto panel = i->inspectorPanel();
    ASSERT_TRUE(panel) << "the panel of InspectorPanel.interface";
    EXPECT_TRUE(panel->isVisible());
    ASSERT_TRUE(i->tabView);
    ASSERT_EQ(i->tabView->numberOfTabViewItems(), 3);
    EXPECT_EQ(i->tabView->tabViewItemAtIndex(0)->label(), "Attributes");
    EXPECT_EQ(i->tabView->tabViewItemAtIndex(1)->label(), "Tools");
    EXPECT_EQ(i->tabView->tabViewItemAtIndex(2)->label(), "Access/Type");
    EXPECT_EQ(selectedTab(), 0);
    EXPECT_EQ(i->currentRep(), rep);
    EXPECT_EQ(i->fileNameField->stringValue(), "notes.txt");
    EXPECT_EQ(i->filePathField->stringValue(), dir + "/notes.txt");
    EXPECT_EQ(i->permissionMatrix->fileMode(), 0640);
    EXPECT_EQ(i->permissionMatrix->cellForBit(0400)->state(), 1);
    EXPECT_EQ(i->permissionMatrix->cellForBit(04)->state(), 0);
    EXPECT_FALSE(i->setButton->isEnabled());

    const char* keep = std::getenv("TY_SCREENSHOT_DIR");
    const std::string shots = keep ? std::string(keep) : root + "/shots";
    fs::create_directories(shots);
    for (const auto& [tag, name] : {std::pair{411, "inspector-attributes"}, std::pair{412, "inspector-tools"},
                                    std::pair{413, "inspector-access-type"}}) {
        i->setTabViewWithTag(tag);
        ui::Application::shared().processEvents();
        auto image = panel->snapshot();
        ASSERT_TRUE(image) << name;
        const std::string path = shots + "/" + std::string(name) + ".png";
        ASSERT_TRUE(image->writePNG(path)) << path;
        EXPECT_GT(fs::file_size(path), 1000u) << name;
        EXPECT_GT(distinctColours(*image), 4u) << name << " is blank";
    }

    // Another current item is followed; a site closing empties the panel.
    auto other = fileRep("other.txt", "x", 0600);
    show(other);
    EXPECT_EQ(i->currentRep(), other);
    controller->freeDoc(site);
    EXPECT_FALSE(i->currentRep());
    EXPECT_EQ(i->fileNameField->stringValue(), "");
}

TEST_F(InspectorPanel, MenuItemsAndCtrl1OpenItOnTheirPanes) {
    show(fileRep("a.txt", "a", 0644));
    auto mainMenu = ui::Application::shared().mainMenu();
    ASSERT_TRUE(mainMenu);
    struct Case {
        std::string action;
        int tag;
        int startTab, tab;
    } cases[] = {
        {"getInspectorPanel:", 211, 0, 1},   // Show Info: the Tools pane
        {"getInspectorPanel:", 212, 2, 2},   // Inspector: the pane stays
        {"showInspectorTab:", 411, 2, 0},  {"showInspectorTab:", 412, 0, 1}, {"showInspectorTab:", 413, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action + " " + std::to_string(c.tag));
        auto item = menuItem(mainMenu, c.action, c.tag);
        ASSERT_TRUE(item);
        if (auto i = inspector()) {
            i->tabView->selectTabViewItemAtIndex(c.startTab);
            i->inspectorPanel()->orderOut();
        }
        ASSERT_TRUE(ui::Application::shared().sendAction(item->action(), item->target(), item));
        ASSERT_TRUE(inspector());
        EXPECT_TRUE(inspector()->inspectorPanel()->isVisible());
        EXPECT_EQ(selectedTab(), c.tab);
        EXPECT_EQ(inspector()->fileNameField->stringValue(), "a.txt");
    }

    // Ctrl-1: the inspector on its first pane, through the deferred call.
    inspector()->tabView->selectTabViewItemAtIndex(2);
    inspector()->inspectorPanel()->orderOut();
    auto app = platform::make<TYApplication>();
    app->sendEvent(ui::Event::key(ui::EventType::KeyDown, "1", ui::CommandKeyMask, "1", false, nullptr));
    EXPECT_FALSE(inspector()->inspectorPanel()->isVisible()) << "deferred";
    settle();
    EXPECT_TRUE(inspector()->inspectorPanel()->isVisible());
    EXPECT_EQ(selectedTab(), 0);
}

TEST_F(InspectorPanel, RefreshesFollowTheItemUnlessThePanelHoldsEdits) {
    const std::string path = dir + "/b.txt";
    auto rep = fileRep("b.txt", "b", 0644);
    show(rep);
    controller->getInspectorPanel(nullptr);
    auto i = inspector();
    ASSERT_TRUE(i);
    EXPECT_EQ(i->sizeField->stringValue(), rep->sizeString());
    // The file changes on disk; its folder is read again.
    auto changed = [&](mode_t mode) {
        ::chmod(path.c_str(), mode);
        EXPECT_EQ(site->repForPath(path), rep) << "the rep of the name stays";
        EXPECT_EQ(rep->permissions() & 07777, int(mode));
        controller->updateDisplays();
        settle();
    };
    changed(0600);
    EXPECT_EQ(i->permissionMatrix->fileMode(), 0600) << "a change shows at the next refresh";
    // With an edit pending the refresh leaves the panel alone.
    click(i->permissionMatrix, 04);
    ASSERT_TRUE(i->isEdited());
    changed(0640);
    EXPECT_EQ(i->permissionMatrix->fileMode(), 0600);
    EXPECT_TRUE(i->setButton->isEnabled());
    // Once the edit is gone the next refresh shows the item again.
    i->revert(nullptr);
    controller->resetDisplays();
    EXPECT_EQ(i->currentVersion(), 0u);
    controller->updateDisplays();
    settle();
    EXPECT_EQ(i->permissionMatrix->fileMode(), 0640);
}

// Set applies the permission matrix to the file on disk; a folder with the
// recursive box changes exactly the clicked bit of everything inside it.
TEST_F(InspectorPanel, SetChangesPermissionsOfRealFiles) {
    auto rep = fileRep("c.txt", "c", 0640);
    show(rep);
    controller->getInspectorPanel(nullptr);
    auto i = inspector();
    ASSERT_TRUE(i);
    click(i->permissionMatrix, 04);
    click(i->permissionMatrix, 0100);
    ASSERT_TRUE(i->setButton->isEnabled());
    i->set(i->setButton);
    EXPECT_TRUE(waitForMode(dir + "/c.txt", 0744));
    EXPECT_FALSE(i->setButton->isEnabled());

    writeFile(dir + "/folder/one", "1");
    writeFile(dir + "/folder/two", "2");
    ::chmod((dir + "/folder/one").c_str(), 0600);
    ::chmod((dir + "/folder/two").c_str(), 0640);
    ::chmod((dir + "/folder").c_str(), 0700);
    auto folder = site->repForPath(dir + "/folder");
    ASSERT_TRUE(folder);
    show(folder);
    i->recursiveButton->setState(1);
    i->clickedRecursive(i->recursiveButton);
    // Unchanged -> cleared -> set: others may read.
    click(i->permissionMatrix, 04);
    click(i->permissionMatrix, 04);
    ASSERT_TRUE(i->permissionMatrix->isDirty());
    i->set(i->setButton);
    EXPECT_TRUE(waitForMode(dir + "/folder/two", 0644));
    EXPECT_TRUE(waitForMode(dir + "/folder/one", 0604));
    EXPECT_EQ(modeOf(dir + "/folder"), 0704u);
}

// The owner and group of a real file: the super-user gets the owner combo
// box and the group pop-up; anyone else sees the owner as text.
TEST_F(InspectorPanel, OwnerAndGroupOfARealFile) {
    auto rep = fileRep("d.txt", "d", 0644);
    show(rep);
    controller->getInspectorPanel(nullptr);
    auto i = inspector();
    ASSERT_TRUE(i);
    if (::geteuid() != 0) {
        EXPECT_FALSE(i->ownerComboPlaced());
        EXPECT_EQ(i->ownerField->stringValue(), rep->fileOwner());
        GTEST_SKIP() << "changing owners needs the super-user";
    }
    ASSERT_TRUE(i->ownerComboPlaced());
    ASSERT_TRUE(i->groupsPopupPlaced());
    struct passwd* nobody = ::getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "no user nobody";
    const uid_t nobodyUid = nobody->pw_uid;
    // A group of the system other than the file's, added to the pop-up
    // when the site's list does not hold it.
    std::string group;
    for (const char* name : {"nogroup", "daemon", "users", "bin"})
        if (name != rep->fileGroup() && ::getgrnam(name)) {
            group = name;
            break;
        }
    if (group.empty()) GTEST_SKIP() << "no second group";
    const auto titles = i->groupsPopup->itemTitles();
    if (std::find(titles.begin(), titles.end(), group) == titles.end()) i->groupsPopup->addItemWithTitle(group);
    const gid_t gid = ::getgrnam(group.c_str())->gr_gid;

    i->ownerCombo->addItemWithObjectValue("nobody");
    i->ownerCombo->selectItemWithObjectValue("nobody");
    i->groupsPopup->selectItemWithTitle(group);
    i->dataChanged(nullptr);
    ASSERT_TRUE(i->setButton->isEnabled());
    i->set(i->setButton);
    const std::string path = dir + "/d.txt";
    struct stat st {};
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            clock->advance(0.2);
            ui::Application::shared().processEvents();
            return ::stat(path.c_str(), &st) == 0 && st.st_uid == nobodyUid && st.st_gid == gid;
        },
        "the owner and group of " + path));
}

// A file of an FTP site on vsftpd: the owner and group are plain text (FTP
// changes neither), the type fields are off, the matrix shows the mode of
// the server's listing; the anonymous user's SITE CHMOD is refused by the
// server, which the operation reports, and the file keeps its mode.
TEST_F(InspectorPanel, FileOfAnFtpSite) {
    REQUIRE_VSFTPD();
    auto server = brimfile::Vsftpd();
    ASSERT_TRUE(server);
    const std::string remotePath = server->Root() + "/remote.txt";
    writeFile(remotePath, "remote");
    ::chmod(remotePath.c_str(), 0640);
    auto popup = controller->protocolPopup();
    popup->selectItemWithTitle("Public FTP");
    controller->protocolChanged(popup);
    controller->remoteHostText()->setStringValue("127.0.0.1:" + std::to_string(server->Port()));
    controller->currentPasswordText()->setStringValue("me@example.org");
    controller->usePasvButton()->setState(1);
    controller->controlTextDidChange(controller->remoteHostText().get());
    controller->login(controller->loginButton());
    const std::string document = controller->docPathForHost("127.0.0.1", "anonymous", "FTP");
    Ref<TYFileSystemRep> ftp;
    Ref<TYFileRep> rep;
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            clock->advance(0.2);
            ui::Application::shared().processEvents();
            auto found = controller->connectionDict().find(document);
            ftp = found == controller->connectionDict().end() ? nullptr : found->second;
            if (!ftp || !ftp->mainViewer()) return false;
            auto home = ftp->homeDirectoryRep();
            rep = home ? home->fileWithName("remote.txt") : nullptr;
            return rep != nullptr;
        },
        "the FTP site's listing"));
    auto ftpViewer = std::dynamic_pointer_cast<TYDisplayManager>(ftp->mainViewer());
    ASSERT_TRUE(ftpViewer);
    ftpViewer->currentFileRep(rep);
    controller->setCurrentDoc(ftpViewer);
    controller->getInspectorPanel(nullptr);
    auto i = inspector();
    ASSERT_TRUE(i);
    EXPECT_EQ(i->currentRep(), rep);
    EXPECT_FALSE(i->ownerComboPlaced());
    EXPECT_FALSE(i->groupsPopupPlaced());
    EXPECT_EQ(i->ownerField->stringValue(), rep->fileOwner());
    EXPECT_FALSE(i->typeField->isEnabled());
    EXPECT_FALSE(i->creatorField->isEnabled());
    EXPECT_EQ(i->permissionMatrix->fileMode(), 0640);

    click(i->permissionMatrix, 04);
    ASSERT_TRUE(i->setButton->isEnabled());
    {
        ui::AlertScript script;
        script.expectTitle("Error", 1);
        i->set(i->setButton);
        EXPECT_TRUE(testsupport::waitFor(
            [&] {
                clock->advance(0.2);
                ui::Application::shared().processEvents();
                return !script.seen().empty();
            },
            "the refused change reported"));
    }
    EXPECT_EQ(modeOf(remotePath), 0640u);
    ftp->hasTerminated(1);
    ftp->unload();
}

// The inspector's alerts are alert sheets on its panel, with the texts of
// the string table (here a translated copy of it).
class TranslatedInspector : public InspectorPanel {
protected:
    void beforeLaunch() override {
        const std::string table = resources + "/tessaray/Localizable.strings";
        std::string text = readFile(table);
        const std::pair<std::string, std::string> translations[] = {
            {"Alert", "Achtung"},
            {"The Type must be four characters, \\\"%@\\\" is not valid!",
             "Der Typ hat vier Zeichen, \\\"%@\\\" geht nicht!"},
            {"\\\"%@\\\" is not claimed by any application. Such documents are opened by the Default Open "
             "Application which is defined in the Preferences under the Tools tab.",
             "Kein Programm will \\\"%@\\\"."},
            {"Show Preferences", "Einstellungen"},
        };
        for (const auto& [english, translated] : translations) {
            const std::string line = "\"" + english + "\" = \"" + english + "\";";
            const auto at = text.find(line);
            ASSERT_NE(at, std::string::npos) << line;
            text.replace(at, line.size(), "\"" + english + "\" = \"" + translated + "\";");
        }
        writeFile(table, text);
    }
};

TEST_F(TranslatedInspector, ItsAlertsAreSheetsOnThePanelWithTheStringTablesTexts) {
    auto rep = fileRep("d.txt", "d", 0644);
    show(rep);
    controller->getInspectorPanel(nullptr);
    auto i = inspector();
    ASSERT_TRUE(i && i->inspectorPanel() && i->inspectorPanel()->isVisible());
    i->setTabViewWithTag(413);
    i->typeField->setStringValue("abc");
    i->dataChanged(nullptr);
    ASSERT_TRUE(i->setButton->isEnabled());
    {
        ui::AlertScript script;
        script.expect("Achtung", "Der Typ hat vier Zeichen, \"abc\" geht nicht!", 1);
        i->set(i->setButton);
        ASSERT_EQ(script.shapes().size(), 1u);
        EXPECT_TRUE(script.shapes()[0].sheet);
    }
    i->revert(nullptr);

    auto readme = fileRep("README", "r", 0644);
    show(readme);
    i->setTabViewWithTag(412);
    ui::AlertScript script;
    script.expect("Achtung", "Kein Programm will \"README\".", 1);
    i->addApp(nullptr);
    ASSERT_EQ(script.shapes().size(), 1u);
    EXPECT_TRUE(script.shapes()[0].sheet);
    EXPECT_EQ(script.shapes()[0].buttons, (std::vector<std::string>{"OK", "Einstellungen"}));
}

}   // namespace
}   // namespace launchtest
