// Functions all windows use: alerts, typed access to the data of controls,
// the folder chooser, the window-rectangle check and the enabling of menu
// items by command code. Texts are the engine's (Mac Roman) unless a
// function says UTF-8. Apart from the menu functions, they answer paramErr
// for a null control or a control of another kind. Main thread only.
#pragma once

#include "ftpclient/ui/CarbonTypes.h"

#include "ftpclient/engine/MacFSTypes.h"
#include "ftpclient/engine/YString.h"

#include "platform/ui/TextField.h"

#include <cstddef>
#include <string>

namespace platform::ui {
class Menu;
} // namespace platform::ui

namespace brimfile {

// Alert kinds, and the items an alert answers.
enum AlertType : int { kAlertStopAlert = 0, kAlertNoteAlert = 1, kAlertCautionAlert = 2, kAlertPlainAlert = 3 };
constexpr int kAlertStdAlertOKButton = 1;
constexpr int kAlertStdAlertCancelButton = 2;

// A movable alert titled "Message" with the text; with yes/no its buttons
// read "Yes" and "No". Answers the item hit; 0 for a null text.
int ShowMsg(AlertType type, const char* text, bool yesNo);

OSStatus SetStaticTextFromResource(ControlRef control, const char* key);
OSStatus GetEditTextText(ControlRef control, YString& text);   // at most 1023 bytes
OSStatus GetEditTextText(ControlRef control, char* buffer, std::size_t size);
// An empty text is refused with paramErr and leaves the field as it is.
OSStatus SetEditTextText(ControlRef control, const char* text, bool redraw);
OSStatus SetEditTextPasswordText(ControlRef control, const char* text, bool redraw);
OSStatus GetEditTextPasswordText(ControlRef control, YString& text);
OSStatus SetEditTextCFString(ControlRef control, const std::string& utf8, bool redraw);
OSStatus GetEditTextCFString(ControlRef control, std::string& utf8);
// A null filter is refused.
OSStatus SetEditTextKeyFilter(ControlRef control, platform::ui::TextField::KeyFilter filter);
OSStatus SetEditTextSelection(ControlRef control, int start, int end);
OSStatus GetEditTextSelection(ControlRef control, int* start, int* end);
OSStatus GetStaticTextText(ControlRef control, YString& text);   // at most 255 bytes
OSStatus SetStaticTextText(ControlRef control, const char* text, bool redraw);   // "" allowed
OSStatus SetProgressIndicatorState(ControlRef control, bool determinate);
OSStatus GetProgressIndicatorState(ControlRef control, bool* determinate);
OSStatus SetPushButtonDefaultState(ControlRef control, bool isDefault);
OSStatus GetPushButtonDefaultState(ControlRef control, bool* isDefault);

// The folder chooser: starts in the given folder (unless it is the volume
// list) and replaces it by the chosen one; false when none was chosen.
bool MTPDoOpenItinerary(FSSpec& spec);
// Keeps a window rectangle on the screen: a left below 0, a right beyond
// 3000 or a width below 100 give left 0 and right 600; the same for the
// height with top 0 and bottom 400.
void CheckWindowBounds(Rect& rect);
// The first item i (1 to length - 1) whose table entry is the code is
// disabled / enabled; position 0 of the table is never used.
void DisableMenuCommand(const CommandID* table, CommandID code, int length, platform::ui::Menu* menu);
void EnableMenuCommand(const CommandID* table, CommandID code, int length, platform::ui::Menu* menu);

} // namespace brimfile
