// The operation table: every code has an entry, the facts of an entry agree
// with each other and with the entry of its other pass, the menu tags lead
// to their ops and back, and what a site starts is what it can run.
#include "tessaray/model/TYOpInfo.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace tessaray;

namespace {

// The numbers below 60 that name no operation.
const std::set<int> kNoCode = {1, 2, 4, 5, 6, 12, 21, 33, 34};

std::string nameOf(const TYOpInfo& info) {
    return std::string(info.identifier) + " (" + std::to_string(info.code) + ")";
}

}   // namespace

TEST(OpInfoTest, EveryCodeHasOneEntryAndNoOtherNumberHasOne) {
    int previous = -1;
    std::set<std::string> identifiers;
    for (const TYOpInfo& info : opInfoTable()) {
        EXPECT_GT(static_cast<int>(info.code), previous) << nameOf(info) << ": out of order or twice";
        previous = info.code;
        EXPECT_TRUE(identifiers.insert(info.identifier).second) << nameOf(info) << ": name used twice";
        EXPECT_EQ(&opInfo(info.code), &info) << nameOf(info) << ": the look-up misses it";
    }
    for (int code = 0; code <= 59; ++code) {
        const TYOpInfo& info = opInfo(static_cast<TYOpCode>(code));
        const bool named = *info.identifier != '\0';
        EXPECT_EQ(named, !kNoCode.contains(code)) << "code " << code;
    }
    // Numbers outside the codes are a plain "File Operation".
    for (int code : {-1, 1, 21, 60, 1000}) {
        const TYOpInfo& info = opInfo(static_cast<TYOpCode>(code));
        EXPECT_STREQ(info.title, "File Operation") << code;
        EXPECT_EQ(info.shortTitle, nullptr) << code;
        EXPECT_EQ(info.pass, TYOpPass::Single) << code;
        EXPECT_EQ(info.reload, TYOpReload::None) << code;
        EXPECT_EQ(transferCodeFor(static_cast<TYOpCode>(code)), TYOpCode::None) << code;
    }
}

TEST(OpInfoTest, EveryEntryHasATitle) {
    for (const TYOpInfo& info : opInfoTable()) {
        ASSERT_NE(info.title, nullptr) << nameOf(info);
        EXPECT_NE(std::string(info.title), "") << nameOf(info);
        if (info.shortTitle) {
            EXPECT_NE(std::string(info.shortTitle), "") << nameOf(info);
        }
    }
}

TEST(OpInfoTest, TheTwoPassesOfATransferPointAtEachOther) {
    int preparing = 0;
    for (const TYOpInfo& info : opInfoTable()) {
        if (info.pass == TYOpPass::Single) {
            EXPECT_EQ(info.partner, TYOpCode::None) << nameOf(info);
            EXPECT_EQ(info.direction, TYOpDirection::None) << nameOf(info);
            EXPECT_FALSE(info.document) << nameOf(info);
            continue;
        }
        const TYOpInfo& other = opInfo(info.partner);
        EXPECT_EQ(other.partner, info.code) << nameOf(info) << " and " << nameOf(other);
        EXPECT_NE(other.pass, info.pass) << nameOf(info);
        EXPECT_NE(other.pass, TYOpPass::Single) << nameOf(info);
        EXPECT_NE(info.direction, TYOpDirection::None) << nameOf(info);
        EXPECT_EQ(other.direction, info.direction) << nameOf(info);
        EXPECT_EQ(other.document, info.document) << nameOf(info);
        EXPECT_EQ(other.localTarget, info.localTarget) << nameOf(info);
        EXPECT_EQ(other.progressSite, info.progressSite) << nameOf(info);
        if (info.pass == TYOpPass::Preparing) {
            ++preparing;
            EXPECT_EQ(transferCodeFor(info.code), info.partner) << nameOf(info);
            // The completion of a preparing pass hands the row on; it
            // reloads nothing by itself.
            EXPECT_EQ(info.reload, TYOpReload::None) << nameOf(info);
            EXPECT_FALSE(info.beepsOnSuccess || info.changesVolume) << nameOf(info);
        } else {
            EXPECT_EQ(transferCodeFor(info.code), TYOpCode::None) << nameOf(info);
        }
    }
    EXPECT_EQ(preparing, 7);
}

TEST(OpInfoTest, TraitsBelongToTheRightKindOfOp) {
    for (const TYOpInfo& info : opInfoTable()) {
        const bool transfer = info.pass == TYOpPass::Transfer;
        const bool preparing = info.pass == TYOpPass::Preparing;
        // Traits of one pass only.
        if (!transfer) {
            EXPECT_FALSE(info.checksExisting || info.resumes || info.ordersPanelFront || info.writesLocalErrors)
                << nameOf(info);
        }
        if (!preparing) {
            EXPECT_FALSE(info.relistsSource || info.recordsFolders) << nameOf(info);
        }
        // Lists remote folders again only when it reads a remote site.
        if (info.relistsSource) {
            EXPECT_TRUE(readsRemote(info.code)) << nameOf(info);
        }
        // A transfer to the local disk has a local target, and only those.
        if (info.pass != TYOpPass::Single) {
            EXPECT_EQ(info.localTarget, isDownloadOp(info.code)) << nameOf(info);
        }
        // The source's site shows the progress only of downloads.
        if (info.progressSite == TYProgressSite::Source) {
            EXPECT_TRUE(isDownloadOp(info.code)) << nameOf(info);
        }
        // A row that reloads its target is a transfer or a download.
        if (info.reload == TYOpReload::Target) {
            EXPECT_TRUE(transfer || info.code == TYOpCode::Download || info.copiesEntries) << nameOf(info);
        }
        // The two-pass codes keep their names of old.
        if (preparing) {
            EXPECT_STREQ(info.title, "Preparing for File Transfer") << nameOf(info);
        }
        EXPECT_FALSE(isRemoval(info.code) && info.copiesEntries) << nameOf(info);
        EXPECT_FALSE(createsItem(info.code) && info.overwrite != TYOverwriteCheck::Never) << nameOf(info);
    }
}

TEST(OpInfoTest, AskingBeforeReplacingFollowsTheOwnFolderRule) {
    struct Case {
        TYOpCode op;
        bool intoOwnParent;
        bool asks;
    };
    const Case cases[] = {
        {TYOpCode::Copy, true, true},        {TYOpCode::Move, false, true},       {TYOpCode::DropLink, false, true},
        {TYOpCode::DropLink, true, false},   {TYOpCode::MenuLink, true, false},   {TYOpCode::Delete, false, false},
        {TYOpCode::Duplicate, false, false}, {TYOpCode::NewFolder, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(asksBeforeReplacing(c.op, c.intoOwnParent), c.asks) << c.op << " " << c.intoOwnParent;
}

// That each tag is an item of the main menu and of the context menu, and
// which op each item starts, is checked on the real menus (app/MenuTest);
// so is each item's enabling rule, which tells the items apart there except
// New Folder and New File.
TEST(OpInfoTest, EveryMenuTagLeadsToOneOpAndBack) {
    std::set<int> tags;
    for (const TYOpInfo& info : opInfoTable()) {
        if (info.menuTag == 0) continue;
        EXPECT_TRUE(tags.insert(info.menuTag).second) << nameOf(info) << ": tag " << info.menuTag << " twice";
        EXPECT_EQ(opForMenuTag(info.menuTag), info.code) << nameOf(info);
        // A menu item acts on the clicked entries through the sites' fileOp.
        EXPECT_NE(info.kind, TYFileOpKind::None) << nameOf(info);
    }
    EXPECT_EQ(opForMenuTag(230), TYOpCode::NewFolder);
    EXPECT_EQ(opForMenuTag(235), TYOpCode::NewFile);
    // Tags of items that start no op, and no tag at all.
    for (int tag : {0, -1, 18, 200, 231, 262, 264, 280, 1000}) EXPECT_EQ(opForMenuTag(tag), TYOpCode::None) << tag;
}

// Every item that starts an op has its action, its tag and its rule; the
// archive items alone ask whether the entry is compressed.
TEST(OpInfoTest, AnOpWithAMenuItemHasItsActionAndItsRule) {
    std::set<std::string> actions;
    for (const TYOpInfo& info : opInfoTable()) {
        const bool item = info.menuTag != 0;
        EXPECT_EQ(info.menuAction != nullptr, item) << nameOf(info);
        EXPECT_EQ(info.menu.target != TYMenuTarget::None, item) << nameOf(info);
        if (info.menuAction) {
            EXPECT_TRUE(actions.insert(info.menuAction).second) << nameOf(info) << ": " << info.menuAction << " twice";
        }
        EXPECT_EQ(info.menu.archive != TYMenuArchiveState::Any, item && info.kind == TYFileOpKind::Archive)
            << nameOf(info);
    }
    EXPECT_EQ(opInfo(TYOpCode::Compress).menu.archive, TYMenuArchiveState::Plain);
    EXPECT_EQ(opInfo(TYOpCode::Decompress).menu.archive, TYMenuArchiveState::Compressed);
}

// The capability questions of each kind of site, and what a remote site
// offers its front-end starts (it never refuses it as an unknown op).
TEST(OpInfoTest, WhatEachKindOfSiteOffers) {
    struct Case {
        TYOpCode op;
        bool local, shell, ftp;
    } cases[] = {
        {TYOpCode::Compress, true, true, false}, {TYOpCode::Decompress, true, true, false},
        {TYOpCode::Duplicate, true, true, true}, {TYOpCode::SetGroup, true, true, false},
        {TYOpCode::SetOwner, true, true, false}, {TYOpCode::MoveToTrash, true, false, false},
        {TYOpCode::Delete, true, true, true},    {TYOpCode::NewFolder, true, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isOfferedOn(c.op, TYSiteKind::Local), c.local) << c.op;
        EXPECT_EQ(isOfferedOn(c.op, TYSiteKind::Shell), c.shell) << c.op;
        EXPECT_EQ(isOfferedOn(c.op, TYSiteKind::FTP), c.ftp) << c.op;
    }
    for (const TYOpInfo& info : opInfoTable()) {
        if (info.kind == TYFileOpKind::None) continue;
        if (info.offeredOn.shell) {
            EXPECT_TRUE(info.startsOn.shell) << nameOf(info);
        }
        if (info.offeredOn.ftp) {
            EXPECT_TRUE(info.startsOn.ftp) << nameOf(info);
        }
    }
}

TEST(OpInfoTest, WhatASiteStartsItCanRunAndBuild) {
    using Kind = TYFileOpKind;
    for (const TYOpInfo& info : opInfoTable()) {
        const bool started = info.startsOn.shell || info.startsOn.ftp;
        // The workers run what the front-ends start.
        if (info.startsOn.shell) {
            EXPECT_TRUE(info.runsOn.shell) << nameOf(info);
        }
        if (info.startsOn.ftp) {
            EXPECT_TRUE(info.runsOn.ftp) << nameOf(info);
        }
        // The front-ends build an op by its kind; the passes of a transfer
        // have front-ends of their own.
        EXPECT_EQ(started, info.kind != Kind::None) << nameOf(info);
        if (started) {
            EXPECT_EQ(info.pass, TYOpPass::Single) << nameOf(info);
        }
        // A file op an FTP site does not start is one it refuses with its
        // own alert, never an internal error.
        if (info.kind != Kind::None && !info.startsOn.ftp) {
            EXPECT_TRUE(info.kind == Kind::Archive || info.kind == Kind::Trash || info.kind == Kind::Link)
                << nameOf(info);
        }
        // On FTP the copies (and only they) need a second session.
        if (info.startsOn.ftp) {
            const bool copies = info.kind == Kind::Move || info.kind == Kind::Copy || info.kind == Kind::Duplicate;
            EXPECT_EQ(info.copiesEntries, copies) << nameOf(info);
        }
        // The local site's roads: the workspace does moves, copies,
        // duplicates, links and deletions; the Trash road is the Trash op's.
        if (info.localRoad == TYLocalRoad::Workspace) {
            EXPECT_TRUE(info.kind == Kind::Move || info.kind == Kind::Copy || info.kind == Kind::Duplicate ||
                        info.kind == Kind::Link || info.kind == Kind::Delete)
                << nameOf(info);
        }
        EXPECT_EQ(info.localRoad == TYLocalRoad::Trash, info.kind == Kind::Trash) << nameOf(info);
        EXPECT_EQ(isRemoval(info.code), info.kind == Kind::Delete || info.kind == Kind::Trash) << nameOf(info);
    }
}

TEST(OpInfoTest, OnlyTheUnstartedLocalCodesKeepTheirSourceHandle) {
    for (int number = -1; number <= 60; ++number) {
        const TYOpInfo& info = opInfo(static_cast<TYOpCode>(number));
        const bool keeps = number == 24 || number == 25 || number == 27 || number == 28;
        EXPECT_EQ(info.keepsSourceHandle, keeps) << number;
        if (keeps) {
            // Nothing starts them: no site front-end, worker or menu.
            EXPECT_FALSE(info.startsOn.shell || info.startsOn.ftp || info.runsOn.shell || info.runsOn.ftp) << number;
            EXPECT_EQ(info.menuTag, 0) << number;
        }
    }
}
