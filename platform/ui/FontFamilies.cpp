/*
 * Turns family names into numbers and back through one list, built at the first call and unchanged
 * for the rest of the run, which keeps the numbers steady.
 */
#include "platform/ui/FontFamilies.h"

#include "platform/ui/qt/QtSupport.h"

#include <QFontDatabase>

#include <algorithm>

namespace platform::ui {

const std::vector<std::string>& installedFontFamilies() {
    static const std::vector<std::string> families = [] {
        detail::ensureApplication();
        std::vector<std::string> names;
        for (const QString& f : QFontDatabase::families()) names.push_back(f.toStdString());
        // The binary search in fontFamilyNumber needs this order, and unique drops only
        // neighbouring duplicates.
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return names;
    }();
    return families;
}

bool fontFamilyExists(const std::string& name) { return fontFamilyNumber(name) != kUnknownFontFamily; }

int fontFamilyNumber(const std::string& name) {
    if (name.empty()) return kUnknownFontFamily;
    const auto& families = installedFontFamilies();
    auto it = std::lower_bound(families.begin(), families.end(), name);
    // lower_bound gives the first name not less than the one sought, which may be another. With
    // {"Arial", "Courier"}, "Courier" gives 2 and "Bold" lands on "Courier" and is refused.
    if (it == families.end() || *it != name) return kUnknownFontFamily;
    return static_cast<int>(it - families.begin()) + 1;
}

std::string fontFamilyName(int number) {
    const auto& families = installedFontFamilies();
    if (number < 1 || number > static_cast<int>(families.size())) return "";
    return families[number - 1];
}

}   // namespace platform::ui
