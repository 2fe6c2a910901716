// Private to platform/ui: where the program's resource files are.
#pragma once

#include <string>

namespace platform::ui::detail {

// Full path of the resource "<name>.<type>" of the main bundle; empty when
// it does not exist.
std::string resourcePath(const std::string& name, const std::string& type);

}   // namespace platform::ui::detail

namespace platform::ui::detail {

// The text kept in the user defaults for a window frame autosave name;
// empty when none was kept.
std::string savedFrameString(const std::string& name);
void saveFrameString(const std::string& name, const std::string& text);

}   // namespace platform::ui::detail
