/*
 * Holds one menu item together with the QAction that shows it: the setters here store a value and
 * pass it on to the action, title and key text going by way of refreshText(). When the action is
 * triggered, perform() sends either a command or an action selector. The key equivalent reaches
 * the QAction only as text beside the title; key events are compared with it in
 * matchesKeyEquivalent(), which works from the stored key and mask.
 */
#include "platform/ui/MenuItem.h"

#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/qt/MenuSupport.h"
#include "platform/ui/qt/Painting.h"
#include "platform/ui/qt/QtSupport.h"

#include <QIcon>
#include <QPixmap>

#include <cctype>

namespace platform::ui {

namespace detail {

// A single upper-case letter adds Shift, so under Command "s" gives "Ctrl+S" and "S" gives
// "Ctrl+Shift+S". The key's name is chosen by its first character; a key without a name is
// appended whole, in upper case. An empty key gives an empty text, whatever the modifiers.
QString keyEquivalentText(const std::string& key, unsigned mods) {
    if (key.empty()) return {};
    std::string k = key;
    if (k.size() == 1 && std::isupper(static_cast<unsigned char>(k[0]))) mods |= ShiftKeyMask;
    QString out;
    if (mods & CommandKeyMask) out += "Ctrl+";
    if (mods & AlternateKeyMask) out += "Alt+";
    if (mods & ShiftKeyMask) out += "Shift+";
    if (mods & ControlKeyMask) out += "Meta+";
    char32_t c = firstCharacter(k);
    switch (c) {
    case keys::Return: out += "Return"; break;
    case keys::Escape: out += "Esc"; break;
    case keys::Delete: out += "Backspace"; break;
    case keys::ForwardDelete: out += "Del"; break;
    case keys::Tab: out += "Tab"; break;
    case keys::UpArrow: out += "Up"; break;
    case keys::DownArrow: out += "Down"; break;
    case keys::LeftArrow: out += "Left"; break;
    case keys::RightArrow: out += "Right"; break;
    default:
        // Twelve function keys are covered: keys::F1 + 4 yields 4 + 1 and reads "F5".
        if (c >= keys::F1 && c < keys::F1 + 12)
            out += "F" + QString::number(int(c - keys::F1 + 1));
        else
            out += qs(k).toUpper();
    }
    return out;
}

}   // namespace detail

MenuItem::MenuItem() : MenuItem("", Selector(), "") {}

MenuItem::MenuItem(const std::string& title, const Selector& action, const std::string& keyEquivalent)
    : impl_(std::make_unique<Impl>()), title_(title), keyEquivalent_(keyEquivalent), action_(action) {
    // Comes before the QAction is made, because Qt's GUI objects need the application object.
    detail::ensureApplication();
    impl_->action = new QAction();
    // The lambda keeps a bare this. The destructor deletes the action, which ends the connection,
    // so no trigger can reach a destroyed item.
    QObject::connect(impl_->action, &QAction::triggered, [this](bool) {
        if (detail::menuActionsSuppressed()) return;
        perform();
    });
    refreshText();
}

MenuItem::~MenuItem() { delete impl_->action; }

void MenuItem::perform() {
    // Keeps the item alive through the send: the receiver may rebuild the menu and drop the last
    // other reference.
    Ref<MenuItem> keep = selfAs<MenuItem>();
    if (command_) {
        sendCommand(command_, Application::shared().keyWindow());
        return;
    }
    if (action_) Application::shared().sendAction(action_, target(), keep);
}

Ref<MenuItem> MenuItem::separatorItem() {
    auto item = std::make_shared<MenuItem>();
    item->separator_ = true;
    item->impl_->action->setSeparator(true);
    return item;
}

void MenuItem::refreshText() {
    QString text = detail::qs(title_);
    // In action text Qt takes a single & as the mnemonic mark and a tab as the start of the
    // shortcut column. "Cut & Paste" with key "x" therefore becomes "Cut && Paste", a tab and
    // "Ctrl+X".
    text.replace('&', "&&");
    QString keyText = detail::keyEquivalentText(keyEquivalent_, keyModifiers_);
    if (!keyText.isEmpty()) text += '\t' + keyText;
    impl_->action->setText(text);
    impl_->action->setIconText(detail::qs(title_));
}

void MenuItem::setTitle(const std::string& title) {
    title_ = title;
    refreshText();
    if (submenu_) submenu_->setTitle(title);
}

void MenuItem::setKeyEquivalent(const std::string& key) {
    keyEquivalent_ = key;
    refreshText();
}

std::string MenuItem::keyEquivalentText() const {
    return detail::keyEquivalentText(keyEquivalent_, keyModifiers_).toStdString();
}

void MenuItem::setKeyEquivalentModifierMask(unsigned mask) {
    keyModifiers_ = mask;
    refreshText();
}

void MenuItem::setTarget(const Ref<Object>& target) {
    target_ = target;
    // Stays true after the weakly held target has died, when target() already answers nullptr.
    hasTarget_ = target != nullptr;
}

void MenuItem::setEnabled(bool flag) {
    enabled_ = flag;
    impl_->action->setEnabled(flag);
}

void MenuItem::setState(int state) {
    state_ = state;
    // Checkable has to be set before checked can take effect. Every state but OffState shows as
    // checked, while state_ keeps the exact value.
    impl_->action->setCheckable(state != OffState);
    impl_->action->setChecked(state != OffState);
}

void MenuItem::setSubmenu(const Ref<Menu>& menu) {
    // The old submenu must lose its back pointer before it is replaced. The new one gets this
    // item's menu_, which is null while the item is in no menu, and takes the item's title only if
    // its own is empty.
    if (submenu_) submenu_->supermenu_ = nullptr;
    submenu_ = menu;
    if (menu) {
        menu->supermenu_ = menu_;
        if (menu->title().empty()) menu->setTitle(title_);
        impl_->action->setMenu(menu->impl().menu);
    } else {
        impl_->action->setMenu(nullptr);
    }
}

void MenuItem::setFont(const Font& font) {
    font_ = font;
    hasFont_ = true;
    impl_->action->setFont(detail::qfont(font));
}

void MenuItem::setImage(const Ref<Image>& image) {
    image_ = image;
    if (image)
        impl_->action->setIcon(QIcon(QPixmap::fromImage(detail::qimage(*image))));
    else
        impl_->action->setIcon(QIcon());
}

void MenuItem::setHidden(bool flag) {
    hidden_ = flag;
    impl_->action->setVisible(!flag);
}

bool MenuItem::matchesKeyEquivalent(const Event& e) const {
    if (keyEquivalent_.empty() || separator_ || hidden_) return false;
    unsigned want = keyModifiers_;
    std::string key = keyEquivalent_;
    // "S" is compared as "s" with Shift required; the event's character is lowered too, so Caps
    // Lock makes no difference.
    if (key.size() == 1 && std::isupper(static_cast<unsigned char>(key[0]))) {
        want |= ShiftKeyMask;
        key[0] = char(std::tolower(static_cast<unsigned char>(key[0])));
    }
    const unsigned relevant = ShiftKeyMask | CommandKeyMask | AlternateKeyMask | ControlKeyMask;
    std::string got = e.charactersIgnoringModifiers();
    if (got.size() == 1) got[0] = char(std::tolower(static_cast<unsigned char>(got[0])));
    unsigned have = e.modifierFlags() & relevant;
    // A symbol that the keyboard types with Shift ("?") is its own key:
    // the Shift that made it is not asked for by the item.
    if (key.size() == 1 && !std::isalnum(static_cast<unsigned char>(key[0])) && !(want & ShiftKeyMask) && got == key)
        have &= ~ShiftKeyMask;
    // The four relevant modifiers must match exactly: an extra Alternate rejects the event, while
    // flags outside the mask are ignored.
    if (have != (want & relevant)) return false;
    return got == key;
}

}   // namespace platform::ui
