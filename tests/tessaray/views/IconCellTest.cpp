// The icon cell's layout: names fitted or shortened from the font's measure
// (with the full name as a tool tip), the selected full name kept inside the
// matrix, empty cells, the root showing the host, refreshes.
#include "tessaray/views/IconFixture.h"

#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/model/TYFSInfo.h"
#include "platform/ui/FieldEditor.h"

namespace viewertest {
namespace {

// Checks how an icon cell turns its file rep and frame into a displayed name, a text rect and a
// tool tip, and how a rename runs through the window's shared field editor. The tests put a rep
// into a cell of a small matrix, change the selection, frame or version counter, and read the
// layout back. In the rename tests, selecting comes first, then startEditing, then endEditing,
// which commits at once to the fixture's site, where the renames are recorded.
class IconCellTest : public IconFixture {};

TEST_F(IconCellTest, NameFitsExactlyOrIsShortenedWithATip) {
    const std::string name = "quarterly-report.txt";
    // A name needs its text width plus 12 points. For a text 100 wide, a cell of 112 shows it
    // whole and one of 111 shortens it.
    const double exact = textWidth(name) + 12;
    auto rep = file(name);
    auto matrix = iconMatrix(1, 1, 300);
    auto& cell = iconAt(matrix, 0, 0);
    struct Case {
        double width;
        bool shortened;
    };
    // Shortened, then exact (the tip goes), then one point short again (it comes back).
    for (const Case& c : {Case{exact - 1, true}, Case{exact, false}, Case{exact + 20, false}, Case{exact - 1, true}}) {
        SCOPED_TRACE(c.width);
        cell.frameRect(platform::ui::Rect(0, 0, c.width, TYIconCell::browserCellHeight()));
        // The frame is set first, since handing over the rep is what fits the name to the width.
        // The same rep given again is fitted afresh.
        cell.fileRep(rep);
        EXPECT_EQ(cell.didAbbreviate(), c.shortened ? 1 : 0);
        if (c.shortened) {
            EXPECT_NE(cell.displayName(), name);
            EXPECT_NE(cell.displayName().find(ellipsisString()), std::string::npos);
            EXPECT_GT(cell.toolTipTag(), 0);
            // A shortened name's rect is 5 points wider than the cell itself, while a whole name's
            // rect is as wide as the text needs.
            EXPECT_DOUBLE_EQ(cell.currentTextRect().size.width, c.width + 5);
        } else {
            EXPECT_EQ(cell.displayName(), name);
            EXPECT_EQ(cell.toolTipTag(), 0);
            EXPECT_DOUBLE_EQ(cell.currentTextRect().size.width, exact);
        }
        EXPECT_EQ(cell.textCell()->stringValue(), cell.displayName());
        // The name is centred on the cell.
        EXPECT_DOUBLE_EQ(cell.currentTextRect().origin.x,
                         static_cast<int>(c.width) / 2 - cell.currentTextRect().size.width / 2);
    }
}

TEST_F(IconCellTest, SelectedNameIsWholeAndStaysInsideTheMatrix) {
    // Three cells of 60 points; long names do not fit.
    const std::string longName = "longer-name.txt";
    auto matrix = iconMatrix(1, 3, 60);
    // These two bounds keep the case meaningful: the selected name must fit the matrix's 180
    // points, yet be too long for one cell of 60.
    ASSERT_LT(textWidth(longName) + 20, 180);
    ASSERT_GT(textWidth(longName) + 12, 60);
    auto rep = file(longName);
    // The two edge columns push the name in opposite directions. The selected rect is wider than
    // 68, so centred on column 2 (x = 150) it would pass 184, beyond the matrix, and centred on
    // column 0 (x = 30) it would start below -4.
    for (int column : {2, 0}) {
        SCOPED_TRACE(column);
        auto& cell = iconAt(matrix, 0, column);
        cell.fileRep(rep);
        ASSERT_EQ(cell.didAbbreviate(), 1);
        cell.selected(true);
        EXPECT_EQ(cell.displayName(), longName);
        const auto r = cell.currentTextRect();
        // Selection widens the margin from 12 to 20 points.
        EXPECT_DOUBLE_EQ(r.size.width, textWidth(longName) + 20);
        EXPECT_LE(r.maxX(), matrix->frame().size.width + 1e-9);
        EXPECT_GE(r.origin.x, 1);
        // Deselecting must bring the shortened name back without the rep being set again.
        cell.selected(false);
        EXPECT_EQ(cell.didAbbreviate(), 1);
        EXPECT_NE(cell.displayName(), longName);
    }
    // Wider than the matrix: it starts at x = 1.
    auto& cell = iconAt(matrix, 0, 1);
    const std::string huge(80, 'w');
    cell.fileRep(file(huge));
    cell.selected(true);
    EXPECT_DOUBLE_EQ(cell.currentTextRect().origin.x, 1);
}

TEST_F(IconCellTest, EmptyCellAndTheSiteRoot) {
    auto matrix = iconMatrix(1, 2, 180);
    auto& empty = iconAt(matrix, 0, 0);
    empty.fileRep(nullptr);
    EXPECT_EQ(empty.displayName(), "");
    EXPECT_EQ(empty.textCell()->stringValue(), "");
    // With no text only a margin of 10 is left, centred at 90 in the cell of 180, hence x = 85.
    EXPECT_DOUBLE_EQ(empty.currentTextRect().size.width, 10);
    EXPECT_DOUBLE_EQ(empty.currentTextRect().origin.x, 90 - 5);

    auto& top = iconAt(matrix, 0, 1);
    top.fileRep(root);
    EXPECT_EQ(top.displayName(), site->remoteHostName());
}

TEST_F(IconCellTest, LayoutFollowsTheIconSize) {
    const double s = viewerGlobals().tyImageSize;
    EXPECT_DOUBLE_EQ(TYIconCell::browserCellHeight(), s + 26);
    auto matrix = iconMatrix(2, 2, 100);
    auto& cell = iconAt(matrix, 1, 1);
    // Row 1, column 1 of 100-point cells spans x = 100 to 200, so the centre is 150. With s = 32
    // the icon would start at 134 and the selection 10 points further left, at 124.
    const auto frame = cell.frameRect();
    EXPECT_DOUBLE_EQ(frame.origin.x, 100);
    EXPECT_DOUBLE_EQ(cell.iconOrigin().x, 150 - s / 2);
    EXPECT_DOUBLE_EQ(cell.iconOrigin().y, frame.origin.y + s + 7);
    EXPECT_DOUBLE_EQ(cell.selectedOrigin().x, 150 - (s / 2 + 10));
    const auto text = cell.currentTextRect();
    // The text's far edge stays 1 point inside the cell's height of s + 26, whatever the font's
    // height.
    EXPECT_DOUBLE_EQ(text.origin.y, frame.origin.y + s + 26 - text.size.height - 1);
}

TEST_F(IconCellTest, RefreshTakesTheNameAgainOnlyWhenTheCounterMoved) {
    auto matrix = iconMatrix(1, 1, 200);
    auto& cell = iconAt(matrix, 0, 0);
    auto rep = file("one.txt");
    cell.fileRep(rep);
    rep->currentVersion(5);
    cell.updateDisplays();
    EXPECT_EQ(cell.currentVersion(), 5u);
    rep->filename("two.txt");
    // Copying the counter makes cell and rep agree even if setting the filename moved it, so the
    // update has no reason to read the new name.
    cell.currentVersion(rep->currentVersion());
    cell.updateDisplays();   // the counter did not move since
    EXPECT_EQ(cell.displayName(), "one.txt");
    cell.resetDisplays();   // forced
    EXPECT_EQ(cell.displayName(), "two.txt");
}

TEST_F(IconCellTest, RenameInPlaceCommitsOnlyANewFreeName) {
    // Occupies a name in the same folder, so that the third case collides with a sibling.
    file("taken.txt");
    auto matrix = iconMatrix(1, 1, 200);
    auto& cell = iconAt(matrix, 0, 0);
    struct Case {
        std::string typed;
        bool alert;   // refused: a sibling has the name
        bool renamed;
        std::string shown;
    };
    const Case cases[] = {
        {"", false, false, "old.txt"},
        {"old.txt", false, false, "old.txt"},
        {"taken.txt", true, false, "old.txt"},
        {"new name.txt", false, true, "new name.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto rep = file("old.txt");
        cell.fileRep(rep);
        cell.selected(true);
        cell.startEditing(nullptr);
        auto* editor = window->fieldEditor(false);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(cell.fEditor(), editor);
        EXPECT_TRUE(editor->isEditing());
        EXPECT_EQ(editor->superview(), matrix.get());   // a subview of the matrix meanwhile
        EXPECT_EQ(editor->string(), "old.txt");
        // Starting from -1 means a call that left the range unset would fail the checks below. The
        // 7 is the whole length of "old.txt".
        int start = -1, length = -1;
        editor->selectedRange(&start, &length);
        EXPECT_EQ(start, 0);
        EXPECT_EQ(length, 7);
        EXPECT_EQ(site->isEditing(), 1);

        editor->setString(c.typed);
        // The cell resizes both its text rect and the editor in this call, keeping them equally
        // wide while typing.
        cell.textDidChange(*editor);
        if (!c.typed.empty()) {
            EXPECT_DOUBLE_EQ(cell.currentTextRect().size.width, textWidth(c.typed) + 20);
            EXPECT_DOUBLE_EQ(editor->frame().size.width, cell.currentTextRect().size.width);
        }
        // The answer must be waiting before editing ends, because the alert is raised inside
        // endEditing.
        if (c.alert) viewerApp->answers = {1};
        editor->endEditing(platform::ui::TextMovement::Return);
        EXPECT_EQ(viewerApp->alerts.size(), c.alert ? 1u : 0u);
        viewerApp->alerts.clear();
        EXPECT_EQ(site->renames, c.renamed ? std::vector<std::string>{c.typed} : std::vector<std::string>{});
        site->renames.clear();
        EXPECT_EQ(cell.displayName(), c.shown);
        EXPECT_EQ(cell.textCell()->stringValue(), c.shown);
        EXPECT_EQ(cell.fEditor(), nullptr);
        EXPECT_EQ(site->isEditing(), 0);
        EXPECT_TRUE(matrix->subviews().empty());
        // The next case creates "old.txt" again, so this rep has to leave the folder first, under
        // whichever name it now has.
        folder->removeRep(rep);
    }
}

TEST_F(IconCellTest, ACellGivenAnotherItemWhileANameIsEditedRenamesTheItemEdited) {
    // A refill or a new layout of the grid hands the cell another item
    // while the first one's name is edited.
    auto matrix = iconMatrix(1, 1, 200);
    auto& cell = iconAt(matrix, 0, 0);
    auto edited = file("edited.txt");
    auto other = file("other.txt");
    cell.fileRep(edited);
    cell.selected(true);
    cell.startEditing(nullptr);
    auto* editor = window->fieldEditor(false);
    ASSERT_NE(editor, nullptr);
    // The editor stays open across this call. The commit must therefore go to the rep that editing
    // began with, not to the one the cell now holds.
    cell.fileRep(other);
    editor->setString("new.txt");
    editor->endEditing(platform::ui::TextMovement::Return);
    EXPECT_EQ(site->renames, std::vector<std::string>{"new.txt"});
    ASSERT_EQ(site->renamedReps.size(), 1u);
    EXPECT_EQ(site->renamedReps.front(), edited);
    // The typed name must not leak into the cell, which already shows the other item.
    EXPECT_EQ(cell.displayName(), "other.txt");
    EXPECT_EQ(site->isEditing(), 0);
    EXPECT_TRUE(matrix->subviews().empty());
}

TEST_F(IconCellTest, RenameDoesNotStartUnselectedOrOnAReadOnlyVolume) {
    auto matrix = iconMatrix(1, 1, 200);
    auto& cell = iconAt(matrix, 0, 0);
    cell.fileRep(file("a.txt"));
    cell.startEditing(nullptr);   // not selected
    EXPECT_EQ(cell.fEditor(), nullptr);
    auto info = TYFSInfo::newWithSourceRep(folder);
    info->isReadOnly(true);
    // The read-only flag sits on the folder's info, not on a.txt, and still blocks the rename of
    // the file inside it. The cell is selected this time, so the volume is the only thing left to
    // refuse.
    folder->fsInfo(info);
    cell.selected(true);
    cell.startEditing(nullptr);
    EXPECT_EQ(cell.fEditor(), nullptr);
    EXPECT_TRUE(matrix->subviews().empty());
    EXPECT_EQ(site->isEditing(), 0);
}

}   // namespace
}   // namespace viewertest
