// Functions all windows use: alerts, typed access to the data of controls,
// the folder chooser, the window-rectangle check and the enabling of menu
// items by command code. Texts are UTF-8, the engine's like the
// platform's. Apart from the menu functions, they answer paramErr
// for a null control or a control of another kind. Main thread only.
#pragma once

#include "brimfile/ui/CarbonTypes.h"

#include "brimfile/engine/MacFSTypes.h"
#include "brimfile/engine/YString.h"

#include "platform/core/Object.h"
#include "platform/ui/TextField.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::ui {
class DataBrowser;
class Menu;
}   // namespace platform::ui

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
OSStatus GetStaticTextText(ControlRef control, YString& text);                   // at most 255 bytes
OSStatus SetStaticTextText(ControlRef control, const char* text, bool redraw);   // "" allowed
OSStatus CopyStaticTextCFString(ControlRef control, std::string& utf8);
OSStatus SetStaticTextCFString(ControlRef control, const std::string& utf8, bool redraw);
// The height of the text as the field lays it out in its width.
OSStatus GetStaticTextTextHeight(ControlRef control, std::int16_t* height);
OSStatus SetProgressIndicatorState(ControlRef control, bool determinate);
OSStatus GetProgressIndicatorState(ControlRef control, bool* determinate);
// A control's whole-number value; 0 for a missing control or one that has none.
int GetControlValue(ControlRef control);
void SetControlValue(ControlRef control, int value);
OSStatus SetPushButtonDefaultState(ControlRef control, bool isDefault);
OSStatus GetPushButtonDefaultState(ControlRef control, bool* isDefault);

// A list box is a list control here; its key filter sees every key typed
// into it first and may keep it out (with or without a beep). A null
// filter removes the filter.
using ListHandle = platform::ui::DataBrowser*;
OSStatus GetListBoxListHandle(ControlRef control, ListHandle* list);
OSStatus SetListBoxKeyFilter(ControlRef control, platform::ui::TextField::KeyFilter filter);

// Icon controls (image views). Transforms: kTransformNone and the others
// below, optionally with kTransformSelected; label bits are ignored.
// Alignments: a vertical part (1 centre, 2 top, 3 bottom) plus a
// horizontal part (4 centre, 8 left, 12 right); 0 in a part centres.
// Icons: kStopIcon, kNoteIcon and kCautionIcon are the alerts' icons, any
// other number the bundle's image "ICON_<number>" (resNotFound without).
constexpr std::int16_t kTransformNone = 0;
constexpr std::int16_t kTransformDisabled = 1;
constexpr std::int16_t kTransformOffline = 2;
constexpr std::int16_t kTransformOpen = 3;
constexpr std::int16_t kTransformSelected = 0x4000;
constexpr std::int16_t kAlignNone = 0;
constexpr std::int16_t kAlignAbsoluteCenter = 5;
constexpr std::int16_t kAlignTopLeft = 10;
constexpr std::int16_t kAlignBottomRight = 15;
constexpr std::int16_t kStopIcon = 0;
constexpr std::int16_t kNoteIcon = 1;
constexpr std::int16_t kCautionIcon = 2;
constexpr OSStatus resNotFound = -192;
OSStatus SetIconControlTransform(ControlRef control, std::int16_t transform);
OSStatus SetIconControlAlignment(ControlRef control, std::int16_t alignment);
OSStatus SetIconControlIcon(ControlRef control, std::int16_t iconID);

// A date and time of a clock control, in local time. dayOfWeek counts
// from 1 (Sunday); pm is 1 from noon on. Setting reads year to second.
struct LongDateRec {
    std::int16_t era = 0;
    std::int16_t year = 0;
    std::int16_t month = 0;
    std::int16_t day = 0;
    std::int16_t hour = 0;
    std::int16_t minute = 0;
    std::int16_t second = 0;
    std::int16_t dayOfWeek = 0;
    std::int16_t dayOfYear = 0;
    std::int16_t weekOfYear = 0;
    std::int16_t pm = 0;
};
OSStatus SetClockDateTime(ControlRef control, const LongDateRec& date);
OSStatus GetClockDateTime(ControlRef control, LongDateRec* date);

// The menu of a pop-up button.
OSStatus GetPopupButtonMenuRef(ControlRef control, platform::Ref<platform::ui::Menu>* menu);
// The pop-up's range follows its menu: 1 to the number of items, or 0 to 0
// for an empty menu. Nothing for another kind of control.
void SyncPopupButtonToMenu(ControlRef control);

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

}   // namespace brimfile
