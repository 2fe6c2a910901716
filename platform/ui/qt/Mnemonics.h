// Private to platform/ui: the Alt+letter keys of a window's buttons and
// labelled fields.
#pragma once

#include <QString>

class QWidget;

namespace platform::ui {
class Window;
}

namespace platform::ui::detail {

// Gives the window's shown buttons (push buttons, check boxes, radio
// buttons with a title) and the labels ("Host:") in front of its fields a
// letter each, not one its menu bar's titles take: Alt and the letter
// presses the button, or puts the keyboard in the label's field. The
// letter is drawn underlined; titles stay as they are. Letters given
// before are taken back first.
void assignMnemonics(Window& window, QWidget* windowWidget);

// The title as the toolkit draws it: its own '&' doubled, a '&' before the
// letter at `index` (none when -1 or out of range).
QString withMnemonicMark(const QString& title, int index);

}   // namespace platform::ui::detail
