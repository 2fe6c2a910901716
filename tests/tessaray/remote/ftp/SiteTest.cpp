// The FTP site without a server: its starting values, what the listing
// style changes, its capability answers and its site-document keys.
#include "SiteTestSupport.h"

#include "platform/core/UserDefaults.h"

namespace {

using namespace ftpsitetest;
using S = TYFTPStyle;

// Works on sites from newSite() or the fixture's own `site`, with no connection opened. Tests that
// need other user defaults write them to the shared store, so whatever they set has to be undone
// afterwards.
class FtpSite : public FtpSiteFixture {
protected:
    // The defaults outlive a test, so a key left behind would change the starting values of sites
    // in later tests. The list covers the four keys set in this class's tests; a test that sets
    // another key must add it here.
    void TearDown() override {
        for (const char* key :
             {"TYDefaultFTPTransferStyle", "TYFTPUseAFlag", "TYUseFirewallToolkit", "TYDefaultFTPFirewallPort"})
            platform::UserDefaults::standard().remove(key);
        FtpSiteFixture::TearDown();
    }
    // Returns the marker "(absent)" for a missing key, so a test can tell a key that was not
    // written from one written with an empty value.
    static std::string at(const platform::Dictionary& dict, const char* key) {
        auto it = dict.find(key);
        return it == dict.end() ? "(absent)" : it->second.stringValue();
    }
};

TEST_F(FtpSite, StartsFromTheUserDefaults) {
    auto& defaults = platform::UserDefaults::standard();
    // Both defaults are set before newSite(), because the test is about what a fresh site picks up
    // from them.
    defaults.set("TYDefaultFTPTransferStyle", platform::Value(std::int64_t{3}));
    defaults.set("TYFTPUseAFlag", platform::Value(true));
    auto s = newSite();
    EXPECT_EQ(s->protocolName(), "FTP");
    EXPECT_EQ(s->separatorString(), "/");
    EXPECT_EQ(s->dirBlockSize(), 1u);
    EXPECT_EQ(s->macBinaryMode(), TYMacBinaryMode::MacBinaryAsk);
    EXPECT_EQ(s->ftpTransferType(), TYFTPTransferType::FTPTransferText);
    EXPECT_EQ(s->useAFlag(), 1);
    EXPECT_EQ(s->ftpStyle(), S::FTPStyleUnknown);
    // The stored default 3 reads back as 2 here, so the number in the defaults is not the number
    // the site reports.
    EXPECT_EQ(s->transferStyle(), 2);
    EXPECT_EQ(s->fileHandleClass(), "TYFTPFileHandle");
    EXPECT_EQ(s->multipleRepClass(), "TYFTPMultipleRep");
    EXPECT_EQ(s->preferenceManagerClass(), "TYFTPConnPrefManager");
    for (int answer : {s->canCompress(), s->hasSymbolicLinks(), s->canSetGroups(), s->canSetOwner(),
                       s->hasAvailableSpace(), s->canMoveToTrash(), s->needCompressCompatibilityCheck()})
        EXPECT_EQ(answer, 0);
    // Folders made by path are FTP entries.
    EXPECT_TRUE(std::dynamic_pointer_cast<TYFTPFileRep>(s->directoryForPath("/a/b")));
    // An ASSERT, since the next statement calls through this pointer. directoryRepClass() gives
    // back a callable, which is run with a type, a name and the site to see what kind of entry it
    // makes.
    ASSERT_TRUE(s->operationClass());
    EXPECT_TRUE(
        std::dynamic_pointer_cast<TYFTPFileRep>(s->operationClass()->directoryRepClass()(TYFileType::Folder, "x", s)));
}

TEST_F(FtpSite, DefaultPortIsFtpUnlessTheFirewallToolkitIsOn) {
    EXPECT_EQ(site->defaultProtocolPort(), 21);
    auto& defaults = platform::UserDefaults::standard();
    defaults.set("TYUseFirewallToolkit", platform::Value(true));
    defaults.set("TYDefaultFTPFirewallPort", platform::Value(std::int64_t{2121}));
    // The same site answered 21 a moment ago, so the port is worked out from the defaults at each
    // call and not fixed when the site is made.
    EXPECT_EQ(site->defaultProtocolPort(), 2121);
}

TEST_F(FtpSite, StyleDecidesMacBinaryPoolLimitsAndPermissions) {
    struct Case {
        TYFTPStyle style;
        // True gives the site a stored version before the style is set; its connection limits then
        // stay as they were.
        bool storedSite;
        TYMacBinaryMode macBinary;   // with MacBinaryAlways read from the document
        int limit;                   // with 5 before
        int hasPermissions;
    };
    // The two Unix rows differ only in storedSite: the new site drops from 5 connections to 2, the
    // stored one keeps 5. WebTen and MacNoOwner keep 5 even on a new site. Permissions do not
    // follow the Mac grouping: WebSTAR and WebTen have them, the other three Mac styles do not.
    const std::vector<Case> table = {
        {S::FTPStyleUnix, false, TYMacBinaryMode::MacBinaryNotApplicable, 2, 1},
        {S::FTPStyleUnix, true, TYMacBinaryMode::MacBinaryNotApplicable, 5, 1},
        {S::FTPStyleDOS, false, TYMacBinaryMode::MacBinaryNotApplicable, 2, 0},
        {S::FTPStyleVMSOther, false, TYMacBinaryMode::MacBinaryNotApplicable, 2, 0},
        {S::FTPStyleUnixNoGroup, false, TYMacBinaryMode::MacBinaryNotApplicable, 2, 1},
        {S::FTPStyleNetWare, false, TYMacBinaryMode::MacBinaryNotApplicable, 2, 0},
        {S::FTPStyleGenericMac, false, TYMacBinaryMode::MacBinaryAlways, 2, 0},
        {S::FTPStyleNetPresenz, false, TYMacBinaryMode::MacBinaryAlways, 2, 0},
        {S::FTPStyleWebSTAR, false, TYMacBinaryMode::MacBinaryAlways, 2, 1},
        {S::FTPStyleWebTen, false, TYMacBinaryMode::MacBinaryAlways, 5, 1},
        {S::FTPStyleMacNoOwner, false, TYMacBinaryMode::MacBinaryAlways, 5, 0},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(std::to_string(c.style) + (c.storedSite ? " stored" : " new"));
        auto s = newSite();
        s->loadDictValues({{"TYFTPMacBinaryMode", platform::Value(std::string("2"))}});
        // The limits and the stored version must be in place before ftpStyle(), as that setter is
        // what lowers them. Starting at 5, above the lowered value of 2, makes the change visible.
        s->maxConnections(5);
        s->maxPersistentConnections(5);
        if (c.storedSite) s->storedVersion(1);
        s->ftpStyle(c.style);
        EXPECT_EQ(s->ftpStyle(), c.style);
        EXPECT_EQ(s->macBinaryMode(), c.macBinary);
        EXPECT_EQ(s->maxConnections(), c.limit);
        EXPECT_EQ(s->maxPersistentConnections(), c.limit);
        EXPECT_EQ(s->hasPermissions(), c.hasPermissions);
    }
}

TEST_F(FtpSite, DocumentKeysRoundTrip) {
    site->remoteUserName("ann");
    site->remotePassword("secret");
    site->ftpAccountName("acct");
    site->macBinaryMode(TYMacBinaryMode::MacBinaryNever);
    site->ftpTransferType(TYFTPTransferType::FTPTransferByKind);
    site->useAFlag(1);
    site->isPassive(1);
    auto dict = site->stateDict();
    ASSERT_TRUE(dict);
    // Enum settings are written as digits in a string and flags as YES or NO.
    EXPECT_EQ(at(*dict, "TYFTPMacBinaryMode"), "3");
    EXPECT_EQ(at(*dict, "TYFTPFileTransferType"), "2");
    EXPECT_EQ(at(*dict, "TYFTPAccount"), "acct");
    EXPECT_EQ(at(*dict, "TYFTPUseAFlag"), "YES");
    EXPECT_EQ(at(*dict, "FTPPassiveConnection"), "YES");
    EXPECT_EQ(at(*dict, "TYRemotePassword"), "(absent)") << "a named user's password never goes into the document";
    // Goes through all the values, so the password turning up under some other key fails as well.
    for (const auto& [key, value] : *dict) EXPECT_NE(value.stringValue(), "secret") << key;

    auto copy = newSite();
    copy->loadDictValues(*dict);
    EXPECT_EQ(copy->ftpAccountName(), "acct");
    EXPECT_EQ(copy->macBinaryMode(), TYMacBinaryMode::MacBinaryNever);
    EXPECT_EQ(copy->ftpTransferType(), TYFTPTransferType::FTPTransferByKind);
    EXPECT_EQ(copy->useAFlag(), 1);
    EXPECT_EQ(copy->isPassive(), 1);
    EXPECT_EQ(copy->isAnonymous(), 0u);

    // An empty account removes its key, while a flag that is off is still written, as NO.
    site->ftpAccountName("");
    site->useAFlag(0);
    site->isPassive(0);
    dict = site->stateDict();
    EXPECT_EQ(at(*dict, "TYFTPAccount"), "(absent)");
    EXPECT_EQ(at(*dict, "TYFTPUseAFlag"), "NO");
    EXPECT_EQ(at(*dict, "FTPPassiveConnection"), "NO");
    // Loaded into the copy that still has both flags at 1 from the first load, so the zeros below
    // can only come from reading NO.
    copy->loadDictValues(*dict);
    EXPECT_EQ(copy->useAFlag(), 0);
    EXPECT_EQ(copy->isPassive(), 0);
}

TEST_F(FtpSite, AnonymousSiteKeepsItsAddressAndStopsMonitoring) {
    auto s = newSite();
    s->loadDictValues({{"TYRemoteUsername", platform::Value(std::string("anonymous"))},
                       {"TYRemotePassword", platform::Value(std::string("ann@example.org"))}});
    ASSERT_EQ(s->remoteUserName(), "anonymous");
    EXPECT_EQ(s->isAnonymous(), 1u);
    EXPECT_EQ(s->monitoresDocs(), 0) << "no TYMonitoresDocs in the document";
    auto dict = s->stateDict();
    ASSERT_TRUE(dict);
    // Unlike a named user's password, the one of an anonymous site is written to the document.
    EXPECT_EQ(at(*dict, "TYRemotePassword"), "ann@example.org");

    // With the key present its value counts, so the 0 above comes from the missing key and not
    // from the anonymous login alone.
    auto monitored = newSite();
    monitored->loadDictValues({{"TYRemoteUsername", platform::Value(std::string("anonymous"))},
                               {"TYMonitoresDocs", platform::Value(std::string("YES"))}});
    EXPECT_EQ(monitored->monitoresDocs(), 1);
}

}   // namespace
