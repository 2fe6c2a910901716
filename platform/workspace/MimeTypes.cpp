/*
 * Answers questions about MIME types from tables read once out of the mime folders. A path is
 * judged first by its kind of file, then by its name against the glob tables, and last by its size
 * and first bytes; the type found leads to a description read on demand from that type's XML file.
 * The tables stay unchanged after loading and are read without a lock, while the cache of
 * descriptions grows at run time and is guarded by a mutex.
 */
#include "platform/workspace/MimeTypes.h"

#include "platform/core/TextEncoding.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fnmatch.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

struct Glob {
    int weight = 50;
    std::string type;
    std::string pattern;
    bool caseSensitive = false;
    std::size_t order = 0;   // earlier folders and lines win ties
};

struct Database {
    std::vector<std::string> folders;                                    // mime folders, most important first
    std::unordered_map<std::string, std::vector<Glob>> literals;         // whole names
    std::unordered_map<std::string, std::vector<Glob>> suffixes;         // "*" followed by a literal
    std::vector<Glob> others;                                            // anything else, through fnmatch
    std::unordered_map<std::string, std::string> aliases;                // alias -> canonical type
    std::unordered_map<std::string, std::vector<std::string>> parents;   // type -> the types it is a kind of

    std::mutex mutex;
    std::map<std::string, std::string> descriptions;   // "type\nlanguage" -> text
};

std::string asciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// The user's own folder comes before the system ones, and this order later decides which alias or
// type file wins and which glob wins a tie. A variable set to nothing counts as unset, and empty
// pieces between colons are skipped.
std::vector<std::string> mimeFolders() {
    std::vector<std::string> folders;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home && *home) {
        folders.push_back(std::string(home) + "/mime");
    } else if (const char* h = std::getenv("HOME"); h && *h) {
        folders.push_back(std::string(h) + "/.local/share/mime");
    }
    std::string dirs = std::getenv("XDG_DATA_DIRS") ? std::getenv("XDG_DATA_DIRS") : "";
    if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
    std::stringstream ss(dirs);
    for (std::string d; std::getline(ss, d, ':');)
        if (!d.empty()) folders.push_back(d + "/mime");
    return folders;
}

bool hasWildcard(const std::string& s) { return s.find_first_of("*?[") != std::string::npos; }

// Sorts a glob into the table that suits its form: "README" goes to literals, "*.txt" to suffixes
// under ".txt", and "data[0-9]*" to others. Patterns that ignore case are stored in lower case,
// because they are later compared with the lower-case name.
void addGlob(Database& db, Glob g) {
    if (!g.caseSensitive) g.pattern = asciiLower(g.pattern);
    if (!hasWildcard(g.pattern)) {
        db.literals[g.pattern].push_back(std::move(g));
    } else if (g.pattern[0] == '*' && !hasWildcard(g.pattern.substr(1))) {
        db.suffixes[g.pattern.substr(1)].push_back(std::move(g));
    } else {
        db.others.push_back(std::move(g));
    }
}

// Reads lines of the form weight:type:pattern[:flags]. From "50:text/x-c++src:*.C:cs" come weight
// 50, the type, the pattern "*.C" and case sensitivity. The caller's counter runs on through all
// folders, so no two globs share an order.
void loadGlobs(Database& db, const std::string& folder, std::size_t& order) {
    std::ifstream in(folder + "/globs2");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const auto c1 = line.find(':');
        const auto c2 = c1 == std::string::npos ? c1 : line.find(':', c1 + 1);
        if (c2 == std::string::npos) continue;
        Glob g;
        g.weight = std::atoi(line.substr(0, c1).c_str());
        g.type = line.substr(c1 + 1, c2 - c1 - 1);
        g.pattern = line.substr(c2 + 1);
        // An optional flags field follows the pattern.
        const auto c3 = g.pattern.rfind(':');
        if (c3 != std::string::npos) {
            const std::string flags = g.pattern.substr(c3 + 1);
            if (flags.find_first_not_of("abcdefghijklmnopqrstuvwxyz,") == std::string::npos) {
                // The commas put around the list make "cs" match as a whole word: "cs" becomes
                // ",cs,", while "css" becomes ",css," and is not taken for it.
                g.caseSensitive = ("," + flags + ",").find(",cs,") != std::string::npos;
                g.pattern.erase(c3);
            }
        }
        if (g.pattern.empty() || g.pattern == "__NOGLOBS__") continue;
        g.order = order++;
        addGlob(db, std::move(g));
    }
}

void loadAliases(Database& db, const std::string& folder) {
    std::ifstream in(folder + "/aliases");
    for (std::string line; std::getline(in, line);) {
        const auto sp = line.find(' ');
        if (sp == std::string::npos || line[0] == '#') continue;
        // emplace keeps an entry that is already there, so an alias from a more important folder
        // wins.
        db.aliases.emplace(line.substr(0, sp), line.substr(sp + 1));
    }
}

void loadSubclasses(Database& db, const std::string& folder) {
    std::ifstream in(folder + "/subclasses");
    for (std::string line; std::getline(in, line);) {
        const auto sp = line.find(' ');
        if (sp == std::string::npos || line[0] == '#') continue;
        // Unlike aliases, the parents from all folders are gathered into one list, each once.
        auto& list = db.parents[line.substr(0, sp)];
        const std::string parent = line.substr(sp + 1);
        if (std::find(list.begin(), list.end(), parent) == list.end()) list.push_back(parent);
    }
}

Database& database() {
    static Database* db = [] {
        auto* d = new Database;   // kept for the life of the program
        d->folders = mimeFolders();
        std::size_t order = 0;
        for (const auto& f : d->folders) {
            loadGlobs(*d, f, order);
            loadAliases(*d, f);
            loadSubclasses(*d, f);
        }
        return d;
    }();
    return *db;
}

// Whether candidate beats best: higher weight, then a case-sensitive
// pattern over one that ignores case, then longer pattern, then earlier.
bool better(const Glob& candidate, const Glob* best) {
    if (!best) return true;
    if (candidate.weight != best->weight) return candidate.weight > best->weight;
    if (candidate.caseSensitive != best->caseSensitive) return candidate.caseSensitive;
    if (candidate.pattern.size() != best->pattern.size()) return candidate.pattern.size() > best->pattern.size();
    return candidate.order < best->order;
}

bool globMatches(const Glob& g, const std::string& name, const std::string& lower) {
    return fnmatch(g.pattern.c_str(), (g.caseSensitive ? name : lower).c_str(), 0) == 0;
}

// Makes one pass and continues after each replaced entity, so "&amp;lt;" yields "&lt;" and is not
// decoded twice. An ampersand that starts no known entity is copied as it stands, and the text
// after it is read on normally.
std::string decodeEntities(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        const auto semi = s.find(';', i);
        if (semi == std::string::npos) {
            out += s[i];
            continue;
        }
        const std::string name = s.substr(i + 1, semi - i - 1);
        std::string rep;
        if (name == "amp")
            rep = "&";
        else if (name == "lt")
            rep = "<";
        else if (name == "gt")
            rep = ">";
        else if (name == "quot")
            rep = "\"";
        else if (name == "apos")
            rep = "'";
        else if (!name.empty() && name[0] == '#') {
            const unsigned long cp = (name.size() > 1 && (name[1] == 'x' || name[1] == 'X'))
                                         ? std::strtoul(name.c_str() + 2, nullptr, 16)
                                         : std::strtoul(name.c_str() + 1, nullptr, 10);
            // The limit is applied before the cast, since a larger value cut to 32 bits could turn
            // into a valid character: 0x100000041 would become "A".
            appendUTF8(rep, static_cast<char32_t>(std::min(cp, 0x110000UL)));   // out of range: U+FFFD
        } else {
            out += s[i];
            continue;
        }
        out += rep;
        i = semi;
    }
    return out;
}

// The comment of the type file in the first folder that has one; the
// comments by language ("" for the untranslated one).
bool readComments(const Database& db, const std::string& type, std::map<std::string, std::string>& comments) {
    for (const auto& folder : db.folders) {
        std::ifstream in(folder + "/" + type + ".xml");
        if (!in) continue;
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string xml = ss.str();
        // A plain text search, not an XML parser. The slash keeps a closing tag from matching, so
        // going on from end is enough to reach the next comment.
        for (std::size_t pos = 0; (pos = xml.find("<comment", pos)) != std::string::npos;) {
            const auto close = xml.find('>', pos);
            if (close == std::string::npos) break;
            const std::string tag = xml.substr(pos, close - pos);
            const auto end = xml.find("</comment>", close);
            if (end == std::string::npos) break;
            std::string lang;
            if (const auto l = tag.find("xml:lang=\""); l != std::string::npos) {
                const auto q = tag.find('"', l + 10);
                lang = tag.substr(l + 10, q == std::string::npos ? std::string::npos : q - l - 10);
            } else if (tag != "<comment") {
                // A longer tag name that merely begins the same, or a comment with other
                // attributes; only its opening tag is skipped.
                pos = close;
                continue;
            }
            comments.emplace(lang, decodeEntities(xml.substr(close + 1, end - close - 1)));
            pos = end;
        }
        // The first folder with a file for the type ends the search, even if no comment was found
        // in it.
        return true;
    }
    return false;
}

std::string environmentLanguage() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return v;
    }
    return "";
}

// "de_DE.UTF-8@euro" -> {"de_DE", "de"}.
std::vector<std::string> languageCandidates(std::string lang) {
    std::vector<std::string> out;
    if (const auto at = lang.find('@'); at != std::string::npos) lang.erase(at);
    if (const auto dot = lang.find('.'); dot != std::string::npos) lang.erase(dot);
    if (lang.empty() || lang == "C" || lang == "POSIX") return out;
    out.push_back(lang);
    if (const auto us = lang.find('_'); us != std::string::npos) out.push_back(lang.substr(0, us));
    return out;
}

// Looks at no more than 128 bytes. Bytes from 0x80 up pass, so UTF-8 text is accepted, while a
// zero byte or a control character outside the list means binary data. A file that cannot be
// opened or read is not text.
bool looksLikeText(const std::string& path) {
    // O_NONBLOCK keeps open from waiting for a writer if the path has meanwhile become a FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    unsigned char buf[128];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n < 0) return false;
    for (ssize_t i = 0; i < n; ++i) {
        const unsigned char c = buf[i];
        if (c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '\b' || c == 0x1B) continue;
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

}   // namespace

// Finds candidates by table lookup, runs fnmatch over the few other patterns, and lets better
// choose. For "a.tar.gz" the suffix keys tried run from the whole name down to "z", with ".tar.gz"
// and ".gz" among them; at equal weight and case rule the longer pattern wins.
std::string mimeTypeForFileName(const std::string& fullName) {
    const auto slash = fullName.rfind('/');
    const std::string name = slash == std::string::npos ? fullName : fullName.substr(slash + 1);
    if (name.empty()) return "";
    const Database& db = database();
    const std::string lower = asciiLower(name);
    const Glob* best = nullptr;
    const auto consider = [&](const std::vector<Glob>& globs) {
        // A table hit is checked again: the lower-case key of "X.C" also finds a case-sensitive
        // "*.c", which must not match.
        for (const auto& g : globs)
            if (globMatches(g, name, lower) && better(g, best)) best = &g;
    };
    if (auto it = db.literals.find(lower); it != db.literals.end()) consider(it->second);
    if (auto it = db.literals.find(name); it != db.literals.end() && name != lower) consider(it->second);
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (auto it = db.suffixes.find(lower.substr(i)); it != db.suffixes.end()) consider(it->second);
        // The name as written is needed to find case-sensitive patterns with capitals, such as
        // "*.C".
        if (lower != name)
            if (auto it = db.suffixes.find(name.substr(i)); it != db.suffixes.end()) consider(it->second);
    }
    consider(db.others);
    return best ? best->type : "";
}

std::string mimeTypeForPath(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        struct stat lst;
        if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) return "inode/symlink";
        return "";
    }
    if (S_ISDIR(st.st_mode)) return "inode/directory";
    if (S_ISCHR(st.st_mode)) return "inode/chardevice";
    if (S_ISBLK(st.st_mode)) return "inode/blockdevice";
    if (S_ISFIFO(st.st_mode)) return "inode/fifo";
    if (S_ISSOCK(st.st_mode)) return "inode/socket";
    // A symbolic link is known by its target's name.
    std::string name = path;
    struct stat lst;
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        // realpath follows a whole chain of links, and the string it allocates must be freed. If
        // it fails, the link's own name serves.
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            name = real;
            std::free(real);
        }
    }
    std::string type = mimeTypeForFileName(name);
    if (!type.empty()) return type;
    // Tested after the name, so an empty "a.txt" still gets the type of its pattern.
    if (st.st_size == 0) return "application/x-zerosize";
    return looksLikeText(path) ? "text/plain" : "application/octet-stream";
}

std::string mimeTypeDescription(const std::string& typeIn, const std::string& language) {
    // The type becomes part of a file path in readComments, so ".." is refused, as it could lead
    // out of the mime folder.
    if (typeIn.empty() || typeIn.find("..") != std::string::npos || typeIn.find('/') == std::string::npos) return "";
    Database& db = database();
    const std::string lang = language.empty() ? environmentLanguage() : language;
    const std::string key = typeIn + "\n" + lang;
    {
        // The lock is held for the cache alone and not while files are read. Two threads may then
        // do the same work, and emplace keeps the first result. Types without a description are
        // cached too, as empty text.
        std::lock_guard<std::mutex> lock(db.mutex);
        if (auto it = db.descriptions.find(key); it != db.descriptions.end()) return it->second;
    }
    std::map<std::string, std::string> comments;
    if (!readComments(db, typeIn, comments)) {
        if (auto a = db.aliases.find(typeIn); a != db.aliases.end()) readComments(db, a->second, comments);
    }
    std::string text;
    for (const auto& candidate : languageCandidates(lang)) {
        if (auto it = comments.find(candidate); it != comments.end()) {
            text = it->second;
            break;
        }
    }
    if (text.empty()) {
        if (auto it = comments.find(""); it != comments.end()) text = it->second;
    }
    std::lock_guard<std::mutex> lock(db.mutex);
    db.descriptions.emplace(key, text);
    return text;
}

std::string canonicalMimeType(const std::string& type) {
    const Database& db = database();
    if (auto a = db.aliases.find(type); a != db.aliases.end()) return a->second;
    return type;
}

std::vector<std::string> mimeTypeParents(const std::string& type) {
    const Database& db = database();
    std::vector<std::string> out;
    const auto add = [&](const std::string& t) {
        if (t != type && std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    };
    std::vector<std::string> todo{canonicalMimeType(type)};
    for (std::size_t i = 0; i < todo.size(); ++i) {
        const std::string current = todo[i];   // todo grows below
        if (i > 0) add(current);
        if (auto it = db.parents.find(current); it != db.parents.end())
            for (const auto& p : it->second)
                if (std::find(todo.begin(), todo.end(), canonicalMimeType(p)) == todo.end())
                    todo.push_back(canonicalMimeType(p));
    }
    // Every text type is a kind of plain text.
    if (type.rfind("text/", 0) == 0) add("text/plain");
    return out;
}

std::string kindStringForPath(const std::string& path, const std::string& language) {
    const std::string type = mimeTypeForPath(path);
    return type.empty() ? "" : mimeTypeDescription(type, language);
}

// Compares canonical types on both sides, so a glob filed under an alias counts as well.
std::vector<std::string> extensionsForMimeType(const std::string& typeIn) {
    const std::string type = canonicalMimeType(typeIn);
    const Database& db = database();
    std::vector<const Glob*> found;
    for (const auto& [suffix, globs] : db.suffixes) {
        // Passes over ".", suffixes without a leading dot such as "~", and double ones such as
        // ".tar.gz".
        if (suffix.size() < 2 || suffix[0] != '.' || suffix.find('.', 1) != std::string::npos) continue;
        for (const auto& g : globs)
            if (g.type == type || canonicalMimeType(g.type) == type) found.push_back(&g);
    }
    // The hash map gives no useful order, so the load order is restored here.
    std::sort(found.begin(), found.end(), [](const Glob* a, const Glob* b) { return a->order < b->order; });
    std::vector<std::string> extensions;
    for (const Glob* g : found) {
        const std::string extension = g->pattern.substr(2);
        if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
            extensions.push_back(extension);
    }
    return extensions;
}

}   // namespace platform
