/*
 * Finds resource files in the main bundle and keeps window frames as text in the standard user
 * defaults, reading and writing under the same key.
 */
#include "platform/ui/qt/Resources.h"

#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"

namespace platform::ui::detail {

std::string resourcePath(const std::string& name, const std::string& type) {
    return mainBundle().pathForResource(name, type);
}

namespace {
// The name "Main" is kept under "WindowFrame Main".
std::string frameKey(const std::string& name) { return "WindowFrame " + name; }
}   // namespace

std::string savedFrameString(const std::string& name) { return standardUserDefaults().string(frameKey(name)); }

void saveFrameString(const std::string& name, const std::string& text) {
    standardUserDefaults().set(frameKey(name), text);
}

}   // namespace platform::ui::detail
