/*
 * Converts between nine check boxes and octal text, in both directions. Init stores the controls
 * and puts ChmodFilter on the field, so it must run before the rest has an effect. KeyHandler then
 * reads the text after a digit and sets the boxes, while ConvertButtonsToPermCode goes the other
 * way; fInverted flips the meaning of a tick in both. ReadOctal is the one parser behind
 * KeyHandler and GetPermValue.
 */
#include "brimfile/ui/CPermissions.h"

#include "brimfile/ui/CQuestionWnd.h"

#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/TextField.h"

#include <cstdio>
#include <string>

namespace brimfile {

using platform::ui::TextField;
using Result = TextField::KeyFilterResult;

namespace {

TextField* FieldOf(ControlRef c) { return dynamic_cast<TextField*>(c); }
platform::ui::Button* BoxOf(ControlRef c) { return dynamic_cast<platform::ui::Button*>(c); }

bool IsOctalDigit(char32_t c) { return c >= '0' && c <= '7'; }

}   // namespace

CPermissions::~CPermissions() {
    if (auto* f = FieldOf(fField)) f->setKeyFilter(nullptr);
}

void CPermissions::Init(const Boxes& boxes, ControlRef field, bool inverted) {
    fBoxes = boxes;
    fField = field;
    fInverted = inverted;
    if (auto* f = FieldOf(fField))
        f->setKeyFilter([f](const platform::ui::Event& key) { return ChmodFilter(*f, key); });
}

Result CPermissions::ChmodFilter(TextField& field, const platform::ui::Event& key) {
    const char32_t c = key.character();
    namespace keys = platform::ui::keys;
    if (c == keys::Delete || c == keys::Backspace || (c >= 28 && c <= 31) || c == keys::LeftArrow ||
        c == keys::RightArrow || c == keys::UpArrow || c == keys::DownArrow || c == keys::ForwardDelete)
        return Result::Accept;
    if (!IsOctalDigit(c)) return Result::RefuseWithBeep;
    int start = 0, end = 0;
    field.selectedRange(&start, &end);
    // With "755" and just a caret a fourth digit is refused; with one digit selected it replaces
    // that one, so the length stays at three.
    if (field.stringValue().size() >= 3 && start == end) return Result::Refuse;
    return Result::Accept;
}

OSStatus CPermissions::KeyHandler(const platform::ui::CommandEvent& event) {
    auto* f = FieldOf(fField);
    if (!f || event.kind() != platform::ui::CommandEventKind::RawKeyUp) return eventNotHandledErr;
    // Key-up comes once the field already holds the digit. 8 and 9, which the filter refuses, pass
    // here too and just read the unchanged text again.
    const char32_t c = platform::ui::firstCharacter(event.characters());
    if (c < '0' || c > '9') return eventNotHandledErr;
    std::uint16_t mode = 0;
    if (!ReadOctal(f->stringValue(), mode))
        CQuestionWnd::ShowQuestion("PermErr3", kBtnOK, nullptr, -1);
    else
        ConvertPermCodeToButtons(mode, false);   // the field stays as typed
    return eventNotHandledErr;
}

void CPermissions::ConvertButtonsToPermCode() {
    unsigned mode = 0;
    for (int i = 0; i < kBoxCount; ++i) {
        auto* b = BoxOf(fBoxes[static_cast<std::size_t>(i)]);
        const bool checked = b && b->state() != 0;
        // Box 0 stands for 0400, box 8 for 0001. Inverted, the unticked boxes set bits: with only
        // boxes 4 and 7 unticked the mode is 0020 | 0002, shown as "022".
        if (checked != fInverted) mode |= 0400u >> i;
    }
    char text[8];
    std::snprintf(text, sizeof text, "%03o", mode);
    if (auto* f = FieldOf(fField)) f->setStringValue(text);
}

void CPermissions::ConvertPermCodeToButtons(std::uint16_t mode, bool setField) {
    for (int i = 0; i < kBoxCount; ++i) {
        const bool set = (mode & (0400u >> i)) != 0;
        if (auto* b = BoxOf(fBoxes[static_cast<std::size_t>(i)])) b->setState(set != fInverted ? 1 : 0);
    }
    if (setField) {
        char text[8];
        std::snprintf(text, sizeof text, "%03o", static_cast<unsigned>(mode & 07777));
        if (auto* f = FieldOf(fField)) f->setStringValue(text);
    }
}

bool CPermissions::ReadOctal(const std::string& text, std::uint16_t& mode) {
    // Characters after the fourth are ignored: "07555" reads as 0755. Its digits bring value to 0,
    // 7, 61 and 493, and mode is written only on success.
    const std::string digits = text.substr(0, 4);
    unsigned value = 0;
    for (char c : digits) {
        if (!IsOctalDigit(static_cast<unsigned char>(c))) return false;
        value = value * 8 + static_cast<unsigned>(c - '0');
    }
    if (value > 07777) return false;
    mode = static_cast<std::uint16_t>(value);
    return true;
}

bool CPermissions::GetPermValue(std::uint16_t& mode) {
    auto* f = FieldOf(fField);
    if (!f) return false;
    if (!ReadOctal(f->stringValue(), mode)) {
        CQuestionWnd::ShowQuestion("PermErr3", kBtnOK, nullptr, -1);
        return false;
    }
    return true;
}

}   // namespace brimfile
