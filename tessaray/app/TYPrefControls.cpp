/*
 * Stateless wrappers that test the control reference before each use and turn flags into button
 * states or stored text, and encodings into pop-up items. The encoding pop-up takes two steps in
 * order: fillEncodingPopup makes the items, then selectEncoding picks one by title. The tag given
 * while filling is what selectedTag reads back.
 */
#include "tessaray/app/TYPrefControls.h"

#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"

namespace tessaray::prefcontrols {

std::string text(const platform::Ref<platform::ui::TextField>& field) {
    return field ? field->stringValue() : std::string();
}

void setText(const platform::Ref<platform::ui::TextField>& field, const std::string& value) {
    if (field) field->setStringValue(value);
}

int isOn(const platform::Ref<platform::ui::Button>& box) { return box && box->state() != 0 ? 1 : 0; }

void setOn(const platform::Ref<platform::ui::Button>& box, int flag) {
    if (box) box->setState(flag ? 1 : 0);
}

std::string yesNo(int flag) { return flag ? "YES" : "NO"; }

int selectedTag(const platform::Ref<platform::ui::PopUpButton>& popup) {
    auto item = popup ? popup->selectedItem() : nullptr;
    return item ? item->tag() : 0;
}

void fillEncodingPopup(const platform::Ref<platform::ui::PopUpButton>& popup) {
    if (!popup || popup->numberOfItems() > 1) return;
    popup->removeAllItems();
    for (const auto& named : platform::TextEncoding::availableEncodingList()) {
        popup->addItemWithTitle(named.name);
        // The new item is the last one, so the tag lands on the title just added.
        if (auto item = popup->lastItem()) item->setTag(static_cast<int>(named.encoding));
    }
}

void selectEncoding(const platform::Ref<platform::ui::PopUpButton>& popup, platform::StringEncoding encoding) {
    // Finds the item only if this name equals the title used when filling.
    if (popup) popup->selectItemWithTitle(platform::TextEncoding::localizedName(encoding));
}

}   // namespace tessaray::prefcontrols
