/*
 * Keeps one permission bit's state together with the image that shows it. Clicks and the matrix's
 * own settings both end in setBState, so the two change together.
 */
#include "tessaray/filetypes/TYPermissionCell.h"

#include "tessaray/views/TYImage.h"

namespace tessaray {

namespace {

// The named image of a state: "X" cleared, "check" set, "Dash" unchanged.
void showState(TYPermissionCell& cell, int state) {
    static const char* const names[] = {"X", "check", "Dash"};
    auto image = TYImage::named(names[state]);
    cell.setImage(image ? image->image() : nullptr);
}

}   // namespace

TYPermissionCell::TYPermissionCell() {
    setButtonType(platform::ui::ButtonType::Toggle);
    setBordered(false);
    setImagePosition(platform::ui::ImagePosition::ImageOverlaps);
    showState(*this, bState_);
}

platform::Ref<platform::ui::Cell> TYPermissionCell::copy() const { return std::make_shared<TYPermissionCell>(*this); }

// From 1 the next state is (1 + 1) % 2 = 0 with two states, but 2 with three.
void TYPermissionCell::setState(int) { setBState((bState_ + 1) % numStates_); }

void TYPermissionCell::setBState(int state) {
    bState_ = state;
    if (state >= Cleared && state <= Unchanged) showState(*this, state);
}

// A count below 1 becomes 1, since the next click takes a remainder by it.
void TYPermissionCell::setState(int state, int numStates) {
    numStates_ = numStates > 0 ? numStates : 1;
    setBState(state);
}

}   // namespace tessaray
