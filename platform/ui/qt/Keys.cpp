// Key events from Qt into our terms.
#include "platform/ui/qt/QtSupport.h"
#include "platform/ui/qt/ViewWidget.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace platform::ui::detail {

namespace {

// Maps keys that have no printable text of their own to our characters. The 0 for all others makes
// keyEventFromQt work from the key code and the event's text.
char32_t specialKey(int key) {
    switch (key) {
    case Qt::Key_Up: return keys::UpArrow;
    case Qt::Key_Down: return keys::DownArrow;
    case Qt::Key_Left: return keys::LeftArrow;
    case Qt::Key_Right: return keys::RightArrow;
    case Qt::Key_Return: return keys::Return;
    case Qt::Key_Enter: return keys::Enter;
    case Qt::Key_Tab: return keys::Tab;
    case Qt::Key_Backtab: return keys::BackTab;
    case Qt::Key_Escape: return keys::Escape;
    case Qt::Key_Backspace: return keys::Delete;
    case Qt::Key_Delete: return keys::ForwardDelete;
    case Qt::Key_Home: return keys::Home;
    case Qt::Key_End: return keys::End;
    case Qt::Key_PageUp: return keys::PageUp;
    case Qt::Key_PageDown: return keys::PageDown;
    case Qt::Key_Help: return keys::Help;
    default: break;
    }
    // Needs F1 to F12 to be consecutive in our constants too: Qt::Key_F3 gives keys::F1 + 2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return keys::F1 + char32_t(key - Qt::Key_F1);
    return 0;
}

bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt ||
           key == Qt::Key_CapsLock || key == Qt::Key_AltGr || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

}   // namespace

// On false, `out` is left untouched. Otherwise it gets two strings: `chars`, what was typed, and
// `plain`, the key's character without the command modifiers.
bool keyEventFromQt(const QKeyEvent* e, Event* out) {
    int key = e->key();
    if (isModifierKey(key) || key == 0 || key == Qt::Key_unknown) return false;
    unsigned mods = modifiersFromQt(e->modifiers());
    bool shift = mods & ShiftKeyMask;
    std::string chars, plain;
    if (char32_t s = specialKey(key)) {
        // Depends on the order of the constants in keys: those from UpArrow upwards carry the
        // function key flag.
        if (s >= keys::UpArrow) mods |= FunctionKeyMask;
        chars = plain = utf8(s);
    } else {
        // The key's own character, without Command, Option or Control.
        if (key >= Qt::Key_A && key <= Qt::Key_Z) {
            // Built from the key code because the text may be a control character while Control is
            // held. Only Shift sets the case: Key_C gives 'c', or 'C' with Shift.
            char c = char((shift ? 'A' : 'a') + (key - Qt::Key_A));
            plain = std::string(1, c);
        } else if (key < 0x110000) {
            // Codes from 0x110000 up lie beyond Unicode, so they can't serve as characters and
            // `plain` stays empty.
            QString t = e->text();
            if (!t.isEmpty() && t[0].isPrint())
                plain = t.toUtf8().toStdString();
            else
                plain = utf8(char32_t(key));
        }
        QString t = e->text();
        // Option alone keeps the text it composed; Command or Control falls back to `plain`, so
        // shortcuts see the key itself.
        if ((mods & (CommandKeyMask | ControlKeyMask)) || t.isEmpty() || !t[0].isPrint())
            chars = plain;
        else
            chars = t.toUtf8().toStdString();
    }
    *out = Event::key(e->type() == QEvent::KeyRelease ? EventType::KeyUp : EventType::KeyDown, chars, mods, plain,
                      e->isAutoRepeat());
    // Qt counts milliseconds, the event seconds: 1500 becomes 1.5.
    out->setTimestamp(double(e->timestamp()) / 1000.0);
    return true;
}

void typeKeys(QWidget* widget, const std::string& text) {
    if (!widget) return;
    for (const QChar c : qs(text)) {
        const bool backspace = c == QChar('\b');
        // Backspace goes by key code with no text, other characters by text with key 0.
        const int key = backspace ? int(Qt::Key_Backspace) : 0;
        const QString typed = backspace ? QString() : QString(c);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
        // sendEvent delivers before it returns, so an event on the stack suffices and the press is
        // handled before its release.
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, typed);
        QCoreApplication::sendEvent(widget, &release);
    }
}

}   // namespace platform::ui::detail
