/*
 * Locates a program's resource folder and answers file paths, localized texts and Info.plist
 * values from it. setUpMain searches the candidate folders and installs a new main bundle; main
 * answers the current one, which the free functions use. String tables and the info dictionary are
 * read on first request and then kept, guarded by the bundle's own mutex, while a separate lock
 * guards the choice of main bundle. Lookups that find nothing answer an empty result or a fallback
 * text instead of failing.
 */
#include "platform/core/Bundle.h"

#include "platform/core/FileManager.h"
#include "platform/core/PropertyList.h"

#include <algorithm>
#include <cstdlib>

namespace platform {

namespace {

#ifndef TY_SOURCE_DIR
#define TY_SOURCE_DIR ""
#endif

// Tried in this order after the folder itself, so an unlocalized file wins over a localized one of
// the same name.
const char* const kLocalizationFolders[] = {"English.lproj", "en.lproj"};

bool isDirectory(const std::string& path) {
    bool dir = false;
    return FileManager::exists(path, &dir) && dir;
}

bool isFile(const std::string& path) {
    bool dir = false;
    return FileManager::exists(path, &dir) && !dir;
}

// Empty when the link cannot be read; findResourceFolder then leaves out both candidates that
// start from the executable.
std::string executableFolder() {
    auto exe = FileManager::readLink("/proc/self/exe");
    if (!exe || exe->empty()) return "";
    auto slash = exe->rfind('/');
    return slash == std::string::npos ? "" : exe->substr(0, slash);
}

std::mutex mainLock;
Bundle* mainInstance = nullptr;
// Every main bundle made (mainLock held): never freed, since references to
// replaced ones stay valid.
std::vector<std::unique_ptr<Bundle>>& mainInstances() {
    // The vector is made with new and never deleted, so no static destructor takes the bundles
    // away from code still running at exit.
    static auto* made = new std::vector<std::unique_ptr<Bundle>>;
    return *made;
}

}   // namespace

Bundle::Bundle(std::string resourcePath, std::string name)
    : resourcePath_(std::move(resourcePath)), name_(std::move(name)) {
    while (resourcePath_.size() > 1 && resourcePath_.back() == '/') resourcePath_.pop_back();
}

std::string Bundle::findResourceFolder(const std::string& programName) {
    std::vector<std::string> candidates;
    if (const char* env = std::getenv("TY_RESOURCES_DIR"); env && *env)
        candidates.push_back(std::string(env) + "/" + programName);
    std::string exeDir = executableFolder();
    if (!exeDir.empty()) {
        candidates.push_back(exeDir + "/../share/" + programName);
        candidates.push_back(exeDir + "/resources/" + programName);
    }
    if (*TY_SOURCE_DIR) candidates.push_back(std::string(TY_SOURCE_DIR) + "/resources/" + programName);
    for (const auto& c : candidates) {
        if (!isDirectory(c)) continue;
        // realpath takes out the "..": without symbolic links, /usr/bin/../share/tessaray becomes
        // /usr/share/tessaray. When it fails it answers null and the candidate is used as it
        // stands. The buffer comes from malloc, hence free, which accepts null.
        char* resolved = realpath(c.c_str(), nullptr);
        std::string r = resolved ? resolved : c;
        std::free(resolved);
        return r;
    }
    return "";
}

void Bundle::setUpMain(const std::string& programName) {
    // Bundles handed out stay valid: a replaced main bundle is kept.
    auto bundle = std::make_unique<Bundle>(findResourceFolder(programName), programName);
    // Taken only after the folder search, so that disk access does not hold up callers of main.
    std::lock_guard<std::mutex> guard(mainLock);
    // The raw pointer stays right after the move below, because moving a unique_ptr does not move
    // the bundle it owns.
    mainInstance = bundle.get();
    mainInstances().push_back(std::move(bundle));
}

Bundle& Bundle::main() {
    std::lock_guard<std::mutex> guard(mainLock);
    if (!mainInstance) {
        mainInstances().push_back(std::make_unique<Bundle>(""));
        mainInstance = mainInstances().back().get();
    }
    return *mainInstance;
}

Bundle& mainBundle() { return Bundle::main(); }

std::string localizedString(const std::string& key) { return Bundle::main().localizedString(key); }

std::string Bundle::pathForResource(const std::string& name, const std::string& type, const std::string& folder) const {
    if (resourcePath_.empty() || name.empty()) return "";
    std::string file = type.empty() ? name : name + "." + type;
    std::string base = folder.empty() ? resourcePath_ : resourcePath_ + "/" + folder;
    // Plain files come first, here and then in the localization folders; a directory of that name
    // is accepted only by the last check.
    if (isFile(base + "/" + file)) return base + "/" + file;
    for (const char* loc : kLocalizationFolders) {
        std::string p = base + "/" + loc + "/" + file;
        if (isFile(p)) return p;
    }
    // A folder resource (such as a help folder) when nothing else matched.
    if (FileManager::exists(base + "/" + file)) return base + "/" + file;
    return "";
}

std::vector<std::string> Bundle::pathsForResources(const std::string& type, const std::string& folder) const {
    std::vector<std::string> out;
    if (resourcePath_.empty()) return out;
    std::string base = folder.empty() ? resourcePath_ : resourcePath_ + "/" + folder;
    std::string suffix = "." + type;
    if (auto names = FileManager::contentsOfDirectory(base)) {
        for (const auto& n : *names)
            if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
                out.push_back(base + "/" + n);
    }
    return out;
}

// A missing or unreadable table is kept as an empty one, so the disk is searched once per name and
// a file added later is not noticed. The reference stays valid when other tables are added, since
// std::map does not move its entries.
const Dictionary& Bundle::table(const std::string& name) const {
    auto it = tables_.find(name);
    if (it != tables_.end()) return it->second;
    Dictionary entries;
    std::string path = pathForResource(name, "strings");
    if (!path.empty()) {
        auto v = PropertyList::read(path);
        if (v && v->isDictionary()) entries = v->asDictionary();
    }
    return tables_.emplace(name, std::move(entries)).first->second;
}

std::string Bundle::localizedString(const std::string& key, const std::string& value,
                                    const std::string& tableName) const {
    {
        // Covers both the table lookup and the copying of the text; the fallback below uses only
        // the arguments and needs no lock.
        std::lock_guard<std::mutex> guard(mutex_);
        const Dictionary& t = table(tableName.empty() ? "Localizable" : tableName);
        auto it = t.find(key);
        if (it != t.end() && it->second.isString()) return it->second.asString();
    }
    return value.empty() ? key : value;
}

Dictionary Bundle::stringTable(const std::string& tableName) const {
    std::lock_guard<std::mutex> guard(mutex_);
    return table(tableName.empty() ? "Localizable" : tableName);
}

Dictionary Bundle::infoDictionary() const {
    std::lock_guard<std::mutex> guard(mutex_);
    // A null info_ means not read yet. It is set before the file is looked for, so a missing
    // Info.plist is also remembered, as an empty dictionary.
    if (!info_) {
        info_ = std::make_unique<Dictionary>();
        std::string path = pathForResource("Info", "plist");
        if (!path.empty()) {
            auto v = PropertyList::read(path);
            if (v && v->isDictionary()) *info_ = v->asDictionary();
        }
    }
    return *info_;
}

Value Bundle::objectForInfoDictionaryKey(const std::string& key) const {
    // mutex_ must not be held here: infoDictionary takes it, and it is not recursive. The search
    // then runs on a private copy.
    Dictionary info = infoDictionary();
    auto it = info.find(key);
    return it == info.end() ? Value() : it->second;
}

std::string Bundle::identifier() const {
    Value id = objectForInfoDictionaryKey("CFBundleIdentifier");
    return id.isString() && !id.asString().empty() ? id.asString() : name_;
}

}   // namespace platform
