/*
 * Prepares a numbered menu for one pop-up and turns the item picked into a number counted from 1.
 * A missing menu, window or content view answers 0, the same as no choice.
 */
#include "brimfile/ui/MenuResources.h"

#include "platform/ui/Font.h"
#include "platform/ui/FontFamilies.h"
#include "platform/ui/Menu.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace brimfile {

platform::Ref<platform::ui::Menu> GetMenuResource(std::int16_t id) { return platform::ui::Menu::menuWithNumber(id); }

int PopUpMenuResource(std::int16_t id, WindowRef window, std::int16_t top, std::int16_t left, int checked,
                      std::int16_t fontNumber, std::int16_t size) {
    auto menu = GetMenuResource(id);
    if (!menu || !window || !window->contentView()) return 0;
    // Every item of a pop-up is a choice: none waits for a target to enable it.
    menu->setAutoenablesItems(false);
    for (int i = 0; i < menu->numberOfItems(); ++i) {
        auto item = menu->itemAtIndex(i);
        item->setState(i + 1 == checked ? platform::ui::OnState : platform::ui::OffState);
        if (!item->isSeparatorItem()) item->setEnabled(true);
    }
    std::string family = platform::ui::fontFamilyName(fontNumber);
    // Without a family name the menu keeps its font; a size of 0 or less becomes 12.
    if (!family.empty()) menu->setFont(platform::ui::Font::named(family, size > 0 ? size : 12));
    platform::ui::View* content = window->contentView().get();
    // The vertical axis is flipped: in a view 400 high, a top of 30 becomes y = 370.
    platform::ui::Point at{double(left), content->frame().size.height - top};
    // Menu indexes count from 0, so checked item 3 is index 2.
    auto selected = checked > 0 ? menu->itemAtIndex(checked - 1) : nullptr;
    auto chosen = menu->popUp(content, at, selected.get());
    return chosen ? menu->indexOfItem(chosen.get()) + 1 : 0;
}

}   // namespace brimfile
