/*
 * Routes access to the preferences through one replaceable pointer that is not owned here, falling
 * back to the process-wide defaults while it is null.
 */
#include "brimfile/ui/AppPreferences.h"

#include "platform/core/Log.h"

namespace brimfile {

namespace {
platform::UserDefaults* gPrefs = nullptr;
}   // namespace

platform::UserDefaults& AppPreferences() { return gPrefs ? *gPrefs : platform::standardUserDefaults(); }

void SetAppPreferences(platform::UserDefaults* prefs) { gPrefs = prefs; }

void SynchronizeAppPreferences() {
    std::string error;
    // A failed write is only logged; the caller gets no result.
    if (!AppPreferences().synchronize(&error)) platform::logLine(0, "The preferences could not be written: " + error);
}

}   // namespace brimfile
