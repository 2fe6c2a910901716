// The font families installed on the system, as the programs number them:
// the sorted list of family names, a family's number being its position
// from 1. Numbers are good for one run only; settings store names.
#pragma once

#include <string>
#include <vector>

namespace platform::ui {

// Font numbers that are no position in the list.
constexpr int kUnknownFontFamily = 0;
constexpr int kSmallSystemFontFamily = -2;   // the small system font

// The installed families, sorted by name (read once).
const std::vector<std::string>& installedFontFamilies();
// Whether a family of exactly this name is installed.
bool fontFamilyExists(const std::string& name);
// The family's number: its position from 1; kUnknownFontFamily for an
// empty or unknown name.
int fontFamilyNumber(const std::string& name);
// The name of a family number; "" for kUnknownFontFamily,
// kSmallSystemFontFamily and numbers outside the list.
std::string fontFamilyName(int number);

}   // namespace platform::ui
