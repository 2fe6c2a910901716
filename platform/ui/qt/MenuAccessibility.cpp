// Menus as screen readers read them. Every window's bar has menus of its
// own that hold the same items (one toolkit action per item, shared), so an
// item is read through the menu it is shown in, never through the action
// alone: an item answered once for every menu would lie on the first
// window's menu, hidden, while the second window's is open. Menus open with
// no bar above them (a context menu, the menu of a pop-up button) are
// windows of their own, listed by the application while they show.
#include "platform/ui/qt/MenuAccessibility.h"

#include <QAccessible>
#include <QAccessibleApplication>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWindow>

#include <map>
#include <vector>

namespace platform::ui::detail {

namespace {

// A title as read: the marks of its underlined letter taken out, "&&"
// read as the "&" it shows.
QString withoutMnemonics(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// What an open menu hangs from: the item of an open menu, or the title of a
// bar, that opened it. None for a context menu or a pop-up button's menu.
struct Hook {
    QWidget* holder = nullptr;   // a QMenu or a QMenuBar
    QAction* action = nullptr;
};

Hook hookOf(const QMenu* menu) {
    for (QObject* o : menu->menuAction()->associatedObjects()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && w != menu && w->isVisible() && (qobject_cast<QMenuBar*>(w) || qobject_cast<QMenu*>(w)))
            return {w, menu->menuAction()};
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* m = qobject_cast<QMenu*>(w);
        if (!m || m == menu || !m->isVisible()) continue;
        for (QAction* a : m->actions())
            if (a->menu() == menu) return {m, a};
    }
    return {};
}

// The menus that show with nothing above them, in the order of the
// toolkit's windows.
std::vector<QMenu*> freeMenus() {
    std::vector<QMenu*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* m = qobject_cast<QMenu*>(w);
        if (m && m->isVisible() && !hookOf(m).holder) out.push_back(m);
    }
    return out;
}

class MenuAccessible;

// One item as its menu shows it.
class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MenuItemAccessible(MenuAccessible* owner, QAction* action) : owner_(owner), action_(action) {}

    QAction* action() const { return action_.data(); }

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override {
        return index == 0 && action_ && action_->menu() ? QAccessible::queryAccessibleInterface(action_->menu())
                                                        : nullptr;
    }
    int childCount() const override { return action_ && action_->menu() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && action_ && action_->menu() && child->object() == action_->menu() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (!action_) return QString();
        // The name holds the key as shown, after a tab ("Save\tCtrl+S").
        if (t == QAccessible::Name) return withoutMnemonics(action_->text());
        if (t == QAccessible::Accelerator) return key();
        return QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override {
        return action_ && action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override {
        if (!action_ || action_->isSeparator() || !action_->isEnabled()) return {};
        return action_->menu() ? QStringList{showMenuAction()} : QStringList{pressAction()};
    }
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString& name) const override {
        const QString k = key();
        return name == pressAction() && !k.isEmpty() ? QStringList{k} : QStringList();
    }

private:
    QString key() const {
        if (!action_) return QString();
        const qsizetype tab = action_->text().indexOf(QLatin1Char('\t'));
        return tab < 0 ? QString() : action_->text().mid(tab + 1);
    }
    QMenu* ownerMenu() const;

    MenuAccessible* owner_;   // the menu's interface deletes its items before it goes
    QPointer<QAction> action_;
};

class MenuAccessible : public QAccessibleWidget {
public:
    explicit MenuAccessible(QMenu* menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}
    ~MenuAccessible() override {
        for (const auto& [action, id] : items_) QAccessible::deleteAccessibleInterface(id);
    }

    QMenu* menu() const { return qobject_cast<QMenu*>(object()); }

    int childCount() const override {
        QMenu* m = menu();
        return m ? int(m->actions().size()) : 0;
    }
    QAccessibleInterface* child(int index) const override {
        QMenu* m = menu();
        if (!m || index < 0 || index >= m->actions().size()) return nullptr;
        return itemFor(m->actions().at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        auto* item = dynamic_cast<const MenuItemAccessible*>(child);
        QMenu* m = menu();
        if (!item || !m || item->parent() != this) return -1;
        return int(m->actions().indexOf(item->action()));
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QMenu* m = menu();
        if (!m) return nullptr;
        QAction* a = m->actionAt(m->mapFromGlobal(QPoint(x, y)));
        return a ? itemFor(a) : nullptr;
    }
    QAccessibleInterface* parent() const override {
        QMenu* m = menu();
        if (!m || !m->isVisible()) return QAccessibleWidget::parent();
        const Hook hook = hookOf(m);
        if (auto* bar = qobject_cast<QMenuBar*>(hook.holder)) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(bar);
            return face ? face->child(int(bar->actions().indexOf(hook.action))) : nullptr;
        }
        if (auto* above = qobject_cast<QMenu*>(hook.holder)) {
            auto* face = dynamic_cast<MenuAccessible*>(QAccessible::queryAccessibleInterface(above));
            return face ? face->itemFor(hook.action) : nullptr;
        }
        return QAccessible::queryAccessibleInterface(qApp);
    }
    QString text(QAccessible::Text t) const override {
        QMenu* m = menu();
        if (t == QAccessible::Name && m && !m->title().isEmpty()) return withoutMnemonics(m->title());
        return QAccessibleWidget::text(t);
    }

    // The interface of the item of `action` in this menu, kept while the
    // item is in it.
    QAccessibleInterface* itemFor(QAction* action) const {
        QMenu* m = menu();
        if (!action || !m) return nullptr;
        // Items gone from the menu are dropped.
        for (auto it = items_.begin(); it != items_.end();) {
            auto* face = static_cast<MenuItemAccessible*>(QAccessible::accessibleInterface(it->second));
            if (!face || !face->action() || !m->actions().contains(it->first)) {
                QAccessible::deleteAccessibleInterface(it->second);
                it = items_.erase(it);
            } else {
                ++it;
            }
        }
        if (!m->actions().contains(action)) return nullptr;
        auto found = items_.find(action);
        if (found != items_.end()) return QAccessible::accessibleInterface(found->second);
        auto* face = new MenuItemAccessible(const_cast<MenuAccessible*>(this), action);
        items_[action] = QAccessible::registerAccessibleInterface(face);
        return face;
    }

private:
    mutable std::map<QAction*, QAccessible::Id> items_;
};

QMenu* MenuItemAccessible::ownerMenu() const { return owner_->menu(); }

bool MenuItemAccessible::isValid() const { return action_ && ownerMenu(); }

QWindow* MenuItemAccessible::window() const {
    QMenu* m = ownerMenu();
    return m ? m->windowHandle() : nullptr;
}

QAccessibleInterface* MenuItemAccessible::parent() const { return owner_; }

QRect MenuItemAccessible::rect() const {
    QMenu* m = ownerMenu();
    if (!m || !action_) return QRect();
    const QRect r = m->actionGeometry(action_);
    return QRect(m->mapToGlobal(r.topLeft()), r.size());
}

QAccessible::State MenuItemAccessible::state() const {
    QAccessible::State s;
    QMenu* m = ownerMenu();
    if (!m || !action_) {
        s.invalid = true;
        return s;
    }
    if (!m->isVisible() || !action_->isVisible()) {
        s.invisible = true;
        s.offscreen = true;
    }
    if (action_->isSeparator()) return s;
    s.focusable = true;
    if (m->activeAction() == action_) {
        s.focused = true;
        s.hotTracked = true;
    }
    if (action_->isCheckable()) {
        s.checkable = true;
        s.checked = action_->isChecked();
    }
    if (!action_->isEnabled()) s.disabled = true;
    if (action_->menu()) s.hasPopup = true;
    return s;
}

void MenuItemAccessible::doAction(const QString& name) {
    QMenu* m = ownerMenu();
    if (!m || !action_ || !action_->isEnabled()) return;
    if (name == showMenuAction() && action_->menu())
        m->setActiveAction(action_);
    else if (name == pressAction())
        action_->trigger();
}

class ApplicationAccessible : public QAccessibleApplication {
public:
    int childCount() const override { return QAccessibleApplication::childCount() + int(freeMenus().size()); }
    QAccessibleInterface* child(int index) const override {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows) return QAccessibleApplication::child(index);
        const std::vector<QMenu*> menus = freeMenus();
        const std::size_t i = std::size_t(index - windows);
        return i < menus.size() ? QAccessible::queryAccessibleInterface(menus[i]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (auto* m = child ? qobject_cast<QMenu*>(child->object()) : nullptr) {
            const std::vector<QMenu*> menus = freeMenus();
            for (std::size_t i = 0; i < menus.size(); ++i)
                if (menus[i] == m) return QAccessibleApplication::childCount() + int(i);
        }
        return QAccessibleApplication::indexOfChild(child);
    }
};

}   // namespace

QAccessibleInterface* menuAccessible(const QString&, QObject* object) {
    if (object && object == qApp) return new ApplicationAccessible;
    if (auto* m = qobject_cast<QMenu*>(object)) return new MenuAccessible(m);
    return nullptr;
}

}   // namespace platform::ui::detail
