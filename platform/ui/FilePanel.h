// Save and open panels: the modal dialogs that ask for a file name to save
// under and for files (or folders) to open. Tests answer them from a script.
#pragma once

#include <string>
#include <vector>

namespace platform::ui {

class SavePanel {
public:
    enum : int { Cancel = 0, OK = 1 };

    void setTitle(const std::string& t) { title_ = t; }
    // An extension the name must have ("" for none); added when missing.
    void setRequiredFileType(const std::string& ext) { requiredType_ = ext; }
    // Runs the panel in the folder with the name proposed; answers OK or Cancel.
    int runModal(const std::string& directory = "", const std::string& file = "");
    std::string filename() const { return filename_; }

    // For tests: the next panel answers at once (ok with the path, or cancel).
    static void scriptNextAnswer(bool ok, const std::string& path = "");

private:
    std::string title_;
    std::string requiredType_;
    std::string filename_;
};

class OpenPanel {
public:
    enum : int { Cancel = 0, OK = 1 };

    void setTitle(const std::string& t) { title_ = t; }
    void setCanChooseFiles(bool flag) { files_ = flag; }
    void setCanChooseDirectories(bool flag) { directories_ = flag; }
    void setAllowsMultipleSelection(bool flag) { multiple_ = flag; }
    // Runs the panel in the folder, showing files with these extensions (all
    // when empty) and the file of the folder named `file` selected; answers
    // OK or Cancel.
    int runModal(const std::string& directory = "", const std::vector<std::string>& fileTypes = {},
                 const std::string& file = "");
    std::vector<std::string> filenames() const { return filenames_; }

    // For tests: the next panel answers at once.
    static void scriptNextAnswer(bool ok, const std::vector<std::string>& paths = {});
    // For tests: how the last panel was run.
    struct Run {
        std::string directory, file;
        std::vector<std::string> fileTypes;
        bool canChooseFiles = true, canChooseDirectories = false, allowsMultipleSelection = false;
    };
    static Run lastRun();

private:
    std::string title_;
    bool files_ = true;
    bool directories_ = false;
    bool multiple_ = false;
    std::vector<std::string> filenames_;
};

}   // namespace platform::ui
