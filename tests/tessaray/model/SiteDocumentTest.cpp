// The site document: its keys and forms, its name, its writer (never a
// password), the reopening of stored viewers; and the command templates.
#include "ModelTestDoubles.h"

#include "tessaray/model/TYSiteDocument.h"
#include "platform/core/Bundle.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/workspace/UserGroups.h"
#include "support/TempPath.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace modeltest {
namespace {

// A site with a protocol and a default port of its own, saving for real.
class DocSite : public TYFileSystemRep {
public:
    std::string protocol = "FTP";
    std::uint16_t defaultPort = 21;
    // Not local by default, so these sites are handled as remote ones unless a test changes it.
    int local = 0;
    std::string protocolName() const override { return protocol; }
    std::uint16_t defaultProtocolPort() const override { return defaultPort; }
    int isLocal() const override { return local; }
};

// A viewer that keeps its stored state and what it was given.
class StateViewer : public FakeViewer {
public:
    using FakeViewer::FakeViewer;
    // state is what the viewer gives away when the site saves; loadedState is what it got when the
    // site reopened it. Keeping them apart shows which way a dictionary travelled.
    platform::Dictionary state, loadedState;
    // Stays null until initRep is called, which lets a test tell "no start folder" from a wrong
    // one.
    Ref<TYFileRep> startRep;
    Ref<TYFileSystemRep> site;
    platform::Dictionary stateDict() const override { return state; }
    void initRep(const Ref<TYFileRep>& rep) override { startRep = rep; }
    void fileSystemRep(const Ref<TYFileSystemRep>& s) override { site = s; }
    void loadFromDict(const platform::Dictionary& d) override { loadedState = d; }
};

// Viewer class for the reopening of stored viewers. Viewers come from newViewer alone; the other
// two ways of getting one answer null, so a viewer reopened through them would be missing from
// "made".
class StateViewerClass : public platform::Object, public TYDisplayManagerClass {
public:
    // In order of creation, so index 0 is the viewer of the first stored entry.
    std::vector<Ref<StateViewer>> made;
    Ref<TYDisplayManagerBase> duplicateViewer(const Ref<TYDisplayManagerBase>&) override { return nullptr; }
    Ref<TYDisplayManagerBase> getNewViewerRootedAt(const Ref<TYFileRep>&, const Ref<TYFileSystemRep>&,
                                                   const Ref<TYDisplayManagerBase>&, int, int,
                                                   const Ref<TYFileRep>&) override {
        return nullptr;
    }
    Ref<TYDisplayManagerBase> newViewer() override {
        // The size is read before the push, so the names run v0, v1 and so on, and start again at
        // v0 when a test clears the list.
        made.push_back(platform::make<StateViewer>("v" + std::to_string(made.size())));
        return made.back();
    }
};

// Global because the factory registered in SetUp captures nothing: it reads this variable at each
// call and so finds the object of the running test, or null after TearDown.
Ref<StateViewerClass> stateViewerClass;

// Two systems chosen to differ in each way a merge can meet. SunOS has its own prompt and its own
// "ls", adds "cp", and lacks "rm" and RootUserNames, which must then come from DEFAULT. The
// prompts are escaped for XML and read as "P>" and "S>".
const char* kTemplates = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
 <key>DEFAULT</key><dict>
  <key>TYDefPromptSequence</key><string>P&gt;</string>
  <key>RootUserNames</key><array><string>root</string><string>admin</string></array>
  <key>Commands</key><dict>
   <key>ls</key><dict><key>Command</key><string>ls -la --</string></dict>
   <key>rm</key><dict><key>Command</key><string>rm --</string></dict>
  </dict>
 </dict>
 <key>SunOS</key><dict>
  <key>TYDefPromptSequence</key><string>S&gt;</string>
  <key>Commands</key><dict>
   <key>ls</key><dict><key>Command</key><string>/usr/bin/ls -la --</string></dict>
   <key>cp</key><dict><key>Command</key><string>cp --</string></dict>
  </dict>
 </dict>
</dict></plist>
)";

// Gives each test a fresh folder that holds both the command templates and the saved documents, so
// files written by one test cannot be seen by the next.
class SiteDocumentTest : public ModelFixture {
protected:
    std::string dir;
    // Each site made through newSite, kept so that TearDown can unload it.
    std::vector<Ref<DocSite>> sites;

    void SetUp() override {
        ModelFixture::SetUp();
        // mkdtemp writes the final name over the X characters, so it needs a changeable buffer,
        // and dir can be taken from it only after the call.
        std::string tmpl = testsupport::TempPath("ty-doc-XXXXXX");
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        // Documents are saved directly in this folder; the tests build the expected paths from dir
        // and the document name.
        app->supportFolder = dir;
        writeTemplates(kTemplates);
        stateViewerClass = platform::make<StateViewerClass>();
        // The factory hands out the same object each time, so a test can look at the viewers the
        // site had made.
        platform::ClassRegistry::shared().registerClass("TYDisplayManager",
                                                        [] { return Ref<platform::Object>(stateViewerClass); });
    }
    void TearDown() override {
        // Sites go first, while the application and the other doubles of the base fixture still
        // exist.
        for (auto& s : sites) s->unload();
        ModelFixture::TearDown();
        stateViewerClass.reset();
        // The path is static and would otherwise still point into the folder deleted below.
        TYFileSystemRep::commandTemplatesPath("");
        std::error_code ec;
        // The error code overload does not throw, so a failed removal cannot break the teardown.
        std::filesystem::remove_all(dir, ec);
    }
    void writeTemplates(const std::string& text) {
        const std::string path = dir + "/CommandTemplate.xml";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the path is announced. A second call in a test overwrites the first
        // file.
        std::ofstream(path) << text;
        TYFileSystemRep::commandTemplatesPath(path);
    }
    Ref<DocSite> newSite() {
        auto s = platform::make<DocSite>();
        // A failed init is reported, but the site is still returned, as a function with a result
        // cannot use ASSERT.
        EXPECT_TRUE(s->init());
        sites.push_back(s);
        return s;
    }
    // A site with a root and the home folder /home/me.
    Ref<DocSite> siteWithHome(const std::string& host, const std::string& user = "me") {
        auto s = newSite();
        s->remoteHostName(host);
        s->remoteUserName(user);
        // The root has an empty name, so the folders below it give the full path "/home/me", the
        // same as the homePath set further down. Both the rep and the path are set because a site
        // keeps them separately.
        auto root = add(nullptr, "", TYFileType::Folder, s);
        s->rootRep(root);
        auto home = add(add(root, "home", TYFileType::Folder, s), "me", TYFileType::Folder, s);
        s->homeDirectoryRep(home);
        s->homePath("/home/me");
        // No operation class by default; a test that needs folder reps made for it names one
        // itself.
        s->protocolClassName("");
        return s;
    }
    static platform::Dictionary readDoc(const std::string& path) {
        auto v = platform::PropertyList::read(path);
        EXPECT_TRUE(v && v->isDictionary()) << path;
        // After a failed read the caller gets an empty dictionary, so the test goes on and reports
        // its missing keys instead of reading an absent value.
        return v && v->isDictionary() ? v->asDictionary() : platform::Dictionary{};
    }
};

TEST_F(SiteDocumentTest, StateDictWritesEveryKeyInItsFormAndReadsBack) {
    auto s = siteWithHome("ftp.example.org", "alice");
    // Must differ from the default port 21, or the key would not be written at all.
    s->remoteHostPort(2121);
    s->dirBlockSize(512);
    s->tmpDir("/var/tmp");
    s->compressPath("/bin/gzip");
    s->uncompressPath("/bin/gunzip");
    s->archiverPath("/bin/tar");
    s->archiveFlags("cf");
    s->unarchiveFlags("xf");
    s->characterEncoding(5);
    // Any value but 0 or 1 will do here: 7 is written as "YES" and comes back as 1, so the flag
    // keeps its truth but not its number.
    s->autoOpen(7);
    s->homeOnly(1);
    s->monitoresDocs(0);
    auto d = *s->stateDict();

    // Numbers and flags are strings in the document too: port 2121 is "2121" and a flag is "YES"
    // or "NO". The loop below checks the type as well as the text, since a number that merely
    // converts to the right text would change the format.
    const std::map<std::string, std::string> expected = {
        {"TYMonitoresDocs", "NO"},
        {"TYLoadHomeOnly", "YES"},
        {"TYAutoOpen", "YES"},
        {"TYRemoteHostName", "ftp.example.org"},
        {"TYRemoteHostPort", "2121"},
        {"TYDUBlockSize", "512"},
        {"TYRemoteUsername", "alice"},
        {"TYHomeDirectoryPath", "/home/me"},
        {"TYRemoteTempDirectory", "/var/tmp"},
        {"TYFSRepProtocolName", "FTP"},
        {"TYCharacterEncoding", "5"},
        {"TYRemoteCompressPath", "/bin/gzip"},
        {"TYRemoteUncompressPath", "/bin/gunzip"},
        {"TYRemoteArchiverPath", "/bin/tar"},
        {"TYRemoteArchiveFlags", "cf"},
        {"TYRemoteUnarchiveFlags", "xf"},
    };
    for (const auto& [key, value] : expected) {
        ASSERT_TRUE(d.count(key)) << key;
        EXPECT_TRUE(d[key].isString()) << key;
        EXPECT_EQ(d[key].stringValue(), value) << key;
    }
    // Left out of the table because its value belongs to the program; the value is compared after
    // the reading below.
    EXPECT_TRUE(d.count("TYStoredVersion"));
    // A named user's document state has no password key at all; the anonymous case is tested
    // separately.
    EXPECT_FALSE(d.count("TYRemotePassword"));

    auto t = newSite();
    // A value put there beforehand, so that the later check can tell a version taken from the
    // dictionary from one left alone.
    t->storedVersion(9);
    t->loadDictValues(d);
    EXPECT_EQ(t->remoteHostName(), "ftp.example.org");
    EXPECT_EQ(t->remoteHostPort(), 2121);
    EXPECT_EQ(t->dirBlockSize(), 512u);
    EXPECT_EQ(t->remoteUserName(), "alice");
    EXPECT_EQ(t->homePath(), "/home/me");
    EXPECT_EQ(t->tmpDir(), "/var/tmp");
    EXPECT_EQ(t->compressPath(), "/bin/gzip");
    EXPECT_EQ(t->uncompressPath(), "/bin/gunzip");
    EXPECT_EQ(t->archiverPath(), "/bin/tar");
    EXPECT_EQ(t->archiveFlags(), "cf");
    EXPECT_EQ(t->unarchiveFlags(), "xf");
    EXPECT_EQ(t->characterEncoding(), 5u);
    EXPECT_EQ(t->autoOpen(), 1);
    EXPECT_EQ(t->homeOnly(), 1);
    EXPECT_EQ(t->monitoresDocs(), 0);
    EXPECT_EQ(t->storedVersion(), static_cast<std::uint32_t>(d["TYStoredVersion"].integerValue()));
    // "alice" is in neither of the RootUserNames of the DEFAULT template, root and admin.
    EXPECT_EQ(t->isRoot(), 0);
    ASSERT_TRUE(t->connectionDict());
    // The site also keeps the dictionary it was loaded from, unchanged, for the later steps of the
    // log-in.
    EXPECT_EQ(*t->connectionDict(), d);
    const std::string me = platform::currentUserName();
    // The name of the user running the tests is expected among the owners, but some environments
    // have none, and then there is nothing to look for.
    if (!me.empty()) {
        auto owners = t->ownerNames();
        EXPECT_NE(std::find(owners.begin(), owners.end(), me), owners.end());
    }
}

TEST_F(SiteDocumentTest, PortsAndAbsentKeys) {
    auto s = siteWithHome("h");
    s->remoteHostPort(21);
    // A port equal to the protocol's default of 21 is left out, so its absence means "the
    // default".
    EXPECT_FALSE(s->stateDict()->count("TYRemoteHostPort"));
    s->remoteHostPort(2121);
    EXPECT_EQ((*s->stateDict())["TYRemoteHostPort"].stringValue(), "2121");
    // Zero and the empty string count as "not set" and their keys are left out. The temporary
    // folder was never set and must be absent as well.
    s->dirBlockSize(0);
    s->remoteUserName("");
    auto d = *s->stateDict();
    EXPECT_FALSE(d.count("TYDUBlockSize"));
    EXPECT_FALSE(d.count("TYRemoteUsername"));
    EXPECT_FALSE(d.count("TYRemoteTempDirectory"));

    // Host, port, home and user are always taken; a bad number reads as 0;
    // a port is cut to 16 bits.
    auto t = newSite();
    // Old values on purpose: a key absent from the dictionary must reset the host and port, not
    // leave them as they were.
    t->remoteHostName("old");
    t->remoteHostPort(99);
    t->dirBlockSize(4096);
    // 70000 does not fit in 16 bits and becomes 70000 - 65536 = 4464. "many" is not a number and
    // gives 0, replacing the 4096.
    t->loadDictValues({{"TYRemoteHostPort", "70000"}, {"TYDUBlockSize", "many"}});
    EXPECT_EQ(t->remoteHostName(), "");
    EXPECT_EQ(t->remoteHostPort(), static_cast<std::uint16_t>(70000));
    EXPECT_EQ(t->dirBlockSize(), 0u);
    // An empty dictionary takes the port from 4464 to 0, which shows that the reset does not
    // depend on other keys being there.
    t->loadDictValues({});
    EXPECT_EQ(t->remoteHostPort(), 0);
}

TEST_F(SiteDocumentTest, HomeOnlyIsNeverClearedAndEncodingZeroGetsTheDefault) {
    // Loading can turn the flag on but not off: it starts at 1 and even "NO" leaves it at 1.
    for (const char* value : {"YES", "NO"}) {
        auto s = newSite();
        s->homeOnly(1);
        s->loadDictValues({{"TYLoadHomeOnly", value}});
        EXPECT_EQ(s->homeOnly(), 1) << value;
    }
    auto s = newSite();
    // The lower case spelling counts as yes too.
    s->loadDictValues({{"TYLoadHomeOnly", "yes"}});
    EXPECT_EQ(s->homeOnly(), 1);

    // Encoding 0 in a document means "none chosen" and is replaced by this user default, here 30.
    // A real number such as 4 wins over it.
    platform::standardUserDefaults().set("TYDefaultRemoteEncoding", 30);
    auto e = newSite();
    e->loadDictValues({{"TYCharacterEncoding", "0"}});
    EXPECT_EQ(e->characterEncoding(), 30u);
    e->loadDictValues({{"TYCharacterEncoding", "4"}});
    EXPECT_EQ(e->characterEncoding(), 4u);
    // The defaults are shared by the whole process, so the 30 is overwritten before other tests
    // read it.
    platform::standardUserDefaults().set("TYDefaultRemoteEncoding", platform::Value());
}

TEST_F(SiteDocumentTest, SaveWritesTheDocumentWithViewersAndNoPassword) {
    auto s = siteWithHome("ftp.example.org", "anonymous");
    s->isAnonymous(1);
    s->remotePassword("guest@example.org");
    // For an anonymous site the password is in the state dictionary. Its absence from the file
    // below therefore proves that the writer takes it out, not that it was never there.
    EXPECT_EQ((*s->stateDict())["TYRemotePassword"].stringValue(), "guest@example.org");
    auto viewer = platform::make<StateViewer>("a");
    viewer->state = {{"TYViewerPath", "/home/me"}};
    s->addViewer(viewer);
    s->saveState(nullptr);

    // Host, user and protocol joined by "@", which keeps two users or two protocols on the same
    // host in separate documents.
    const std::string path = dir + "/ftp.example.org@anonymous@FTP.tyd";
    auto d = readDoc(path);
    EXPECT_FALSE(d.count("TYRemotePassword"));
    EXPECT_EQ(d["TYRemoteHostName"].stringValue(), "ftp.example.org");
    ASSERT_EQ(d["TYViewerDisplayList"].count(), 1u);
    EXPECT_EQ(d["TYViewerDisplayList"].at(0)["TYViewerPath"].stringValue(), "/home/me");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits. The document may be read and written by its owner and by
    // nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Every writer drops both password keys; old documents still read them.
    ASSERT_TRUE(writeSiteDocument({{"TYRemotePassword", "x"}, {"TYSSHProxyPass", "y"}, {"K", "v"}}, path));
    // "K" must survive, which shows that the writer removes the two password keys and keeps the
    // rest.
    d = readDoc(path);
    EXPECT_FALSE(d.count("TYRemotePassword"));
    EXPECT_FALSE(d.count("TYSSHProxyPass"));
    EXPECT_EQ(d["K"].stringValue(), "v");
    auto t = newSite();
    t->loadDictValues({{"TYRemotePassword", "old"}});
    EXPECT_EQ(t->remotePassword(), "old");
    // The viewer is taken off again before TearDown unloads the site.
    s->removeViewer(viewer);
}

TEST_F(SiteDocumentTest, NothingIsSavedWithoutHomeOrHost) {
    // This site has a host and a root but no home folder; the second one has a home but an empty
    // host. Either gap is enough to stop the save.
    auto s = newSite();
    s->remoteHostName("h");
    s->rootRep(add(nullptr, "", TYFileType::Folder, s));
    s->saveState(nullptr);
    auto t = siteWithHome("");
    t->saveState(nullptr);
    // The templates only.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    // Skipping the save is not an error and must not bother the user.
    EXPECT_TRUE(app->alerts.empty());
}

TEST_F(SiteDocumentTest, AFailedWriteShowsTheAlert) {
    std::ofstream(dir + "/file") << "x";
    // A path through a plain file can never be created, whatever rights the tests run with, so the
    // write fails on each machine.
    app->supportFolder = dir + "/file";   // a parent that is a file
    auto s = siteWithHome("h", "u");
    // The reply the alert will get.
    app->answers = {1};
    s->saveState(nullptr);
    ASSERT_EQ(app->alerts.size(), 1u);
    EXPECT_EQ(app->alerts[0].title, "File System Error");
    EXPECT_EQ(app->alerts[0].message, "Saving to " + dir + "/file/h@u@FTP.tyd failed");
}

TEST_F(SiteDocumentTest, DocumentNamesCannotLeaveTheFolderOrHide) {
    struct Case {
        std::string host, user, protocol, name;
    };
    // A slash becomes %2F, a NUL becomes %00, and a dot becomes %2E only as the first character of
    // the whole name: "../x" gives "%2E.%2Fx", while the user ".." stays as it is. Without a user
    // the protocol is dropped too. With host and user both empty, the name would be just ".tyd",
    // hence "%2Etyd". Percent signs already present are left alone. The strings with a NUL are
    // given a length, since they would otherwise end at it.
    const Case cases[] = {
        {"host.example", "me", "FTP", "host.example@me@FTP.tyd"},
        {"host.example", "", "FTP", "host.example.tyd"},
        {"Ünï cødé", "a b", "UNIX", "Ünï cødé@a b@UNIX.tyd"},
        {"../x", "u", "FTP", "%2E.%2Fx@u@FTP.tyd"},
        {"a/b", "c/d", "FTP", "a%2Fb@c%2Fd@FTP.tyd"},
        {".", "", "FTP", "%2E.tyd"},
        {"..", "", "FTP", "%2E..tyd"},
        {"h", "..", "FTP", "h@..@FTP.tyd"},
        {".hidden", "u", "FTP", "%2Ehidden@u@FTP.tyd"},
        {std::string("x\0y", 3), std::string("u\0", 2), "FTP", "x%00y@u%00@FTP.tyd"},
        {"", "", "FTP", "%2Etyd"},
        {"a%2Fb", "", "FTP", "a%2Fb.tyd"},
    };
    for (const auto& c : cases) {
        const std::string name = siteDocumentName(c.host, c.user, c.protocol);
        EXPECT_EQ(name, c.name) << c.host;
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_EQ(name.find('\0'), std::string::npos);
        // Reading the first character is valid because the suffix alone keeps the name from being
        // empty.
        EXPECT_NE(name.front(), '.');
    }
}

TEST_F(SiteDocumentTest, InitialDirectoryChoosesTheFirstViewersFolder) {
    struct Case {
        int homeOnly;
        std::string initial;
        bool withList;
        std::string expected;   // "" for no start folder
    };
    // A relative folder is taken from the home folder. An absolute one stands as it is, unless the
    // site is home-only: then "/etc/x" is moved below the home as "/home/me/etc/x", while
    // "/home/me/src" already lies there and stays.
    const Case cases[] = {
        {0, "docs", true, "/home/me/docs"},
        {0, "/etc/x", true, "/etc/x"},
        {1, "/etc/x", true, "/home/me/etc/x"},
        {1, "/home/me/src", true, "/home/me/src"},
        {0, "/home/me", true, ""},   // the first viewer shows it anyway
        {1, "docs", false, ""},      // home-only without stored viewers
        {0, "", true, ""},
    };
    for (const auto& c : cases) {
        auto s = siteWithHome("h");
        s->protocolClassName("");
        auto cls = platform::make<FakeOperationClass>();
        s->homeOnly(c.homeOnly);
        // The list is shared by all cases, so it is emptied to make index 0 the first viewer of
        // this case.
        stateViewerClass->made.clear();
        platform::Dictionary d = {{"TYInitialDirectory", c.initial}};
        if (c.withList)
            d["TYViewerDisplayList"] =
                platform::Value::array({platform::Value::dictionary({{"TYViewerPath", "/home/me"}}),
                                        platform::Value::dictionary({{"TYViewerPath", "/"}})});
        // Folder reps for the start folder come from the operation class.
        platform::ClassRegistry::shared().registerClass("DocTestOps", [cls] { return Ref<platform::Object>(cls); });
        // Named after the registration, so that the class can be found when loadFromDict needs it.
        s->protocolClassName("DocTestOps");
        EXPECT_EQ(s->loadFromDict(d), 1);
        const auto& made = stateViewerClass->made;
        // Each stored entry gives one viewer. The check must stop the test, as the lines below
        // index the list.
        ASSERT_EQ(made.size(), c.withList ? 2u : 0u) << c.initial;
        if (!c.withList) continue;
        if (c.expected.empty()) {
            EXPECT_FALSE(made[0]->startRep) << c.initial;
        } else {
            EXPECT_TRUE(made[0]->startRep) << c.initial;
            if (made[0]->startRep) {
                EXPECT_EQ(made[0]->startRep->fullPath(), c.expected);
            }
        }
        // The start folder goes to the first viewer alone; the second keeps to its own stored path
        // "/".
        EXPECT_FALSE(made[1]->startRep);
        EXPECT_EQ(made[1]->site, s);
        EXPECT_EQ(made[1]->loadedState.at("TYViewerPath").stringValue(), "/");
        EXPECT_EQ(made[0]->inspectorSetUps, 1);
        ASSERT_TRUE(s->displayList());
        EXPECT_EQ(s->displayList()->size(), 2u);
        // The viewers are shared with the site, so they are taken off before the next case starts.
        for (const auto& v : made) s->removeViewer(v);
    }
}

// ---- command templates ------------------------------------------------------------

TEST_F(SiteDocumentTest, TemplatesAnswerTheDefaultOrAMergedCopy) {
    const auto before = TYFileSystemRep::commandTemplates();
    ASSERT_TRUE(before);
    const auto defaults = before->at("DEFAULT").asDictionary();
    // An unknown system gets the DEFAULT entry unchanged, just as asking for DEFAULT does.
    EXPECT_EQ(TYFileSystemRep::dictForOS("Plan9"), defaults);
    EXPECT_EQ(TYFileSystemRep::dictForOS("DEFAULT"), defaults);

    const auto sun = TYFileSystemRep::dictForOS("SunOS");
    EXPECT_EQ(sun.at("TYDefPromptSequence").stringValue(), "S>");
    EXPECT_EQ(sun.at("RootUserNames"), defaults.at("RootUserNames"));
    // Commands are merged one by one, not replaced as a block: "ls" is the system's own, "rm"
    // comes from DEFAULT and "cp" exists for SunOS alone.
    const auto& commands = sun.at("Commands");
    EXPECT_EQ(commands["ls"]["Command"].stringValue(), "/usr/bin/ls -la --");
    EXPECT_EQ(commands["rm"]["Command"].stringValue(), "rm --");
    EXPECT_EQ(commands["cp"]["Command"].stringValue(), "cp --");
    EXPECT_EQ(TYFileSystemRep::commandTemplates(), before);   // the cache is unchanged
    auto names = TYFileSystemRep::osNames();
    EXPECT_EQ(names, (StringArray{"DEFAULT", "SunOS"}));

    auto s = newSite();
    // A new site works with the DEFAULT entry, so "cp", defined for SunOS only, is unknown to it.
    EXPECT_EQ(s->dictForCommand("ls")->at("Command").stringValue(), "ls -la --");
    EXPECT_FALSE(s->dictForCommand("cp"));
    // An unknown command and an unknown key of a known command both answer null, without an
    // exception.
    EXPECT_TRUE(s->valueForCommandKey("Command", "cp").isNull());
    EXPECT_TRUE(s->valueForCommandKey("Nothing", "ls").isNull());
    // This first call has to come before the templates are rewritten: it is what fixes "P>" for
    // the site.
    EXPECT_EQ(s->promptSequence(), "P>");
    writeTemplates(R"(<plist version="1.0"><dict><key>DEFAULT</key><dict>
        <key>TYDefPromptSequence</key><string>Q&gt;</string></dict></dict></plist>)");
    EXPECT_EQ(s->promptSequence(), "P>");   // kept for the life of the site
}

TEST_F(SiteDocumentTest, RootUserNamesOfTheSiteWin) {
    auto s = newSite();
    // The document brings no list, so the names of the template count, and "Admin" matches "admin"
    // regardless of case.
    s->loadDictValues({{"TYRemoteUsername", "Admin"}});
    EXPECT_EQ(s->isRoot(), 1);
    // The site's list replaces the template's and is not added to it: "Admin" is no longer root
    // once the list holds just "boss".
    s->loadDictValues({{"TYRemoteUsername", "Admin"}, {"RootUserNames", platform::Value::array({"boss"})}});
    EXPECT_EQ(s->isRoot(), 0);
    s->loadDictValues({{"TYRemoteUsername", "BOSS"}, {"RootUserNames", platform::Value::array({"boss"})}});
    EXPECT_EQ(s->isRoot(), 1);
}

TEST_F(SiteDocumentTest, MissingDefaultRaisesAndMissingFileAnswersNothing) {
    // SunOS is there, yet asking for it fails, because its entry can only be answered as a merge
    // over DEFAULT.
    writeTemplates(R"(<plist version="1.0"><dict><key>SunOS</key><dict/></dict></plist>)");
    EXPECT_THROW(TYFileSystemRep::dictForOS("SunOS"), TYGenericException);
    // Written out with try and catch because the text of the exception is checked as well, not
    // just its type. The text is the same as for an absent file.
    try {
        TYFileSystemRep::dictForOS("DEFAULT");
        ADD_FAILURE() << "no exception";
    } catch (const TYGenericException& e) {
        EXPECT_STREQ(e.what(), "Cannot find CommandTemplate.xml");
    }
    TYFileSystemRep::commandTemplatesPath(dir + "/missing.xml");
    // The loading itself does not throw: it answers nothing and logs. The exception comes from
    // dictForOS, which cannot do without the templates.
    EXPECT_FALSE(TYFileSystemRep::commandTemplates());
    EXPECT_TRUE(logged("Cannot load from CommandTemplate"));
    EXPECT_THROW(TYFileSystemRep::dictForOS("DEFAULT"), TYGenericException);
}

TEST_F(SiteDocumentTest, TheShippedTemplatesHoldTheConfiguration) {
    // TY_SOURCE_DIR is set by the build, so the test reads the file of the source tree whatever
    // folder it runs in.
    const std::string path = std::string(TY_SOURCE_DIR) + "/resources/tessaray/CommandTemplate.xml";
    TYFileSystemRep::commandTemplatesPath(path);
    const auto d = TYFileSystemRep::dictForOS("DEFAULT");
    // Checks the forms and not the values, so the shipped commands and prompts can be edited
    // without touching this test.
    EXPECT_FALSE(d.at("TYDefPromptSequence").stringValue().empty());
    EXPECT_TRUE(d.at("RootUserNames").isArray());
    EXPECT_TRUE(d.at("Commands").isDictionary());
}

}   // namespace
}   // namespace modeltest
