// A program's bundle: its resource folder (resources/<program>) with data
// files, interface files, images and string tables.
//
// The folder is looked for, in order:
//   1. $TY_RESOURCES_DIR/<program> (the variable names the folder that holds
//      the program folders; tests use it),
//   2. <folder of the executable>/../share/<program> (installed),
//   3. <folder of the executable>/resources/<program>,
//   4. <source tree>/resources/<program> (run from a build folder).
//
// String tables are "<table>.strings" files in the resource folder or its
// "English.lproj" / "en.lproj" subfolder, in the old text form
// ("key" = "value";) in UTF-8 or UTF-16 with a byte-order mark, or as a
// property list (XML or binary) holding a dictionary.
//
// All members may be called from any thread.
#pragma once

#include "platform/core/Value.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class Bundle {
public:
    // A bundle on the given resource folder ("" makes a bundle without resources).
    explicit Bundle(std::string resourcePath, std::string name = "");

    // Sets up the main bundle for the program ("tessaray", "brimfile"). Done once at start;
    // a second call replaces it for later callers of mainBundle().
    static void setUpMain(const std::string& programName);
    // The main bundle; a bundle without resources until set up.
    static Bundle& main();
    // The resource folder of a program by the search above; "" when none exists.
    static std::string findResourceFolder(const std::string& programName);

    const std::string& name() const { return name_; }
    const std::string& resourcePath() const { return resourcePath_; }

    // Full path of "<name>.<type>" (or "<name>" when type is empty) in the resource folder,
    // its subfolder `folder` when given, or the English localization folders; "" when missing.
    std::string pathForResource(const std::string& name, const std::string& type, const std::string& folder = "") const;
    // Full paths of every resource with the extension in the folder (or the resource folder), sorted.
    std::vector<std::string> pathsForResources(const std::string& type, const std::string& folder = "") const;

    // The localized text of a key from the table ("Localizable" when empty). When the table
    // has no entry: `value` when not empty, else the key itself.
    std::string localizedString(const std::string& key, const std::string& value = "",
                                const std::string& table = "") const;
    // The whole table (empty when missing).
    Dictionary stringTable(const std::string& table = "") const;

    // "Info.plist" of the resource folder (empty when missing), and one of its values.
    Dictionary infoDictionary() const;
    Value objectForInfoDictionaryKey(const std::string& key) const;
    // The info dictionary's "CFBundleIdentifier", else the bundle's name.
    std::string identifier() const;

private:
    const Dictionary& table(const std::string& name) const;   // mutex_ held

    std::string resourcePath_;
    std::string name_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, Dictionary> tables_;
    mutable std::unique_ptr<Dictionary> info_;
};

// The main bundle (Bundle::main()).
Bundle& mainBundle();
// The main bundle's text for a key of its default table, the key itself when missing.
std::string localizedString(const std::string& key);

}   // namespace platform
