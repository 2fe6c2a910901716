/*
 * Turns text into lists of strings and back, filters path lists by extension and collects the
 * values of one key. Reading goes through lineArray, so blank lines and white space at the start
 * of a line do not survive writing and reading back.
 */
#include "tessaray/foundation/NSArrayAdditions.h"

#include "platform/core/FileManager.h"

namespace tessaray {

std::optional<StringArray> lineArrayFromTextFile(const std::string& path) {
    const auto data = platform::FileManager::contentsOfFile(path);
    if (!data || data->empty()) return std::nullopt;
    return lineArray(std::string(data->begin(), data->end()));
}

StringArray parseList(const std::string& text) {
    StringArray tokens;
    std::string current;
    for (char c : text) {
        if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            // clear() follows because a moved-from string has no specified content. Empty tokens
            // are not stored: "a, b" gives just "a" and "b".
            if (!current.empty()) tokens.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) tokens.push_back(std::move(current));
    return tokens;
}

bool writeLinesToTextFile(const StringArray& lines, const std::string& path) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += '\n';
    }
    return platform::FileManager::writeAtomically(path, text.data(), text.size());
}

void filterByExtension(StringArray& paths, const std::string& extension) {
    // Going backwards keeps the indexes still to be visited valid after an erase.
    for (std::size_t i = paths.size(); i-- > 0;)
        if (pathExtension(paths[i]) != extension) paths.erase(paths.begin() + static_cast<long>(i));
}

platform::Array tyValueForKey(const platform::Array& array, const std::string& key) {
    platform::Array out;
    out.reserve(array.size());
    for (const auto& e : array) out.push_back(e[key]);
    return out;
}

}   // namespace tessaray
