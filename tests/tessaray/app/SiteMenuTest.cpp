// The site menus from a folder of site documents (and from the bundle's
// fixed list): which list a site goes to, titles, order, the paths the items
// carry, documents that give no item, the auto-open sites collected at
// launch, and a site whose user name holds a blank opened from its item.
#include "LaunchFixture.h"
#include "support/LogCapture.h"

#include "tessaray/app/TYDocConversion.h"
#include "tessaray/app/TYMenuEditManager.h"
#include "platform/core/Log.h"
#include "platform/core/ValueObject.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/TextField.h"

#include <mutex>

namespace launchtest {
namespace {

using platform::Dictionary;
using platform::Value;

// A site document of host, user and protocol (more keys may follow).
Dictionary siteDict(const std::string& host, const std::string& user, const std::string& protocol,
                    Dictionary more = {}) {
    more["TYRemoteHostName"] = Value(host);
    more["TYRemoteUsername"] = Value(user);
    more["TYFSRepProtocolName"] = Value(protocol);
    return more;
}

struct ItemSeen {
    std::string title;
    std::string path;
    int tag;
    bool operator==(const ItemSeen&) const = default;
};

void PrintTo(const ItemSeen& i, std::ostream* os) { *os << "{" << i.title << ", " << i.path << ", " << i.tag << "}"; }

std::vector<ItemSeen> itemsOf(const Ref<platform::ui::Menu>& menu) {
    std::vector<ItemSeen> out;
    if (!menu) return out;
    for (const auto& item : menu->items()) {
        const Value& represented = platform::unbox(item->representedObject());
        out.push_back({item->title(), represented.isString() ? represented.asString() : "", item->tag()});
    }
    return out;
}

class SiteMenus : public LaunchFixture {
protected:
    testsupport::LogCapture log;   // the lines logged during the test

    void SetUp() override {
        LaunchFixture::SetUp();
        setUserDefault("TYShowLocalBrowser", Value("NO"));
        setUserDefault("TYDisplayLoginAtStartup", Value("NO"));
        fs::create_directories(supportFolder());
    }

    std::string writeSite(const std::string& relative, const Dictionary& dict) {
        const std::string path = supportFolder() + "/" + relative;
        writePropertyList(path, dict);
        return path;
    }

    bool logged(const std::string& text) { return log.contains(text); }

    Ref<TYMenuEditManager> manager() { return controller->menuEditManager(); }
};

TEST_F(SiteMenus, FolderOfDocumentsGivesTheListsTitlesAndPathsOfTheItems) {
    const std::string alice = writeSite("ftp.a@alice@FTP.tyd", siteDict("ftp.a", "alice", "FTP"));
    const std::string anon = writeSite("ftp.b@anonymous@FTP.tyd", siteDict("ftp.b", "anonymous", "FTP"));
    const std::string upper = writeSite("ftp.c@Anonymous@FTP.tyd", siteDict("ftp.c", "Anonymous", "FTP"));
    // Deeper levels are walked; order is by path without regard to case.
    const std::string nested = writeSite("Work/ftp.z@Zed@FTP.tyd", siteDict("ftp.z", "Zed", "FTP"));
    const std::string unix = writeSite("box@bob@UNIX.tyd", siteDict("box", "bob", "UNIX"));
    // Never an item: the local site, a damaged document, an empty one and
    // the documents waiting in the folder of failed conversions.
    writeSite("local.tyd", siteDict("Local File Viewer", "me", "FTP"));
    writeSite(std::string(kConversionFailedFolder) + "/ftp.q@quarantined@FTP.tyd",
              siteDict("ftp.q", "quarantined", "FTP"));
    setUserDefault("TYDestroyEquiv", Value("d"));

    makeController();
    ASSERT_EQ(controller->initGlobals(), 1);
    // Damaged after the start's conversion.
    writeFile(supportFolder() + "/broken.tyd", "<plist><dict><key>TYRemoteHostName");
    writeSite("empty.tyd", {});
    manager()->loadConnectionMenus();

    const std::vector<ItemSeen> ftpOpen{{"alice ftp.a", alice, 1001}, {"Zed ftp.z", nested, 1001}};
    const std::vector<ItemSeen> anonOpen{{"ftp.b", anon, 1001}, {"Anonymous ftp.c", upper, 1001}};
    // The list is chosen without regard to case; the title compares exactly.
    EXPECT_EQ(itemsOf(manager()->ftpSitesMenu()), ftpOpen);
    EXPECT_EQ(itemsOf(manager()->aftpSitesMenu()), anonOpen);
    EXPECT_EQ(itemsOf(manager()->ftpSitesFMenu()), ftpOpen) << "the second set of open-site menus";
    EXPECT_EQ(itemsOf(manager()->aftpSitesFMenu()), anonOpen);
    auto prefsOf = [](std::vector<ItemSeen> items) {
        for (auto& i : items) i.tag = 1002;
        return items;
    };
    EXPECT_EQ(itemsOf(manager()->ftpSitePrefMenu()), prefsOf(ftpOpen));
    EXPECT_EQ(itemsOf(manager()->aftpSitePrefMenu()), prefsOf(anonOpen));
    EXPECT_TRUE(itemsOf(manager()->unixSitesMenu()).empty()) << "the UNIX items keep what the interface gave";
    for (const auto& item : manager()->ftpSitesMenu()->items()) {
        EXPECT_TRUE(item->isEnabled());
        EXPECT_EQ(item->target(), std::static_pointer_cast<platform::Object>(controller));
        EXPECT_EQ(item->action().name(), "openKnownConnection:");
    }
    EXPECT_EQ(manager()->ftpSitePrefMenu()->itemAtIndex(0)->action().name(), "openConnectionPrefs:");

    // Every readable document is known by its name, the UNIX one too; the
    // paths found are the ones docPathForHost answers.
    const auto& paths = controller->docPathsDict();
    EXPECT_EQ(paths.count("box@bob@UNIX.tyd"), 1u);
    EXPECT_EQ(controller->docPathForHost("box", "bob", "UNIX"), unix);
    EXPECT_EQ(controller->docPathForHost("ftp.z", "Zed", "FTP"), nested);
    EXPECT_EQ(paths.count("ftp.q@quarantined@FTP.tyd"), 0u);
    EXPECT_TRUE(logged("Damaged or Missing Dictionary in file " + supportFolder() + "/broken.tyd, cannot open..."));
    EXPECT_TRUE(logged("Damaged or Missing Dictionary in file " + supportFolder() + "/empty.tyd, cannot open..."));
    EXPECT_EQ(manager()->destroyMenu()->keyEquivalent(), "d");
    EXPECT_EQ(manager()->destroyMenu()->keyEquivalentModifierMask(), platform::ui::CommandKeyMask);
    EXPECT_EQ(manager()->trashMenu()->keyEquivalent(), std::string(1, char(platform::ui::keys::Delete)));

    // A reload replaces the items and forgets documents that went away.
    fs::remove(alice);
    manager()->loadConnectionMenus();
    EXPECT_EQ(itemsOf(manager()->ftpSitesMenu()), (std::vector<ItemSeen>{{"Zed ftp.z", nested, 1001}}));
    EXPECT_EQ(controller->docPathsDict().count("ftp.a@alice@FTP.tyd"), 0u);
}

TEST_F(SiteMenus, PathsSortCaseInsensitivelyWithDotFilesLast) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    for (const Case& c : {Case{"A", "b", -1}, Case{"b", "A", 1}, Case{"abc", "ABC", 0}, Case{".a", "z", 1},
                          Case{"z", ".a", -1}, Case{".B", ".a", 1}, Case{"", "a", -1}}) {
        const int got = compareMenuItem(c.a, c.b);
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST_F(SiteMenus, BundleMenuConfigGivesTheMenusInItsOrderAndNoDocumentPaths) {
    const std::string one = writeSite("one.tyd", siteDict("ftp.one", "u1", "FTP"));
    const std::string two = writeSite("two.tyd", siteDict("ftp.two", "u2", "FTP"));
    const std::string pub = writeSite("pub.tyd", siteDict("ftp.pub", "anonymous", "FTP"));
    writeSite("unlisted.tyd", siteDict("ftp.unlisted", "u3", "FTP"));
    Dictionary config{{"FTP", Value(platform::Array{Value(two), Value(one)})},
                      {"Public FTP", Value(platform::Array{Value(pub)})}};
    ASSERT_TRUE(platform::PropertyList::write(Value(config), resources + "/tessaray/MenuConfig.xml",
                                              platform::PropertyListFormat::XML));
    makeController();
    ASSERT_EQ(controller->initGlobals(), 1);
    manager()->loadConnectionMenus();
    EXPECT_EQ(itemsOf(manager()->ftpSitesMenu()),
              (std::vector<ItemSeen>{{"u2 ftp.two", two, 1001}, {"u1 ftp.one", one, 1001}}));
    EXPECT_EQ(itemsOf(manager()->aftpSitesMenu()), (std::vector<ItemSeen>{{"ftp.pub", pub, 1001}}));
    EXPECT_TRUE(controller->docPathsDict().empty());

    // A file that is no dictionary: the support folder is scanned instead.
    writeFile(resources + "/tessaray/MenuConfig.xml", "<plist><array/></plist>");
    manager()->loadConnectionMenus();
    EXPECT_EQ(itemsOf(manager()->ftpSitesMenu()).size(), 3u);
}

TEST_F(SiteMenus, AutoOpenSitesAreCollectedOncePerLaunchAndNeverTheLocalSite) {
    writeSite("ftp.a@alice@FTP.tyd", siteDict("ftp.a", "alice", "FTP", {{"TYAutoOpen", Value("YES")}}));
    writeSite("ftp.b@anonymous@FTP.tyd", siteDict("ftp.b", "anonymous", "FTP", {{"TYAutoOpen", Value("1")}}));
    writeSite("ftp.c@carol@FTP.tyd", siteDict("ftp.c", "carol", "FTP", {{"TYAutoOpen", Value("NO")}}));
    writeSite("box@bob@UNIX.tyd", siteDict("box", "bob", "UNIX", {{"TYAutoOpen", Value("YES")}}));
    writeSite("local.tyd", siteDict("Local File Viewer", "me", "FTP", {{"TYAutoOpen", Value("YES")}}));
    launch();
    ASSERT_TRUE(controller);
    ASSERT_TRUE(controller->autoLoginArray());
    std::vector<std::string> hosts;
    for (const auto& site : *controller->autoLoginArray()) hosts.push_back(site.at("TYRemoteHostName").asString());
    // Public FTP is walked first; UNIX sites are in no menu list.
    EXPECT_EQ(hosts, (std::vector<std::string>{"ftp.b", "ftp.a"}));
    EXPECT_TRUE(controller->autoLoginInProgress());
    // The menus reloaded while auto-login runs add nothing to it.
    manager()->loadConnectionMenus();
    EXPECT_EQ(controller->autoLoginArray()->size(), 2u);
}

TEST_F(SiteMenus, UserNameWithABlankOpensItsOwnSiteFromTheMenu) {
    const std::string path = writeSite("ftp.a@alice smith@FTP.tyd",
                                       siteDict("ftp.a", "alice smith", "FTP", {{"TYRemoteHostPort", Value("2121")}}));
    // A site whose name the title would be read as: host "alice", user "smith".
    writeSite("alice@smith@FTP.tyd", siteDict("alice", "smith", "FTP"));
    launch();
    ASSERT_TRUE(controller);
    auto menu = manager()->ftpSitesMenu();
    ASSERT_TRUE(menu);
    auto item = menu->itemWithTitle("alice smith ftp.a");
    ASSERT_TRUE(item);
    EXPECT_EQ(platform::unbox(item->representedObject()).asString(), path);
    item->perform();
    EXPECT_TRUE(controller->loginPanel()->isVisible());
    EXPECT_EQ(controller->remoteHostText()->stringValue(), "ftp.a");
    EXPECT_EQ(controller->remoteUserText()->stringValue(), "alice smith");
    EXPECT_EQ(controller->remoteHostPortText()->stringValue(), "2121");

    // An item whose document went away opens nothing and says so.
    fs::remove(path);
    controller->remoteHostText()->setStringValue("");
    item->perform();
    EXPECT_EQ(controller->remoteHostText()->stringValue(), "");
    EXPECT_TRUE(logged("Config file " + path + " damaged or missing"));
}

}   // namespace
}   // namespace launchtest
