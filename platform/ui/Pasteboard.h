// The pasteboard (clipboard): plain text and lists of file paths.
#pragma once

#include <string>
#include <vector>

namespace platform::ui {

class Pasteboard {
public:
    static Pasteboard& general();

    void clearContents();
    // Replaces the contents with the text.
    void setString(const std::string& text);
    bool hasString() const;
    std::string string() const;   // "" when there is none
    // Replaces the contents with the paths (as file URLs, and as text one
    // path a line for programs that read only text).
    void setFileList(const std::vector<std::string>& paths);
    bool hasFileList() const;
    std::vector<std::string> fileList() const;

private:
    Pasteboard() = default;
};

} // namespace platform::ui
