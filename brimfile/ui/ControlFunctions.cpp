/*
 * Lets window code read and change controls through plain ControlRef pointers. A typical function
 * casts the pointer to the platform class it needs, answers paramErr when the cast or an argument
 * fails, and otherwise works on the platform object directly, so nothing is remembered here
 * between calls. Engine text passes through ToUTF8 and FromUTF8, the latter also limiting its
 * length, while the CFString variants hand over the control's UTF-8 without a YString in between.
 * The remaining functions show alerts and the folder chooser, correct window rectangles and switch
 * menu items by command code.
 */
#include "brimfile/ui/ControlFunctions.h"

#include "brimfile/engine/TextFromResource.h"

#include "platform/core/CalendarDate.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/DataBrowser.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FilePanel.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/ThemeIcon.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace brimfile {

namespace {

// The cast gives null both for a null control and for one of another kind, so callers need a
// single test.
platform::ui::TextField* Field(ControlRef control) { return dynamic_cast<platform::ui::TextField*>(control); }

std::string ToUTF8(const char* macRoman) { return YString(macRoman).UTF8(); }

// The limit applies to the converted text's Length(), not to the incoming string; longer text is
// cut without any sign to the caller.
YString FromUTF8(const std::string& utf8, std::size_t maxBytes) {
    YString text;
    text.SetUTF8(utf8.c_str());
    if (static_cast<std::size_t>(text.Length()) > maxBytes) text = text.Left(static_cast<int>(maxBytes));
    return text;
}

// Shared by the plain and password setters. Empty text is refused, so a field cannot be cleared
// this way; SetEditTextCFString does accept an empty string.
OSStatus SetFieldText(ControlRef control, const char* text, bool redraw, bool password) {
    auto* f = Field(control);
    if (!f || !text || !*text) return paramErr;
    // Made secure before the text goes in, so a password is never put into a plain field. Passing
    // false does not switch an already secure field back.
    if (password) f->setSecure(true);
    f->setStringValue(ToUTF8(text));
    if (redraw) f->setNeedsDisplay();
    return noErr;
}

}   // namespace

int ShowMsg(AlertType, const char* text, bool yesNo) {
    if (!text) return 0;
    platform::ui::Alert alert("Message", YString(text).UTF8(), yesNo ? "Yes" : "OK", yesNo ? "No" : "");
    int r = alert.run();
    // Any result other than the default button counts as cancel, so a yes/no caller compares with
    // kAlertStdAlertOKButton to recognise "Yes".
    return r == platform::ui::Alert::DefaultReturn ? kAlertStdAlertOKButton : kAlertStdAlertCancelButton;
}

OSStatus SetStaticTextFromResource(ControlRef control, const char* key) {
    return SetStaticTextText(control, TextFromResource(key), true);
}

// Casts to Control rather than TextField, so it reads the string value of other controls too. On
// failure the caller's text stays unchanged.
OSStatus GetEditTextText(ControlRef control, YString& text) {
    auto* c = dynamic_cast<platform::ui::Control*>(control);
    if (!c) return paramErr;
    text = FromUTF8(c->stringValue(), 1023);
    return noErr;
}

OSStatus GetEditTextText(ControlRef control, char* buffer, std::size_t size) {
    if (!buffer || size == 0) return paramErr;
    YString text;
    if (OSStatus st = GetEditTextText(control, text); st != noErr) return st;
    // One byte is kept for the terminator: with size 10 and a text of 20 bytes, 9 are copied and
    // buffer[9] becomes 0. Size 0 was refused above because size - 1 would wrap around.
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(text.Length()), size - 1);
    std::memcpy(buffer, text.c_str(), n);
    buffer[n] = 0;
    return noErr;
}

OSStatus SetEditTextText(ControlRef control, const char* text, bool redraw) {
    return SetFieldText(control, text, redraw, false);
}

OSStatus SetEditTextPasswordText(ControlRef control, const char* text, bool redraw) {
    return SetFieldText(control, text, redraw, true);
}

// Reads the field's real string value under the same 1023 limit as plain text.
OSStatus GetEditTextPasswordText(ControlRef control, YString& text) { return GetEditTextText(control, text); }

// Takes any Control and, unlike SetFieldText, an empty string, which clears it.
OSStatus SetEditTextCFString(ControlRef control, const std::string& utf8, bool redraw) {
    auto* c = dynamic_cast<platform::ui::Control*>(control);
    if (!c) return paramErr;
    c->setStringValue(utf8);
    if (redraw) c->setNeedsDisplay();
    return noErr;
}

OSStatus GetEditTextCFString(ControlRef control, std::string& utf8) {
    auto* c = dynamic_cast<platform::ui::Control*>(control);
    if (!c) return paramErr;
    utf8 = c->stringValue();
    return noErr;
}

OSStatus SetEditTextKeyFilter(ControlRef control, platform::ui::TextField::KeyFilter filter) {
    auto* f = Field(control);
    if (!f || !filter) return paramErr;
    f->setKeyFilter(std::move(filter));
    return noErr;
}

// Has no redraw argument, so it always asks for a redraw to make the new selection visible.
OSStatus SetEditTextSelection(ControlRef control, int start, int end) {
    auto* f = Field(control);
    if (!f) return paramErr;
    f->setSelectedRange(start, end);
    f->setNeedsDisplay();
    return noErr;
}

OSStatus GetEditTextSelection(ControlRef control, int* start, int* end) {
    auto* f = Field(control);
    if (!f || !start || !end) return paramErr;
    f->selectedRange(start, end);
    return noErr;
}

OSStatus GetStaticTextText(ControlRef control, YString& text) {
    auto* c = dynamic_cast<platform::ui::Control*>(control);
    if (!c) return paramErr;
    // The limit here is 255, against 1023 for edit text; CopyStaticTextCFString returns the whole
    // text.
    text = FromUTF8(c->stringValue(), 255);
    return noErr;
}

OSStatus SetStaticTextText(ControlRef control, const char* text, bool redraw) {
    auto* c = dynamic_cast<platform::ui::Control*>(control);
    if (!c || !text) return paramErr;
    c->setStringValue(ToUTF8(text));
    if (redraw) c->setNeedsDisplay();
    return noErr;
}

OSStatus CopyStaticTextCFString(ControlRef control, std::string& utf8) { return GetEditTextCFString(control, utf8); }

OSStatus SetStaticTextCFString(ControlRef control, const std::string& utf8, bool redraw) {
    return SetEditTextCFString(control, utf8, redraw);
}

// Asks the cell how tall the text becomes when wrapped to the control's present width, so set the
// width and the text before calling. The result is rounded up: 31.2 gives 32, which keeps the last
// line from being clipped.
OSStatus GetStaticTextTextHeight(ControlRef control, std::int16_t* height) {
    auto* c = dynamic_cast<platform::ui::Control*>(control);
    if (!c || !c->cell() || !height) return paramErr;
    // The height of 32000 leaves practically unlimited room for wrapping yet still fits the 16-bit
    // result.
    platform::ui::Rect room(0, 0, c->bounds().width(), 32000);
    *height = static_cast<std::int16_t>(std::ceil(c->cell()->cellSizeForBounds(room).height));
    return noErr;
}

OSStatus SetProgressIndicatorState(ControlRef control, bool determinate) {
    auto* p = dynamic_cast<platform::ui::ProgressIndicator*>(control);
    if (!p) return paramErr;
    // The platform stores the opposite flag, hence the negation here and in
    // GetProgressIndicatorState.
    p->setIndeterminate(!determinate);
    return noErr;
}

OSStatus GetProgressIndicatorState(ControlRef control, bool* determinate) {
    auto* p = dynamic_cast<platform::ui::ProgressIndicator*>(control);
    if (!p || !determinate) return paramErr;
    *determinate = !p->isIndeterminate();
    return noErr;
}

int GetControlValue(ControlRef c) {
    auto* control = dynamic_cast<platform::ui::Control*>(c);
    // A caller cannot tell a missing control from one whose value is 0.
    return control ? control->intValue() : 0;
}

void SetControlValue(ControlRef c, int value) {
    if (auto* control = dynamic_cast<platform::ui::Control*>(c)) control->setIntValue(value);
}

// The default button is a property of the window, so the button must already be in one. Switching
// off clears the window's default only if it is this very button; another button's default status
// survives.
OSStatus SetPushButtonDefaultState(ControlRef control, bool isDefault) {
    auto* b = dynamic_cast<platform::ui::Button*>(control);
    if (!b || !b->window()) return paramErr;
    platform::ui::Window* w = b->window();
    if (isDefault)
        w->setDefaultButton(std::dynamic_pointer_cast<platform::ui::Button>(b->self()));
    else if (w->defaultButton().get() == b)
        w->setDefaultButton(nullptr);
    return noErr;
}

// A button outside a window is no error here: the answer is noErr with false.
OSStatus GetPushButtonDefaultState(ControlRef control, bool* isDefault) {
    auto* b = dynamic_cast<platform::ui::Button*>(control);
    if (!b || !isDefault) return paramErr;
    *isDefault = b->window() && b->window()->defaultButton().get() == b;
    return noErr;
}

OSStatus GetListBoxListHandle(ControlRef control, ListHandle* list) {
    auto* b = dynamic_cast<platform::ui::DataBrowser*>(control);
    if (!b || !list) return paramErr;
    *list = b;
    return noErr;
}

OSStatus SetListBoxKeyFilter(ControlRef control, platform::ui::TextField::KeyFilter filter) {
    auto* b = dynamic_cast<platform::ui::DataBrowser*>(control);
    if (!b) return paramErr;
    // An empty std::function must not be wrapped below, since calling it would throw; it removes
    // the present filter instead.
    if (!filter) {
        b->setKeyFilter(nullptr);
        return noErr;
    }
    // The list's filter only says yes or no, so the wrapper turns the three-way result into a bool
    // and makes the beep itself. It owns the moved filter, which therefore lives as long as the
    // wrapper.
    b->setKeyFilter([filter = std::move(filter)](const platform::ui::Event& key) {
        using R = platform::ui::TextField::KeyFilterResult;
        R r = filter(key);
        if (r == R::RefuseWithBeep) platform::ui::Application::shared().beep();
        return r == R::Accept;
    });
    return noErr;
}

namespace {

platform::ui::ImageView* IconView(ControlRef control) { return dynamic_cast<platform::ui::ImageView*>(control); }

}   // namespace

OSStatus SetIconControlTransform(ControlRef control, std::int16_t transform) {
    auto* v = IconView(control);
    if (!v) return paramErr;
    using T = platform::ui::ImageTransform;
    // The low byte holds the base transform; masking drops the label bits and the selected flag,
    // which is tested separately.
    const int base = transform & 0xFF;
    const bool selected = (transform & kTransformSelected) != 0;
    // Only one platform transform can be set, so disabled and offline win over selected: 0x4001
    // has base 1 and shows as Disabled, while 0x4003 has base 3 and shows as Selected. Plain
    // kTransformOpen gives None.
    T t = base == kTransformDisabled  ? T::Disabled
          : base == kTransformOffline ? T::Offline
          : selected                  ? T::Selected
                                      : T::None;
    v->setImageTransform(t);
    return noErr;
}

OSStatus SetIconControlAlignment(ControlRef control, std::int16_t alignment) {
    auto* v = IconView(control);
    // The range 0 to 15 is exactly what two 2-bit parts can hold, so the table indices below stay
    // within 0 to 2.
    if (!v || alignment < 0 || alignment > kAlignBottomRight) return paramErr;
    using A = platform::ui::ImageAlignment;
    // Rows: vertical part (none and centre alike, top, bottom); columns:
    // horizontal part (none and centre alike, left, right).
    static const A table[3][3] = {
        {A::Center, A::Left, A::Right}, {A::Top, A::TopLeft, A::TopRight}, {A::Bottom, A::BottomLeft, A::BottomRight}};
    // Bits 0-1 are the vertical part, bits 2-3 the horizontal one. kAlignTopLeft, 10, splits into
    // 2 and 2, giving row 1, column 1: TopLeft. kAlignAbsoluteCenter, 5, splits into 1 and 1,
    // giving row 0, column 0: Center.
    const int vertical = alignment & 3, horizontal = (alignment >> 2) & 3;
    const int row = vertical <= 1 ? 0 : vertical - 1;
    const int column = horizontal <= 1 ? 0 : horizontal - 1;
    v->setImageAlignment(table[row][column]);
    return noErr;
}

OSStatus SetIconControlIcon(ControlRef control, std::int16_t iconID) {
    auto* v = IconView(control);
    if (!v) return paramErr;
    platform::Ref<platform::ui::Image> image;
    using K = platform::ui::AlertIcon;
    // Numbers 0 to 2 are taken by the alert icons, so a bundle image called ICON_0, ICON_1 or
    // ICON_2 cannot be reached here.
    if (iconID == kStopIcon || iconID == kNoteIcon || iconID == kCautionIcon)
        image = platform::ui::alertIcon(iconID == kStopIcon ? K::Stop : iconID == kNoteIcon ? K::Note : K::Caution, 32);
    else
        image = platform::ui::Image::named("ICON_" + std::to_string(iconID));
    // Tested before setImage, so the view keeps its old image when the new one is not found.
    if (!image) return resNotFound;
    v->setImage(image);
    return noErr;
}

OSStatus SetClockDateTime(ControlRef control, const LongDateRec& d) {
    auto* clock = dynamic_cast<platform::ui::DatePicker*>(control);
    if (!clock) return paramErr;
    // Month and day start from 1, so a LongDateRec left at its zero defaults is refused and the
    // clock keeps its value. The fields era, dayOfWeek, dayOfYear, weekOfYear and pm are not
    // looked at.
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.hour < 0 || d.hour > 23 || d.minute < 0 ||
        d.minute > 59 || d.second < 0 || d.second > 59)
        return paramErr;
    clock->setDateValue(
        platform::CalendarDate::fromComponents(d.year, d.month, d.day, d.hour, d.minute, d.second).date());
    return noErr;
}

OSStatus GetClockDateTime(ControlRef control, LongDateRec* d) {
    auto* clock = dynamic_cast<platform::ui::DatePicker*>(control);
    if (!clock || !d) return paramErr;
    // The clock's value is split into parts once, so the fields below all describe the same
    // moment.
    platform::CalendarDate c(clock->dateValue());
    *d = LongDateRec{};
    d->year = static_cast<std::int16_t>(c.year());
    d->month = static_cast<std::int16_t>(c.month());
    d->day = static_cast<std::int16_t>(c.day());
    d->hour = static_cast<std::int16_t>(c.hour());
    d->minute = static_cast<std::int16_t>(c.minute());
    d->second = static_cast<std::int16_t>(c.second());
    // Adding 1 moves a count that starts at 0 for Sunday to the record's count from 1.
    d->dayOfWeek = static_cast<std::int16_t>(c.dayOfWeek() + 1);
    d->dayOfYear = static_cast<std::int16_t>(c.dayOfYear());
    // Weeks are blocks of seven days from 1 January, whatever weekday that is: day 7 is in week 1,
    // day 8 in week 2, day 365 in week 53. These are not ISO week numbers.
    d->weekOfYear = static_cast<std::int16_t>((c.dayOfYear() - 1) / 7 + 1);
    // The hour stays on the 24-hour scale; pm only repeats which half of the day it is, with 12:00
    // counting as 1.
    d->pm = c.hour() >= 12 ? 1 : 0;
    return noErr;
}

// After adding or removing items through this menu, call SyncPopupButtonToMenu so that the
// button's value range matches.
OSStatus GetPopupButtonMenuRef(ControlRef control, platform::Ref<platform::ui::Menu>* menu) {
    auto* p = dynamic_cast<platform::ui::PopUpButton*>(control);
    if (!p || !menu) return paramErr;
    *menu = p->itemMenu();
    return noErr;
}

void SyncPopupButtonToMenu(ControlRef control) {
    auto* p = dynamic_cast<platform::ui::PopUpButton*>(control);
    if (!p) return;
    const int n = p->numberOfItems();
    // Values count items from 1, so the lower bound is 1 unless the menu is empty: three items
    // give 1 to 3.
    p->setValueRange(n > 0 ? 1 : 0, n);
}

bool MTPDoOpenItinerary(FSSpec& spec) {
    platform::ui::OpenPanel panel;
    panel.setCanChooseFiles(false);
    panel.setCanChooseDirectories(true);
    // The volume list is not a folder to start in, so the panel then gets an empty start path.
    std::string start = spec.vRefNum != FSSpec::kVolumeList ? spec.path : std::string();
    if (panel.runModal(start) != platform::ui::OpenPanel::OK || panel.filenames().empty()) return false;
    // Reached only after a confirmed choice, so cancelling leaves the caller's spec untouched.
    spec = FSSpec(panel.filenames().front());
    return true;
}

// Each direction is judged alone and replaced as a pair, not shifted: left -5 with right 500
// becomes 0 and 600, while a valid top and bottom stay as they are.
void CheckWindowBounds(Rect& r) {
    if (r.left < 0 || r.right > 3000 || std::abs(r.right - r.left) < 100) {
        r.left = 0;
        r.right = 600;
    }
    if (r.top < 0 || r.bottom > 3000 || std::abs(r.bottom - r.top) < 100) {
        r.top = 0;
        r.bottom = 400;
    }
}

namespace {

// Table position i belongs to menu item i - 1. With a table of {0, A, B} and length 3, code B is
// found at position 2 and switches the item at index 1. A missing table, menu or item, or an
// unknown code, changes nothing.
void SetMenuCommand(const CommandID* table, CommandID code, int length, platform::ui::Menu* menu, bool enable) {
    if (!table || !menu) return;
    for (int i = 1; i < length; ++i) {
        if (table[i] != code) continue;
        // Items count from 1.
        if (auto item = menu->itemAtIndex(i - 1)) item->setEnabled(enable);
        // Stops at the first match, so a later entry with the same code keeps its state.
        return;
    }
}

}   // namespace

void DisableMenuCommand(const CommandID* table, CommandID code, int length, platform::ui::Menu* menu) {
    SetMenuCommand(table, code, length, menu, false);
}

void EnableMenuCommand(const CommandID* table, CommandID code, int length, platform::ui::Menu* menu) {
    SetMenuCommand(table, code, length, menu, true);
}

}   // namespace brimfile
