/*
 * Asks for a single drive letter. The key filter keeps typing to one capital letter by setting the
 * field's text itself, and OK copies the first character into fDrive before the base class handles
 * the command.
 */
#include "brimfile/ui/CDriveWnd.h"

#include "brimfile/ui/ControlFunctions.h"

#include "platform/ui/Event.h"
#include "platform/ui/Window.h"

#include <cctype>

namespace brimfile {

using platform::ui::TextField;

TextField::KeyFilterResult CDriveWnd::DriveFilter(TextField& field, const platform::ui::Event& key) {
    char32_t c = key.character();
    if (c == 127 || c == 8 || (c >= 28 && c <= 31)) return TextField::KeyFilterResult::Accept;
    // The range test comes first because isalpha is defined only for values that fit an unsigned
    // char.
    if (c > 127 || !std::isalpha(static_cast<int>(c))) return TextField::KeyFilterResult::RefuseWithBeep;
    int start = 0, end = 0;
    field.selectedRange(&start, &end);
    // A filled field takes a new letter only when something is selected; otherwise the key is
    // dropped without a beep.
    if (!field.stringValue().empty() && start == end) return TextField::KeyFilterResult::Refuse;
    // The letter goes in as a capital.
    field.setStringValue(std::string(1, static_cast<char>(std::toupper(static_cast<int>(c)))));
    // Refused although it worked: the text is already set, and accepting would let the field
    // insert the typed letter as well.
    return TextField::KeyFilterResult::Refuse;
}

bool CDriveWnd::Create(const char* text) {
    SCtrls table[] = {{1, &fDriveField}};
    if (!CWindow::Create("Drive", table, 1)) return false;
    fDrive = text ? text : "";
    SetEditTextText(fDriveField, fDrive.c_str(), false);
    if (auto* field = dynamic_cast<TextField*>(fDriveField)) {
        field->setKeyFilter([field](const platform::ui::Event& key) { return DriveFilter(*field, key); });
        fWindow->makeFirstResponder(field);
    }
    return true;
}

OSStatus CDriveWnd::HandleEvent(platform::ui::CommandEvent& event) {
    if (event.kind() == platform::ui::CommandEventKind::Command && event.command() == kCmdOK) {
        YString text;
        GetEditTextText(fDriveField, text);
        // Create shows its text uncut, so "Data" left as it is gives "D".
        fDrive = text.Left(1);
    }
    return CWindow::HandleEvent(event);
}

}   // namespace brimfile
