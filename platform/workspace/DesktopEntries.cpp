/*
 * Answers which application opens a MIME type and how to start it, from desktop entries and
 * mimeapps.list files in the XDG folders. Both kinds of file go through readGroups, which yields
 * raw values that are unescaped later. defaultApplicationForType reads the lists once, then asks
 * applicationForExactType for the type, its canonical name and its parents in turn. An id is
 * turned into a path by desktopEntryPathForId and back by desktopEntryIdForPath, with the folders'
 * order deciding between equal ids. commandLinesForEntry finally turns an entry's Exec line and
 * the files into argument lists. Environment and files are read anew on each call.
 */
#include "platform/workspace/DesktopEntries.h"

#include "platform/core/FileManager.h"
#include "platform/workspace/MimeTypes.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Unset, empty and relative values all give an empty string, which the callers replace by a folder
// below the home directory.
std::string absoluteVariable(const char* name) {
    const char* v = std::getenv(name);
    return v && *v == '/' ? std::string(v) : std::string();   // a relative setting is ignored
}

// Relative and empty parts are dropped one by one: "share:/opt/share" gives only /opt/share. The
// fallback is used only when no part is left.
std::vector<std::string> folderList(const char* name, const std::vector<std::string>& fallback) {
    const char* v = std::getenv(name);
    std::vector<std::string> out;
    if (v && *v) {
        std::stringstream ss(v);
        for (std::string d; std::getline(ss, d, ':');)
            if (!d.empty() && d[0] == '/') out.push_back(d);
    }
    return out.empty() ? fallback : out;
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    // The carriage return is cut only at the end, where files with CRLF line ends leave one.
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// The escapes of string values: \s \n \t \r \\ (and \; inside lists, kept
// for the list splitting).
std::string unescapeValue(const std::string& v, bool keepSemicolonEscape = false) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // A backslash at the very end has nothing to escape and stays as it is.
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        const char c = v[++i];
        switch (c) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        case ';':
            if (keepSemicolonEscape) out += '\\';
            out += ';';
            break;
        // An unknown escape keeps its backslash, so that a later reader, such as splitExec with
        // "\$", still sees it.
        default: out += '\\'; out += c;
        }
    }
    return out;
}

// Splits at the semicolons that are not escaped: "a\;b;c" gives "a;b" and "c". Empty items are
// dropped, so the usual semicolon at the end of a list adds nothing.
std::vector<std::string> splitList(const std::string& v) {
    std::vector<std::string> out;
    std::string item;
    const std::string u = unescapeValue(v, true);
    for (std::size_t i = 0; i < u.size(); ++i) {
        if (u[i] == '\\' && i + 1 < u.size() && u[i + 1] == ';') {
            item += ';';
            ++i;
        } else if (u[i] == ';') {
            if (!item.empty()) out.push_back(item);
            item.clear();
        } else {
            item += u[i];
        }
    }
    if (!item.empty()) out.push_back(item);
    return out;
}

// Groups of an ini-style file: group -> key -> raw value (first one wins).
using Groups = std::map<std::string, std::map<std::string, std::string>>;

bool readGroups(const std::string& path, Groups& groups) {
    std::ifstream in(path);
    if (!in) return false;
    std::string group;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        if (t.front() == '[' && t.back() == ']') {
            group = t.substr(1, t.size() - 2);
            // Enters the group even if no key follows, so that readDesktopEntry can tell an empty
            // group from a missing one. A group that appears twice is merged.
            groups[group];
            continue;
        }
        const auto eq = t.find('=');
        // Lines before the first group header belong to no group and are skipped.
        if (eq == std::string::npos || group.empty()) continue;
        // emplace leaves a key that is already there alone, which makes the first value win. A
        // translated key such as "Name[de]" is a key of its own and does not touch "Name".
        groups[group].emplace(trim(t.substr(0, eq)), trim(t.substr(eq + 1)));
    }
    return true;
}

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Every desktop entry below the applications folders, by id, the first
// folder's entry winning; in the order of the folders, then of the ids.
std::vector<std::pair<std::string, std::string>> installedEntries() {
    std::vector<std::pair<std::string, std::string>> out;
    std::set<std::string> seen;
    for (const auto& folder : applicationFolders()) {
        const auto sub = FileManager::subpaths(folder);
        if (!sub) continue;
        for (const auto& rel : *sub) {
            if (!endsWith(rel, ".desktop")) continue;
            std::string id = rel;
            // An entry in a sub-folder gets its id with dashes: kde/foo.desktop becomes
            // kde-foo.desktop. An earlier folder's entry with that id hides it.
            std::replace(id.begin(), id.end(), '/', '-');
            if (seen.insert(id).second) out.emplace_back(id, folder + "/" + rel);
        }
    }
    return out;
}

// The mimeapps.list files in the order they are consulted.
std::vector<std::string> mimeappsFiles() {
    std::vector<std::string> desktops;
    if (const char* d = std::getenv("XDG_CURRENT_DESKTOP"); d && *d) {
        std::stringstream ss(d);
        for (std::string name; std::getline(ss, name, ':');) {
            if (name.empty()) continue;
            // The character is taken as unsigned because tolower is undefined for negative values,
            // which bytes above 127 would give as plain char.
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            desktops.push_back(name);
        }
    }
    std::vector<std::string> out;
    // In each folder the desktops' own files come before the common one: "ubuntu:GNOME" gives
    // ubuntu-mimeapps.list, gnome-mimeapps.list, then mimeapps.list.
    const auto addFolder = [&](const std::string& folder) {
        for (const auto& d : desktops) out.push_back(folder + "/" + d + "-mimeapps.list");
        out.push_back(folder + "/mimeapps.list");
    };
    addFolder(xdgConfigHome());
    for (const auto& d : xdgConfigDirs()) addFolder(d);
    addFolder(xdgDataHome() + "/applications");
    for (const auto& d : xdgDataDirs()) addFolder(d + "/applications");
    return out;
}

// An id without an installed entry arrives here as an empty path and is turned down, so callers
// can pass the result of desktopEntryPathForId straight on.
bool launchableEntry(const std::string& path) {
    if (path.empty()) return false;
    const auto entry = readDesktopEntry(path);
    return entry && entry->isLaunchable();
}

// The installed entries with their contents, read once per question.
struct Installed {
    // A flag of its own, since an empty list is also a valid result and must not cause a second
    // reading.
    bool loaded = false;
    std::vector<std::pair<std::string, DesktopEntry>> entries;   // by id
    const std::vector<std::pair<std::string, DesktopEntry>>& get() {
        if (!loaded) {
            loaded = true;
            for (const auto& [id, path] : installedEntries())
                if (auto e = readDesktopEntry(path)) entries.emplace_back(id, std::move(*e));
        }
        return entries;
    }
};

// Looks for the type in three rounds: the defaults of all lists, then the added associations, then
// the types the installed entries name themselves. An entry that cannot be launched is passed over
// in each round, so the search goes on to the next candidate. The entries are read only if the
// first two rounds find nothing.
std::string applicationForExactType(const std::string& type, const std::vector<Groups>& lists, Installed& installed) {
    const auto idsIn = [&](const Groups& g, const char* group) {
        std::vector<std::string> ids;
        if (auto it = g.find(group); it != g.end())
            if (auto k = it->second.find(type); k != it->second.end()) ids = splitList(k->second);
        return ids;
    };
    for (const auto& g : lists)
        for (const auto& id : idsIn(g, "Default Applications"))
            if (const std::string path = desktopEntryPathForId(id); launchableEntry(path)) return path;
    // Grows list by list in the order of precedence: a removal hides associations added in the
    // same or a later list, but not one from an earlier list, which was returned before the
    // removal was read. Defaults are not affected.
    std::set<std::string> removed;
    for (const auto& g : lists) {
        for (const auto& id : idsIn(g, "Removed Associations")) removed.insert(id);
        for (const auto& id : idsIn(g, "Added Associations"))
            if (!removed.count(id))
                if (const std::string path = desktopEntryPathForId(id); launchableEntry(path)) return path;
    }
    for (const auto& [id, entry] : installed.get()) {
        if (removed.count(id)) continue;
        if (std::find(entry.mimeTypes.begin(), entry.mimeTypes.end(), type) != entry.mimeTypes.end() &&
            entry.isLaunchable())
            return entry.path;
    }
    return "";
}

// One argument of an Exec line: its characters, and which of them stood
// inside quotes (field codes count only outside).
struct ExecArgument {
    // Both strings grow together, so quoted[i] always speaks of text[i].
    std::string text;
    std::string quoted;   // '1' for a character that was quoted
};

// Splits at blanks outside quotes. Quotes may start or end in the middle of an argument: a"b c"d
// is the single argument "ab cd" with the marks 01110. On failure `out` may already hold the
// arguments before the open quote.
bool splitExec(const std::string& exec, std::vector<ExecArgument>& out, std::string* error) {
    ExecArgument current;
    bool inArgument = false, inQuotes = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (inQuotes) {
            if (c == '"') {
                inQuotes = false;
            } else if (c == '\\' && i + 1 < exec.size() && std::strchr("\"`$\\", exec[i + 1])) {
                // Inside quotes a backslash escapes only the quote, the backtick, the dollar sign
                // and itself; before other characters it is ordinary text.
                current.text += exec[++i];
                current.quoted += '1';
            } else {
                current.text += c;
                current.quoted += '1';
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inArgument) out.push_back(std::move(current));
            current = {};
            inArgument = false;
        } else if (c == '"') {
            inQuotes = true;
            // The quote itself starts the argument, so that "" yields an empty argument instead of
            // none.
            inArgument = true;
        } else {
            current.text += c;
            current.quoted += '0';
            inArgument = true;
        }
    }
    if (inQuotes) {
        if (error) *error = "the Exec line has a quote that is not closed";
        return false;
    }
    if (inArgument) out.push_back(std::move(current));
    return true;
}

// Whether every component of the relative path is a plain name (no "",
// "." or ".."), so that it stays below its folder.
bool plainRelativePath(const std::string& path) {
    std::stringstream ss(path);
    std::string part;
    std::size_t count = 0;
    while (std::getline(ss, part, '/')) {
        if (part.empty() || part == "." || part == "..") return false;
        ++count;
    }
    // getline gives no empty last part for "a/", so the slash at the end is checked here. The
    // count is tested first because back() needs a path that is not empty.
    return count > 0 && path.back() != '/';
}

}   // namespace

std::string xdgDataHome() {
    std::string v = absoluteVariable("XDG_DATA_HOME");
    return v.empty() ? FileManager::homeDirectory() + "/.local/share" : v;
}

std::vector<std::string> xdgDataDirs() { return folderList("XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"}); }

std::string xdgConfigHome() {
    std::string v = absoluteVariable("XDG_CONFIG_HOME");
    return v.empty() ? FileManager::homeDirectory() + "/.config" : v;
}

std::vector<std::string> xdgConfigDirs() { return folderList("XDG_CONFIG_DIRS", {"/etc/xdg"}); }

// Reads lines such as XDG_DESKTOP_DIR="$HOME/Desk" from user-dirs.dirs for the name "DESKTOP". The
// result is an absolute path, or empty when no usable line exists.
std::string xdgUserDir(const std::string& name) {
    const std::string home = FileManager::homeDirectory();
    const std::string prefix = "XDG_" + name + "_DIR=";
    std::ifstream in(xdgConfigHome() + "/user-dirs.dirs");
    std::string found;
    std::string line;
    while (std::getline(in, line)) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0) continue;
        // A double-quoted value; a backslash keeps the character after it.
        std::string rest = line.substr(start + prefix.size());
        if (rest.empty() || rest.front() != '"') continue;
        std::string value;
        bool closed = false;
        for (std::size_t i = 1; i < rest.size(); ++i) {
            if (rest[i] == '\\' && i + 1 < rest.size()) {
                value += rest[++i];
            } else if (rest[i] == '"') {
                closed = true;
                break;
            } else {
                value += rest[i];
            }
        }
        if (!closed) continue;
        // "$HOME" is five characters long, so with the home /home/u "$HOME/Desk/" becomes
        // /home/u/Desk/ and loses its last slash below. A relative value is skipped, and an
        // earlier good line stays in force.
        if (value == "$HOME" || value.rfind("$HOME/", 0) == 0)
            value = home + value.substr(5);
        else if (value.empty() || value.front() != '/')
            continue;
        while (value.size() > 1 && value.back() == '/') value.pop_back();
        found = value;   // the last line of the name counts
    }
    // A folder that is the home directory itself counts as not set, so desktopFolder and
    // downloadFolder use their default names instead.
    return found == home ? std::string() : found;
}

std::string desktopFolder() {
    const std::string named = xdgUserDir("DESKTOP");
    return named.empty() ? FileManager::homeDirectory() + "/Desktop" : named;
}

std::string downloadFolder() {
    const std::string named = xdgUserDir("DOWNLOAD");
    return named.empty() ? FileManager::homeDirectory() + "/Downloads" : named;
}

std::vector<std::string> applicationFolders() {
    // The user's own folder comes first, so an entry there overrides the system's entry with the
    // same id.
    std::vector<std::string> out{xdgDataHome() + "/applications"};
    for (const auto& d : xdgDataDirs()) out.push_back(d + "/applications");
    return out;
}

// A program with a slash is checked where it is; a plain name is tried in each PATH folder.
// `found` may be null and is written only on success.
bool findProgram(const std::string& program, std::string* found) {
    if (program.empty()) return false;
    if (program.find('/') != std::string::npos) {
        struct stat st;
        // The file type is checked too, because access also grants X_OK for folders that can be
        // entered.
        if (::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(program.c_str(), X_OK) != 0)
            return false;
        if (found) *found = program;
        return true;
    }
    const char* pathVariable = std::getenv("PATH");
    std::stringstream ss(pathVariable ? pathVariable : "/usr/local/bin:/usr/bin:/bin");
    for (std::string folder; std::getline(ss, folder, ':');) {
        if (folder.empty()) continue;   // the current folder is never searched
        // The joined path contains a slash, so this call takes the branch above and goes no
        // deeper.
        if (findProgram(folder + "/" + program, found)) return true;
    }
    return false;
}

bool DesktopEntry::isLaunchable() const {
    if (type != "Application" || hidden || exec.empty()) return false;
    // The terminal emulator must be there, because commandLinesForEntry puts it in front of the
    // command of such an entry.
    if (terminal && !findProgram(kTerminalEmulator)) return false;
    return tryExec.empty() || findProgram(tryExec);
}

// Gives nullopt only when the file cannot be opened or has no "Desktop Entry" group. Missing keys
// become empty strings, and it is isLaunchable that judges whether the entry can be used.
std::optional<DesktopEntry> readDesktopEntry(const std::string& path) {
    Groups groups;
    if (!readGroups(path, groups)) return std::nullopt;
    const auto it = groups.find("Desktop Entry");
    if (it == groups.end()) return std::nullopt;
    const auto& keys = it->second;
    const auto get = [&](const char* key) {
        auto k = keys.find(key);
        return k == keys.end() ? std::string() : unescapeValue(k->second);
    };
    DesktopEntry e;
    e.path = path;
    e.type = get("Type");
    e.name = get("Name");
    e.exec = get("Exec");
    e.tryExec = get("TryExec");
    e.workingDirectory = get("Path");
    e.icon = get("Icon");
    e.hidden = get("Hidden") == "true";
    e.terminal = get("Terminal") == "true";
    // splitList needs the raw value: `get` would turn "\;" into a plain semicolon, and the list
    // would be split there.
    if (auto k = keys.find("MimeType"); k != keys.end()) e.mimeTypes = splitList(k->second);
    return e;
}

std::string desktopEntryPathForId(const std::string& id) {
    // The suffix test comes first and makes sure the id is not empty before front() is called.
    if (!endsWith(id, ".desktop") || id.find('/') != std::string::npos || id.front() == '.') return "";
    for (const auto& folder : applicationFolders()) {
        // The id's dashes may stand for sub-folders: try the plain name first.
        std::vector<std::string> candidates{id};
        // Each dash doubles the list with copies that have a slash in its place: a-b-c.desktop is
        // tried as a-b-c, a/b-c, a-b/c and a/b/c. The loop stops after the seventh dash, at 128
        // candidates, and later dashes stay dashes.
        for (std::size_t i = 0; i < id.size(); ++i) {
            if (id[i] != '-') continue;
            const std::size_t n = candidates.size();
            for (std::size_t j = 0; j < n; ++j) {
                std::string c = candidates[j];
                c[i] = '/';
                candidates.push_back(c);
            }
            if (candidates.size() > 64) break;   // more dashes than any real id has
        }
        for (const auto& c : candidates) {
            // Replacing dashes can leave empty parts: "a--b" also gives "a//b", which is skipped.
            if (!plainRelativePath(c)) continue;
            struct stat st;
            const std::string path = folder + "/" + c;
            if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
        }
    }
    return "";
}

// Tries the name as an entry id, then as the Name of an installed entry, then as a program in
// PATH. The result is therefore the path of a desktop entry or of an executable. Names with a
// slash are refused.
std::string fullPathForApplication(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return "";
    if (std::string path = desktopEntryPathForId(endsWith(name, ".desktop") ? name : name + ".desktop"); !path.empty())
        return path;
    for (const auto& [id, path] : installedEntries()) {
        auto entry = readDesktopEntry(path);
        if (entry && !entry->hidden && entry->name == name) return path;
    }
    std::string program;
    return findProgram(name, &program) ? program : "";
}

std::string desktopEntryIdForPath(const std::string& path) {
    for (const auto& folder : applicationFolders()) {
        // The length test makes sure there is a character after the folder's name, and the slash
        // test keeps a neighbour such as /usr/share/applications2 from matching
        // /usr/share/applications.
        if (path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 ||
            path[folder.size()] != '/')
            continue;
        std::string id = path.substr(folder.size() + 1);
        if (!plainRelativePath(id)) continue;
        std::replace(id.begin(), id.end(), '/', '-');
        return id;
    }
    // An entry outside the applications folders has only its file name as id: /tmp/x.desktop gives
    // x.desktop.
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string defaultApplicationForType(const std::string& mimeType) {
    if (mimeType.empty()) return "";
    std::vector<Groups> lists;
    for (const auto& file : mimeappsFiles()) {
        Groups g;
        if (readGroups(file, g)) lists.push_back(std::move(g));
    }
    // The nearest type comes first and goes through all rounds before the next is tried, so an
    // application that merely names the type itself wins over the set default of a parent type.
    std::vector<std::string> types{mimeType};
    if (const std::string canonical = canonicalMimeType(mimeType); canonical != mimeType) types.push_back(canonical);
    for (const auto& parent : mimeTypeParents(mimeType))
        if (std::find(types.begin(), types.end(), parent) == types.end()) types.push_back(parent);
    // Shared by all the types, so the installed entries are read at most once here.
    Installed installed;
    for (const auto& type : types)
        if (std::string path = applicationForExactType(type, lists, installed); !path.empty()) return path;
    return "";
}

std::string percentEncode(const std::string& text, const char* keep) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Works on bytes, so a character of several bytes becomes several escapes: "é" in UTF-8 gives
    // %C3%A9.
    for (unsigned char c : text) {
        if (std::isalnum(c) || std::strchr(keep, c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string fileURIForPath(const std::string& path) { return "file://" + percentEncode(path, "-._~/!$&'()*+,;=:@"); }

// Builds one argument list per program start. With two files, "prog %F" gives one list holding
// both, and "prog %f" gives two lists with one file each. On failure the result is nullopt, and
// `error`, if given, says why.
std::optional<std::vector<std::vector<std::string>>>
commandLinesForEntry(const DesktopEntry& entry, const std::vector<std::string>& files, std::string* error) {
    std::vector<ExecArgument> arguments;
    if (!splitExec(entry.exec, arguments, error)) return std::nullopt;
    if (arguments.empty()) {
        if (error) *error = "the Exec line is empty";
        return std::nullopt;
    }
    // Which field codes the line uses.
    bool single = false;
    for (const auto& a : arguments) {
        for (std::size_t i = 0; i + 1 < a.text.size(); ++i) {
            if (a.text[i] != '%' || a.quoted[i] == '1') continue;
            const char code = a.text[i + 1];
            // A file list stands for several arguments, so %F and %U are accepted only as a whole
            // argument.
            if ((code == 'F' || code == 'U') && a.text.size() != 2) {
                if (error) *error = "the Exec line uses a file list inside an argument";
                return std::nullopt;
            }
            if (code == 'f' || code == 'u') single = true;
            // Steps over the code's letter, so that in "%%f" the second percent sign is not taken
            // for the start of %f.
            ++i;
        }
    }

    // A path becomes its file address; an address stays as it is.
    const auto addressOf = [](const std::string& item) {
        return !item.empty() && item[0] == '/' ? fileURIForPath(item) : item;
    };
    const auto expand = [&](const std::vector<std::string>& these) {
        std::vector<std::string> argv;
        for (const auto& a : arguments) {
            // Only an unquoted %F or %U is a list. Each file becomes an argument of its own, so
            // blanks in names need no quoting, and without files no argument is added.
            if (a.text.size() == 2 && a.quoted == "00" && (a.text == "%F" || a.text == "%U")) {
                for (const auto& f : these) argv.push_back(a.text == "%F" ? f : addressOf(f));
                continue;
            }
            std::string out;
            bool hadCode = false;
            for (std::size_t i = 0; i < a.text.size(); ++i) {
                if (a.text[i] != '%' || a.quoted[i] == '1' || i + 1 == a.text.size()) {
                    out += a.text[i];
                    continue;
                }
                const char code = a.text[++i];
                if (code == '%') {
                    out += '%';
                    continue;
                }
                // Not set for "%%", which yields a character of its own.
                hadCode = true;
                if (code == 'f' && !these.empty())
                    out += these.front();
                else if (code == 'u' && !these.empty())
                    out += addressOf(these.front());
                // %i %c %k, the deprecated codes and unknown ones give nothing.
            }
            // Text around a code stays: without files "--file=%f" still gives "--file=". An
            // argument written as "" has no code and is kept as an empty one.
            if (hadCode && out.empty()) continue;   // a code alone that gave nothing: no argument
            argv.push_back(std::move(out));
        }
        return argv;
    };

    std::vector<std::vector<std::string>> lines;
    // A line with %f or %u takes one file at a time, so it is repeated for each. Without such a
    // code, or with at most one file, there is a single start, even for no files at all.
    if (single && files.size() > 1) {
        for (const auto& f : files) lines.push_back(expand({f}));
    } else {
        lines.push_back(expand(files));
    }
    for (auto& argv : lines) {
        // Checked before the terminal emulator is put in front, as the first argument would
        // otherwise never be missing.
        if (argv.empty() || argv.front().empty()) {
            if (error) *error = "the Exec line names no program";
            return std::nullopt;
        }
        // A program for a terminal runs in the desktop's terminal emulator.
        if (entry.terminal) argv.insert(argv.begin(), {kTerminalEmulator, "-e"});
    }
    return lines;
}

}   // namespace platform
