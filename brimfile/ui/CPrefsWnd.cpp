/*
 * Keeps the settings reference, releases the window's handlers at destruction and marks a control
 * value that differs from the stored one.
 */
#include "brimfile/ui/CPrefsWnd.h"

#include "brimfile/ui/CBrowser.h"

namespace brimfile {

CPrefsWnd::CPrefsWnd(PrefsSettings& settings) : fSettings(settings) {}

CPrefsWnd::~CPrefsWnd() { Dispose(); }

std::int16_t CPrefsWnd::GetControlChangedValue(std::int16_t controlValue, std::int16_t& variable) {
    if (controlValue != variable) variable = static_cast<std::int16_t>(controlValue | PrefsSettings::kChangedMarker);
    return controlValue;
}

}   // namespace brimfile
