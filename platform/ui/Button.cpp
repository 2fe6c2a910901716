/*
 * Puts a clickable control in front of a ButtonCell, which holds the title, images, state and key
 * equivalent; getters and setters are forwarded to it through two macros. A key press that matches
 * the cell's key equivalent is turned into performClick, while clicked updates the state, asks for
 * a redraw and sends the action. The cell is looked up anew on each call, so replacing it needs no
 * further bookkeeping here.
 */
#include "platform/ui/Button.h"

#include <cctype>

namespace platform::ui {

Button::Button() : Button(Rect()) {}

// While this constructor runs, virtual calls stop at Button, so a makeCell override in a subclass
// is not reached from here.
Button::Button(const Rect& frame) : Control(frame) { installCell(); }

Ref<Cell> Button::makeCell() const { return std::make_shared<ButtonCell>(); }

Ref<ButtonCell> Button::buttonCell() const { return std::dynamic_pointer_cast<ButtonCell>(cell()); }

// Expands to a whole function body and declares c, which the expression passed in refers to, so it
// can be used just once in a function.
#define BUTTON_CELL_GET(expr, fallback)                                                                                \
    Ref<ButtonCell> c = buttonCell();                                                                                  \
    return c ? (expr) : (fallback)
// The redraw request stands outside the if and takes its semicolon from the place of use, so it
// runs even when there is no ButtonCell.
#define BUTTON_CELL_SET(stmt)                                                                                          \
    if (Ref<ButtonCell> c = buttonCell()) stmt;                                                                        \
    setNeedsDisplay()

std::string Button::title() const { BUTTON_CELL_GET(c->title(), std::string()); }
void Button::setTitle(const std::string& t) { BUTTON_CELL_SET(c->setTitle(t)); }
std::string Button::alternateTitle() const { BUTTON_CELL_GET(c->alternateTitle(), std::string()); }
void Button::setAlternateTitle(const std::string& t) { BUTTON_CELL_SET(c->setAlternateTitle(t)); }
Ref<Image> Button::image() const { BUTTON_CELL_GET(c->image(), nullptr); }
void Button::setImage(const Ref<Image>& i) { BUTTON_CELL_SET(c->setImage(i)); }
Ref<Image> Button::alternateImage() const { BUTTON_CELL_GET(c->alternateImage(), nullptr); }
void Button::setAlternateImage(const Ref<Image>& i) { BUTTON_CELL_SET(c->setAlternateImage(i)); }
ImagePosition Button::imagePosition() const { BUTTON_CELL_GET(c->imagePosition(), ImagePosition::NoImage); }
void Button::setImagePosition(ImagePosition p) { BUTTON_CELL_SET(c->setImagePosition(p)); }
void Button::setButtonType(ButtonType t) { BUTTON_CELL_SET(c->setButtonType(t)); }
void Button::setBezelStyle(BezelStyle s) { BUTTON_CELL_SET(c->setBezelStyle(s)); }
bool Button::isBordered() const { BUTTON_CELL_GET(c->isBordered(), false); }
void Button::setBordered(bool f) { BUTTON_CELL_SET(c->setBordered(f)); }
bool Button::isTransparent() const { BUTTON_CELL_GET(c->isTransparent(), false); }
void Button::setTransparent(bool f) { BUTTON_CELL_SET(c->setTransparent(f)); }
int Button::state() const { BUTTON_CELL_GET(c->state(), 0); }
void Button::setState(int s) { BUTTON_CELL_SET(c->setState(s)); }
void Button::setAllowsMixedState(bool f) { BUTTON_CELL_SET(c->setAllowsMixedState(f)); }
std::string Button::keyEquivalent() const { BUTTON_CELL_GET(c->keyEquivalent(), std::string()); }
void Button::setKeyEquivalent(const std::string& k) { BUTTON_CELL_SET(c->setKeyEquivalent(k)); }
void Button::setKeyEquivalentModifierMask(unsigned m) { BUTTON_CELL_SET(c->setKeyEquivalentModifierMask(m)); }

#undef BUTTON_CELL_GET
#undef BUTTON_CELL_SET

bool Button::performKeyEquivalent(const Event& e) {
    Ref<ButtonCell> c = buttonCell();
    if (!c || !isEnabled() || isHiddenOrHasHiddenAncestor() || e.type() != EventType::KeyDown) return false;
    std::string key = c->keyEquivalent();
    if (key.empty()) return false;
    const unsigned relevant = ShiftKeyMask | CommandKeyMask | AlternateKeyMask | ControlKeyMask;
    unsigned want = c->keyEquivalentModifierMask();
    // A capital letter implies Shift: "S" is compared as "s" with ShiftKeyMask added to the wanted
    // modifiers. The casts matter because the character functions are undefined for negative char
    // values.
    if (key.size() == 1 && std::isupper(static_cast<unsigned char>(key[0]))) {
        want |= ShiftKeyMask;
        key[0] = char(std::tolower(static_cast<unsigned char>(key[0])));
    }
    std::string got = e.charactersIgnoringModifiers();
    // The typed letter is lowered too, so its case cannot decide the match; Shift is judged by the
    // modifier flags alone.
    if (got.size() == 1) got[0] = char(std::tolower(static_cast<unsigned char>(got[0])));
    // A line feed stands for Return (an interface file's carriage return
    // reads back as one), and Enter counts as Return.
    if (key == "\n") key = "\r";
    if (key == "\r" && got == std::string(1, '\x03')) got = "\r";
    // The four modifiers must match exactly, so a key wanted with Command alone is refused when
    // Shift is held as well. Other flag bits are masked out and do not matter.
    if (got != key || (e.modifierFlags() & relevant) != (want & relevant)) return false;
    performClick();
    return true;
}

void Button::clicked() {
    if (Ref<ButtonCell> c = buttonCell()) {
        // Clicking a radio button that is already on leaves it on, where the other state-keeping
        // types move to their next state.
        if (c->buttonType() == ButtonType::Radio)
            c->setState(OnState);
        else if (c->changesState())
            c->setNextState();
    }
    setNeedsDisplay();
    // Sent last, so whoever receives the action reads the new state and not the one before the
    // click.
    sendAction();
}

}   // namespace platform::ui
