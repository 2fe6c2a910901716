// The window code's own small types: status codes, rectangles in the
// program's coordinates (origin at the top left of the main screen, or of a
// window's content; top, left, bottom, right), command codes, and the
// references to windows and controls.
#pragma once

#include "platform/ui/CommandEvent.h"

#include <cstdint>

namespace platform::ui {
class View;
class Window;
}   // namespace platform::ui

namespace brimfile {

using OSStatus = std::int32_t;
constexpr OSStatus noErr = 0;
constexpr OSStatus paramErr = -50;
constexpr OSStatus eventNotHandledErr = -9874;

struct Rect {
    std::int16_t top = 0;
    std::int16_t left = 0;
    std::int16_t bottom = 0;
    std::int16_t right = 0;
    bool operator==(const Rect&) const = default;
};

// (The engine names a function CommandCode: the window code calls the type CommandID.)
using CommandID = platform::ui::CommandCode;
using platform::ui::commandCode;

// The commands of the dialog protocol.
constexpr CommandID kCmdOK = commandCode("ok  ");
constexpr CommandID kCmdCancel = platform::ui::kCancelCommand;   // "not!", also sent by Escape
constexpr CommandID kCmdClose = commandCode("clos");

// A control of a window. The window owns its views and outlives every use
// of them by its window object, so a plain pointer serves.
using ControlRef = platform::ui::View*;
using WindowRef = platform::ui::Window*;

}   // namespace brimfile
