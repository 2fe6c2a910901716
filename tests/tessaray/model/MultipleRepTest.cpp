// Selections: the aggregated answers, the delete question, the overwrite
// question member by member, and opening several documents.
#include "ModelTestDoubles.h"
#include "tessaray/model/TYLocalMultipleRep.h"
#include "tessaray/model/TYMultipleRep.h"

#include "tessaray/foundation/TYFunctions.h"
#include "platform/core/UserDefaults.h"

using namespace tessaray;
using namespace modeltest;
using platform::Ref;
using Op = codes::TYOpCode;
using RepArray = TYFileRep::RepArray;

namespace {

// Exercises selections over a small tree, /work with the plain files a, b and c, on a site that
// records operations instead of running them. A typical test builds a selection with selectionOf,
// loads the controller with alert answers, makes a call and compares the alerts, the started
// operations or the member lists that result. Several tests walk a table of cases on one site and
// controller, so each pass clears the records it is about to read. The overwrite test also sets a
// user default, which outlives the fixture and is removed in TearDown.
class MultipleRepTest : public ModelFixture {
protected:
    Ref<TestSite> site;
    Ref<TYFileRep> root, dir, a, b, c;

    void SetUp() override {
        // Has to come first: the site is built on the main loop and globals that the base fixture
        // installs.
        ModelFixture::SetUp();
        site = makeSite();
        root = site->directoryForPath("/");
        dir = site->directoryForPath("/work");
        // The files are added by hand and not read from a listing, so the folders' status is set
        // by hand too.
        for (const auto& r : {root, dir}) r->repStatus(TYRepStatus::Valid);
        a = add(dir, "a", TYFileType::PlainFile, site);
        b = add(dir, "b", TYFileType::PlainFile, site);
        c = add(dir, "c", TYFileType::PlainFile, site);
    }
    void TearDown() override {
        // Done here rather than in the test, because a failed ASSERT leaves the test body early
        // while TearDown still runs.
        platform::UserDefaults::standard().remove("TYOverwriteWarning");
        // Unloaded while the doubles and the virtual loop are still in place.
        site->unload();
        ModelFixture::TearDown();
    }
    // Yields null for an empty list, so the result needs a check before use when the members vary.
    Ref<TYMultipleRep> selectionOf(const RepArray& reps) { return TYMultipleRep::newWithReps(reps, site); }
};

TEST_F(MultipleRepTest, MadeFromMembers) {
    EXPECT_EQ(selectionOf({}), nullptr);
    auto s = selectionOf({a, b, c});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->filename(), "3 items");
    EXPECT_EQ(s->fileType(), TYFileType::Multiple);
    EXPECT_TRUE(s->isMultiple());
    EXPECT_EQ(s->parent(), dir);
    // The path is the parent's path plus the title, so it names no real file; filePathList gives
    // the members' own paths.
    EXPECT_EQ(s->fullPath(), "/work/3 items");
    EXPECT_EQ(s->localOpenPath(), "/work");
    EXPECT_EQ(s->numberOfReps(), 3);
    EXPECT_EQ(s->assembleFiles(), (RepArray{a, b, c}));
    EXPECT_EQ(s->fileNameList(), "a b c");
    EXPECT_EQ(s->filePathList(), "/work/a /work/b /work/c");
    EXPECT_EQ(s->assembleFileNames(), "a b c");
    EXPECT_TRUE(s->includesRep(b));
    EXPECT_FALSE(s->includesRep(dir));
    EXPECT_FALSE(dir->hasFileRep(s));   // never a child
    // A flat list of pairs, each name followed by its copy name, so three members give six
    // entries.
    EXPECT_EQ(s->duplicateNameList(), (StringArray{"a", "a Copy", "b", "b Copy", "c", "c Copy"}));
    // Setting a status on the selection has no effect; whether it is deleted depends on its
    // members.
    s->repStatus(TYRepStatus::Deleted);
    EXPECT_EQ(s->repStatus(), TYRepStatus::Valid);
    // The class named by a site.
    auto local = TYMultipleRep::newWithReps("TYLocalMultipleRep", {a}, site);
    ASSERT_TRUE(std::dynamic_pointer_cast<TYLocalMultipleRep>(local));
    EXPECT_EQ(local->isLocal(), 1);
    EXPECT_EQ(TYMultipleRep::newWithReps("NoSuchClass", {a}, site), nullptr);
    // Built without members, it has no count to show and falls back to a fixed title.
    EXPECT_EQ(platform::make<TYMultipleRep>()->filename(), "Multiple Selection");
}

TEST_F(MultipleRepTest, AggregatedAnswers) {
    auto s = selectionOf({a, b, c});
    struct Case {
        // Used for both owner and group. In the third case comparison starts at the first value
        // that is not empty, so "", "root", "root" gives "root"; in the fourth an empty value
        // after "root" counts as a difference.
        std::vector<std::string> owners;
        std::string expected;
    } cases[] = {
        {{"root", "root", "staff"}, "Multiple Selection"},
        {{"root", "root", "root"}, "root"},
        {{"", "root", "root"}, "root"},   // members before the first value are not compared
        {{"root", "", "root"}, "Multiple Selection"},
        {{"", "", ""}, "Multiple Selection"},
    };
    // The selection is built once and its members change under it, so the answers must be worked
    // out on each call and not stored when it is made.
    for (const auto& cs : cases) {
        const RepArray members{a, b, c};
        for (std::size_t i = 0; i < 3; ++i) {
            members[i]->fileOwner(cs.owners[i]);
            members[i]->fileGroup(cs.owners[i]);
        }
        EXPECT_EQ(s->fileOwner(), cs.expected);
        EXPECT_EQ(s->fileGroup(), cs.expected);
    }
    EXPECT_EQ(platform::make<TYMultipleRep>()->fileOwner(), "Multiple Selection");

    // The size is empty while one member's is unknown.
    a->fSize(100);
    // A size of -1 means unknown. It must not be added in, or the sum would come out as 119
    // instead of being left empty.
    b->fSize(-1);
    c->fSize(20);
    EXPECT_EQ(s->sizeString(), "");
    EXPECT_EQ(s->longDataString(), "3 items ");
    b->fSize(4);
    // With b known, the sum is 100 + 4 + 20 = 124.
    EXPECT_EQ(s->sizeString(), stringForSize(124));
    EXPECT_EQ(s->fSize(), 124);
    EXPECT_EQ(s->collectRecursiveSize(), 124);

    EXPECT_FALSE(s->isDirectory());
    auto sub = add(dir, "sub", TYFileType::Folder, site);
    // One folder among the members is enough.
    EXPECT_TRUE(selectionOf({a, sub})->isDirectory());
    EXPECT_FALSE(s->isDeleted());
    for (const auto& m : {a, b, c}) m->repStatus(TYRepStatus::Deleted);
    EXPECT_TRUE(s->isDeleted());
}

TEST_F(MultipleRepTest, DeleteQuestionListsUpToNineNames) {
    RepArray nine, ten;
    std::string nineNames;
    for (int i = 0; i < 10; ++i) {
        // The name contains a format placeholder on purpose. The alert text goes through
        // formatList, so a name pasted unescaped into the format would be altered; the expected
        // message keeps it as it is.
        auto rep = add(dir, "f%@" + std::to_string(i), TYFileType::PlainFile, site);
        // The first nine names are the longest list shown in full. With ten, the names are left
        // out and the message ends in "files ?".
        if (i < 9) {
            nine.push_back(rep);
            nineNames += (i ? "," : "") + rep->filename();
        }
        ten.push_back(rep);
    }
    struct Case {
        RepArray members;
        // With a trash, 1 deletes, 0 moves to the trash and -1 stops. Without one the alternate
        // button is Cancel, so 0 starts nothing.
        int trash, answer;
        std::string message;
        std::optional<Op> started;
    } cases[] = {
        {nine, 1, 1, "Do you really want to delete files " + nineNames + "?", Op::Delete},
        {ten, 1, 0, "Do you really want to delete files ?", Op::MoveToTrash},
        {ten, 1, -1, "Do you really want to delete files ?", std::nullopt},
        {nine, 0, 0, "Do you really want to delete files " + nineNames + "?", std::nullopt},
        {{a, b, c}, 0, 1, "Do you really want to delete files a,b,c?", Op::Delete},
    };
    for (const auto& cs : cases) {
        site->trash = cs.trash;
        site->started.clear();
        app->alerts.clear();
        panel->rows.clear();
        // Exactly one answer is loaded, so a second alert would fail the test in the controller as
        // well.
        app->answers = {cs.answer};
        auto s = selectionOf(cs.members);
        s->fileOp(Op::Delete, s);
        ASSERT_EQ(app->alerts.size(), 1u);   // no second question from the file rep
        EXPECT_EQ(app->alerts[0].message, cs.message);
        EXPECT_EQ(app->alerts[0].alternateButton, cs.trash ? "Move To Trash" : "Cancel");
        if (!cs.started) {
            EXPECT_TRUE(site->started.empty());
            continue;
        }
        ASSERT_EQ(site->started.size(), 1u);
        EXPECT_EQ(site->started[0].op, *cs.started);
        EXPECT_EQ(site->started[0].source, s);
    }
    // New folder and new file do nothing on a selection.
    site->started.clear();
    // The answers are used up by now, so a question asked here would also be reported as a
    // failure.
    auto s = selectionOf({a, b});
    s->fileOp(Op::NewFolder, s);
    s->fileOp(Op::NewFile, s);
    EXPECT_TRUE(site->started.empty());
}

TEST_F(MultipleRepTest, OverwriteQuestionMemberByMember) {
    // The target holds an a and a b but no c, so c is taken without a question unless the whole
    // operation is stopped.
    auto target = add(root, "dest", TYFileType::Folder, site);
    auto oldA = add(target, "a", TYFileType::PlainFile, site);
    auto oldB = add(target, "b", TYFileType::PlainFile, site);
    platform::UserDefaults::standard().set("TYOverwriteWarning", platform::Value(true));
    auto s = selectionOf({a, b, c});
    const std::string key = "3_1";
    struct Case {
        const char* what;
        // One answer and one tick are used per question. A tick applies that answer to the
        // remaining conflicts, which is why those cases ask only once.
        std::vector<int> answers, ticks;
        // No value means the operation was stopped, which differs from an empty list, where no
        // member is left to handle. With answers 0 and 1, a is dropped, b is taken with oldB noted
        // as replaced, and c follows: b and c.
        std::optional<RepArray> taken;
        RepArray replaced;
        std::size_t questions;
    } cases[] = {
        {"skip with the box ticked skips every conflict", {0}, {1}, RepArray{c}, {}, 1},
        {"replace each", {1, 1}, {0, 0}, RepArray{a, b, c}, {oldA, oldB}, 2},
        {"replace for all", {1}, {1}, RepArray{a, b, c}, {oldA, oldB}, 1},
        {"skip one, replace the other", {0, 1}, {0, 0}, RepArray{b, c}, {oldB}, 2},
        {"stop", {-1}, {0}, std::nullopt, {}, 1},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        app->alerts.clear();
        app->answers = cs.answers;
        app->repeatAnswers = cs.ticks;
        RepArray replaced;
        auto taken = s->assembleFilesForOp(Op::Copy, target, &replaced, key);
        EXPECT_EQ(taken, cs.taken);
        // After a stop the operation does not go ahead, so the contents of replaced are not
        // checked.
        if (taken) {
            EXPECT_EQ(replaced, cs.replaced);
        }
        ASSERT_EQ(app->alerts.size(), cs.questions);
        EXPECT_EQ(app->alerts[0].key, key);
        EXPECT_EQ(app->alerts[0].title, "File Operation");
        EXPECT_EQ(app->alerts[0].defaultButton, "Replace");
        EXPECT_EQ(app->alerts[0].alternateButton, "Skip");
        EXPECT_EQ(app->alerts[0].otherButton, "Stop");
        // Looks at the last entry because hadRepeat is not cleared between cases and so no longer
        // lines up with alerts.
        EXPECT_TRUE(app->hadRepeat.back());
    }
    // Emptied so that the check at the end covers only the calls from here on.
    app->alerts.clear();
    // Into the folder the members are in: the same paths are left out
    // silently; links there take every member.
    EXPECT_EQ(s->assembleFilesForOp(Op::Move, dir, nullptr, key), RepArray{});
    EXPECT_EQ(s->assembleFilesForOp(Op::DropLink, dir, nullptr, key), (RepArray{a, b, c}));
    // Other codes and the warning off ask nothing.
    EXPECT_EQ(s->assembleFilesForOp(Op::Compress, target, nullptr, key), (RepArray{a, b, c}));
    // The target still holds an a and a b, so only the switched-off default can explain the
    // missing question.
    platform::UserDefaults::standard().set("TYOverwriteWarning", platform::Value(false));
    EXPECT_EQ(s->assembleFilesForOp(Op::Copy, target, nullptr, key), (RepArray{a, b, c}));
    EXPECT_TRUE(app->alerts.empty());
}

TEST_F(MultipleRepTest, OpeningSeveralDocumentsThroughTheMonitor) {
    auto folder = add(dir, "sub", TYFileType::Folder, site);
    // The folder sits between the two files, so the later check also shows that filtering keeps
    // the order of the rest.
    auto s = selectionOf({a, folder, b});
    // Cancel: nothing is opened.
    app->answers = {1};
    // Here the default button is Cancel, so 1 opens nothing, the reverse of its meaning in the
    // delete question.
    EXPECT_EQ(s->openDocumentInApp(""), 0);
    ASSERT_EQ(app->alerts.size(), 1u);
    EXPECT_EQ(app->alerts[0].message, "Some of the selected documents cannot be opened");
    EXPECT_EQ(app->alerts[0].defaultButton, "Cancel");
    EXPECT_EQ(app->alerts[0].alternateButton, "Open the Others");
    EXPECT_TRUE(services->openings.empty());
    // Open the others: only the two documents go to the monitor.
    app->answers = {0};
    EXPECT_EQ(s->openDocumentInApp("/usr/bin/editor"), 0);
    ASSERT_EQ(services->openings.size(), 1u);
    // The monitor gets the selection itself in a single request; filesToOpen then tells which
    // members are meant.
    EXPECT_EQ(services->openings[0].rep, s);
    EXPECT_EQ(services->openings[0].application, "/usr/bin/editor");
    EXPECT_EQ(services->openings[0].monitor, site->monitoresDocs());
    EXPECT_EQ(s->filesToOpen(), (RepArray{a, b}));
    // None openable.
    app->alerts.clear();
    app->answers = {1};
    EXPECT_EQ(selectionOf({folder})->openDocumentInApp(""), 0);
    ASSERT_EQ(app->alerts.size(), 1u);
    EXPECT_EQ(app->alerts[0].message, "None of the selected documents can be opened");
    // An empty title is passed on, as there is nothing to choose between when no member can be
    // opened.
    EXPECT_EQ(app->alerts[0].defaultButton, "");
    // Still the one opening from the step before, so this call added none.
    EXPECT_EQ(services->openings.size(), 1u);
}

}   // namespace
