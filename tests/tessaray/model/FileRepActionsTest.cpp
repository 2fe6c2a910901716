// The user's file actions on reps: the questions before an operation, the
// row and its placeholders, drops, renaming, duplicate and new names, the
// overwrite question, the drop tests, group and owner.
#include "ModelTestDoubles.h"
#include "tessaray/model/TYLocalMultipleRep.h"
#include "tessaray/model/TYMultipleRep.h"
#include "platform/core/FileManager.h"

#include "platform/core/UserDefaults.h"
#include "platform/core/ValueObject.h"
#include "support/TempPath.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

using namespace tessaray;
using namespace modeltest;
using platform::Ref;
using Op = codes::TYOpCode;

namespace {

// Shared fixture for the rep actions. One site holds the root and /work, with report.txt inside
// it, and one viewer that tests read back through its recorded calls and finished rows. The
// application, panel and site are doubles: a test queues answers in app, acts on a rep, then looks
// at site->started and panel->rows. LocalPathActionsTest builds on the same state, so a change
// here reaches its tests too.
class FileRepActionsTest : public ModelFixture {
protected:
    Ref<TestSite> site;
    Ref<TYFileRep> root, dir, file;
    Ref<FakeViewer> viewer = platform::make<FakeViewer>("v1");

    void SetUp() override {
        ModelFixture::SetUp();
        site = makeSite();
        root = site->directoryForPath("/");
        dir = site->directoryForPath("/work");
        // The status is set by hand because the tests start from folders that count as already
        // read. DropTests relies on it: a folder whose status is ListingFailed refuses a drop.
        for (const auto& r : {root, dir}) r->repStatus(TYRepStatus::Valid);
        file = add(dir, "report.txt", TYFileType::PlainFile, site);
        // The panel finds the viewer by identifier, so this must be the name the viewer was made
        // with. The tests that read viewer->calls and viewer->finishedRows depend on the match.
        panel->currentViewerID = "v1";
        site->addViewer(viewer);
    }
    void TearDown() override {
        // The standard defaults are shared by the tests of one process, so both switches are
        // removed whether or not the test set them. The site is unloaded before the base fixture
        // goes, since folders and their children hold each other until then.
        platform::UserDefaults::standard().remove("TYOverwriteWarning");
        platform::UserDefaults::standard().remove("TYDeleteArchivesAfterExpanding");
        site->unload();
        ModelFixture::TearDown();
    }
    // Makes the volume of the root case-sensitive (or not).
    void volumeOfType(TYFileSystemType type) {
        // The information is attached to the root only. A folder further down, such as the ones
        // under /work in NewFolderNamesFollowTheVolumesCase, is still judged by it.
        auto info = TYFSInfo::newWithSourceRep(root);
        info->fileSystemType(type);
        root->fsInfo(info);
    }
    Ref<FakeCell> row(const std::string& key) {
        // The cast gives null when the key has no row, so callers assert on the cell before they
        // read its info_ dictionary.
        return std::dynamic_pointer_cast<FakeCell>(panel->processCellWithKey(key));
    }
};

// ---- questions before an operation -------------------------------------------------------

TEST_F(FileRepActionsTest, HomeFolderQuestionOnlyForCodesWithAShortName) {
    auto home = add(root, "me", TYFileType::HomeFolder, site);
    home->repStatus(TYRepStatus::Valid);
    struct Case {
        Op op;
        bool asks;
    } cases[] = {{Op::Copy, true},       {Op::Compress, true}, {Op::Duplicate, true}, {Op::DropLink, false},
                 {Op::NewFolder, false}, {Op::NewFile, false}, {Op::MenuLink, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.op));
        // Abort: nothing starts where the question is asked.
        app->alerts.clear();
        site->started.clear();
        // Answers are numbered by button: 1 is the default button, 0 the alternate and -1 the
        // other one. Here 1 therefore means Abort and 0 Continue, the reverse of what the numbers
        // suggest.
        if (c.asks) app->answers = {1};
        home->fileOp(c.op, home);
        if (c.asks) {
            ASSERT_EQ(app->alerts.size(), 1u);
            EXPECT_EQ(app->alerts[0].title, "Alert");
            EXPECT_EQ(app->alerts[0].defaultButton, "Abort");
            EXPECT_EQ(app->alerts[0].alternateButton, "Continue");
            // The short name is dereferenced without a test, which holds only because this branch
            // runs for codes that ask, and those are the codes that have one.
            EXPECT_EQ(app->alerts[0].message,
                      "You are about to " + *TYGenericRep::shortOpName(c.op) + " your Home Folder, are you sure?");
            EXPECT_TRUE(site->started.empty());
            // Continue: the operation starts.
            app->answers = {0};
            home->fileOp(c.op, home);
        } else {
            EXPECT_TRUE(app->alerts.empty());
        }
        // Both branches arrive here with exactly one start. Where the question is asked, the
        // aborted first call left the list empty and the continued second call filled it.
        ASSERT_EQ(site->started.size(), 1u);
        EXPECT_EQ(site->started[0].op, c.op);
        panel->rows.clear();
    }
    // A selection asks no home question.
    auto selection = TYMultipleRep::newWithReps(TYFileRep::RepArray{home}, site);
    site->started.clear();
    selection->fileOp(Op::Copy, home);
    EXPECT_EQ(site->started.size(), 1u);
}

// The meaning of an answer depends on the trash. With it, 1 deletes, 0 moves to the trash and -1
// cancels; without it there are only two buttons, so 0 already cancels.
TEST_F(FileRepActionsTest, DeleteQuestionWithAndWithoutTheTrash) {
    struct Case {
        int trash;
        int answer;
        std::optional<Op> started;
    } cases[] = {
        {1, 1, Op::Delete}, {1, 0, Op::MoveToTrash}, {1, -1, std::nullopt}, {0, 1, Op::Delete}, {0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        // Ten times the trash flag plus the answer gives each case its own number in a failure
        // message: 11, 10, 9, 1 and 0 in table order.
        SCOPED_TRACE(c.trash * 10 + c.answer);
        site->trash = c.trash;
        site->started.clear();
        app->alerts.clear();
        app->answers = {c.answer};
        file->fileOp(Op::Delete, file);
        ASSERT_EQ(app->alerts.size(), 1u);
        const auto& a = app->alerts[0];
        EXPECT_EQ(a.message, "Do you really want to delete /work/report.txt? (This operation cannot be undone)");
        EXPECT_EQ(a.defaultButton, "Delete");
        EXPECT_EQ(a.alternateButton, c.trash ? "Move To Trash" : "Cancel");
        EXPECT_EQ(a.otherButton, c.trash ? "Cancel" : "");
        // An empty expected code stands for Cancel. Nothing may have started, and the checks of
        // the row below would have no entry to read, so the loop moves on.
        if (!c.started) {
            EXPECT_TRUE(site->started.empty());
            continue;
        }
        ASSERT_EQ(site->started.size(), 1u);
        EXPECT_EQ(site->started[0].op, *c.started);
        EXPECT_EQ(site->started[0].target, nullptr);   // deleting has no target
        // The row's info dictionary names the source under the final code.
        auto cell = row(site->started[0].key);
        ASSERT_TRUE(cell && cell->info_);
        EXPECT_EQ(cell->info_->at(std::to_string(*c.started)), file);
        // The fourth case repeats the Delete of the first on the same file. An identical operation
        // is not started a second time, so the earlier row must be gone by then.
        panel->rows.clear();
    }
}

// The counter is appended to the base without a space and the first free name wins: NewFolder and
// NewFolder1 are taken, which gives NewFolder2. The placeholder is filed in the folder straight
// away, before the operation has made anything, and the row carries it along for the viewer.
TEST_F(FileRepActionsTest, NewItemsAreNamedAfterTheFreeBaseAndGetPlaceholders) {
    add(dir, "NewFolder", TYFileType::Folder, site);
    add(dir, "NewFolder1", TYFileType::Folder, site);
    dir->fileOp(Op::NewFolder, dir);
    ASSERT_EQ(site->started.size(), 1u);
    auto placeholder = site->started[0].target;
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->filename(), "NewFolder2");
    EXPECT_EQ(placeholder->fileType(), TYFileType::Folder);
    EXPECT_EQ(placeholder->repStatus(), TYRepStatus::Valid);
    EXPECT_EQ(placeholder->permissions(), 0777);
    EXPECT_EQ(placeholder->parent(), dir);
    EXPECT_EQ(dir->fileWithCSName("NewFolder2"), placeholder);
    auto cell = row(site->started[0].key);
    ASSERT_TRUE(cell && cell->info_);
    EXPECT_EQ(cell->info_->at("TargetRep"), placeholder);
    // The flag travels as a boxed string "YES", not as a boolean, so it has to be unboxed and
    // compared as text.
    EXPECT_EQ(platform::unbox(cell->info_->at("TargetNeedsSelect")).asString(), "YES");
    EXPECT_EQ(cell->info_->at(std::to_string(Op::NewFolder)), dir);

    // A new file from a file goes into its folder, mode 0644.
    file->fileOp(Op::NewFile, file);
    // The start of the new folder is still first in the list, so the new file is read from the
    // end.
    auto newFile = site->started.back().target;
    ASSERT_TRUE(newFile);
    EXPECT_EQ(newFile->filename(), "NewFile");
    EXPECT_EQ(newFile->fileType(), TYFileType::PlainFile);
    EXPECT_EQ(newFile->permissions(), 0644);
    EXPECT_EQ(newFile->parent(), dir);
}

// The same children give different answers on the two volumes. HFS ignores case, so "newfolder"
// occupies NewFolder, NewFolder1 is taken as well, and the result is NewFolder2. On the other file
// system "newfolder" is a different name and NewFolder itself is free.
TEST_F(FileRepActionsTest, NewFolderNamesFollowTheVolumesCase) {
    struct Case {
        TYFileSystemType type;
        std::string expected;
    } cases[] = {{TYFileSystemType::HFS, "NewFolder2"}, {TYFileSystemType::OtherFileSystem, "NewFolder"}};
    for (const auto& c : cases) {
        volumeOfType(c.type);
        // The expected name is part of the folder's name, so each pass gets a folder of its own
        // (fNewFolder2, then fNewFolder) and never sees the children of the other.
        auto folder = add(dir, "f" + c.expected, TYFileType::Folder, site);
        folder->repStatus(TYRepStatus::Valid);
        add(folder, "newfolder", TYFileType::Folder, site);
        add(folder, "NewFolder1", TYFileType::Folder, site);
        EXPECT_EQ(TYFileRep::newNameForBase("NewFolder", folder), c.expected);
    }
}

TEST_F(FileRepActionsTest, ARefusedNewFolderKeepsItsPlaceholderAndSelectsNothing) {
    // An answer of 0 is the site's refusal. The double still records the attempt, which is how the
    // test gets hold of the placeholder below.
    site->startAnswer = 0;
    dir->fileOp(Op::NewFolder, dir);
    ASSERT_EQ(site->started.size(), 1u);
    auto placeholder = site->started[0].target;
    EXPECT_EQ(dir->fileWithCSName("NewFolder"), placeholder);
    EXPECT_TRUE(panel->rows.empty());
    // The viewer learns of the ended row without the placeholder to select.
    ASSERT_EQ(viewer->finishedRows.size(), 1u);
    // The dictionary is what carries TargetRep and TargetNeedsSelect to the viewer. Without it a
    // finished row gives the viewer nothing to select.
    EXPECT_EQ(viewer->finishedRows[0]->infoDict(), nullptr);
}

TEST_F(FileRepActionsTest, ASecondIdenticalOperationStartsNothing) {
    file->fileOp(Op::Compress, file);
    file->fileOp(Op::Compress, file);
    // The first row is still in the panel when the second call comes, as nothing in this test ends
    // it. Tests that repeat an operation on purpose clear panel->rows in between.
    EXPECT_EQ(site->started.size(), 1u);
}

TEST_F(FileRepActionsTest, ArchivesLeaveTheViewerForTheParentWhenTheyAreDeletedAfterwards) {
    for (bool option : {false, true}) {
        platform::UserDefaults::standard().set("TYDeleteArchivesAfterExpanding", platform::Value(option));
        viewer->calls.clear();
        // Each pass uses an archive of its own, so the second is neither a name already in the
        // folder nor a repeat of the operation started by the first.
        auto archive = add(dir, option ? "a.tgz" : "b.tgz", TYFileType::PlainFile, site);
        archive->fileOp(Op::Decompress, archive);
        // The viewer is sent to the parent only with the option on, because the archive it may be
        // showing will then disappear. With the option off the archive stays and so does the
        // viewer.
        EXPECT_EQ(viewer->count("selectParentOf"), option ? 1 : 0);
        EXPECT_EQ(site->started.back().target, archive);
    }
}

// ---- names ---------------------------------------------------------------------------------

TEST_F(FileRepActionsTest, DuplicateNames) {
    // Together with the loop below this takes "report Copy.txt" and "report 2.txt" to "report
    // 50.txt". The search gives up there instead of trying 51: the last case expects an empty name
    // and one beep.
    StringArray allTaken{"report Copy.txt"};
    for (int i = 2; i <= 50; ++i) allTaken.push_back("report " + std::to_string(i) + ".txt");
    struct Case {
        std::string name;
        StringArray taken;
        std::string word;
        std::string expected;
    } cases[] = {
        {"report.txt", {}, "Copy", "report Copy.txt"},
        {"report.txt", {"report Copy.txt"}, "Copy", "report 2.txt"},
        {"report.txt", {"report Copy.txt", "report 2.txt"}, "Copy", "report 3.txt"},
        {"report.txt", {}, "", "report 1.txt"},
        {"a.tar.gz", {}, "Copy", "a.tar Copy.gz"},
        {"README", {}, "Copy", "README Copy"},
        {".profile", {}, "Copy", ".profile Copy"},
        {"report.txt", allTaken, "Copy", ""},
    };
    // The word or number goes before the last extension only, so a.tar.gz becomes "a.tar Copy.gz",
    // while the leading dot of .profile does not start an extension. With a word the numbers begin
    // at 2, since the copy with the word counts as the first; with an empty word they begin at 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " -> " + c.expected);
        auto rep = TYFileRep::newWithType(TYFileType::PlainFile, c.name, site);
        // The application's beep count runs on through the cases, so each one is judged by the
        // difference from this starting value.
        const int beeps = app->beeps;
        EXPECT_EQ(rep->duplicateName(c.taken, c.word), c.expected);
        EXPECT_EQ(app->beeps - beeps, c.expected.empty() ? 1 : 0);
    }
    // Among the parent's children.
    add(dir, "report Copy.txt", TYFileType::PlainFile, site);
    EXPECT_EQ(file->duplicateName(), "report 2.txt");
    // The list pairs the present name with the proposed one, in that order.
    EXPECT_EQ(file->duplicateNameList(), (StringArray{"report.txt", "report 2.txt"}));
    // This rep has no parent and so no siblings to compare with; the result is an empty name
    // rather than "x Copy".
    EXPECT_EQ(TYFileRep::newWithType(TYFileType::PlainFile, "x", site)->duplicateName(), "");
}

TEST_F(FileRepActionsTest, DuplicatePlaceholderTakesTheSourcesClassTypeAndFolder) {
    // The type is moved away from PlainFile so that a placeholder made with a fixed plain type
    // would be noticed.
    file->fileType(TYFileType::ExecutableFile);
    file->fileOp(Op::Duplicate, file);
    auto placeholder = site->started.back().target;
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->filename(), "report Copy.txt");
    EXPECT_EQ(placeholder->fileType(), TYFileType::ExecutableFile);
    EXPECT_EQ(placeholder->parent(), dir);
    EXPECT_EQ(dir->fileWithCSName("report Copy.txt"), placeholder);
    // A selection is never filed in a folder.
    auto other = add(dir, "b.txt", TYFileType::PlainFile, site);
    auto selection = TYMultipleRep::newWithReps(TYFileRep::RepArray{file, other}, site);
    selection->fileOp(Op::Duplicate, selection);
    // A selection gets no placeholder: it is handed to the site as its own target.
    EXPECT_EQ(site->started.back().target, selection);
    EXPECT_FALSE(dir->fileWithCSName(selection->filename()));
}

TEST_F(FileRepActionsTest, RenameOntoAnExactSiblingNameIsRefused) {
    add(dir, "Other.txt", TYFileType::PlainFile, site);
    app->answers = {1};
    // The refusal happens before the site is involved: the result is 0 and no rename is recorded.
    // Only an exact match is caught here, since whether "other.txt" collides with "Other.txt"
    // depends on the volume.
    EXPECT_EQ(file->changeNameTo("Other.txt"), 0);
    ASSERT_EQ(app->alerts.size(), 1u);
    EXPECT_EQ(app->alerts[0].message, "A file named Other.txt already exists!");
    EXPECT_TRUE(site->renames.empty());
    // A name differing in case is the site's business.
    EXPECT_EQ(file->changeNameTo("other.txt"), 1);
    EXPECT_EQ(site->renames, (std::vector<std::string>{"other.txt"}));
}

// ---- the replace question of one rep -------------------------------------------------------

TEST_F(FileRepActionsTest, ReplaceQuestionOfASingleRep) {
    auto target = add(root, "dest", TYFileType::Folder, site);
    auto existing = add(target, "report.txt", TYFileType::PlainFile, site);
    platform::UserDefaults::standard().set("TYOverwriteWarning", platform::Value(true));
    const std::string key = "7_1";
    // Replace: the existing rep is to be replaced.
    app->answers = {1};
    TYFileRep::RepArray replaced;
    // The result holds the reps to transfer, and the third argument collects the ones they will
    // replace. Both are needed, as the replaced rep is the child of the target folder, not the
    // incoming file.
    auto reps = file->assembleFilesForOp(Op::Copy, target, &replaced, key);
    ASSERT_TRUE(reps);
    EXPECT_EQ(*reps, TYFileRep::RepArray{file});
    EXPECT_EQ(replaced, TYFileRep::RepArray{existing});
    ASSERT_EQ(app->alerts.size(), 1u);
    EXPECT_EQ(app->alerts[0].key, key);
    EXPECT_EQ(app->alerts[0].title, "File Transfer");
    EXPECT_EQ(app->alerts[0].alternateButton, "Stop");
    // One rep leads to at most one question, so no offer to apply the answer to further ones is
    // made.
    EXPECT_FALSE(app->hadRepeat[0]);
    // Stop: nothing to do.
    app->answers = {0};
    // Stop gives an empty optional, which a caller must tell apart from a list of reps. The list
    // of replaced reps may be left out by passing null.
    EXPECT_FALSE(file->assembleFilesForOp(Op::Move, target, nullptr, key));
    // No question: links into the own folder, other codes, the warning off.
    EXPECT_TRUE(file->assembleFilesForOp(Op::DropLink, dir, nullptr, key));
    EXPECT_TRUE(file->assembleFilesForOp(Op::Compress, target, nullptr, key));
    platform::UserDefaults::standard().set("TYOverwriteWarning", platform::Value(false));
    EXPECT_TRUE(file->assembleFilesForOp(Op::Copy, target, nullptr, key));
    // The count is still two, one question for Replace and one for Stop, which proves that the
    // three calls since then asked nothing.
    EXPECT_EQ(app->alerts.size(), 2u);
    EXPECT_EQ(file->assembleFileNamesForOp(Op::Copy, target, key), std::optional<std::string>("report.txt"));
}

// The words describe the existing file measured against the incoming one. Existing day 1 against
// incoming day 2 reads "older", and size 5 against 10 reads "smaller". When one side is a folder
// and the other is not, "folder" takes the place of the size word.
TEST_F(FileRepActionsTest, ComparisonMessages) {
    auto at = [](int day) { return platform::CalendarDate::fromComponents(2020, 1, day, 0, 0, 0); };
    auto target = add(root, "dest", TYFileType::Folder, site);
    auto existing = add(target, "report.txt", TYFileType::PlainFile, site);
    struct Case {
        int existingDay, incomingDay;
        double existingSize, incomingSize;
        TYFileType existingType;
        std::string expected;
    } cases[] = {
        {1, 2, 10, 10, TYFileType::PlainFile, "An older (equal size) version of /dest/report.txt already exists"},
        {3, 2, 5, 10, TYFileType::PlainFile, "A newer (smaller) version of /dest/report.txt already exists"},
        {2, 2, 20.7, 10, TYFileType::PlainFile, "An identical (bigger) version of /dest/report.txt already exists"},
        {1, 2, 20, 10, TYFileType::Folder, "An older (folder) version of /dest/report.txt already exists"},
        // A local document over a plain remote file still compares sizes.
        {3, 2, 20, 10, TYFileType::FirstDocument, "A newer (bigger) version of /dest/report.txt already exists"},
    };
    for (const auto& c : cases) {
        existing->modifyDate(at(c.existingDay));
        file->modifyDate(at(c.incomingDay));
        existing->fSize(c.existingSize);
        file->fSize(c.incomingSize);
        existing->fileType(c.existingType);
        EXPECT_EQ(file->fileComparisonMessageWithRep(existing), c.expected);
    }
    // Without a date on one side the two count as identical in age. The sizes are still those of
    // the last case, 20 against 10, hence "bigger".
    file->modifyDate(std::nullopt);
    existing->fileType(TYFileType::PlainFile);
    EXPECT_EQ(file->fileComparisonMessageWithRep(existing),
              "An identical (bigger) version of /dest/report.txt already exists");
    EXPECT_EQ(file->fileComparisonMessageWithRep(file), "");
    EXPECT_TRUE(logged("ERROR: self compare in fileComparisonMessageWithRep"));
}

// ---- drops ----------------------------------------------------------------------------------

TEST_F(FileRepActionsTest, DropTests) {
    auto sub = add(dir, "sub", TYFileType::Folder, site);
    auto deeper = add(sub, "deeper", TYFileType::Folder, site);
    auto other = add(root, "other", TYFileType::Folder, site);
    auto broken = add(root, "broken", TYFileType::Folder, site);
    auto package = add(root, "Pack.app", TYFileType::Folder, site);
    // These folders are marked valid so that a refusal comes from the reason named in its case and
    // not from an unread folder.
    for (const auto& r : {sub, deeper, other, package}) r->repStatus(TYRepStatus::Valid);
    broken->repStatus(TYRepStatus::ListingFailed);
    package->filePackage(TYFilePackageKind::Package);
    auto selectionWithOther = TYMultipleRep::newWithReps(TYFileRep::RepArray{file, other}, site);
    struct Case {
        const char* what;
        Ref<TYFileRep> receiver, dragged;
        bool link, accepts;
    } cases[] = {
        {"no dragged rep", other, nullptr, false, false},
        {"onto itself", sub, sub, false, false},
        {"onto a descendant", deeper, sub, false, false},
        {"onto its own parent", dir, sub, false, false},
        {"a link onto its own parent", dir, sub, true, true},
        {"onto a file", file, sub, false, false},
        {"onto a package", package, sub, false, false},
        {"onto a failed folder", broken, sub, false, false},
        {"a selection holding the receiver", other, selectionWithOther, false, false},
        {"into another folder", other, sub, false, true},
        {"a file into another folder", other, file, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The flag is reset for each case, so a true value can only come from this call. It is
        // looked at only after an accepted drop.
        bool sameVolume = false;
        EXPECT_EQ(c.receiver->canAcceptFileDrop(c.dragged, c.link, &sameVolume), c.accepts);
        if (c.accepts) {
            EXPECT_TRUE(sameVolume);
        }
    }
}

// The code of a drop depends on where both ends live. Within one site the drag mode becomes
// DropLink, Move or Copy, and a mode that is already an operation code, such as Download, is
// passed through. Between sites the mode gives way to a transfer code chosen by direction.
TEST_F(FileRepActionsTest, DropCodesFollowTheSites) {
    auto remote = makeSite();
    auto remoteRoot = remote->directoryForPath("/");
    auto remoteFile = add(remoteRoot, "r.txt", TYFileType::PlainFile, remote);
    struct LocalSite : TestSite {
        int isLocal() const override { return 1; }
    };
    auto local = platform::make<LocalSite>();
    ASSERT_TRUE(local->init());
    // This site is not made by makeSite(), so it is initialised and given the fixture's operation
    // class by hand.
    local->operationClass = operationClass;
    auto localDir = local->directoryForPath("/l");
    auto localFile = add(localDir, "l.txt", TYFileType::PlainFile, local);
    // A local rep of the local site (local reps answer isLocal).
    struct LocalRep : TYFileRep {
        int isLocal() const override { return 1; }
    };
    auto localFolder = TYFileRep::newWithType<LocalRep>(TYFileType::Folder, "m", local);
    localFolder->parent(localDir);
    // Parent and child are linked in both directions by hand: parent() sets the way up and
    // addFileRep() the way down.
    localDir->addFileRep(localFolder);
    auto localItem = TYFileRep::newWithType<LocalRep>(TYFileType::PlainFile, "i.txt", local);
    localItem->parent(localDir);
    localDir->addFileRep(localItem);
    struct Case {
        Ref<TYFileRep> receiver, dragged;
        int mode;
        Op code;
        std::string entry;
    } cases[] = {
        {localFolder, localItem, TYDropModeLink, Op::DropLink, "fileOp"},
        {localFolder, localItem, TYDropModeMove, Op::Move, "fileOp"},
        {localFolder, localItem, TYDropModeCopy, Op::Copy, "fileOp"},
        {localFolder, localItem, Op::Download, Op::Download, "fileOp"},
        {remoteRoot, localItem, TYDropModeCopy, Op::LocalToRemotePrepare, "localToRemote"},
        {localFolder, remoteFile, TYDropModeCopy, Op::RemoteToLocalPrepare, "remoteToLocal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        c.receiver->remoteFileDropped(c.dragged, c.mode);
        // A transfer is started by the remote site in either direction, so both kinds are looked
        // for there. Only operations within the local site are recorded by that site itself.
        auto* started = &local->started;
        if (c.entry == "localToRemote") started = &remote->started;
        if (c.entry == "remoteToLocal") started = &remote->started;
        ASSERT_FALSE(started->empty());
        EXPECT_EQ(started->back().entry, c.entry);
        EXPECT_EQ(panel->rows.back()->op_, c.code);
        panel->rows.clear();
    }
    // Two remote sites.
    auto third = makeSite();
    auto thirdRoot = third->directoryForPath("/");
    // Between two remote sites the receiver's site does the starting; the dragged file's site is
    // only the source.
    thirdRoot->remoteFileDropped(remoteFile, TYDropModeCopy);
    ASSERT_FALSE(third->started.empty());
    EXPECT_EQ(third->started.back().entry, "remoteToRemote");
    EXPECT_EQ(panel->rows.back()->op_, Op::RemoteToRemotePrepare);
    // A refused start ends the row at once.
    panel->rows.clear();
    third->startAnswer = 0;
    thirdRoot->remoteFileDropped(remoteFile, TYDropModeCopy);
    EXPECT_TRUE(panel->rows.empty());
    // TearDown unloads only the fixture's own site, so the three made here are unloaded by the
    // test. The conversion to a common type lets them share one list.
    for (const auto& s : {Ref<TestSite>(remote), Ref<TestSite>(third), Ref<TestSite>(local)}) s->unload();
}

// ---- group, owner, owners --------------------------------------------------------------------

TEST_F(FileRepActionsTest, GroupAndOwnerStartTheirOperations) {
    // The second argument asks for the change to be applied to the contents too and reaches the
    // site as recursive.
    file->setGroup("staff", 1);
    file->setOwner("root", 0);
    ASSERT_EQ(site->started.size(), 2u);
    EXPECT_EQ(site->started[0].entry, "setGroup");
    EXPECT_EQ(site->started[0].name, "staff");
    EXPECT_EQ(site->started[0].recursive, 1);
    EXPECT_EQ(site->started[1].entry, "setOwner");
    EXPECT_EQ(site->started[1].name, "root");
    EXPECT_EQ(panel->rows.size(), 2u);
    EXPECT_EQ(panel->rows[0]->op_, Op::SetGroup);
    EXPECT_EQ(panel->rows[1]->op_, Op::SetOwner);
    // Refused: the row ends.
    panel->rows.clear();
    site->startAnswer = 0;
    file->setGroup("wheel", 0);
    EXPECT_TRUE(panel->rows.empty());
}

TEST_F(FileRepActionsTest, OwnerNamesOfChildrenThenTheFolder) {
    auto a = add(dir, "a", TYFileType::PlainFile, site);
    auto b = add(dir, "b", TYFileType::PlainFile, site);
    a->fileOwner("zoe");
    b->fileOwner("adam");
    file->fileOwner("zoe");
    dir->fileOwner("root");
    // Children in dictionary order: a, b, report.txt.
    EXPECT_EQ(dir->ownerNames(), (StringArray{"zoe", "adam", "root"}));
}

}   // namespace

// ---- local paths, downloads, external drops ---------------------------------------------------

namespace {

// The local disk as far as these actions need it: reps for the paths of a
// list (others have none); folders whose listing the test allows become
// valid when read.
class PathSite : public TestSite {
public:
    // Paths in missing get no rep at all. Paths in readable become valid when their folder is
    // read; a folder in neither set has a rep but keeps its status after reading.
    std::set<std::string> missing, readable;
    int listings = 0;
    int isLocal() const override { return 1; }
    Ref<TYFileRep> repForPath(const std::string& path) override {
        return missing.count(path) ? nullptr : TestSite::repForPath(path);
    }
    int validateDirectory(const Ref<TYFileRep>& rep, const std::string& key, TYOpCode op) override {
        // Failed readings are counted as well, so a test can tell one attempt from repeated ones.
        ++listings;
        if (readable.count(rep->fullPath())) rep->repStatus(TYRepStatus::Valid);
        return TestSite::validateDirectory(rep, key, op);
    }
};

// Adds a local site and a scratch directory on the real disk to the fixture. The application
// double hands out this local site, which is how paths given to a remote folder are turned into
// reps.
class LocalPathActionsTest : public FileRepActionsTest {
protected:
    Ref<PathSite> local = platform::make<PathSite>();
    std::string scratch;
    void SetUp() override {
        FileRepActionsTest::SetUp();
        ASSERT_TRUE(local->init());
        local->operationClass = operationClass;
        app->localSite = local;
        std::string pattern = testsupport::TempPath("ty-actions-XXXXXX");
        // mkdtemp writes the chosen name over the X characters in place, so it needs a writable
        // buffer, and the scratch path can be taken only afterwards.
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        scratch = pattern;
    }
    void TearDown() override {
        platform::UserDefaults::standard().remove("TYDownloadDirectory");
        // The application lets go of the local site before it is unloaded, and the base fixture,
        // which owns the application's other state, is taken down last.
        app->localSite.reset();
        local->unload();
        std::filesystem::remove_all(scratch);
        FileRepActionsTest::TearDown();
    }
};

TEST_F(LocalPathActionsTest, CopyingLocalPaths) {
    const std::string home = platform::FileManager::homeDirectory();
    // The home folder with a code that has a short name: asked; Abort.
    app->answers = {1};
    dir->copyLocalPath({home}, Op::LocalToRemotePrepare);
    ASSERT_EQ(app->alerts.size(), 1u);
    EXPECT_EQ(app->alerts[0].message, "You are about to Transfer your Home Folder, are you sure?");
    EXPECT_TRUE(site->started.empty());
    // With a drag operation as the code nothing is asked.
    app->alerts.clear();
    // The drag mode ends up as LocalToRemotePrepare all the same, as the row shows below. The
    // question is decided by the code passed in, not by the one that results.
    dir->copyLocalPath({home}, TYDropModeCopy);
    EXPECT_TRUE(app->alerts.empty());
    ASSERT_EQ(site->started.size(), 1u);
    EXPECT_EQ(site->started[0].entry, "localToRemote");
    auto selection = std::dynamic_pointer_cast<TYLocalMultipleRep>(site->started[0].source);
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->filePathArray(), StringArray{home});
    EXPECT_EQ(panel->rows.back()->op_, Op::LocalToRemotePrepare);

    // A path without a rep: Continue goes on with the others (offered only
    // with several paths), Abort ends.
    local->missing = {"/gone"};
    site->started.clear();
    app->answers = {0};
    dir->copyLocalPath({"/gone", "/a/x"}, Op::LocalToRemotePrepare);
    EXPECT_EQ(app->alerts.back().message, "Copying Failed: Cannot Find /gone");
    EXPECT_EQ(app->alerts.back().alternateButton, "Continue");
    ASSERT_EQ(site->started.size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<TYFileRep>(site->started[0].source)->filePathArray(), StringArray{"/a/x"});
    app->answers = {1};
    dir->copyLocalPath({"/a/y", "/gone"}, Op::LocalToRemotePrepare);
    // Abort drops the whole list, even /a/y, which was found before the missing path came up. The
    // single start is the one from the earlier call.
    EXPECT_EQ(site->started.size(), 1u);
    app->answers = {1};
    dir->copyLocalPath({"/gone"}, Op::LocalToRemotePrepare);
    // With a single path there is nothing left to go on with, so the alternate button has no
    // title.
    EXPECT_EQ(app->alerts.back().alternateButton, "");
    EXPECT_EQ(site->started.size(), 1u);

    // Saving back: the last path's rep goes into the document's folder.
    site->started.clear();
    file->copyLocalPath({"/a/first", "/a/edited"}, Op::SaveBackPrepare);
    ASSERT_EQ(site->started.size(), 1u);
    EXPECT_EQ(site->started[0].entry, "localToRemote");
    EXPECT_EQ(site->started[0].op, Op::SaveBackPrepare);
    EXPECT_EQ(site->started[0].target, dir);
    EXPECT_EQ(std::dynamic_pointer_cast<TYFileRep>(site->started[0].source)->fullPath(), "/a/edited");
}

TEST_F(LocalPathActionsTest, DownloadsGoIntoTheDownloadFolder) {
    const std::string folder = scratch + "/downloads";
    platform::UserDefaults::standard().set("TYDownloadDirectory", platform::Value(folder));
    // The folder does not exist yet at this point, so the download has to create it before it can
    // serve as the target.
    EXPECT_TRUE(file->download());
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    ASSERT_EQ(site->started.size(), 1u);
    EXPECT_EQ(site->started[0].entry, "remoteToLocal");
    EXPECT_EQ(site->started[0].op, Op::Download);
    EXPECT_EQ(site->started[0].source, file);
    EXPECT_EQ(site->started[0].target->fullPath(), folder);
    EXPECT_GE(local->listings, 1);   // the folder was read again

    struct Case {
        std::string folder, message;
    } cases[] = {
        {scratch + "/plain", scratch + "/plain exists, but it is not a directory. Please designate another download "
                                       "directory in the Preferences Panel!"},
        {scratch + "/plain/below", "Cannot create download directory " + scratch + "/plain/below, download aborted!"},
    };
    // This plain file causes both failures: the first case names the file itself, and the second
    // names a folder below it, which cannot be created because its parent is not a directory.
    std::ofstream(scratch + "/plain") << "x";
    for (const auto& c : cases) {
        platform::UserDefaults::standard().set("TYDownloadDirectory", platform::Value(c.folder));
        app->answers = {1};
        EXPECT_FALSE(file->download());
        EXPECT_EQ(app->alerts.back().message, c.message);
    }
    // The only start is the successful one from the beginning; neither failed case reached the
    // site.
    EXPECT_EQ(site->started.size(), 1u);
}

TEST_F(LocalPathActionsTest, TheDefaultDownloadFolderIsTheUsersDownloads) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because the pointer from getenv need not survive the setenv that
    // follows. The optional keeps a variable that was unset apart from one that was empty.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);
    const std::string home = platform::FileManager::homeDirectory();
    EXPECT_EQ(TYFileRep::downloadDirectory(), home + "/Downloads");
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before it is read below. The literal is split after the last escape because the "c" that
    // follows is a hexadecimal digit and would otherwise become part of it.
    std::ofstream(scratch + "/user-dirs.dirs")
        << "# written by a test\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_DOWNLOAD_DIR=\"$HOME/T\xc3\xa9l\xc3\xa9"
           "chargements\"\n";
    EXPECT_EQ(TYFileRep::downloadDirectory(), home + "/T\xc3\xa9l\xc3\xa9"
                                                     "chargements");
    // The environment belongs to the whole process, so the earlier state is put back for later
    // tests. The checks above do not leave the function when they fail, so this point is still
    // reached.
    if (saved)
        ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(LocalPathActionsTest, ExternalItemsAreLookedUpInTheirFolder) {
    auto readableDir = local->directoryForPath("/ext");
    add(readableDir, "item", TYFileType::PlainFile, local);
    local->readable = {"/ext"};
    EXPECT_TRUE(dir->canAcceptExternalPaths({"/ext/item"}, nullptr));
    // The folder can be read here, but it has no such child. Being readable is not enough; the
    // item itself must be in the listing.
    EXPECT_FALSE(dir->canAcceptExternalPaths({"/ext/missing"}, nullptr));
    // An unreadable folder is read once, then refused.
    const int before = local->listings;
    EXPECT_FALSE(dir->canAcceptExternalPaths({"/locked/item"}, nullptr));
    EXPECT_EQ(local->listings - before, 1);
    // An empty list is refused, and so is a receiver that is a plain file, even for an item that
    // /work accepted above.
    EXPECT_FALSE(dir->canAcceptExternalPaths({}, nullptr));
    EXPECT_FALSE(file->canAcceptExternalPaths({"/ext/item"}, nullptr));
}

}   // namespace
