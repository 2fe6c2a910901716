// Texts of the string table, and their "%s" places filled with plain text:
// an argument is data, copied as it is and never read as a format.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>

namespace brimfile {

// The longest message a question shows.
inline constexpr std::size_t kMaxMessage = 512;

// The string table's text of the key (the key itself when it has none).
std::string Localized(const std::string& key);
// The text with its "%s" places filled in order by the values.
std::string FillIn(std::string text, std::initializer_list<std::string> values);
// The key's text filled in order by the values, cut to kMaxMessage.
std::string FillKey(const std::string& key, std::initializer_list<std::string> values);

}   // namespace brimfile
