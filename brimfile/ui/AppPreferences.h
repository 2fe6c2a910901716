// The application preferences: the persistent defaults domain of the
// program's bundle identifier (an XML property list in the XDG config
// folder). Every setting group is one value of it. Main thread only.
#pragma once

#include "platform/core/UserDefaults.h"

namespace brimfile {

// The preferences in use: the process-wide defaults unless replaced.
platform::UserDefaults& AppPreferences();
// Replaces the preferences in use (tests give a store in a temporary
// folder); null restores the process-wide defaults. The caller keeps the
// object alive while it is in use.
void SetAppPreferences(platform::UserDefaults* prefs);
// Writes the preferences to disk: called only at the points that
// synchronise (after a preferences object is destroyed, when the site list
// window closes, at exit).
void SynchronizeAppPreferences();

}   // namespace brimfile
