/*
 * Shows an item's permission bits as a grid of cells and collects the user's changes to them as
 * bit masks. displayPerms loads the masks from an item, a click changes them in buttonClicked, and
 * tellInspector then passes the news on. fileMode_ holds the item's own bits, matrixMode_ the
 * wanted ones and noChange_ the bits to leave alone, which matters only for three-state cells.
 * convertStates carries pending changes over between the two-state and the three-state form.
 */
#include "tessaray/filetypes/TYPermissionMatrix.h"

#include "tessaray/model/TYFileRep.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "tessaray/views/TYViewerGlobals.h"

namespace tessaray {

namespace {

using platform::ui::Rect;

// The mode bit of each cell: rows read, write, execute, special; columns
// owner, group, others.
constexpr int kBits[4][3] = {
    {0400, 040, 04},
    {0200, 020, 02},
    {0100, 010, 01},
    {04000, 02000, 01000},
};

constexpr double kCellWidth = 41, kCellHeight = 17, kSpacing = 1;

}   // namespace

// Three columns of 41 with two gaps of 1 give a width of 125; four rows of 17 with three gaps give
// a height of 71.
TYPermissionMatrix::TYPermissionMatrix()
    : TYPermissionMatrix(Rect(0, 0, 3 * kCellWidth + 2 * kSpacing, 4 * kCellHeight + 3 * kSpacing)) {}

TYPermissionMatrix::TYPermissionMatrix(const Rect& frame) : Matrix(frame, platform::ui::MatrixMode::Highlight) {
    setUpCells();
}

void TYPermissionMatrix::registerClass() {
    auto& registry = platform::ClassRegistry::shared();
    if (!registry.contains("TYPermissionMatrix")) registry.registerClass<TYPermissionMatrix>("TYPermissionMatrix");
    if (!registry.contains("TYPermissionCell")) registry.registerClass<TYPermissionCell>("TYPermissionCell");
}

void TYPermissionMatrix::setUpCells() {
    setCellClass(cellClassOf<TYPermissionCell>());
    setCellSize(platform::ui::Size{kCellWidth, kCellHeight});
    setIntercellSpacing(platform::ui::Size{kSpacing, kSpacing});
    setAllowsEmptySelection(true);
    setBackgroundColor(viewerGlobals().bckgdColor);
    setDrawsBackground(true);
    renewRows(4, 3);
    // The tag is the mode bit itself, so showModes and buttonClicked use it directly as a mask and
    // cellForBit finds the cell by it.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) cellAtRow(r, c)->setTag(kBits[r][c]);
    setAction(platform::Selector::method<TYPermissionMatrix>("buttonClicked:", &TYPermissionMatrix::buttonClicked));
}

platform::Ref<TYPermissionCell> TYPermissionMatrix::cellForBit(int bit) const {
    return std::dynamic_pointer_cast<TYPermissionCell>(cellWithTag(bit));
}

void TYPermissionMatrix::awakeFromInterface(platform::ui::InterfaceFile& file) {
    file.takeOutlet(setButton_, "setButton", this);
    file.takeOutlet(revertButton_, "revertButton", this);
    file.takeOutlet(unixPermBox_, "unixPermBox", this);
    if (auto inspector = file.outlet("inspectorController", this)) inspectorController_ = inspector;
    // The other systems' permission box has no place here.
    if (auto box = file.outlet<platform::ui::View>("winPermButton", this)) box->removeFromSuperview();
}

void TYPermissionMatrix::mouseDown(const platform::ui::Event& e) {
    // Every click goes to the matrix itself.
    setTarget(selfAs<TYPermissionMatrix>());
    // The target has to be in place before the base class handles the click, so that the action
    // reaches buttonClicked here.
    Matrix::mouseDown(e);
}

void TYPermissionMatrix::showModes(int numStates) {
    for (const auto& cell : cells()) {
        auto permission = std::dynamic_pointer_cast<TYPermissionCell>(cell);
        if (!permission) continue;
        const int bit = permission->tag();
        int state = matrixMode_ & bit ? TYPermissionCell::Set : TYPermissionCell::Cleared;
        if (numStates == 3 && (noChange_ & bit)) state = TYPermissionCell::Unchanged;
        permission->setState(state, numStates);
    }
    setNeedsDisplay();
}

void TYPermissionMatrix::displayPerms(const platform::Ref<TYFileRep>& rep, bool isRecursive,
                                      const platform::Ref<platform::ui::Box>&) {
    if (!rep) return;
    if (rep->isMultiple() || (rep->isDirectory() && isRecursive)) {
        for (const auto& cell : cells())
            if (auto permission = std::dynamic_pointer_cast<TYPermissionCell>(cell))
                permission->setState(TYPermissionCell::Unchanged, 3);
        // matrixMode_ keeps its old bits here; with the whole mask in noChange_, convertStates
        // filters them out.
        noChange_ = kAllBits;
        // A folder keeps its own bits for the moment the box is turned off
        // again; without them that would show an earlier item's.
        if (!rep->isMultiple()) fileMode_ = rep->permissions() & kAllBits;
        setNeedsDisplay();
        return;
    }
    setModes(rep->permissions() & kAllBits);
    showModes(2);
}

// Going to three states marks the bits where fileMode_ and matrixMode_ agree as unchanged; going
// back fills those from fileMode_. With 0644 changed to 0744, only 0100 stays in matrixMode_, and
// the return gives (0644 & ~0100) | 0100 = 0744 again.
void TYPermissionMatrix::convertStates(int states) {
    if (states == 3) {
        noChange_ = fileMode_ ^ matrixMode_ ^ kAllBits;   // what the user has not changed
        matrixMode_ &= ~noChange_;
        showModes(3);
    } else {
        matrixMode_ = (fileMode_ & noChange_) | (matrixMode_ & ~noChange_);   // unchanged bits: the item's own
        noChange_ = 0;
        currentState_ = matrixMode_;
        showModes(2);
    }
    tellInspector();
}

void TYPermissionMatrix::buttonClicked(const platform::Ref<platform::Object>&) {
    auto cell = std::dynamic_pointer_cast<TYPermissionCell>(selectedCell());
    if (!cell) return;
    const int bit = cell->tag();
    switch (cell->state()) {
    case TYPermissionCell::Cleared:
        matrixMode_ &= ~bit;
        noChange_ &= ~bit;
        currentState_ &= ~bit;
        break;
    case TYPermissionCell::Set:
        matrixMode_ |= bit;
        currentState_ |= bit;
        noChange_ &= ~bit;
        break;
    case TYPermissionCell::Unchanged:
        noChange_ |= bit;
        // Unlike matrixMode_, currentState_ counts an unchanged bit as set.
        currentState_ |= bit;
        matrixMode_ &= ~bit;
        break;
    default: break;
    }
    tellInspector();
}

// The first cell's state count stands for the whole grid. With three states a bit counts as a
// change once it leaves noChange_, even if the chosen value equals the item's; with two, clicking
// a bit twice brings the masks back to equal.
bool TYPermissionMatrix::isDirty() const {
    auto first = std::dynamic_pointer_cast<TYPermissionCell>(cellAtRow(0, 0));
    if (first && first->numStates() == 3) return noChange_ != kAllBits;
    return matrixMode_ != fileMode_;
}

// Gives the three masks one value, so that isDirty answers false for two-state cells. Revert is
// switched off only along with an enabled Set button.
void TYPermissionMatrix::setModes(int mode) {
    fileMode_ = matrixMode_ = currentState_ = mode;
    if (setButton_ && setButton_->isEnabled()) {
        setButton_->setEnabled(false);
        if (revertButton_) revertButton_->setEnabled(false);
    }
}

// Without a living inspector, or with one that does not answer dataChanged:, the change stays in
// the masks and nothing is sent.
void TYPermissionMatrix::tellInspector() {
    if (auto inspector = inspectorController_.lock()) {
        const platform::Selector changed = platform::ui::Actions::named("dataChanged:");
        if (changed.respondsTo(inspector.get())) changed.perform(inspector.get(), selfAs<TYPermissionMatrix>());
    }
}

}   // namespace tessaray
