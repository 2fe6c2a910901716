// What a folder holds, as one line a failing check prints: "name (size)" of
// every item, sorted ("link", "FIFO" or "folder" instead of a size for
// those); "nothing" for none. The bytes of the files a folder holds while a
// transfer writes into it. And a duration as whole milliseconds.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

namespace testsupport {

inline std::string FolderState(const std::string& folder) {
    std::map<std::string, std::string> items;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        const std::string what = S_ISLNK(info.st_mode)    ? "link"
                                 : S_ISFIFO(info.st_mode) ? "FIFO"
                                 : S_ISDIR(info.st_mode)  ? "folder"
                                                          : std::to_string(info.st_size);
        items[name] = name + " (" + what + ")";
    }
    std::string out;
    for (const auto& [name, text] : items) out += (out.empty() ? "" : ", ") + text;
    return out.empty() ? "nothing" : out;
}

// The bytes of the regular files in `folder` whose names hold `part` (every
// file for ""). A file renamed or removed between the listing and the look
// at its size counts nothing (its size reads as -1 then, not 0).
inline std::uintmax_t BytesInFolder(const std::string& folder, const std::string& part = "") {
    std::uintmax_t bytes = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!part.empty() && entry.path().filename().string().find(part) == std::string::npos) continue;
        std::error_code sizeError;
        const std::uintmax_t size = entry.is_regular_file(sizeError) ? entry.file_size(sizeError) : 0;
        if (!sizeError) bytes += size;
    }
    return bytes;
}

template <class Duration> std::string Milliseconds(Duration d) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) + " ms";
}

}   // namespace testsupport
