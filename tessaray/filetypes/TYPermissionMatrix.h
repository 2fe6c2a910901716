// The inspector's grid of permission bits: 4 rows (read, write, execute,
// the special bits) by 3 columns (owner, group, others) of permission
// cells, each tagged with its mode bit. One item (or a folder changed
// alone) shows two states per bit; several items, or a folder whose change
// goes down into its contents, show a third, unchanged, so that only the
// bits the user touches are changed everywhere.
//
// Three masks follow the user's clicks: matrixMode (bits shown set),
// noChange (bits shown unchanged; 07777 means all) and currentState (the
// bits to apply; a bit under noChange may be set there too and is masked
// when applied). The inspector applies currentState and keeps the bits of
// noChange.
//
// Threads: main thread only.
#pragma once

#include "tessaray/filetypes/TYPermissionCell.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/Matrix.h"

namespace platform::ui {
class Box;
class Button;
}   // namespace platform::ui

namespace tessaray {

class TYFileRep;

class TYPermissionMatrix : public platform::ui::Matrix, public platform::ui::InterfaceAwaking {
public:
    // Every one of the twelve permission bits.
    static constexpr int kAllBits = 07777;

    TYPermissionMatrix();
    explicit TYPermissionMatrix(const platform::ui::Rect& frame);
    static void registerClass();

    // Shows an item: several items, or a folder with the recursive flag,
    // with every bit unchanged; otherwise the item's own bits.
    void displayPerms(const platform::Ref<TYFileRep>& rep, bool isRecursive,
                      const platform::Ref<platform::ui::Box>& box = nullptr);
    // 3: to three states (the recursive box was turned on); 2: back to two.
    void convertStates(int states);
    // Records the clicked cell's new state.
    void buttonClicked(const platform::Ref<platform::Object>& sender);
    bool isDirty() const;
    void setModes(int mode);
    void clearPerms() { setModes(0); }
    void setNoChange(int mask) { noChange_ = mask; }

    int fileMode() const { return fileMode_; }
    int matrixMode() const { return matrixMode_; }
    int currentState() const { return currentState_; }
    int noChange() const { return noChange_; }
    // The cell of a mode bit.
    platform::Ref<TYPermissionCell> cellForBit(int bit) const;

    // Outlets: the inspector's Set and Revert buttons, the inspector (told
    // of every change with dataChanged:), the box that holds the matrix.
    void setButton(const platform::Ref<platform::ui::Button>& b) { setButton_ = b; }
    void revertButton(const platform::Ref<platform::ui::Button>& b) { revertButton_ = b; }
    void inspectorController(const platform::Ref<platform::Object>& c) { inspectorController_ = c; }
    platform::Ref<platform::ui::Box> unixPermBox() const { return unixPermBox_; }
    // Takes the outlets; the interface file's other check box goes.
    void awakeFromInterface(platform::ui::InterfaceFile& file) override;

    void mouseDown(const platform::ui::Event& e) override;

private:
    void setUpCells();
    // Every cell shows its bit of the mode; in three states the bits of
    // noChange show unchanged.
    void showModes(int numStates);
    void tellInspector();

    int fileMode_ = 0;
    int matrixMode_ = 0;
    int noChange_ = 0;
    int currentState_ = 0;
    platform::Ref<platform::ui::Button> setButton_, revertButton_;
    platform::Weak<platform::Object> inspectorController_;   // the inspector owns the matrix
    platform::Ref<platform::ui::Box> unixPermBox_;
};

}   // namespace tessaray
