// Command events: controls and menu items may carry a four-character
// command code (interface-file key "command"); choosing one sends a command
// event. Command events and the window events below go first to the
// handler of their window, then to the application's handler, then to the
// default handling: a window close request closes the window, the command
// 'quit' ends the application's run loop, everything else is dropped.
//
// Main thread only.
#pragma once

#include "platform/ui/Geometry.h"

#include <cstdint>
#include <functional>
#include <string>

namespace platform::ui {

class Window;

using CommandCode = std::uint32_t;

// The code of four characters, the first in the high byte ("ok  " -> 'ok  ').
constexpr CommandCode commandCode(const char (&text)[5]) {
    return (CommandCode(std::uint8_t(text[0])) << 24) | (CommandCode(std::uint8_t(text[1])) << 16) |
           (CommandCode(std::uint8_t(text[2])) << 8) | CommandCode(std::uint8_t(text[3]));
}
CommandCode commandCodeOf(const std::string& text);   // up to four characters; missing ones are zero bytes
std::string commandText(CommandCode code);

constexpr CommandCode kQuitCommand = commandCode("quit");
// The standard cancel command: a dialog's Cancel button sends it, and Escape
// in a window that runs modally sends it when no button answers to Escape.
constexpr CommandCode kCancelCommand = commandCode("not!");

enum class CommandEventKind {
    Command,       // command(): a control, a menu item or a program sent it
    WindowClose,   // the close box
    WindowFocus,   // the window became the key window
    WindowActivated,
    WindowDeactivated,
    WindowBoundsChanging,   // bounds() may be changed by the handler
    WindowBoundsChanged,
    MouseDown,    // location() in the window's content (top-left origin)
    MouseWheel,   // wheelDelta(): steps, positive away from the user
    RawKeyDown,   // characters()
    RawKeyUp,
    ContextualClick,   // right button, or Control (the platform's) with the left one
};

// Attributes of a bounds change.
enum BoundsChangeAttributes : unsigned {
    BoundsChangeUserDrag = 1,
    BoundsChangeUserResize = 2,
    BoundsChangeSizeChanged = 4,
    BoundsChangeOriginChanged = 8,
};

class CommandEvent {
public:
    explicit CommandEvent(CommandEventKind kind, CommandCode command = 0) : kind_(kind), command_(command) {}

    CommandEventKind kind() const { return kind_; }
    CommandCode command() const { return command_; }
    unsigned modifierFlags() const { return modifiers_; }
    void setModifierFlags(unsigned m) { modifiers_ = m; }
    Window* window() const { return window_; }
    void setWindow(Window* w) { window_ = w; }
    // Mouse events: the point in the window's content, origin top left.
    Point location() const { return location_; }
    void setLocation(Point p) { location_ = p; }
    double wheelDelta() const { return wheelDelta_; }
    void setWheelDelta(double d) { wheelDelta_ = d; }
    const std::string& characters() const { return characters_; }
    void setCharacters(const std::string& c) { characters_ = c; }
    // Bounds events: the window's frame on the screen (Window::frame()).
    Rect bounds() const { return bounds_; }
    void setBounds(const Rect& r) { bounds_ = r; }
    unsigned attributes() const { return attributes_; }
    void setAttributes(unsigned a) { attributes_ = a; }

private:
    CommandEventKind kind_;
    CommandCode command_ = 0;
    unsigned modifiers_ = 0;
    Window* window_ = nullptr;   // the event lives shorter than its window
    Point location_;
    double wheelDelta_ = 0;
    std::string characters_;
    Rect bounds_;
    unsigned attributes_ = 0;
};

// A handler answers true when it handled the event (it goes no further).
using CommandHandler = std::function<bool(CommandEvent&)>;

// The application's handler (second in line).
void setApplicationCommandHandler(CommandHandler handler);
// Passes the event along: the window's handler (when the event has a
// window), the application's, the default handling. True when a handler or
// the default handling took it.
bool sendCommandEvent(CommandEvent& event);
// Sends a command event to the window (null: to the application only).
bool sendCommand(CommandCode command, Window* window, unsigned modifiers = 0);
// The next handler in line for an event a window's handler has seen: the
// application's, then the default. Window handlers call it to pass an event on
// and still act after it.
bool callNextCommandHandler(CommandEvent& event);

}   // namespace platform::ui
