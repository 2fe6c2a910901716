/*
 * Turns an icon name, path or MIME type into an image file on disk and reads that file into an
 * Image. Control runs from the public functions to themeIconFile, which walks a theme and its
 * ancestors with iconFileForName; readTheme supplies the parsed index and lookupInTheme picks the
 * size folder. Lookups by name go through the listings in ThemeFolders, so a repeated miss costs
 * map searches and no system calls. Both caches live as long as the process, each behind its own
 * mutex, so paths can be looked up off the main thread. Decoding and the theme's name need the Qt
 * application, which those functions ensure first.
 */
#include "platform/ui/ThemeIcon.h"

#include "platform/ui/Image.h"
#include "platform/ui/qt/Painting.h"
#include "platform/ui/qt/QtSupport.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPixmap>
#include <QStyle>

#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace platform::ui {

namespace {

// Unset, empty and relative values all come back as "", so callers need to test only for empty.
std::string absoluteVariable(const char* name) {
    const char* v = std::getenv(name);
    return v && *v == '/' ? std::string(v) : std::string();
}

// The data folders: $XDG_DATA_HOME first, then $XDG_DATA_DIRS.
std::vector<std::string> dataFolders() {
    std::vector<std::string> out;
    const std::string home = absoluteVariable("HOME");
    std::string dataHome = absoluteVariable("XDG_DATA_HOME");
    // With neither variable usable there is no folder of the user's own, and the search starts
    // with the system folders.
    if (dataHome.empty() && !home.empty()) dataHome = home + "/.local/share";
    if (!dataHome.empty()) out.push_back(dataHome);
    std::vector<std::string> dirs;
    if (const char* v = std::getenv("XDG_DATA_DIRS"); v && *v) {
        std::stringstream ss(v);
        for (std::string d; std::getline(ss, d, ':');)
            if (!d.empty() && d[0] == '/') dirs.push_back(d);
    }
    // The fallback also applies when the variable is set but holds no absolute path, as in
    // "share:../data".
    if (dirs.empty()) dirs = {"/usr/local/share", "/usr/share"};
    out.insert(out.end(), dirs.begin(), dirs.end());
    return out;
}

// The folders holding themes, in the order they are searched.
std::vector<std::string> iconBases() {
    std::vector<std::string> out;
    if (const std::string home = absoluteVariable("HOME"); !home.empty()) out.push_back(home + "/.icons");
    for (const auto& d : dataFolders()) out.push_back(d + "/icons");
    return out;
}

// stat() follows links, so a link to a file counts and a dangling one does not.
bool isFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// What the folders of the icon themes hold, each folder read once per
// process. A name a theme lacks is looked for in every size folder of every
// theme under every base folder (thousands of paths for the one name);
// asked of the file system each time, that took the better part of a second
// for each kind of file a list showed. Themes change with installs, not
// while a program runs.
class ThemeFolders {
public:
    // Allocated once and not deleted, so a thread still looking up icons while statics are
    // destroyed finds the object intact.
    static ThemeFolders& shared() {
        static ThemeFolders* folders = new ThemeFolders;   // used until the process ends
        return *folders;
    }

    // Whether base/relative is a file (a link is followed); relative is
    // made of components separated by "/".
    bool isFileBelow(const std::string& base, const std::string& relative) {
        // Held for the whole walk, since listing() may add to the map. For
        // "hicolor/48x48/apps/a.png" the walk looks for "hicolor" in base, then "48x48" in
        // base/hicolor and so on; a theme missing under a base is ruled out by the first
        // component.
        std::lock_guard<std::mutex> lock(mutex_);
        std::string folder = base;
        std::size_t start = 0;
        for (;;) {
            const Listing& names = listing(folder);
            const std::size_t slash = relative.find('/', start);
            const std::string name =
                relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            const auto it = names.find(name);
            if (it == names.end()) return false;
            const std::string path = folder + "/" + name;
            if (slash == std::string::npos) {
                // The type from the folder entry settles plain files without a system call. A
                // link's entry does not tell what it points to, and some file systems report no
                // type, so those two cases need stat().
                if (it->second == DT_REG) return true;
                if (it->second == DT_LNK || it->second == DT_UNKNOWN) return isFile(path);
                return false;
            }
            // A link or an entry of unknown type may turn out not to be a folder. Then opendir()
            // fails on the next round, the listing is empty and the answer is false.
            if (it->second != DT_DIR && it->second != DT_LNK && it->second != DT_UNKNOWN) return false;
            folder = path;
            start = slash + 1;
        }
    }

private:
    // The names in a folder with their types (empty for no folder).
    using Listing = std::unordered_map<std::string, unsigned char>;

    // The caller must hold mutex_. A folder that cannot be opened is stored as an empty listing,
    // so it is not tried again.
    const Listing& listing(const std::string& folder) {
        if (auto it = listings_.find(folder); it != listings_.end()) return it->second;
        Listing names;
        if (DIR* d = ::opendir(folder.c_str())) {
            while (const dirent* entry = ::readdir(d)) names.emplace(entry->d_name, entry->d_type);
            ::closedir(d);
        }
        // The reference outlives the call because an unordered_map does not move its elements when
        // it grows, and nothing is erased from this one.
        return listings_.emplace(folder, std::move(names)).first->second;
    }

    std::mutex mutex_;
    std::unordered_map<std::string, Listing> listings_;
};

bool isThemeFile(const std::string& base, const std::string& relative) {
    return ThemeFolders::shared().isFileBelow(base, relative);
}

// The "\r" is cut at the end so that index files with CRLF line ends give clean values:
// "Size=48\r" becomes "Size=48".
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Empty items are dropped: "a,,b," gives "a" and "b".
std::vector<std::string> splitComma(const std::string& v) {
    std::vector<std::string> out;
    std::stringstream ss(v);
    for (std::string item; std::getline(ss, item, ',');)
        if (!trim(item).empty()) out.push_back(trim(item));
    return out;
}

// One size folder of a theme.
struct SizeFolder {
    std::string path;   // relative to the theme
    int size = 0, minSize = 0, maxSize = 0, threshold = 2;
    std::string type = "Threshold";

    // Example: a "Threshold" folder of size 48 with threshold 2 matches 46 to 50. A type that is
    // neither "Fixed" nor "Scalable" is handled as "Threshold".
    bool matches(int wanted) const {
        if (type == "Fixed") return size == wanted;
        if (type == "Scalable") return minSize <= wanted && wanted <= maxSize;
        return size - threshold <= wanted && wanted <= size + threshold;
    }
    // How many pixels the wanted size lies outside the range accepted by matches(), 0 inside it. A
    // "Threshold" folder of 48 with threshold 2 is 46 - 32 = 14 away from 32; a "Scalable" one of
    // 16 to 256 is 44 away from 300.
    int distance(int wanted) const {
        if (type == "Fixed") return std::abs(size - wanted);
        if (type == "Scalable") return wanted < minSize ? minSize - wanted : wanted > maxSize ? wanted - maxSize : 0;
        if (wanted < size - threshold) return size - threshold - wanted;
        if (wanted > size + threshold) return wanted - size - threshold;
        return 0;
    }
};

// The folders keep the order of the index file, which lookupInTheme relies on to choose between
// equally good ones.
struct Theme {
    std::vector<SizeFolder> folders;
    std::vector<std::string> inherits;
};

// The index file of a theme read into the theme; false when it cannot be read.
bool parseTheme(const std::string& path, Theme& theme) {
    std::ifstream in(path);
    if (!in) return false;
    std::map<std::string, std::map<std::string, std::string>> groups;
    std::string group;
    for (std::string line; std::getline(in, line);) {
        const std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        if (t.front() == '[' && t.back() == ']') {
            group = t.substr(1, t.size() - 2);
            continue;
        }
        const auto eq = t.find('=');
        // emplace() keeps the first value of a key that is repeated in a group; keys before the
        // first group heading are ignored.
        if (eq != std::string::npos && !group.empty())
            groups[group].emplace(trim(t.substr(0, eq)), trim(t.substr(eq + 1)));
    }
    // operator[] adds an empty group when the file has none, so such a file still parses, into a
    // theme with no folders and no parents.
    auto& header = groups["Icon Theme"];
    theme.inherits = splitComma(header["Inherits"]);
    std::vector<std::string> folders = splitComma(header["Directories"]);
    for (const auto& extra : splitComma(header["ScaledDirectories"])) folders.push_back(extra);
    for (const auto& name : folders) {
        auto it = groups.find(name);
        if (it == groups.end()) continue;
        const auto& keys = it->second;
        const auto number = [&](const char* key, int fallback) {
            auto k = keys.find(key);
            return k == keys.end() ? fallback : std::atoi(k->second.c_str());
        };
        // Sizes are compared as plain pixels, so folders for another scale are left out. From
        // "ScaledDirectories" this keeps those whose group says 1 or gives no scale.
        if (number("Scale", 1) != 1) continue;
        SizeFolder f;
        f.path = name;
        f.size = number("Size", 0);
        // Without limits of its own a "Scalable" folder accepts its nominal size alone.
        f.minSize = number("MinSize", f.size);
        f.maxSize = number("MaxSize", f.size);
        f.threshold = number("Threshold", 2);
        if (auto k = keys.find("Type"); k != keys.end()) f.type = k->second;
        // A size that is missing or not a number comes out as 0, which drops the folder.
        if (f.size > 0) theme.folders.push_back(f);
    }
    return true;
}

// The theme's index file (from the first base folder that has one), each
// file read once per process, as the folders are; null when no base folder
// has the theme.
const Theme* readTheme(const std::string& name) {
    // The name becomes a path component, so anything that could lead out of the base folder is
    // refused.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return nullptr;
    static std::mutex mutex;
    static auto* themes = new std::map<std::string, Theme>;   // used until the process ends
    for (const auto& base : iconBases()) {
        if (!isThemeFile(base, name + "/index.theme")) continue;
        const std::string path = base + "/" + name + "/index.theme";
        std::lock_guard<std::mutex> lock(mutex);
        auto it = themes->find(path);
        if (it == themes->end()) {
            Theme parsed;
            if (!parseTheme(path, parsed)) continue;
            // A std::map leaves its elements in place on insertion and entries here are neither
            // changed nor erased, so the returned pointer stays valid after the lock is released.
            it = themes->emplace(path, std::move(parsed)).first;
        }
        return &it->second;
    }
    return nullptr;
}

const char* const kExtensions[] = {".png", ".svg", ".xpm"};

// Two passes: the first takes a file from a folder that matches the size, the second the nearest
// size that has the icon. Within a folder the bases go in search order, and ".png" comes before
// ".svg" and ".xpm".
std::string lookupInTheme(const Theme& theme, const std::string& themeName, const std::string& icon, int size) {
    const auto bases = iconBases();
    for (const auto& folder : theme.folders) {
        if (!folder.matches(size)) continue;
        for (const auto& base : bases)
            for (const char* ext : kExtensions)
                if (const std::string relative = themeName + "/" + folder.path + "/" + icon + ext;
                    isThemeFile(base, relative))
                    return base + "/" + relative;
    }
    std::string best;
    int bestDistance = INT_MAX;
    for (const auto& folder : theme.folders) {
        const int distance = folder.distance(size);
        // A folder that cannot beat the best so far is skipped before its files are looked up. A
        // tie keeps the earlier folder: for size 40, "Fixed" folders of 32 and 48 are both 8 away,
        // and the one listed first wins.
        if (distance >= bestDistance) continue;
        bool found = false;
        for (const auto& base : bases) {
            for (const char* ext : kExtensions) {
                const std::string relative = themeName + "/" + folder.path + "/" + icon + ext;
                if (!isThemeFile(base, relative)) continue;
                best = base + "/" + relative;
                bestDistance = distance;
                found = true;
                break;
            }
            if (found) break;
        }
    }
    return best;
}

// Walks the inheritance depth first, since parents are put at the front of the queue: if A
// inherits B and C, and B inherits D, the order is A, B, D, C. The seen set ends cycles between
// themes and skips one reached twice.
std::string iconFileForName(const std::string& icon, int size, const std::string& themeName) {
    if (icon.empty() || icon.find('/') != std::string::npos || icon == "." || icon == "..") return "";
    std::set<std::string> seen;
    std::vector<std::string> todo{themeName};
    while (!todo.empty()) {
        const std::string name = todo.front();
        todo.erase(todo.begin());
        if (name.empty() || !seen.insert(name).second) continue;
        const Theme* theme = readTheme(name);
        if (!theme) continue;
        if (std::string found = lookupInTheme(*theme, name, icon, size); !found.empty()) return found;
        todo.insert(todo.begin(), theme->inherits.begin(), theme->inherits.end());
    }
    // "hicolor" is the last resort for themes that do not inherit it; if the walk has been there
    // already, it is not searched again.
    if (!seen.count("hicolor")) {
        if (const Theme* theme = readTheme("hicolor"))
            if (std::string found = lookupInTheme(*theme, "hicolor", icon, size); !found.empty()) return found;
    }
    for (const auto& d : dataFolders())
        for (const char* ext : kExtensions)
            if (isThemeFile(d, std::string("pixmaps/") + icon + ext)) return d + "/pixmaps/" + icon + ext;
    return "";
}

Ref<Image> readIcon(const std::string& path, int size) {
    detail::ensureApplication();
    QImageReader reader(detail::qs(path));
    if (!reader.canRead()) return nullptr;
    const QSize natural = reader.size();
    // Drawings are rendered at the size; pictures are read and then scaled.
    if (reader.format() == "svg" || reader.format() == "svgz") {
        QSize target(size, size);
        // A drawing of 100 x 50 is rendered at 48 x 24 for size 48. One without a usable size of
        // its own fills the whole square.
        if (natural.isValid() && !natural.isEmpty()) target = natural.scaled(size, size, Qt::KeepAspectRatio);
        reader.setScaledSize(target);
    }
    QImage image = reader.read();
    if (image.isNull()) return nullptr;
    // A drawing rendered above already has one side of the right length and is not resampled here.
    if (image.width() != size && image.height() != size)
        image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return detail::imageFromQImage(image);
}

}   // namespace

std::string iconThemeName() {
    detail::ensureApplication();
    return detail::str(QIcon::themeName());
}

// An absolute path ignores size and theme, and the file only has to exist; whether it holds an
// image shows when it is read.
std::string themeIconFile(const std::string& icon, int size, const std::string& themeName) {
    if (icon.empty() || size <= 0) return "";
    if (icon.front() == '/') return isFile(icon) ? icon : "";
    return iconFileForName(icon, size, themeName);
}

std::string themeIconFileForMimeType(const std::string& mimeType, int size, const std::string& themeName) {
    QMimeType type = QMimeDatabase().mimeTypeForName(detail::qs(mimeType));
    if (!type.isValid()) return "";
    // The specific icon is searched through the whole chain, "hicolor" and pixmaps included,
    // before the generic one is tried, so a specific icon in a fallback theme wins over a generic
    // one in the theme itself.
    if (std::string file = themeIconFile(detail::str(type.iconName()), size, themeName); !file.empty()) return file;
    return themeIconFile(detail::str(type.genericIconName()), size, themeName);
}

Ref<Image> themeIconNamed(const std::string& icon, int size) {
    const std::string file = themeIconFile(icon, size, iconThemeName());
    return file.empty() ? nullptr : readIcon(file, size);
}

Ref<Image> themeIconForMimeType(const std::string& mimeType, int size) {
    const std::string file = themeIconFileForMimeType(mimeType, size, iconThemeName());
    return file.empty() ? nullptr : readIcon(file, size);
}

Ref<Image> alertIcon(AlertIcon kind, int size) {
    detail::ensureApplication();
    QStyle::StandardPixmap which = kind == AlertIcon::Stop   ? QStyle::SP_MessageBoxCritical
                                   : kind == AlertIcon::Note ? QStyle::SP_MessageBoxInformation
                                                             : QStyle::SP_MessageBoxWarning;
    // The pixmap may be smaller than asked, as QIcon does not enlarge pictures to fit.
    QPixmap pixmap = QApplication::style()->standardIcon(which).pixmap(size, size);
    if (pixmap.isNull()) return nullptr;
    return detail::imageFromQImage(pixmap.toImage());
}

}   // namespace platform::ui
