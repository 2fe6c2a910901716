// One permission bit of the inspector's permission matrix: an image button
// with two states (0 cleared, 1 set) or three (2 unchanged, for a change
// that goes to several items). Every click moves it to its next state:
// 0, 1, 0 ... or 0, 1, 2, 0 ... The image shows the state: "X", "check",
// "Dash".
//
// Threads: main thread only.
#pragma once

#include "platform/ui/ButtonCell.h"

namespace tessaray {

class TYPermissionCell : public platform::ui::ButtonCell {
public:
    enum : int { Cleared = 0, Set = 1, Unchanged = 2 };

    TYPermissionCell();
    platform::Ref<platform::ui::Cell> copy() const override;

    // The cell's own state (not the button's on/off).
    int state() const { return bState_; }
    // Ignores the value: a click (or anything that sets the state) moves
    // the cell to its next state.
    void setState(int ignored) override;
    // Stores the state and shows its image (another value keeps the image).
    void setBState(int state);
    void setState(int state, int numStates);
    int numStates() const { return numStates_; }

private:
    int bState_ = Cleared;
    int numStates_ = 2;
};

}   // namespace tessaray
