// The program's own site classes (local disk, FTP, shell) as the viewers and
// menus meet them: every interface they look up on a site is implemented by
// the site classes that should answer it, and a viewer's toolbar offers what
// the site can do for its user (the FTP transfer style on FTP sites, no
// Delete on an anonymous site).
#include "tessaray/views/LocalDiskFixture.h"

#include "tessaray/model/TYFTPTransferTypeSite.h"
#include "tessaray/model/TYRemoteFileSystemRep.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"
#include "tessaray/remote/ftp/TYFTPFileSystemRep.h"
#include "tessaray/remote/shell/TYRexecFileSystemRep.h"

#include <algorithm>

namespace {

using namespace viewertest;
namespace ui = platform::ui;
using Ids = std::vector<std::string>;

class SiteInterfacesTest : public LocalDiskFixture {
protected:
    Ref<TYFTPFileSystemRep> ftp, anonymousFtp;
    Ref<TYRexecFileSystemRep> shell;
    // Each viewer opened through viewer(), so that TearDown can take its window off the screen
    // even when a test stopped halfway.
    std::vector<Ref<TYDisplayManager>> viewers;

    void SetUp() override {
        SetUpLocalDisk({});
        // Set before the sites are made and initialised below, as is the default transfer style;
        // TearDown undoes both so that other tests do not meet them.
        TYFileSystemRep::commandTemplatesPath(std::string(TY_SOURCE_DIR) + "/resources/tessaray/CommandTemplate.xml");
        platform::UserDefaults::standard().set("TYDefaultFTPTransferStyle", platform::Value(1));
        ftp = ftpSite("ann");
        anonymousFtp = ftpSite("anonymous");
        shell = platform::make<TYRexecFileSystemRep>();
        ASSERT_TRUE(shell->init());
        shell->loadDictValues(
            platform::Dictionary{{"TYRemoteHostName", "shell.example.org"}, {"TYRemoteUsername", "ann"}});
    }
    // Windows go first, then the sites they show are ended and unloaded, and only then are the
    // references dropped. Settings are restored before the base fixture is torn down.
    void TearDown() override {
        for (const auto& v : viewers)
            if (auto w = v->window()) w->orderOut();
        viewers.clear();
        // The sites are converted to references of their common base, so that one loop can end FTP
        // and shell sites alike.
        for (const Ref<TYFileSystemRep>& s :
             {Ref<TYFileSystemRep>(ftp), Ref<TYFileSystemRep>(anonymousFtp), Ref<TYFileSystemRep>(shell)}) {
            // A site is null when SetUp stopped at a failed ASSERT before making it.
            if (!s) continue;
            s->hasTerminated(1);
            s->unload();
        }
        ftp.reset();
        anonymousFtp.reset();
        shell.reset();
        platform::UserDefaults::standard().remove("TYDefaultFTPTransferStyle");
        TYFileSystemRep::commandTemplatesPath("");
        LocalDiskFixture::TearDown();
    }
    // An FTP site as a stored site document or the log-in panel makes it.
    static Ref<TYFTPFileSystemRep> ftpSite(const std::string& user) {
        auto s = platform::make<TYFTPFileSystemRep>();
        // EXPECT and not ASSERT, because an ASSERT can only be used in a function that returns
        // nothing.
        EXPECT_TRUE(s->init());
        s->loadDictValues(platform::Dictionary{{"TYRemoteHostName", "ftp.example.org"}, {"TYRemoteUsername", user}});
        return s;
    }
    // A viewer of the site's listed root, with its toolbar.
    Ref<TYDisplayManager> viewer(const Ref<TYFileSystemRep>& site) {
        // The local site is opened at the test's own folder, a remote one at "/".
        auto root = site->directoryForPath(site->isLocal() ? dir : "/");
        EXPECT_TRUE(root);
        if (!root) return nullptr;
        // The root counts as listed before the viewer opens, so that the viewer has no need to
        // fetch it from a remote host.
        listed(root);
        auto manager = TYDisplayManager::getNewViewerRootedAt(root, site, nullptr, 2, 1, root);
        EXPECT_TRUE(manager && manager->window());
        if (!manager) return nullptr;
        manager->setupToolbar();
        viewers.push_back(manager);
        return manager;
    }
    static bool has(const Ids& ids, const std::string& id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }
};

// Asks each site for each interface by dynamic_cast, both where it must answer and where it must
// not. The FTP rows expect the shell class too: an FTP site is also a TYRexecFileSystemRep, so
// code that means shell sites alone cannot tell them by that cast.
TEST_F(SiteInterfacesTest, EachSiteClassImplementsTheInterfacesLookedUpOnIt) {
    struct Case {
        const char* name;
        Ref<TYFileSystemRep> site;
        bool local, remote, shellFamily, ftpFamily, transferType;
    } cases[] = {
        {"local", local, true, false, false, false, false},
        {"FTP", ftp, false, true, true, true, true},
        {"anonymous FTP", anonymousFtp, false, true, true, true, true},
        {"shell", shell, false, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* site = c.site.get();
        ASSERT_NE(site, nullptr);
        EXPECT_EQ(dynamic_cast<TYLocalFileSystemRep*>(site) != nullptr, c.local);
        EXPECT_EQ(dynamic_cast<TYRemoteFileSystemRep*>(site) != nullptr, c.remote);
        EXPECT_EQ(dynamic_cast<TYRexecFileSystemRep*>(site) != nullptr, c.shellFamily);
        EXPECT_EQ(dynamic_cast<TYFTPFileSystemRep*>(site) != nullptr, c.ftpFamily);
        EXPECT_EQ(dynamic_cast<TYFTPTransferTypeSite*>(site) != nullptr, c.transferType);
    }
    // The two FTP sites are made alike but for the user name, so "anonymous" alone must make the
    // difference.
    EXPECT_TRUE(anonymousFtp->isAnonymous());
    EXPECT_FALSE(ftp->isAnonymous());
}

TEST_F(SiteInterfacesTest, TheToolbarOffersWhatTheSiteCanDoForItsUser) {
    struct Case {
        const char* name;
        Ref<TYFileSystemRep> site;
        bool transferStyle, remove, trash;
    } cases[] = {
        {"local", local, false, true, true},
        {"FTP", ftp, true, true, false},
        {"anonymous FTP", anonymousFtp, true, false, false},
        {"shell", shell, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto manager = viewer(c.site);
        ASSERT_NE(manager, nullptr);
        auto bar = manager->window()->toolbar();
        ASSERT_NE(bar, nullptr);
        // The first list is what the toolbar shows at the start, the second what may be put on it.
        // The transfer style must agree with the table in both.
        const Ids defaults = bar->itemIdentifiers(), allowed = manager->toolbarAllowedItemIdentifiers(*bar);
        EXPECT_EQ(has(defaults, FTPStyleToolbarItemIdentifier), c.transferStyle);
        EXPECT_EQ(has(allowed, FTPStyleToolbarItemIdentifier), c.transferStyle);
        // Checks one direction only: Delete must not be shown where the site cannot delete, but a
        // toolbar that starts without it is accepted elsewhere. The allowed list below has to
        // match both ways.
        EXPECT_FALSE(has(defaults, DeleteToolbarItemIdentifier) && !c.remove);
        EXPECT_EQ(has(allowed, DeleteToolbarItemIdentifier), c.remove);
        EXPECT_EQ(has(allowed, MoveToTrashToolbarItemIdentifier), c.trash);
        // Updated first, so that the control's enabled state is current when read. The popup
        // exists for every site in the table and is merely disabled where there is no transfer
        // style.
        manager->window()->update();
        EXPECT_EQ(manager->ftpTransferTypePopup()->isEnabled(), c.transferStyle);
    }
}

TEST_F(SiteInterfacesTest, TheTransferStyleControlShowsAndSetsTheFTPSitesStyle) {
    // Set before the viewer is made, and to another style than the stored default of 1, so the
    // control can show item 2 and "TEXT" only by reading the site.
    ftp->ftpTransferType(TYFTPTransferType::FTPTransferText);
    auto manager = viewer(ftp);
    ASSERT_NE(manager, nullptr);
    manager->window()->update();
    auto popup = manager->ftpTransferTypePopup();
    EXPECT_EQ(popup->indexOfSelectedItem(), 2);
    EXPECT_EQ(manager->ftpTransferTypeText()->stringValue(), "TEXT");
    struct Choice {
        int index;
        TYFTPTransferType type;
        const char* text;
    } choices[] = {{0, TYFTPTransferType::FTPTransferBinary, "BIN"},
                   {1, TYFTPTransferType::FTPTransferByKind, "AUTO"},
                   {2, TYFTPTransferType::FTPTransferText, "TEXT"}};
    // The popup starts at item 2, so going through 0, 1 and 2 makes each choice a real change, the
    // last one included. Each must reach the site and the text beside the control.
    for (const auto& c : choices) {
        SCOPED_TRACE(c.text);
        popup->chooseItemAtIndex(c.index);
        EXPECT_EQ(ftp->ftpTransferType(), c.type);
        EXPECT_EQ(manager->ftpTransferTypeText()->stringValue(), c.text);
    }
}

}   // namespace
