// The settings of a shell site without a host: the site-document keys and
// their round trip, the table of remote systems and their encodings, and
// the reading of the listing line the probe judges flag sets by.
#include "ShellTestSupport.h"

namespace {

using namespace shelltest;

// The sites that newSite makes are kept in the base fixture's shellSites, so a test can drop its
// own reference without ending the site.
class ShellSiteSettings : public ShellSiteFixture {
protected:
    void TearDown() override {
        // One test stores an encoding under this key in the shared defaults. Removing it here
        // rather than at that test's end also covers a test that stops early at a failed ASSERT,
        // so the next test starts with the key unset.
        platform::UserDefaults::standard().remove("TYDefaultRemoteEncoding");
        ShellSiteFixture::TearDown();
    }
    // A failed init is recorded with EXPECT because the fatal ASSERT form cannot be used in a
    // function that returns a value; the caller gets the site either way.
    Ref<TYRexecFileSystemRep> newSite() {
        auto site = platform::make<TYRexecFileSystemRep>();
        EXPECT_TRUE(site->init());
        shellSites.push_back(site);
        return site;
    }
    // A missing key reads as "(absent)", so one text comparison tells a key that was not written
    // from one written with an empty value.
    static std::string at(const platform::Dictionary& dict, const char* key) {
        auto it = dict.find(key);
        return it == dict.end() ? "(absent)" : it->second.stringValue();
    }
};

TEST_F(ShellSiteSettings, AnUnprobedSiteWritesYesAndReadsItBack) {
    auto site = newSite();
    // The value -1 stands for "not probed yet" in these six settings, apart from 0 and 1, which
    // are answers.
    for (int value : {site->typeWorks(), site->eightBitClean(), site->usesCompress(), site->usesLongDF(),
                      site->modifyDateIndex(), site->ownerNameLength()})
        EXPECT_EQ(value, -1);
    EXPECT_EQ(site->separatorString(), "/");
    auto dict = site->stateDict();
    ASSERT_TRUE(dict);
    // An unprobed yes/no setting is written as YES, the same text that a probed 1 gives. The date
    // index writes its -1 as a number, and the owner width leaves its key out.
    for (const char* key : {"TYRemoteTypeWorks", "TYRemoteEightBit", "TYRemoteUsesCompress", "TYRemoteUsesLongDF"})
        EXPECT_EQ(at(*dict, key), "YES") << key;
    EXPECT_EQ(at(*dict, "TYRemoteModifyDateIndex"), "-1");
    EXPECT_EQ(at(*dict, "TYRemoteOwnerNameLength"), "(absent)");
    for (const char* key : {"TYRemoteShell", "TYRemoteLsPath", "TYRemoteLsFlags", "TYRemoteDFTypeFlag"})
        EXPECT_EQ(at(*dict, key), "(absent)") << key;

    // The round trip is deliberately uneven for the four yes/no settings: -1 is written as YES and
    // comes back as 1, so a loaded site counts as probed. The date index and the owner width come
    // back as -1.
    auto copy = newSite();
    copy->loadDictValues(*dict);
    EXPECT_EQ(copy->typeWorks(), 1);
    EXPECT_EQ(copy->eightBitClean(), 1);
    EXPECT_EQ(copy->usesCompress(), 1);
    EXPECT_EQ(copy->usesLongDF(), 1);
    EXPECT_EQ(copy->modifyDateIndex(), -1);
    EXPECT_EQ(copy->ownerNameLength(), -1) << "no key leaves it unprobed";
}

TEST_F(ShellSiteSettings, EverySettingRoundTrips) {
    auto site = newSite();
    site->remoteHostName("far.example");
    site->remoteShell("/bin/dash");
    site->uuencodePath("/usr/bin/uuencode");
    site->uudecodePath("/usr/bin/uudecode");
    site->cpPath("/bin/cp");
    site->cpFlags("-p");
    site->lsPath("/bin/ls");
    site->lsFlags("-la");
    site->chgrpPath("/bin/chgrp");
    site->chownPath("/bin/chown");
    site->chmodPath("/bin/chmod");
    site->dfCommand("df -k");
    site->dfTypeFlag("-F");
    site->shellSearchPath("/usr/bin:/bin");
    // The yes/no settings alternate between 0 and 1, so a value stored under its neighbour's key
    // would change the result.
    site->typeWorks(0);
    site->eightBitClean(1);
    site->usesCompress(0);
    site->usesLongDF(1);
    site->modifyDateIndex(2);
    site->ownerNameLength(9);
    auto dict = site->stateDict();
    ASSERT_TRUE(dict);
    EXPECT_EQ(at(*dict, "TYRemoteTypeWorks"), "NO");
    EXPECT_EQ(at(*dict, "TYRemoteUsesLongDF"), "YES");
    EXPECT_EQ(at(*dict, "TYRemoteOwnerNameLength"), "9");
    EXPECT_EQ(at(*dict, "TYRemoteModifyDateIndex"), "2");
    EXPECT_EQ(at(*dict, "TYRemoteHostName"), "far.example") << "the base's keys come too";

    auto copy = newSite();
    copy->loadDictValues(*dict);
    // Comparing whole dictionaries covers the paths and flags that are not read back one by one
    // below: a key that is written but not loaded would be missing from the copy's dictionary.
    EXPECT_EQ(copy->stateDict(), dict);
    EXPECT_EQ(copy->remoteShell(), "/bin/dash");
    EXPECT_EQ(copy->dfTypeFlag(), "-F");
    EXPECT_EQ(copy->typeWorks(), 0);
    EXPECT_EQ(copy->modifyDateIndex(), 2);
    EXPECT_EQ(copy->ownerNameLength(), 9);

    // A width of 0 is not written; empty texts do not replace settings.
    site->ownerNameLength(0);
    EXPECT_EQ(at(*site->stateDict(), "TYRemoteOwnerNameLength"), "(absent)");
    platform::Dictionary empties{{"TYRemoteShell", ""}, {"TYRemoteLsFlags", ""}};
    copy->loadDictValues(empties);
    EXPECT_EQ(copy->remoteShell(), "/bin/dash");
    EXPECT_EQ(copy->lsFlags(), "-la");
}

TEST_F(ShellSiteSettings, RemoteSystemsAndTheirEncodings) {
    struct Case {
        const char* reply;
        TYRemoteOSType type;
    };
    // The rows fix more than the names. Case is ignored ("DARWIN"), a trailing line end or suffix
    // does no harm ("IRIX64"), and a reply that names two systems gets one fixed answer: "SunOS
    // Solaris" is SunOS and "HP-UX linux" is HP-UX. "aux" is known, but "A/UX" with its slash is
    // not.
    const Case cases[] = {
        {"Darwin\n", TYRemoteOSType::RemoteDarwin},
        {"DARWIN", TYRemoteOSType::RemoteDarwin},
        {"SunOS Solaris", TYRemoteOSType::RemoteSunOS},
        {"Solaris", TYRemoteOSType::RemoteSolaris},
        {"HP-UX linux", TYRemoteOSType::RemoteHPUX},
        {"IRIX64", TYRemoteOSType::RemoteIrix},
        {"AIX", TYRemoteOSType::RemoteAIX},
        {"ULTRIX", TYRemoteOSType::RemoteUltrix},
        {"FreeBSD", TYRemoteOSType::RemoteFreeBSD},
        {"OPENSTEP", TYRemoteOSType::RemoteNeXTSTEP},
        {"NeXTSTEP", TYRemoteOSType::RemoteNeXTSTEP},
        {"Linux\n", TYRemoteOSType::RemoteLinux},
        {"A/UX", TYRemoteOSType::RemoteUnknown},
        {"aux", TYRemoteOSType::RemoteAUX},
        {"OSF1", TYRemoteOSType::RemoteOSF},
        {"Plan 9", TYRemoteOSType::RemoteUnknown},
        {"", TYRemoteOSType::RemoteUnknown},
    };
    for (const Case& c : cases) EXPECT_EQ(TYRexecFileSystemRep::osTypeForReply(c.reply), c.type) << c.reply;

    platform::UserDefaults::standard().remove("TYDefaultRemoteEncoding");
    const auto fallback = TYRexecFileSystemRep::defaultRemoteEncoding();
    EXPECT_EQ(fallback, platform::TextEncoding::UTF8) << "UTF-8 when the default is unset";
    platform::UserDefaults::standard().set(
        "TYDefaultRemoteEncoding", platform::Value(static_cast<std::int64_t>(platform::TextEncoding::ISOLatin1)));
    // Latin-1 differs from the three fixed encodings checked below, so each result shows where it
    // came from. With UTF-8 as the fallback, the Darwin check would pass even if the system were
    // ignored.
    const auto latin1 = TYRexecFileSystemRep::defaultRemoteEncoding();
    EXPECT_EQ(latin1, platform::TextEncoding::ISOLatin1);
    using E = platform::TextEncoding;
    EXPECT_EQ(TYRexecFileSystemRep::encodingForOSType(TYRemoteOSType::RemoteDarwin, latin1), E::UTF8);
    EXPECT_EQ(TYRexecFileSystemRep::encodingForOSType(TYRemoteOSType::RemoteNeXTSTEP, latin1), E::NEXTSTEP);
    EXPECT_EQ(TYRexecFileSystemRep::encodingForOSType(TYRemoteOSType::RemoteAUX, latin1), E::MacOSRoman);
    for (auto type : {TYRemoteOSType::RemoteLinux, TYRemoteOSType::RemoteSunOS, TYRemoteOSType::RemoteUnknown})
        EXPECT_EQ(TYRexecFileSystemRep::encodingForOSType(type, latin1), latin1);
}

TEST_F(ShellSiteSettings, TheListingLineOfTheRootFolder) {
    auto site = newSite();
    struct Case {
        const char* line;
        const char* flags;
        bool parses;
        // The width runs from the start of the owner to the start of the next column, blanks
        // included: "root root" gives 4 + 1 = 5, and "root" with five blanks before "wheel" gives
        // 9. It is measured apart from parsing, so lines that do not parse can still have a width.
        int ownerWidth;
    };
    const Case cases[] = {
        {"drwxr-xr-x  22 root root 4096 Dec 14 23:35 /", "-la", true, 5},
        {"drwxr-xr-x  22 root     wheel 4096 Dec 14 23:35 /", "-la", true, 9},
        {"drwxr-xr-x. 22 root root 4096 Dec  4  2023 /", "-la", true, 5},     // SELinux context mark
        {"drwxr-xr-x+ 22 root root 4096 Dec  4  2023 /", "-la", true, 5},     // access-control list
        {"drwxr-xr-x  22 root root 4096 Dec 14 23:35 //", "-laF", true, 5},   // -F marks the folder
        {"drwxr-xr-x  22 root root 4096 Dec 14 23:35 //", "-la", false, 5},
        {"drwxr-xr-x  22 root 4096 Dec 14 23:35 /", "-la", false, 5},   // no group column
        {"drwxr-xr-x  22 root root 4096 Dec 14 23:35 /tmp", "-la", false, 5},
        {"/: Permission denied", "-la", false, 0},
        {"", "-la", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The flags must be set before the line is judged, because the answer depends on them: the
        // line ending in "//" parses with -laF and not with -la. The owner width is a static
        // function of the line alone.
        site->lsFlags(c.flags);
        EXPECT_EQ(site->lsFlagsReplyParses(c.line), c.parses);
        EXPECT_EQ(TYRexecFileSystemRep::ownerColumnWidth(c.line), c.ownerWidth);
    }
}

}   // namespace
