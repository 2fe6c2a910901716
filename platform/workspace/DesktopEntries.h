// Applications of the desktop: desktop entries (".desktop" files) in the
// "applications" folders of the XDG data folders, the default application of
// a MIME type from the "mimeapps.list" files of the XDG config and data
// folders, and the argument vectors that start an entry for some files.
//
// Nothing here goes through a shell: an entry's Exec line is split into
// arguments by the desktop-entry quoting rules, and each file reaches the
// program as one argument of its own. Field codes are expanded only where
// they stand outside quotes; %f %F %u %U give files, %% a per cent sign, and
// the others (%i %c %k and the deprecated ones) are dropped.
//
// The folders are read anew at each question, so a change of the
// environment (XDG_DATA_HOME, XDG_CONFIG_HOME, ...) is seen at once. Any
// thread may call these.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The XDG base folders (an unset or relative variable gives the default).
std::string xdgDataHome();                  // $XDG_DATA_HOME, else ~/.local/share
std::vector<std::string> xdgDataDirs();     // $XDG_DATA_DIRS, else /usr/local/share, /usr/share
std::string xdgConfigHome();                // $XDG_CONFIG_HOME, else ~/.config
std::vector<std::string> xdgConfigDirs();   // $XDG_CONFIG_DIRS, else /etc/xdg

// A folder of the user named in "user-dirs.dirs" of the XDG config folder
// ("DESKTOP", "DOWNLOAD", ...): the absolute path given there ($HOME
// expanded), or empty when the file names none or names the home folder
// itself (which is what an unused folder is set to).
std::string xdgUserDir(const std::string& name);
// The user's desktop and download folders: the named folder, else
// ~/Desktop and ~/Downloads.
std::string desktopFolder();
std::string downloadFolder();

// The "applications" folders, the user's first.
std::vector<std::string> applicationFolders();

// The terminal emulator that runs the programs of entries marked
// "Terminal=true", as "x-terminal-emulator -e program arguments...".
inline constexpr const char* kTerminalEmulator = "x-terminal-emulator";

// The group "Desktop Entry" of a desktop entry file (keys without a locale).
struct DesktopEntry {
    std::string path;
    std::string type;   // "Application", "Link", "Directory"
    std::string name;
    std::string exec;   // unescaped (\s \n \t \r \\)
    std::string tryExec;
    std::string workingDirectory;   // the "Path" key
    std::string icon;               // the "Icon" key: a theme icon name or an absolute path
    bool hidden = false;            // "Hidden": the entry counts as deleted
    bool terminal = false;          // "Terminal": the program runs in a terminal
    std::vector<std::string> mimeTypes;

    // Whether it can be started: an application with an Exec line whose
    // TryExec program (when given) is there, and for a program of the
    // terminal, a terminal emulator.
    bool isLaunchable() const;
};

// Reads the file; none when it cannot be read or holds no "Desktop Entry"
// group.
std::optional<DesktopEntry> readDesktopEntry(const std::string& path);

// The path of the entry with the id ("org.example.Viewer.desktop"; an id
// names the file's path below an applications folder with '/' read as '-'),
// in the first folder that has it; "" when none does.
std::string desktopEntryPathForId(const std::string& id);

// The path of the launchable entry that opens files of the MIME type: the
// type's default in the mimeapps.list files, then their added associations
// (less the removed ones), then the installed entries that list the type;
// the same for each type it is a kind of. "" when there is none.
std::string defaultApplicationForType(const std::string& mimeType);

// The full path of the application of that name: the desktop entry with
// that id (the name, or the name with ".desktop"), else the first installed
// entry (not hidden) whose Name is the name, else the program of that name
// along the PATH. "" when there is none, or for an empty name or one holding
// a "/".
std::string fullPathForApplication(const std::string& name);

// The id of the entry file at the path: its path below the applications
// folder that holds it with '/' read as '-', else its file name.
std::string desktopEntryIdForPath(const std::string& path);

// The argument vectors (program first) that start the entry for the files
// (absolute paths, or addresses such as "https://host/"): one for all of
// them, or one per file when the Exec line takes a single file (%f %u), or
// one without files when it takes none; a program for the terminal is
// preceded by "x-terminal-emulator -e". A path goes to %u and %U as its
// "file://" address; an address goes to every code as it is.
// None, with a reason in *error, when the Exec line cannot be used.
std::optional<std::vector<std::vector<std::string>>>
commandLinesForEntry(const DesktopEntry& entry, const std::vector<std::string>& files, std::string* error = nullptr);

// A "file://" URI of an absolute path.
std::string fileURIForPath(const std::string& path);
// The bytes other than ASCII letters, digits and those in keep as %XX escapes.
std::string percentEncode(const std::string& text, const char* keep);

// Whether the program (a path, or a name looked up along the PATH) can be
// executed; its full path in *found.
bool findProgram(const std::string& program, std::string* found = nullptr);

}   // namespace platform
