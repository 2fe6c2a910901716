// Mouse, key and scroll events as the windows hand them to their views.
//
// Modifier keys: the Linux Control key is the program's Command key (menu
// key equivalents, Command-click), Alt is Alternate (Option), and the Super
// (Meta) key stands in for the platform's Control key.
#pragma once

#include "platform/ui/Geometry.h"

#include <string>

namespace platform::ui {

class View;
class Window;

enum class EventType {
    LeftMouseDown,
    LeftMouseUp,
    LeftMouseDragged,
    RightMouseDown,
    RightMouseUp,
    RightMouseDragged,
    MouseMoved,
    MouseEntered,
    MouseExited,
    KeyDown,
    KeyUp,
    FlagsChanged,
    ScrollWheel,
};

enum ModifierFlags : unsigned {
    AlphaShiftKeyMask = 1u << 16,
    ShiftKeyMask = 1u << 17,
    ControlKeyMask = 1u << 18,
    AlternateKeyMask = 1u << 19,
    CommandKeyMask = 1u << 20,
    NumericPadKeyMask = 1u << 21,
    FunctionKeyMask = 1u << 23,
    DeviceIndependentModifierFlagsMask = 0xffff0000u,
};

// Characters of special keys, as they appear in Event::characters().
namespace keys {
constexpr char32_t Enter = 0x03;
constexpr char32_t Backspace = 0x08;
constexpr char32_t Tab = 0x09;
constexpr char32_t Newline = 0x0a;
constexpr char32_t Return = 0x0d;
constexpr char32_t BackTab = 0x19;
constexpr char32_t Escape = 0x1b;
constexpr char32_t Delete = 0x7f;   // the key above Return that deletes backwards
constexpr char32_t UpArrow = 0xF700;
constexpr char32_t DownArrow = 0xF701;
constexpr char32_t LeftArrow = 0xF702;
constexpr char32_t RightArrow = 0xF703;
constexpr char32_t F1 = 0xF704;   // F2 .. F12 follow
constexpr char32_t ForwardDelete = 0xF728;
constexpr char32_t Home = 0xF729;
constexpr char32_t End = 0xF72B;
constexpr char32_t PageUp = 0xF72C;
constexpr char32_t PageDown = 0xF72D;
constexpr char32_t Help = 0xF746;
}   // namespace keys

// The bit of an event type in masks of event types.
constexpr unsigned eventMask(EventType t) { return 1u << unsigned(t); }

// UTF-8 text of one character.
std::string utf8(char32_t c);
// The first character of UTF-8 text (0 for empty text).
char32_t firstCharacter(const std::string& text);

class Event {
public:
    Event() = default;
    // A mouse event at a point of the window's content (origin lower left).
    static Event mouse(EventType type, Point locationInWindow, unsigned modifiers = 0, int clickCount = 1,
                       Window* window = nullptr);
    // A key event; charactersIgnoringModifiers defaults to the characters.
    static Event key(EventType type, const std::string& characters, unsigned modifiers = 0,
                     const std::string& charactersIgnoringModifiers = std::string(), bool isARepeat = false,
                     Window* window = nullptr);
    static Event scroll(Point locationInWindow, double deltaX, double deltaY, unsigned modifiers = 0,
                        Window* window = nullptr);

    EventType type() const { return type_; }
    Point locationInWindow() const { return location_; }
    unsigned modifierFlags() const { return modifiers_; }
    int clickCount() const { return clickCount_; }
    const std::string& characters() const { return characters_; }
    const std::string& charactersIgnoringModifiers() const { return charactersIgnoringModifiers_; }
    // The first character of characters() (0 when none).
    char32_t character() const { return firstCharacter(characters_); }
    bool isARepeat() const { return isARepeat_; }
    double deltaX() const { return deltaX_; }
    double deltaY() const { return deltaY_; }
    double timestamp() const { return timestamp_; }
    Window* window() const { return window_; }

    bool isMouseEvent() const { return type_ <= EventType::MouseExited; }
    bool isKeyEvent() const { return type_ == EventType::KeyDown || type_ == EventType::KeyUp; }

    void setWindow(Window* w) { window_ = w; }
    void setLocationInWindow(Point p) { location_ = p; }
    void setTimestamp(double t) { timestamp_ = t; }
    void setClickCount(int n) { clickCount_ = n; }
    // The view under the mouse that the toolkit found (internal to the layer).
    View* hitView() const { return hitView_; }
    void setHitView(View* v) { hitView_ = v; }

private:
    EventType type_ = EventType::MouseMoved;
    Point location_;
    unsigned modifiers_ = 0;
    int clickCount_ = 0;
    std::string characters_;
    std::string charactersIgnoringModifiers_;
    bool isARepeat_ = false;
    double deltaX_ = 0, deltaY_ = 0;
    double timestamp_ = 0;
    Window* window_ = nullptr;   // the event lives shorter than its window
    View* hitView_ = nullptr;
};

}   // namespace platform::ui
