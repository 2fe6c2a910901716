/*
 * Routes a command event through the window's handler, then the application's handler, then the
 * built-in handling of quit and window close. The first step to answer true ends the route, and
 * false from sendCommandEvent means nobody handled it.
 */
#include "platform/ui/CommandEvent.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace {

CommandHandler& applicationHandler() {
    static CommandHandler handler;
    return handler;
}

bool defaultHandling(CommandEvent& e) {
    if (e.kind() == CommandEventKind::Command && e.command() == kQuitCommand) {
        Application::shared().terminate();
        return true;
    }
    if (e.kind() == CommandEventKind::WindowClose && e.window()) {
        e.window()->performClose();
        return true;
    }
    return false;
}

}   // namespace

// Packs the first four bytes, first byte highest, and pads short text with zeros: "ok" becomes
// 0x6F6B0000. The cast to uint8_t keeps bytes above 0x7F from sign-extending over the earlier
// ones.
CommandCode commandCodeOf(const std::string& text) {
    CommandCode code = 0;
    for (std::size_t i = 0; i < 4; ++i) code = (code << 8) | (i < text.size() ? std::uint8_t(text[i]) : 0);
    return code;
}

// Zero bytes are skipped, so the padding of a short code disappears and 0x6F6B0000 gives "ok"
// again.
std::string commandText(CommandCode code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        if (char c = char((code >> shift) & 0xFF)) text += c;
    return text;
}

void setApplicationCommandHandler(CommandHandler handler) { applicationHandler() = std::move(handler); }

// Starts after the window's handler, so that handler can call it to pass an event on. It should
// then return the result, since answering false makes sendCommandEvent run these steps a second
// time.
bool callNextCommandHandler(CommandEvent& event) {
    // The handler may replace itself while it runs: call a copy.
    if (CommandHandler app = applicationHandler(); app && app(event)) return true;
    return defaultHandling(event);
}

bool sendCommandEvent(CommandEvent& event) {
    if (Window* w = event.window()) {
        // Holds the window while its handler runs, as the handler may close or release it.
        Ref<Window> keep = w->selfAs<Window>();
        if (CommandHandler handler = w->commandHandler(); handler && handler(event)) return true;
    }
    return callNextCommandHandler(event);
}

bool sendCommand(CommandCode command, Window* window, unsigned modifiers) {
    CommandEvent e(CommandEventKind::Command, command);
    e.setWindow(window);
    e.setModifierFlags(modifiers);
    return sendCommandEvent(e);
}

}   // namespace platform::ui
