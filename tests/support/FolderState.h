// What a folder holds, as one line a failing check prints: "name (size)" of
// every item, sorted ("link", "FIFO" or "folder" instead of a size for
// those); "nothing" for none. And a duration as whole milliseconds.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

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

template <class Duration> std::string Milliseconds(Duration d) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) + " ms";
}

}   // namespace testsupport
