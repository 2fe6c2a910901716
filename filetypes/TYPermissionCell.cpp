/*
 * Shows a permission state as a cross, a check mark or a dash and steps from one to the next.
 * Changes of bState_ go through setBState, which also swaps the picture.
 */
#include "filetypes/TYPermissionCell.h"

#include "platform/ui/Image.h"

namespace tessaray {

namespace {

// The image of a state, with a text of its own while the image is missing.
void showState(TYPermissionCell& cell, int state) {
    static const char* const names[] = {"X", "check", "Dash"};
    static const char* const texts[] = {"\u2717", "\u2713", "\u2013"};
    auto image = platform::ui::Image::named(names[state]);
    cell.setImage(image);
    cell.setTitle(image ? "" : texts[state]);
}

} // namespace

TYPermissionCell::TYPermissionCell() {
    setButtonType(platform::ui::ButtonType::Toggle);
    setBordered(false);
    setImagePosition(platform::ui::ImagePosition::ImageOverlaps);
    showState(*this, bState_);
}

platform::Ref<platform::ui::Cell> TYPermissionCell::copy() const { return std::make_shared<TYPermissionCell>(*this); }

// The argument is ignored. From state 1, two states lead back to 0; three lead to 2 and then 0.
void TYPermissionCell::setState(int) { setBState((bState_ + 1) % numStates_); }

void TYPermissionCell::setBState(int state) {
    bState_ = state;
    // Other values are stored but must not index the name tables.
    if (state >= Cleared && state <= Unchanged) showState(*this, state);
}

void TYPermissionCell::setState(int state, int numStates) {
    // At least 1, as setState divides by it.
    numStates_ = numStates > 0 ? numStates : 1;
    setBState(state);
}

} // namespace tessaray
