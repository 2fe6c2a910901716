// The icon matrix base: row-major tags, name navigation with wrap-around,
// hit tests by icon and (for the current cell) its wide name, selection by
// rubber band over icon squares, and the delayed click and deferred drop.
#include "tessaray/views/IconFixture.h"

namespace viewertest {
namespace {

class IconMatrixTest : public IconFixture {};

TEST_F(IconMatrixTest, TagsAreRowMajorAfterEveryRenew) {
    auto matrix = iconMatrix(1, 1);
    matrix->renewRows(3, 4);
    EXPECT_EQ(matrix->cellAtRow(2, 1)->tag(), 9);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            auto& cell = iconAt(matrix, r, c);
            EXPECT_EQ(cell.tag(), r * 4 + c);
            EXPECT_EQ(cell.parentMatrix(), matrix);
            EXPECT_DOUBLE_EQ(cell.frameRect().origin.x, matrix->cellFrameAtRow(r, c).origin.x);
        }
    matrix->renewRows(2, 2);
    EXPECT_EQ(matrix->cellAtRow(1, 1)->tag(), 3);
}

TEST_F(IconMatrixTest, NameNavigationWrapsAround) {
    auto matrix = iconMatrix(1, 3);
    std::map<std::string, Ref<TYFileRep>> reps;
    int column = 0;
    for (const char* name : {"b", "a", "c"}) {
        reps[name] = file(name);
        iconAt(matrix, 0, column++).fileRep(reps[name]);
    }
    EXPECT_EQ(matrix->nextSelectionByName(), reps["a"]);   // nothing selected
    EXPECT_EQ(matrix->previousSelectionByName(), reps["c"]);
    struct Case {
        const char* selected;
        const char* next;
        const char* previous;
    };
    for (const Case& c : {Case{"a", "b", "c"}, Case{"b", "c", "a"}, Case{"c", "a", "b"}}) {
        SCOPED_TRACE(c.selected);
        matrix->selectedCell(matrix->selectCellWithRep(reps[c.selected]));
        EXPECT_EQ(matrix->nextSelectionByName(), reps[c.next]);
        EXPECT_EQ(matrix->previousSelectionByName(), reps[c.previous]);
    }
    auto empty = iconMatrix(1, 1);
    EXPECT_EQ(empty->nextSelectionByName(), nullptr);
}

TEST_F(IconMatrixTest, WideNameOfTheCurrentCellIsHitOverItsNeighbour) {
    auto matrix = iconMatrix(1, 3, 60);
    auto left = file(std::string(30, 'n') + ".txt");
    auto right = file("r");
    iconAt(matrix, 0, 0).fileRep(left);
    iconAt(matrix, 0, 2).fileRep(right);
    auto& neighbour = iconAt(matrix, 0, 1);
    neighbour.fileRep(file("m"));

    // On the neighbour's icon: the neighbour.
    EXPECT_EQ(matrix->cellHitAtLocation(iconCentre(neighbour), nullptr, nullptr, true), matrix->cellAtRow(0, 1));
    // Beside the neighbour's short name, on the name line: nothing yet.
    const double nameY = neighbour.currentTextRect().midY();
    const platform::ui::Point besideName{neighbour.frameRect().origin.x + 3, nameY};
    EXPECT_EQ(matrix->cellHitAtLocation(besideName, nullptr, nullptr, true), nullptr);
    // The left cell selected as current shows its full name over the neighbour.
    auto current = matrix->selectCellWithRep(left);
    ASSERT_EQ(current, matrix->cellAtRow(0, 0));
    ASSERT_GT(iconAt(matrix, 0, 0).currentTextRect().maxX(), besideName.x);
    EXPECT_EQ(matrix->cellHitAtLocation(besideName, nullptr, nullptr, true), current);
    // Icons only: names count for nothing.
    EXPECT_EQ(matrix->cellHitAtLocation(besideName, nullptr, nullptr, false), nullptr);
    // Outside the grid.
    EXPECT_EQ(matrix->cellHitAtLocation(platform::ui::Point{500, 5}, nullptr, nullptr, true), nullptr);
}

TEST_F(IconMatrixTest, RubberBandSelectsByIconSquareOnly) {
    auto matrix = iconMatrix(1, 3, 80);
    std::vector<Ref<TYFileRep>> reps;
    for (int c = 0; c < 3; ++c) {
        reps.push_back(file("f" + std::to_string(c)));
        iconAt(matrix, 0, c).fileRep(reps.back());
    }
    // Over the names only.
    const auto name = iconAt(matrix, 0, 0).currentTextRect();
    EXPECT_TRUE(
        matrix->selectCellsInRect(platform::ui::Rect(name.origin.x, name.origin.y, 200, name.size.height)).empty());
    EXPECT_TRUE(matrix->selectedReps().empty());
    // Over the first two icons.
    const auto a = iconCentre(iconAt(matrix, 0, 0));
    const auto b = iconCentre(iconAt(matrix, 0, 1));
    auto chosen = matrix->selectCellsInRect(platform::ui::Rect(a.x, a.y, b.x - a.x, 2));
    EXPECT_EQ(chosen, (std::vector<Ref<TYFileRep>>{reps[0], reps[1]}));
    EXPECT_EQ(matrix->selectedReps(), chosen);
    ASSERT_NE(manager->currentFileRep(), nullptr);
    EXPECT_TRUE(manager->currentFileRep()->isMultiple());
    manager->currentFileRep(folder);
    // Removing the selected cells one by one ends at the shown folder.
    EXPECT_EQ(matrix->removeToSelections(matrix->cellAtRow(0, 0)), reps[1]);
    EXPECT_EQ(matrix->removeToSelections(matrix->cellAtRow(0, 1)), folder);
}

TEST_F(IconMatrixTest, DelayedClickActsOnlyOnACellStillInTheMatrix) {
    auto matrix = iconMatrix(1, 2);
    std::vector<Ref<platform::ui::Cell>> acted;
    auto kept = matrix->cellAtRow(0, 0);
    matrix->performDelayedClick(kept, [&](const Ref<platform::ui::Cell>& cell) { acted.push_back(cell); });
    clock->advance(0.5);
    EXPECT_TRUE(acted.empty());
    clock->advance(0.2);
    EXPECT_EQ(acted, std::vector<Ref<platform::ui::Cell>>{kept});

    // A reload discards every cell: the click that waited does nothing.
    auto gone = matrix->cellAtRow(0, 1);
    matrix->performDelayedClick(gone, [&](const Ref<platform::ui::Cell>& cell) { acted.push_back(cell); });
    matrix->renewRows(0, 0);
    matrix->removeAllCells();
    matrix->renewRows(1, 2);
    clock->advance(1);
    EXPECT_EQ(acted.size(), 1u);
}

TEST_F(IconMatrixTest, DeferredDropHoldsItsRepsAndSkipsATerminatedView) {
    auto matrix = iconMatrix(1, 1);
    std::vector<std::pair<Ref<platform::Object>, Ref<TYFileRep>>> drops;
    auto drop = [&](const Ref<platform::Object>& s, const Ref<TYFileRep>& t) { drops.emplace_back(s, t); };
    platform::Weak<TYFileRep> weakSource, weakTarget;
    {
        auto source = TYFileRep::newWithType(TYFileType::PlainFile, "loose", site);
        auto target = TYFileRep::newWithType(TYFileType::Folder, "into", site);
        weakSource = source;
        weakTarget = target;
        matrix->performDeferredDrop(source, target, drop);
    }
    EXPECT_FALSE(weakSource.expired());   // held for the pause
    clock->advance(0.4);
    EXPECT_TRUE(drops.empty());
    clock->advance(0.2);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].second->filename(), "into");
    drops.clear();
    EXPECT_TRUE(weakSource.expired());

    matrix->performDeferredDrop(file("x"), folder, drop);
    matrix->hasTerminated(1);
    clock->advance(1);
    EXPECT_TRUE(drops.empty());
}

}   // namespace
}   // namespace viewertest
