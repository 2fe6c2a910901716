// Private to platform/ui: the Qt side of Menu and MenuItem.
#pragma once

#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"

#include <QAction>
#include <QMenu>

struct platform::ui::Menu::Impl {
    QMenu* menu = nullptr;   // owned
};

struct platform::ui::MenuItem::Impl {
    QAction* action = nullptr;   // owned
};

namespace platform::ui::detail {

class MenuAccess {
public:
    static QMenu* qmenu(const Menu& m) { return m.impl().menu; }
    static QAction* qaction(const MenuItem& i) { return i.impl().action; }
};

// The display text of a key equivalent ("Ctrl+Shift+S").
QString keyEquivalentText(const std::string& key, unsigned modifiers);
// Whether a chosen item's action is to be sent (false while a pop-up
// button runs its menu: the button decides).
bool menuActionsSuppressed();

}   // namespace platform::ui::detail
