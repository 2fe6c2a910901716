// Transfer planning: the questions about items that exist at the target,
// remembered answers, unreadable files and links, the byte sum and the
// removal of skipped nodes. Reps are built in memory; the questions are
// answered by the recording controller.
#include "tessaray/model/ModelTestDoubles.h"

#include "tessaray/operations/TYConnection.h"
#include "tessaray/operations/TYFileTransfer.h"
#include "tessaray/operations/TYOperationContext.h"
#include "platform/core/UserDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace modeltest {
namespace {

using Node = Ref<TYFileTransfer>;

// A remote site as far as planning asks: links, root, protocol name.
class PlanSite : public TYFileSystemRep {
public:
    int links = 1;
    std::string protocolName() const override { return "FTP"; }
    int hasSymbolicLinks() const override { return links; }
};

// An operation object whose family may resume.
class PlanConnection : public TYConnection {
public:
    int resumable = 0;
    std::vector<std::string> converted;   // files that move converted: never resumed
    int canResumeTransfer() override { return resumable; }
    int canResumeFile(const RepRef& rep) override {
        return std::find(converted.begin(), converted.end(), rep->filename()) == converted.end() ? resumable : 0;
    }
    double plannedBytes() {
        double* size = nullptr;
        addresses(&size, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr);
        return *size;
    }
};

class TransferPlanningTest : public ModelFixture {
protected:
    void SetUp() override {
        app = platform::make<FakeAppController>();
        ModelFixture::SetUp();
        site = platform::make<PlanSite>();
        site->init();
        target = TYFileRep::newWithType<TYFileRep>(TYFileType::Folder, "/target", nullptr);
        connection = platform::make<PlanConnection>();
        connection->connectionObject(site);
        connection->targetRep(target);
        connection->connectionKey("k1");
        connection->op(TYOpCode::RemoteToLocal);
    }
    void TearDown() override {
        platform::UserDefaults::standard().remove("TYOverwriteWarning");
        ModelFixture::TearDown();
    }
    Ref<TYFileRep> file(const std::string& name, double size) {
        auto rep = TYFileRep::newWithType<TYFileRep>(TYFileType::PlainFile, name, site);
        rep->fSize(size);
        return rep;
    }
    Node plan(const Ref<TYFileRep>& rep) {
        auto node = TYFileTransfer::newWithRep(rep);
        auto nodes = connection->transferObjects();
        nodes.push_back(node);
        connection->transferObjects(nodes);
        return node;
    }
    void existing(const std::string& name, double size) {
        auto rep = file(name, size);
        target->addFileRep(rep);
    }
    // Unreadable to the site's user: no read bits, another owner.
    static void unreadable(const Ref<TYFileRep>& rep) {
        rep->permissions(0);
        rep->fileOwner("somebody");
    }
    std::vector<std::string> remaining() {
        std::vector<std::string> names;
        for (const auto& node : connection->transferObjects()) names.push_back(node->fileRep()->filename());
        return names;
    }

    Ref<PlanSite> site;
    Ref<TYFileRep> target;
    Ref<PlanConnection> connection;
};

// The questions about existing targets, one row per situation.
struct ExistingCase {
    const char* what;
    std::vector<std::pair<double, double>> files;   // (source size, existing size or -1), in selection order
    bool warn;
    int resumable;
    std::vector<int> answers, boxes;
    TYRetCode result;
    // Buttons of each question asked: default|alternate|other, and whether it had the box.
    std::vector<std::string> questions;
    std::vector<bool> boxShown;
    std::vector<std::string> left;   // the plan afterwards
    std::vector<int> resumed;        // resumeTransfer of each source, in selection order
};

TEST_F(TransferPlanningTest, ExistingTargetsAskAndRememberTheAnswers) {
    const std::vector<ExistingCase> cases = {
        {"one existing file, warn on, no resume: Abort",
         {{10, 10}},
         true,
         0,
         {0},
         {},
         TYRetCode::AbortAll,
         {"Replace|Abort|"},
         {false},
         {"f0"},
         {0}},
        {"one existing file, Replace",
         {{10, 10}},
         true,
         0,
         {1},
         {},
         TYRetCode::Done,
         {"Replace|Abort|"},
         {false},
         {"f0"},
         {0}},
        {"three existing, Skip with the box: the last asked first, nothing left",
         {{5, 5}, {5, 5}, {5, 5}},
         true,
         0,
         {-1},
         {1},
         TYRetCode::AbortAll,
         {"Replace|Abort|Skip this file"},
         {true},
         {},
         {0, 0, 0}},
        {"larger, warn off, binary FTP: the Resume question",
         {{20, 10}},
         false,
         1,
         {1},
         {},
         TYRetCode::Done,
         {"Resume Transfer|Abort|"},
         {false},
         {"f0"},
         {1}},
        {"larger, warn off, Abort",
         {{20, 10}},
         false,
         1,
         {0},
         {},
         TYRetCode::AbortAll,
         {"Resume Transfer|Abort|"},
         {false},
         {"f0"},
         {0}},
        {"many larger, warn off: Abort All and Skip are offered",
         {{20, 10}, {20, 10}},
         false,
         1,
         {-1, 1},
         {0, 0},
         TYRetCode::Done,
         {"Resume Transfer|Abort All|Skip this file", "Resume Transfer|Abort All|Skip this file"},
         {true, true},
         {"f0"},
         {1, 0}},
        {"warn off, not larger: replaced without a question",
         {{10, 10}},
         false,
         1,
         {},
         {},
         TYRetCode::Done,
         {},
         {},
         {"f0"},
         {0}},
        {"warn on, larger, many: Resume from the Replace question, remembered",
         {{20, 10}, {20, 10}, {3, -1}},
         true,
         1,
         {-1},
         {1},
         TYRetCode::Done,
         {"Replace|Abort|Resume Transfer"},
         {true},
         {"f0", "f1", "f2"},
         {1, 1, 0}},
        {"Replace remembered for the rest",
         {{5, 5}, {5, 5}},
         true,
         0,
         {1},
         {1},
         TYRetCode::Done,
         {"Replace|Abort|Skip this file"},
         {true},
         {"f0", "f1"},
         {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        platform::UserDefaults::standard().set("TYOverwriteWarning", platform::Value(c.warn));
        connection->resumable = c.resumable;
        std::vector<Node> nodes;
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            const std::string name = "f" + std::to_string(i);
            nodes.push_back(plan(file(name, c.files[i].first)));
            if (c.files[i].second >= 0) existing(name, c.files[i].second);
        }
        app->answers = c.answers;
        app->repeatAnswers = c.boxes;

        EXPECT_EQ(connection->assembleFinalTransferObjects(TYOpCode::RemoteToLocal), c.result);

        std::vector<std::string> asked;
        for (const auto& alert : app->alerts) {
            EXPECT_EQ(alert.key, "k1");
            EXPECT_EQ(alert.title, "File Transfer");
            asked.push_back(alert.defaultButton + "|" + alert.alternateButton + "|" + alert.otherButton);
        }
        EXPECT_EQ(asked, c.questions);
        EXPECT_EQ(app->hadRepeat, c.boxShown);
        if (c.result == TYRetCode::Done || c.left.empty()) {
            EXPECT_EQ(remaining(), c.left);
        }
        for (std::size_t i = 0; i < nodes.size() && i < c.resumed.size(); ++i) {
            EXPECT_EQ(nodes[i]->resumeTransfer(), c.resumed[i]) << "f" << i;
        }
    }
}

// A file that would move converted (text line ends) is offered Replace only,
// also after a remembered "Resume Transfer".
TEST_F(TransferPlanningTest, ConvertedFilesAreNeverResumed) {
    connection->resumable = 1;
    connection->converted = {"notes.txt"};
    platform::UserDefaults::standard().set("TYOverwriteWarning", platform::Value(false));
    auto notes = plan(file("notes.txt", 11000));
    existing("notes.txt", 10000);
    EXPECT_EQ(connection->assembleFinalTransferObjects(TYOpCode::RemoteToLocal), TYRetCode::Done);
    EXPECT_TRUE(app->alerts.empty());
    EXPECT_EQ(notes->resumeTransfer(), 0);

    TearDown();
    SetUp();
    connection->resumable = 1;
    connection->converted = {"notes.txt"};
    platform::UserDefaults::standard().set("TYOverwriteWarning", platform::Value(true));
    notes = plan(file("notes.txt", 11000));
    auto data = plan(file("data.bin", 20));   // asked first
    existing("notes.txt", 10000);
    existing("data.bin", 10);
    app->answers = {-1, 1};
    app->repeatAnswers = {1, 0};
    EXPECT_EQ(connection->assembleFinalTransferObjects(TYOpCode::RemoteToLocal), TYRetCode::Done);
    std::vector<std::string> asked;
    for (const auto& alert : app->alerts)
        asked.push_back(alert.defaultButton + "|" + alert.alternateButton + "|" + alert.otherButton);
    EXPECT_EQ(asked, (std::vector<std::string>{"Replace|Abort|Resume Transfer", "Replace|Abort|Skip this file"}));
    EXPECT_EQ(data->resumeTransfer(), 1);
    EXPECT_EQ(notes->resumeTransfer(), 0);
}

TEST_F(TransferPlanningTest, TheFirstQuestionConcernsTheLastSelectedItem) {
    platform::UserDefaults::standard().set("TYOverwriteWarning", platform::Value(true));
    for (const char* name : {"first", "second", "third"}) {
        plan(file(name, 5));
        existing(name, 5);
    }
    app->answers = {0};
    EXPECT_EQ(connection->assembleFinalTransferObjects(TYOpCode::RemoteToLocal), TYRetCode::AbortAll);
    ASSERT_EQ(app->alerts.size(), 1u);
    EXPECT_NE(app->alerts[0].message.find("third"), std::string::npos) << app->alerts[0].message;
}

TEST_F(TransferPlanningTest, AResumedNodeIsNotCheckedButARememberedResumeIsChecked) {
    platform::UserDefaults::standard().set("TYOverwriteWarning", platform::Value(false));
    connection->resumable = 1;
    auto asked = file("asked", 20);
    auto later = file("later", 20);
    unreadable(asked);
    unreadable(later);
    plan(later);
    plan(asked);   // visited first
    existing("asked", 10);
    existing("later", 10);
    // Resume with the box; then the remembered resume checks "later", whose
    // unreadable question is answered "Try anyway".
    app->answers = {1, -1};
    app->repeatAnswers = {1, 0};
    EXPECT_EQ(connection->assembleFinalTransferObjects(TYOpCode::RemoteToLocal), TYRetCode::Done);
    ASSERT_EQ(app->alerts.size(), 2u);
    EXPECT_EQ(app->alerts[1].message, "later is not readable. Copying is likely to fail");
    EXPECT_EQ(connection->transferObjects()[0]->resumeTransfer(), 1);
    EXPECT_EQ(connection->transferObjects()[1]->resumeTransfer(), 1);
    EXPECT_DOUBLE_EQ(connection->plannedBytes(), 20);   // only the checked node is summed
}

TEST_F(TransferPlanningTest, UnreadableFilesAskUnlessTheSiteIsRoot) {
    struct Case {
        const char* what;
        int root;
        int remembered;   // _repeatUnrOp before, through a first file
        std::vector<int> answers, boxes;
        TYRetCode result;
        TYOpCode needed;
        std::size_t alerts;
    };
    const std::vector<Case> cases = {
        {"root never asks", 1, 0, {}, {}, TYRetCode::Done, TYOpCode::Copy, 0},
        {"Skip this file", 0, 0, {0}, {0}, TYRetCode::Done, TYOpCode::SkipMark, 1},
        {"Try anyway", 0, 0, {-1}, {0}, TYRetCode::Done, TYOpCode::Copy, 1},
        {"Abort all", 0, 0, {1}, {0}, TYRetCode::AbortAll, TYOpCode::Copy, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        site->isRoot(c.root);
        auto rep = file("secret", 7);
        unreadable(rep);
        auto node = plan(rep);
        app->answers = c.answers;
        app->repeatAnswers = c.boxes;
        EXPECT_EQ(connection->assembleFinalTransferObjects(TYOpCode::RemoteToLocal), c.result);
        EXPECT_EQ(app->alerts.size(), c.alerts);
        if (!app->alerts.empty()) {
            EXPECT_EQ(app->alerts[0].defaultButton, "Abort all");
            EXPECT_EQ(app->alerts[0].alternateButton, "Skip this file");
            EXPECT_EQ(app->alerts[0].otherButton, "Try anyway");
            EXPECT_EQ(app->hadRepeat, std::vector<bool>{true});
        }
        EXPECT_EQ(node->opNeeded(), c.needed);
    }
}

TEST_F(TransferPlanningTest, ARememberedSkipOfUnreadableFilesAsksOnce) {
    auto folder = TYFileRep::newWithType<TYFileRep>(TYFileType::Folder, "dir", site);
    auto node = plan(folder);
    std::vector<Node> children;
    for (const char* name : {"a", "b", "c"}) {
        auto rep = file(name, 3);
        unreadable(rep);
        children.push_back(TYFileTransfer::newWithRep(rep));
        node->addTransferObject(children.back());
    }
    app->answers = {0};
    app->repeatAnswers = {1};
    EXPECT_EQ(connection->assembleFinalTransferObjects(TYOpCode::RemoteToLocal), TYRetCode::Done);
    EXPECT_EQ(app->alerts.size(), 1u);
    for (const auto& child : children) EXPECT_EQ(child->opNeeded(), TYOpCode::SkipMark);
}

TEST_F(TransferPlanningTest, AnOperationAsksThroughTheContextItWasGiven) {
    // The questions reach the context's asker, not the program's controller,
    // on the operation's row, with the texts and buttons unchanged.
    std::vector<TYUserQuestion> asked;
    TYOperationContext context;
    context.asker = [&](TYUserQuestion& question, int) {
        asked.push_back(question);
        question.repeat = 1;
        return TYUserQuestion::AlternateAnswer;   // "Skip this file", remembered
    };
    connection->context(context);
    auto folder = TYFileRep::newWithType<TYFileRep>(TYFileType::Folder, "dir", site);
    auto node = plan(folder);
    for (const char* name : {"a", "b"}) {
        auto rep = file(name, 3);
        unreadable(rep);
        node->addTransferObject(TYFileTransfer::newWithRep(rep));
    }
    EXPECT_EQ(connection->assembleFinalTransferObjects(TYOpCode::RemoteToLocal), TYRetCode::Done);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].key, "k1");
    EXPECT_EQ(asked[0].title, "File Transfer");
    EXPECT_EQ(asked[0].defaultButton + "|" + asked[0].alternateButton + "|" + asked[0].otherButton,
              "Abort all|Skip this file|Try anyway");
    EXPECT_TRUE(asked[0].withRepeat);
    EXPECT_EQ(asked[0].message, "a is not readable. Copying is likely to fail");
    EXPECT_TRUE(app->alerts.empty());

    // Without an asker nobody can answer, the controller is not asked
    // either: the operation stops as it did without a program.
    connection = platform::make<PlanConnection>();
    connection->connectionObject(site);
    connection->targetRep(target);
    connection->connectionKey("k2");
    connection->context(TYOperationContext{});
    auto lone = file("c", 3);
    unreadable(lone);
    plan(lone);
    EXPECT_EQ(connection->assembleFinalTransferObjects(TYOpCode::RemoteToLocal), TYRetCode::AbortAll);
    EXPECT_TRUE(app->alerts.empty());
}

TEST_F(TransferPlanningTest, LinksToASiteWithoutLinksAreReportedOnceBeforeTheTransfer) {
    site->links = 0;
    connection->op(TYOpCode::LocalToRemote);
    auto folder = TYFileRep::newWithType<TYFileRep>(TYFileType::Folder, "dir", site);
    auto node = plan(folder);
    std::vector<Node> links;
    for (const char* name : {"l1", "l2", "l3"}) {
        auto rep = TYFileRep::newWithType<TYFileRep>(TYFileType::FileLink, name, site);
        rep->linkTo("elsewhere");
        links.push_back(TYFileTransfer::newWithRep(rep));
        node->addTransferObject(links.back());
    }
    node->addTransferObject(TYFileTransfer::newWithRep(file("plain", 11)));
    app->answers = {1};
    EXPECT_EQ(connection->assembleFinalTransferObjects(TYOpCode::LocalToRemote), TYRetCode::Done);
    ASSERT_EQ(app->alerts.size(), 1u);
    EXPECT_EQ(app->alerts[0].defaultButton, "Continue");
    EXPECT_EQ(app->alerts[0].alternateButton, "Abort");
    EXPECT_EQ(app->alerts[0].otherButton, "");
    EXPECT_EQ(app->hadRepeat, std::vector<bool>{false});
    EXPECT_EQ(app->alerts[0].message,
              "\nl1 (and all other links) has been skipped, reason: FTP does not support symbolic links");
    for (const auto& link : links) EXPECT_EQ(link->opNeeded(), TYOpCode::DropLink);
    EXPECT_DOUBLE_EQ(connection->plannedBytes(), 11);

    // "Abort" in that question stops the transfer.
    app->alerts.clear();
    app->answers = {0};
    EXPECT_EQ(connection->assembleFinalTransferObjects(TYOpCode::LocalToRemote), TYRetCode::AbortAll);
}

TEST_F(TransferPlanningTest, ResumedPassesAskNothingAndAnEmptyPlanStops) {
    platform::UserDefaults::standard().set("TYOverwriteWarning", platform::Value(true));
    auto rep = file("f", 10);
    unreadable(rep);
    plan(rep);
    existing("f", 5);
    EXPECT_EQ(connection->assembleFinalTransferObjects(TYOpCode::RemoteToLocal2), TYRetCode::Done);
    EXPECT_TRUE(app->alerts.empty());

    connection->transferObjects({});
    EXPECT_EQ(connection->assembleFinalTransferObjects(TYOpCode::RemoteToLocal), TYRetCode::AbortAll);

    plan(file("g", 1));
    connection->connStatus(tessaray::TYConnStatus::Stopped);
    EXPECT_EQ(connection->assembleFinalTransferObjects(TYOpCode::RemoteToLocal), TYRetCode::AbortAll);
}

TEST(FileTransferNode, RefusesNullChildrenAndKeepsOrder) {
    auto node = TYFileTransfer::newWithRep(nullptr);
    EXPECT_EQ(node->opNeeded(), TYOpCode::Copy);
    EXPECT_FALSE(node->transferEnumerator().has_value());
    node->addTransferObject(nullptr);
    EXPECT_FALSE(node->transferEnumerator().has_value());
    auto a = TYFileTransfer::newWithRep(nullptr);
    auto b = TYFileTransfer::newWithRep(nullptr);
    node->addTransferObject(a);
    node->addTransferObject(b);
    EXPECT_EQ(node->transferObjects(), (std::vector<Node>{a, b}));
    node->removeTransferObject(a);
    EXPECT_EQ(node->transferObjects(), (std::vector<Node>{b}));
    node->clearTransferObjects();
    EXPECT_FALSE(node->transferEnumerator().has_value());
}

}   // namespace
}   // namespace modeltest
