// The icon matrix as a drop target: one table of drags (from this program,
// from another, with no files) by operation mask, volume, what is under the
// pointer, a read-only volume and the matrix's own hooks, giving the answer,
// the current operation, the drop target and the open states; then the
// hover moving between cells, the pass over the dragged item and the drops.
#include "tessaray/views/IconFixture.h"

#include "tessaray/model/TYFSInfo.h"
#include "platform/core/ValueObject.h"

namespace viewertest {
namespace {

// A matrix whose drop hooks the test chooses.
class HookedMatrix : public TYIconMatrix {
public:
    using TYIconMatrix::TYIconMatrix;
    bool foreign = false, useBase = false;
    bool acceptsForeignDrops() const override { return foreign; }
    bool useBaseIfCellNotWritable() const override { return useBase; }
};

enum class Source { InsideSameVolume, InsideOtherVolume, OutsideSameVolume, OutsideOtherVolume, None };
enum class Under { Folder, File, Empty, Nothing, SecondFolder };
constexpr unsigned kEvery = TYDragOperationEvery;

class IconDropTest : public IconFixture {
protected:
    Ref<HookedMatrix> matrix;
    Ref<TYFileRep> dest, note, dest2, mover, far, src, vol;
    Ref<TYFSInfo> volumeA, volumeB;

    void SetUp() override {
        IconFixture::SetUp();
        site->local = 1;
        viewerApp->localSite = site;
        volumeA = TYFSInfo::newWithSourceRep(root);
        root->fsInfo(volumeA);
        vol = dir("vol", root);
        volumeB = TYFSInfo::newWithSourceRep(vol);
        vol->fsInfo(volumeB);
        src = dir("src");
        mover = file("mover.txt", src);
        far = file("far.txt", vol);
        for (const auto& rep : {mover, far}) rep->permissions(0666);
        dest = dir("dest");
        note = file("note.txt");
        dest2 = dir("dest2");
        matrix = iconMatrix<HookedMatrix>(1, 4, 90);
        iconAt(matrix, 0, 0).fileRep(dest);
        iconAt(matrix, 0, 1).fileRep(note);
        iconAt(matrix, 0, 3).fileRep(dest2);
        manager->currentFileRep(folder);
    }

    // Window coordinates of a point of the matrix.
    platform::ui::Point inWindow(platform::ui::Point p) const { return matrix->convertPointToView(p, nullptr); }
    platform::ui::Point over(Under under) const {
        switch (under) {
        case Under::Folder: return inWindow(iconCentre(iconAt(matrix, 0, 0)));
        case Under::File: return inWindow(iconCentre(iconAt(matrix, 0, 1)));
        case Under::Empty: return inWindow(iconCentre(iconAt(matrix, 0, 2)));
        case Under::SecondFolder: return inWindow(iconCentre(iconAt(matrix, 0, 3)));
        case Under::Nothing: {
            const auto name = iconAt(matrix, 0, 0).currentTextRect();
            return inWindow(platform::ui::Point{name.midX(), name.midY()});
        }
        }
        return {};
    }
    TYDragFacts facts(Source source, unsigned mask, Under under) {
        TYDragFacts f;
        f.sourceMask = mask;
        f.locationInWindow = over(under);
        switch (source) {
        case Source::InsideSameVolume: viewerApp->dragSource = mover; break;
        case Source::InsideOtherVolume: viewerApp->dragSource = far; break;
        case Source::OutsideSameVolume: f.filePaths = std::vector<std::string>{mover->fullPath()}; break;
        case Source::OutsideOtherVolume: f.filePaths = std::vector<std::string>{far->fullPath()}; break;
        case Source::None: break;
        }
        return f;
    }
};

TEST_F(IconDropTest, TableOfDragsOverTheMatrix) {
    struct Row {
        Source source;
        unsigned mask;
        Under under;
        bool readOnly, foreign;
        unsigned answer, currentOp;
        const char* target;   // name of globalDragTarget, "" for none
        int cellOpen;         // the open state of the cell under the pointer
        int matrixOpen;
    };
    using S = Source;
    using U = Under;
    const Row rows[] = {
        // From this program onto a folder: the cell's suggestion, or the keys' narrowing.
        {S::InsideSameVolume, kEvery, U::Folder, false, false, 4, 4, "dest", 1, 0},
        {S::InsideOtherVolume, kEvery, U::Folder, false, false, 1, 1, "dest", 1, 0},
        {S::InsideSameVolume, 1, U::Folder, false, false, 1, 1, "dest", 1, 0},
        {S::InsideSameVolume, 2, U::Folder, false, false, 2, 2, "dest", 1, 0},
        {S::InsideOtherVolume, 4, U::Folder, false, false, 4, 4, "dest", 1, 0},
        {S::InsideOtherVolume, 5, U::Folder, false, false, 2, 2, "dest", 1, 0},
        // A file, an empty cell or no icon: the matrix's folder, when the matrix takes foreign drops.
        {S::InsideSameVolume, kEvery, U::File, false, false, 15, 15, "", 0, 0},
        {S::InsideSameVolume, kEvery, U::File, false, true, 4, 4, "home", 0, 1},
        {S::InsideOtherVolume, kEvery, U::Empty, false, true, 1, 1, "home", 0, 1},
        {S::InsideSameVolume, kEvery, U::Nothing, false, false, 15, 15, "", 0, 0},
        {S::InsideOtherVolume, 4, U::Nothing, false, true, 4, 4, "home", 0, 1},
        // A read-only volume takes nothing.
        {S::InsideSameVolume, kEvery, U::Folder, true, false, 0, 4, "", 0, 0},
        {S::InsideSameVolume, kEvery, U::File, true, true, 0, 4, "", 0, 0},
        // From another program (which offers copy, link and move): a move
        // only within one volume, else a copy; narrowed by the keys.
        {S::OutsideSameVolume, 7, U::Folder, false, false, 4, 4, "dest", 1, 0},
        {S::OutsideOtherVolume, 7, U::Folder, false, false, 1, 1, "dest", 1, 0},
        {S::OutsideSameVolume, 4, U::Folder, false, false, 4, 4, "dest", 1, 0},
        {S::OutsideOtherVolume, 4, U::Folder, false, false, 1, 1, "dest", 1, 0},
        {S::OutsideOtherVolume, 1, U::Folder, false, false, 1, 1, "dest", 1, 0},
        {S::OutsideSameVolume, 2, U::Folder, false, false, 2, 2, "dest", 1, 0},
        {S::OutsideSameVolume, 5, U::Folder, false, false, 2, 2, "dest", 1, 0},
        {S::OutsideSameVolume, kEvery, U::File, false, false, 15, 15, "", 0, 0},
        {S::OutsideSameVolume, 4, U::File, false, true, 1, 1, "home", 0, 1},
        {S::OutsideSameVolume, kEvery, U::Empty, false, false, 0, 0, "", 0, 0},
        {S::OutsideOtherVolume, kEvery, U::Folder, true, false, 0, 4, "", 0, 0},
        // No file names at all: refused at once.
        {S::None, kEvery, U::Folder, false, true, 0, 0, "", 0, 0},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "row " << index++);
        viewerApp->clearDragPaths();
        volumeA->isReadOnly(row.readOnly);
        matrix->foreign = row.foreign;
        matrix->currentOp(0);
        const auto f = facts(row.source, row.mask, row.under);
        const unsigned answer = matrix->draggingEntered(f);
        EXPECT_EQ(answer, row.answer);
        if (row.source != Source::None) {
            EXPECT_EQ(matrix->currentOp(), row.currentOp);
        }
        auto target = std::dynamic_pointer_cast<TYFileRep>(viewerApp->globalDragTarget());
        EXPECT_EQ(target ? target->filename() : "", row.target);
        if (row.under != Under::Nothing) {
            const int column = row.under == Under::Folder ? 0 : row.under == Under::File ? 1 : 2;
            EXPECT_EQ(iconAt(matrix, 0, column).isOpen(), row.cellOpen);
        }
        EXPECT_EQ(matrix->isOpen(), row.matrixOpen);
        // The next update over the same place answers the same.
        if (answer != 0) {
            EXPECT_EQ(matrix->draggingUpdated(f), answer);
        }
        matrix->draggingExited(&f);
        EXPECT_EQ(matrix->lastVisitedCell(), -1);
        EXPECT_EQ(matrix->currentOp(), 4u);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(iconAt(matrix, 0, c).isOpen(), 0);
    }
}

TEST_F(IconDropTest, StraightFromOneCellToTheNextAnswersZeroOnce) {
    auto f = facts(Source::InsideSameVolume, kEvery, Under::Folder);
    EXPECT_EQ(matrix->draggingEntered(f), 4u);
    EXPECT_EQ(matrix->lastVisitedCell(), 0);
    f.locationInWindow = over(Under::SecondFolder);
    EXPECT_EQ(matrix->draggingUpdated(f), 0u);
    EXPECT_EQ(iconAt(matrix, 0, 0).isOpen(), 0);
    EXPECT_EQ(iconAt(matrix, 0, 3).isOpen(), 1);
    EXPECT_EQ(matrix->lastVisitedCell(), 3);
    EXPECT_EQ(matrix->draggingUpdated(f), 4u);
    EXPECT_EQ(viewerApp->globalDragTarget(), dest2);

    EXPECT_TRUE(matrix->performDragOperation(f));
    // A move within the site.
    ASSERT_EQ(site->started.size(), 1u);
    EXPECT_EQ(site->started[0].op, TYOpCode::Move);
    EXPECT_EQ(site->started[0].source, mover);
    EXPECT_EQ(site->started[0].target, dest2);
    EXPECT_EQ(viewerApp->dragSource, nullptr);   // the drag state is cleared
    EXPECT_EQ(iconAt(matrix, 0, 3).isOpen(), 0);
}

TEST_F(IconDropTest, OverTheDraggedItemNothingIsHoveredAndAReleaseDropsNothing) {
    auto f = facts(Source::InsideSameVolume, kEvery, Under::Folder);
    viewerApp->dragSource = note;   // the file shown in the second cell
    note->permissions(0666);
    EXPECT_EQ(matrix->draggingEntered(f), 4u);
    ASSERT_EQ(matrix->lastVisitedCell(), 0);
    f.locationInWindow = over(Under::File);
    EXPECT_EQ(matrix->draggingUpdated(f), 4u);   // the earlier suggestion
    EXPECT_EQ(matrix->lastVisitedCell(), -1);
    EXPECT_EQ(iconAt(matrix, 0, 0).isOpen(), 0);
    EXPECT_TRUE(matrix->performDragOperation(f));
    EXPECT_TRUE(site->started.empty());
    EXPECT_TRUE(panel->rows.empty());
    EXPECT_EQ(viewerApp->dragSource, nullptr);

    // Back over a folder after passing the item: that folder is hovered afresh.
    viewerApp->dragSource = note;
    f.locationInWindow = over(Under::SecondFolder);
    EXPECT_EQ(matrix->draggingUpdated(f), 4u);
    EXPECT_EQ(matrix->lastVisitedCell(), 3);
}

TEST_F(IconDropTest, OutsidePathsDropIntoTheCellWithTheDecidedOperation) {
    auto f = facts(Source::OutsideOtherVolume, 4, Under::Folder);
    EXPECT_EQ(matrix->draggingEntered(f), 1u);
    EXPECT_EQ(viewerApp->externalDraggedPaths(), std::vector<std::string>{far->fullPath()});
    EXPECT_TRUE(matrix->performDragOperation(f));
    // The paths are copied into the folder as a selection of the local site.
    ASSERT_EQ(panel->rows.size(), 1u);
    EXPECT_EQ(panel->rows[0]->op(), TYOpCode::Copy);
    EXPECT_EQ(panel->rows[0]->targetRep(), dest);
    auto selection = std::dynamic_pointer_cast<TYFileRep>(panel->rows[0]->srcRep());
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->selectedArray(), TYFileRep::RepArray{far});
    EXPECT_TRUE(viewerApp->externalDraggedPaths().empty());

    // A release over no cell drops nothing and still answers YES.
    f = facts(Source::OutsideSameVolume, 4, Under::Nothing);
    matrix->foreign = true;
    EXPECT_EQ(matrix->draggingEntered(f), 1u);
    EXPECT_TRUE(matrix->performDragOperation(f));
    EXPECT_EQ(panel->rows.size(), 1u);
}

TEST_F(IconDropTest, ARemoteViewerCopiesOutsidePathsAndKeepsTheDragToken) {
    site->local = 0;
    matrix->foreign = true;
    auto f = facts(Source::OutsideSameVolume, 4, Under::File);
    EXPECT_EQ(matrix->draggingEntered(f), 1u);
    EXPECT_EQ(matrix->currentOp(), 1u);
    matrix->draggingExited(&f);

    viewerApp->clearDragPaths();
    auto inside = facts(Source::InsideSameVolume, kEvery, Under::Folder);
    inside.dragToken = platform::box(std::string("token"));
    matrix->draggingEntered(inside);
    EXPECT_EQ(viewerGlobals().tyDragRef, inside.dragToken);
    matrix->performDragOperation(inside);
    EXPECT_EQ(viewerGlobals().tyDragRef, nullptr);
}

TEST_F(IconDropTest, RefusedCellFallsBackToTheFolderWhenTheMatrixSaysSo) {
    // Outside paths over an empty cell: the cell refuses the hover.
    matrix->foreign = true;
    auto f = facts(Source::OutsideSameVolume, 4, Under::Empty);
    EXPECT_EQ(matrix->draggingEntered(f), 0u);
    matrix->draggingExited(&f);
    matrix->useBase = true;
    EXPECT_EQ(matrix->draggingEntered(f), 1u);
    EXPECT_EQ(viewerApp->globalDragTarget(), folder);
    EXPECT_EQ(matrix->isOpen(), 1);
}

TEST(IconDropMask, LinkFlagComesOnlyFromTheLiteralBits) {
    EXPECT_FALSE(isLinkDropMask(TYDragOperationEvery));
    EXPECT_FALSE(isLinkDropMask(TYDragOperationAll));
    EXPECT_TRUE(isLinkDropMask(1u << 18));
    EXPECT_TRUE(isLinkDropMask((1u << 19) | (1u << 20)));
    EXPECT_FALSE(isLinkDropMask(1u << 19));
    EXPECT_FALSE(isLinkDropMask((1u << 18) | (1u << 31)));
}

}   // namespace
}   // namespace viewertest
