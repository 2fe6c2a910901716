// Combo boxes: a text field with a list of values beside it. The user types
// into the field or picks a value from the list (the arrow at the right
// end); a picked value becomes the text and the selection and sends the
// action. The text and the selection are kept apart: typing changes the
// text and leaves the selected item as it was, so a caller may read either.
#pragma once

#include "platform/ui/TextField.h"

#include <string>
#include <vector>

namespace platform::ui {

class ComboBox;

// What a combo box tells its delegate (not retained), besides the text
// field's messages.
class ComboBoxDelegate : public TextFieldDelegate {
public:
    virtual void comboBoxSelectionDidChange(ComboBox&) {}
};

class ComboBox : public TextField {
public:
    ComboBox();
    explicit ComboBox(const Rect& frame);

    // --- the list -------------------------------------------------------
    void addItemWithObjectValue(const std::string& value);
    void addItemsWithObjectValues(const std::vector<std::string>& values);
    void insertItemWithObjectValue(const std::string& value, int index);
    void removeItemWithObjectValue(const std::string& value);
    void removeItemAtIndex(int index);
    void removeAllItems();
    int numberOfItems() const { return int(items_.size()); }
    // The value at the index; "" outside the list.
    std::string itemObjectValueAtIndex(int index) const;
    const std::vector<std::string>& objectValues() const { return items_; }
    // The first item equal to the value; -1 when none.
    int indexOfItemWithObjectValue(const std::string& value) const;

    // --- the selection ----------------------------------------------------
    // -1 when no item is selected.
    int indexOfSelectedItem() const { return selected_; }
    // The selected value; "" when none.
    std::string objectValueOfSelectedItem() const;
    // Selects the item and shows it as the text (-1 or an index outside the
    // list: nothing selected, the text stays).
    void selectItemAtIndex(int index);
    void selectItemWithObjectValue(const std::string& value);
    void deselectItemAtIndex(int index);

    // Picks the item as the user would: selects it, shows it, tells the
    // delegate and sends the action.
    void chooseItemAtIndex(int index);

    void setEnabled(bool flag) override;
    void drawRect(GraphicsContext& context, const Rect& dirty) override;
    // A click on the arrow shows the list.
    void mouseDown(const Event& e) override;
    void mouseDragged(const Event&) override {}
    void mouseUp(const Event&) override {}

protected:
    Rect editorFrame() const override;

private:
    Rect buttonFrame() const;
    void selectionChanged();

    std::vector<std::string> items_;
    int selected_ = -1;
};

}   // namespace platform::ui
