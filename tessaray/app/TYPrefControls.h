// The small helpers every preference pane uses on its controls: a control
// that is not there (an outlet the interface file lacks) reads as empty or
// off and ignores what is set. Also the pop-up of text encodings.
#pragma once

#include "platform/core/Object.h"
#include "platform/core/TextEncoding.h"

#include <string>

namespace platform::ui {
class Button;
class PopUpButton;
class TextField;
}   // namespace platform::ui

namespace tessaray::prefcontrols {

std::string text(const platform::Ref<platform::ui::TextField>& field);
void setText(const platform::Ref<platform::ui::TextField>& field, const std::string& value);
// 1 when the box is checked, else 0.
int isOn(const platform::Ref<platform::ui::Button>& box);
void setOn(const platform::Ref<platform::ui::Button>& box, int flag);
// A flag as stored in preferences and site documents: "YES" or "NO".
std::string yesNo(int flag);
// The tag of the selected item; 0 without one.
int selectedTag(const platform::Ref<platform::ui::PopUpButton>& popup);
// Fills the pop-up with the available text encodings, each item tagged with
// its encoding, unless it holds more than its placeholder item already.
void fillEncodingPopup(const platform::Ref<platform::ui::PopUpButton>& popup);
// Selects the item of the encoding by its title (none when the pop-up lacks it).
void selectEncoding(const platform::Ref<platform::ui::PopUpButton>& popup, platform::StringEncoding encoding);

}   // namespace tessaray::prefcontrols
