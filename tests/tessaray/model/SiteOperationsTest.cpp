// A site's operation entry points: routing of copies between sites, the
// progress of its own operation, and the outcome of its log-in.
#include "ModelTestDoubles.h"
#include "tessaray/model/TYGlobals.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/ValueObject.h"

#include <stdexcept>

namespace {

using namespace modeltest;
using Op = codes::TYOpCode;
using Ret = codes::TYRetCode;

// A site that records which entry point a copy reached.
class RoutingSite : public TestSite {
public:
    // The defaults describe a remote site that may take part in direct remote copies; a test
    // changes just what its case is about.
    int local = 0;
    int style = 2;
    int remoteToRemote = 1;
    std::string protocol = "FTP";
    // Makes localToRemote throw before it records anything.
    bool throws = false;
    // The log of entry points reached. Each of them also answers its own number (fileOp 5,
    // localToRemote 6, remoteToLocal 7, remoteToRemoteStart 8), so a result alone tells which way
    // a copy went.
    std::vector<std::string> calls;
    int isLocal() const override { return local; }
    int transferStyle() const override { return style; }
    int canTransferRemoteToRemote() const override { return remoteToRemote; }
    std::string protocolName() const override { return protocol; }
    int fileOp(TYOpCode op, const Ref<TYFileRep>&, const Ref<TYGenericRep>&, const std::string&) override {
        calls.push_back("fileOp " + std::to_string(static_cast<int>(op)));
        return 5;
    }
    int localToRemote(const Ref<TYGenericRep>&, const Ref<TYFileRep>&, TYOpCode, const std::string&) override {
        if (throws) throw std::runtime_error("family failed");
        calls.push_back("localToRemote");
        return 6;
    }
    int remoteToLocal(const Ref<TYFileRep>&, const Ref<TYFileRep>& target, TYOpCode op, const std::string&) override {
        // The operation code and the target's name are logged too, since callers choose both; "-"
        // stands for no target.
        calls.push_back("remoteToLocal " + std::to_string(static_cast<int>(op)) + " " +
                        (target ? target->filename() : "-"));
        return 7;
    }
    int remoteToRemoteStart(const Ref<TYGenericRep>&, const Ref<TYFileRep>&, const std::string&) override {
        calls.push_back("remoteToRemoteStart");
        return 8;
    }
    // The site document's viewer list: makes the viewers it names.
    std::vector<Ref<FakeViewer>> storedViewers;
    // Takes the place of reading a document: the viewers prepared by the test are put on the site,
    // whatever the dictionary holds.
    int loadFromDict(const platform::Dictionary&) override {
        for (const auto& v : storedViewers) addViewer(v);
        return 1;
    }
    int closes = 0;
    void closeConnection() override {
        // Counted and then passed on, so the effects of a real close, such as the saving, still
        // happen.
        ++closes;
        TYFileSystemRep::closeConnection();
    }
};

// The viewer class: a first viewer is a FakeViewer added to its site.
class FakeViewerClass : public platform::Object, public TYDisplayManagerClass {
public:
    // What the site asked for when it wanted a first viewer; loadRep is the folder that viewer is
    // to show.
    struct Call {
        Ref<TYFileRep> root;
        int mode, type;
        Ref<TYFileRep> loadRep;
    };
    std::vector<Call> calls;
    Ref<FakeViewer> last;
    Ref<TYDisplayManagerBase> duplicateViewer(const Ref<TYDisplayManagerBase>&) override { return nullptr; }
    Ref<TYDisplayManagerBase> getNewViewerRootedAt(const Ref<TYFileRep>& root, const Ref<TYFileSystemRep>& site,
                                                   const Ref<TYDisplayManagerBase>&, int mode, int type,
                                                   const Ref<TYFileRep>& loadRep) override {
        calls.push_back({root, mode, type, loadRep});
        last = platform::make<FakeViewer>("first");
        // The viewer has to be put on the site here, as the site gets it back only as a result.
        site->addViewer(last);
        return last;
    }
};

// Global because the registered factory captures nothing and looks it up at each call.
Ref<FakeViewerClass> viewerClass;

class SiteOperationsTest : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        viewerClass = platform::make<FakeViewerClass>();
        platform::ClassRegistry::shared().registerClass("TYDisplayManager",
                                                        [] { return Ref<platform::Object>(viewerClass); });
    }
    void TearDown() override {
        // Unloaded before the base fixture takes down the panel and the application the sites work
        // with.
        for (auto& s : sites) s->unload();
        ModelFixture::TearDown();
        viewerClass.reset();
    }
    Ref<RoutingSite> newSite(const std::string& host, int local = 0) {
        auto s = platform::make<RoutingSite>();
        EXPECT_TRUE(s->init());
        // The operation class of the fixture is shared by all sites of a test.
        s->operationClass = operationClass;
        s->remoteHostName(host);
        s->local = local;
        sites.push_back(s);
        return s;
    }
    // A site with a root and a home folder /home/me holding "docs".
    Ref<RoutingSite> siteWithHome(const std::string& host) {
        auto s = newSite(host);
        auto root = add(nullptr, "", TYFileType::Folder, s);
        s->rootRep(root);
        // The empty root name makes the paths come out as "/home/me" and, below it,
        // "/home/me/docs".
        auto home = add(add(root, "home", TYFileType::Folder, s), "me", TYFileType::Folder, s);
        s->homeDirectoryRep(home);
        add(home, "docs", TYFileType::Folder, s);
        return s;
    }
    std::string loginRow(const Ref<RoutingSite>& s, TYOpCode op = Op::InitSite) {
        auto key = panel->addOp(op, nullptr, s, nullptr, 1, 1);
        // In a real run the log-in thread attaches the site to its row. These tests call
        // operationFinished directly, so the row is made complete by hand.
        panel->processCellWithKey(key)->opObject(std::dynamic_pointer_cast<OpObjectProtocol>(s));
        return key;
    }
    std::vector<Ref<RoutingSite>> sites;
};

// --- routing ----------------------------------------------------------------------------

TEST_F(SiteOperationsTest, RoutingTable) {
    // One row for each combination of local and remote ends, then one for each reason to refuse. A
    // refusal answers 0, reaches no entry point and shows an alert.
    struct Case {
        const char* name;
        int srcLocal, dstLocal;   // -1: source without site
        int srcR2R, dstR2R, srcStyle, dstStyle;
        int want;
        const char* call;    // on the site that answers ("" for a refusal)
        const char* alert;   // refusal text
    };
    // A source without a site is treated like a local one, so it is uploaded. Between two remote
    // sites both must allow direct copies, and their transfer styles must be equal: 3 against 2 is
    // refused. The refusal names the protocol of the side that cannot, which is why the sites are
    // called SRC and DST.
    const Case cases[] = {
        {"local to local", 1, 1, 1, 1, 1, 1, 5, "fileOp 14", ""},
        {"upload", 1, 0, 1, 1, 1, 2, 6, "localToRemote", ""},
        {"no source site", -1, 0, 1, 1, 1, 2, 6, "localToRemote", ""},
        {"download", 0, 1, 1, 1, 2, 1, 7, "remoteToLocal 14 t", ""},
        {"remote to remote", 0, 0, 1, 1, 2, 2, 8, "remoteToRemoteStart", ""},
        {"receiver cannot", 0, 0, 1, 0, 2, 2, 0, "",
         "The DST protocol does not support direct Remote-to-Remote File Transfers"},
        {"source cannot", 0, 0, 0, 1, 2, 2, 0, "",
         "The SRC protocol does not support direct Remote-to-Remote File Transfers"},
        {"styles differ", 0, 0, 1, 1, 3, 2, 0, "",
         "The source and target connections must use the same tranfer protocol (FTP, SSH, SFTP, Unix)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared with 1 because -1, the case without a source site, must not count as local.
        auto src = newSite("s", c.srcLocal == 1);
        auto dst = newSite("d", c.dstLocal);
        src->remoteToRemote = c.srcR2R;
        dst->remoteToRemote = c.dstR2R;
        src->style = c.srcStyle;
        dst->style = c.dstStyle;
        src->protocol = "SRC";
        dst->protocol = "DST";
        // A rep whose own answer about being local can be set, since in one case it has no site to
        // ask.
        struct LocalRep : TYFileRep {
            int local = 0;
            int isLocal() const override { return local; }
        };
        auto source = TYFileRep::newWithType<LocalRep>(TYFileType::PlainFile, "a", c.srcLocal < 0 ? nullptr : src);
        source->local = c.srcLocal == 1;
        auto target = add(nullptr, "t", TYFileType::Folder, dst);
        app->alerts.clear();
        // The alert needs a reply only where one is expected.
        if (*c.alert) app->answers = {1};
        // The copy is always asked of the receiving site, for downloads as well as uploads.
        EXPECT_EQ(dst->remoteCopyRep(source, target, 0, Op::Copy, "k"), c.want);
        // Both logs are joined, so the comparison also fails if a second entry point was reached
        // on the other site.
        std::vector<std::string> calls = dst->calls;
        calls.insert(calls.end(), src->calls.begin(), src->calls.end());
        if (*c.call) {
            EXPECT_EQ(calls, std::vector<std::string>{c.call});
        } else {
            EXPECT_TRUE(calls.empty());
        }
        if (*c.alert) {
            ASSERT_EQ(app->alerts.size(), 1u);
            EXPECT_EQ(app->alerts[0].title, "Protocol Error");
            EXPECT_EQ(app->alerts[0].message, c.alert);
            // The user is told and has nothing to choose, so there is no second button.
            EXPECT_EQ(app->alerts[0].alternateButton, "");
        } else {
            EXPECT_TRUE(app->alerts.empty());
        }
    }
}

TEST_F(SiteOperationsTest, AThrowingFamilyAnswersZero) {
    auto dst = newSite("d");
    // With no source site and a remote target the copy goes to localToRemote, which now throws.
    // The exception must end in remoteCopyRep and become the 0 of a refusal.
    dst->throws = true;
    auto source = TYFileRep::newWithType(TYFileType::PlainFile, "a", nullptr);
    EXPECT_EQ(dst->remoteCopyRep(source, add(nullptr, "t", TYFileType::Folder, dst), 0, Op::Copy, "k"), 0);
}

TEST_F(SiteOperationsTest, OpenRemoteDocumentDownloadsIntoTheLocalFolder) {
    auto remote = newSite("h");
    auto local = siteWithHome("");
    local->local = 1;
    // The target path belongs to the local site, which is looked up through the application.
    app->localSite = local;
    auto rep = add(nullptr, "doc.txt", TYFileType::PlainFile, remote);
    // The path is turned into the folder rep "docs" of the local site, and the 7 comes from
    // remoteToLocal. The logged code 44 differs from the 14 of a plain copy, so the download can
    // be told apart from one.
    EXPECT_EQ(remote->openRemoteDocument(rep, "/home/me/docs", "k"), 7);
    EXPECT_EQ(remote->calls, std::vector<std::string>{"remoteToLocal 44 docs"});
    EXPECT_EQ(app->localViewerFlags, std::vector<int>{0});
}

// --- progress of the site's own row ----------------------------------------------------------

TEST_F(SiteOperationsTest, ReportProgressReachesTheRowsMeters) {
    auto site = newSite("h");
    double* totalSize = nullptr;
    int* totalPercent = nullptr;
    std::string* message = nullptr;
    int* filePercent = nullptr;
    // addresses fills in pointers to the site's meters, and null is passed for those not wanted.
    // The pointers are fetched once and read after the reports, so the meters must stay where they
    // are.
    site->addresses(nullptr, &totalSize, nullptr, nullptr, &filePercent, &totalPercent, nullptr, nullptr, nullptr,
                    nullptr, &message, nullptr, nullptr, nullptr);
    ASSERT_TRUE(totalSize && totalPercent && message);
    // The site's own row has no meter for a single file.
    EXPECT_FALSE(filePercent);
    site->reportProgress(30, std::string("Logging in"));
    // A report with just a text leaves the percentage at 30.
    site->reportProgress(std::string("Reading home"));
    EXPECT_EQ(*totalPercent, 30);
    EXPECT_EQ(*message, "Reading home");
    // The opposite case: without a text the percentage moves to 50 and the last message stays.
    site->reportProgress(50, std::nullopt);
    EXPECT_EQ(*totalPercent, 50);
    EXPECT_EQ(*message, "Reading home");
    EXPECT_EQ(*totalSize, 0);
}

TEST_F(SiteOperationsTest, LogInBodyAttachesTheSiteAndHandsBackTheError) {
    // Its log-in fails the way a server's refusal does, with a text and the code that announces
    // one.
    struct FailingSite : RoutingSite {
        int loadHomeDirectory(std::string* error) override {
            *error = "530 Login incorrect";
            return static_cast<int>(TYRetCode::ErrorText);
        }
    };
    auto site = platform::make<FailingSite>();
    ASSERT_TRUE(site->init());
    auto key = panel->addOp(Op::InitSite, nullptr, site, nullptr, 1, 1);
    // Receives the error text boxed as an object, the form in which operationFinished takes it
    // later.
    Ref<platform::Object> returned;
    EXPECT_EQ(site->executeThreadCommand(key, Op::InitSite, nullptr, &returned), Ret::ErrorText);
    EXPECT_EQ(platform::unbox(returned).asString(), "530 Login incorrect");
    // The body itself attached the site to the row; nothing in this test did.
    EXPECT_EQ(panel->processCellWithKey(key)->opObject(), std::dynamic_pointer_cast<OpObjectProtocol>(site));
    // Any other operation has no body here. "Done" also shows that the log-in was not run again,
    // as that would have failed.
    EXPECT_EQ(site->executeThreadCommand(key, Op::Copy, nullptr, &returned), Ret::Done);
    // No operationFinished follows that would remove the row, so the site is taken off it by hand.
    panel->processCellWithKey(key)->opObject(nullptr);
}

// --- outcome of the log-in -------------------------------------------------------------------

TEST_F(SiteOperationsTest, TerminatedSiteOnlyLosesTheRow) {
    auto site = siteWithHome("h");
    auto key = loginRow(site);
    // Set before the end of the operation, as when the user closes the site while it is still
    // logging in. Even the error is then dropped without an alert, and no new log-in is offered.
    site->hasTerminated(1);
    site->operationFinished(key, platform::box(std::string("x")), Ret::ErrorText);
    EXPECT_FALSE(panel->processCellWithKey(key));
    EXPECT_TRUE(app->alerts.empty());
    EXPECT_TRUE(viewerClass->calls.empty());
    EXPECT_TRUE(app->reRunLogins.empty());
}

TEST_F(SiteOperationsTest, LoginErrorOutcomes) {
    // A log-in can end with or without a home folder, with or without an error text, and cancelled
    // or not. These together decide on the alert and on whether the site opens.
    struct Case {
        const char* name;
        bool home;
        TYRetCode ret;
        int cancelled;   // loadStatus 0
        const char* error;
        std::vector<int> answers;
        const char* wantButtons;   // default/alternate of the alert, "" for none
        const char* wantMessage;
        bool opens;
    };
    // With a home folder, an error of result 2 or 4 lets the user choose: answer 1 continues and
    // opens, 0 closes. Result 5 or a missing home leaves no choice, so the alert names no buttons
    // ("/") and the site closes even though the answer is 1. A cancelled log-in replaces the error
    // text with its own message; without an error it is silent and opens if there is a home.
    const Case cases[] = {
        {"error, home, result 2: continue", true, Ret::Failed, 0, "bad", {1}, "Continue/Close", "h:\nbad", true},
        {"error, home, result 4: close", true, Ret::Cancelled, 0, "bad", {0}, "Continue/Close", "h:\nbad", false},
        {"error, home, result 5", true, Ret::Fatal, 0, "bad", {1}, "/", "h:\nbad", false},
        {"error, no home", false, Ret::Failed, 0, "bad", {1}, "/", "h:\nbad", false},
        {"cancelled with an error", true, Ret::Cancelled, 1, "bad", {1}, "/", "Connection to h aborted", false},
        {"cancelled, home", true, Ret::Cancelled, 1, "", {}, "", "", true},
        {"cancelled, no home", false, Ret::Cancelled, 1, "", {}, "", "", false},
        {"success", true, Ret::Done, 0, "", {}, "", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto site = c.home ? siteWithHome("h") : newSite("h");
        // Present in each case, so that its removal on opening can be seen.
        site->connectionDict(platform::Dictionary{{"TYHost", platform::Value(std::string("h"))}});
        viewerClass->calls.clear();
        app->alerts.clear();
        app->reRunLogins.clear();
        app->menuReloads = 0;
        app->answers = c.answers;
        auto key = loginRow(site);
        // Letting go of the handle before the end is what marks the log-in as cancelled.
        if (c.cancelled) site->deallocateHandle();
        // No error is passed as null, not as an empty text.
        site->operationFinished(key, *c.error ? platform::box(std::string(c.error)) : nullptr, c.ret);
        EXPECT_FALSE(panel->processCellWithKey(key));
        if (*c.wantMessage) {
            ASSERT_EQ(app->alerts.size(), 1u);
            EXPECT_EQ(app->alerts[0].title, "Login Error");
            EXPECT_EQ(app->alerts[0].message, c.wantMessage);
            // Joined to compare both names at once; "/" means that neither was given.
            EXPECT_EQ(app->alerts[0].defaultButton + "/" + app->alerts[0].alternateButton, c.wantButtons);
        } else {
            EXPECT_TRUE(app->alerts.empty());
        }
        EXPECT_EQ(viewerClass->calls.size(), c.opens ? 1u : 0u);
        // Opening and closing exclude each other: a site that does not open is closed once and its
        // log-in is shown again.
        EXPECT_EQ(site->closes, c.opens ? 0 : 1);
        EXPECT_EQ(app->reRunLogins.size(), c.opens ? 0u : 1u);
        // One save on either way; two would mean that the close and the opening both did it.
        EXPECT_EQ(site->saveStateCount, 1) << "saved when it opens, or by the close";
        if (c.opens) {
            EXPECT_FALSE(site->connectionDict());
            EXPECT_EQ(app->menuReloads, 1);
            EXPECT_EQ(viewerClass->calls[0].mode, 2);
            // The dictionary names no initial folder, so the home folder is shown.
            EXPECT_EQ(viewerClass->calls[0].loadRep, site->homeDirectoryRep());
            EXPECT_EQ(viewerClass->last->inspectorSetUps, 1);
        }
    }
}

TEST_F(SiteOperationsTest, SettingsCheckSavesAndMakesNoViewer) {
    auto site = siteWithHome("h");
    site->connectionDict(platform::Dictionary{});
    auto key = loginRow(site, Op::VerifySettings);
    // Leaves a message behind, so that the empty one at the end proves a reset.
    site->reportProgress(10, std::string("checking"));
    site->operationFinished(key, nullptr, Ret::Done);
    EXPECT_FALSE(panel->processCellWithKey(key));
    EXPECT_EQ(site->saveStateCount, 1);
    EXPECT_FALSE(site->connectionDict());
    // Checking the settings keeps them but opens nothing, although the site has a home folder.
    EXPECT_TRUE(viewerClass->calls.empty());
    std::string* message = nullptr;
    site->addresses(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &message,
                    nullptr, nullptr, nullptr);
    EXPECT_EQ(*message, "");
}

TEST_F(SiteOperationsTest, StoredViewersAndTheLocalSite) {
    // Viewers of the stored list: no first viewer.
    auto site = siteWithHome("h");
    // loadFromDict puts this viewer on the site, and a site that already has one does not ask for
    // a first viewer.
    site->storedViewers = {platform::make<FakeViewer>("stored")};
    site->connectionDict(platform::Dictionary{});
    auto key = loginRow(site);
    site->operationFinished(key, nullptr, Ret::Done);
    EXPECT_TRUE(viewerClass->calls.empty());
    // The local site: no key, no row, opens, no site menus.
    auto local = siteWithHome("");
    local->local = 1;
    // An empty key means there is no row to remove. The local site has no stored viewers here, so
    // it does ask for a first one.
    local->operationFinished("", nullptr, Ret::Done);
    EXPECT_EQ(viewerClass->calls.size(), 1u);
    EXPECT_EQ(app->menuReloads, 1);   // only the remote site's
}

TEST_F(SiteOperationsTest, InitialDirectoryOfTheFirstViewer) {
    struct Case {
        const char* value;
        const char* want;   // path of the rep to load
    };
    // Expected to be handed on to the new viewer as the name of its toolbar.
    app->toolbarID = "tb";
    // The folder may be given in full or relative to the home folder, and both forms must lead to
    // the same rep.
    const Case cases[] = {
        {"/home/me/docs", "/home/me/docs"},
        {"docs", "/home/me/docs"},
        {"/", "/home/me"},   // the root has no parent: the home folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto site = siteWithHome("h");
        // Set before the log-in ends, because opening the site uses this dictionary and then drops
        // it.
        site->connectionDict(platform::Dictionary{{"TYInitialDirectory", platform::Value(std::string(c.value))}});
        viewerClass->calls.clear();
        site->operationFinished(loginRow(site), nullptr, Ret::Done);
        ASSERT_EQ(viewerClass->calls.size(), 1u);
        ASSERT_TRUE(viewerClass->calls[0].loadRep);
        EXPECT_EQ(viewerClass->calls[0].loadRep->fullPath(), c.want);
        EXPECT_EQ(viewerClass->last->toolbarName, "tb");
    }
}

}   // namespace
