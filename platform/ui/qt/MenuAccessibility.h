// Private to platform/ui: what assistive technologies read of menus.
#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace platform::ui::detail {

// The interface of the application, which lists the menus open with no bar
// or menu above them (context menus, pop-up buttons' menus) after its
// windows, and that of a menu, which lists its items as its own: one item
// is in the menus of every window's bar at once. nullptr for other objects.
QAccessibleInterface* menuAccessible(const QString& className, QObject* object);

}   // namespace platform::ui::detail
