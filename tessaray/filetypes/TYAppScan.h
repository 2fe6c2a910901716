// The application scan: walks the folders of the application search path
// and builds the extension table and the type table of the icon service
// from the applications it finds there:
// - desktop entries ("*.desktop", Type Application, not Hidden): named by
//   their file id without ".desktop", opening the extensions of the "*.ext"
//   patterns the shared MIME database has for each type of their MimeType
//   key;
// - bundles ("X.app/Contents/Info.plist", else "Info-macos.plist"): the
//   extensions of their document types;
// - files of type "APPL" (the Finder information of the file, else that of
//   its AppleDouble companion "._name") whose resource fork, in the
//   companion, declares document types through BNDL and FREF resources.
// Symbolic links are never followed: a link met in the walk is skipped.
//
// A scan runs on a worker thread and fills tables of its own, which the
// main thread takes over when the worker has ended; the only thing the two
// threads share while it runs is _appListStatusFlag.
#pragma once

#include "platform/core/Value.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessaray {

// 1 while the application search panel is up and a scan may run; 0 stops a
// running scan (at its next entry) and ends the panel. Any thread.
extern std::atomic<int> _appListStatusFlag;

// Keys of the tables.
inline constexpr const char* kTYIconEntryAppList = "TYIconEntryAppList";
inline constexpr const char* kTYIconEntryAppName = "TYIconEntryAppName";
inline constexpr const char* kTYIconEntryAppPath = "TYIconEntryAppPath";
inline constexpr const char* kTYIconEntryIconPath = "TYIconEntryIconPath";
inline constexpr const char* kTYOmniOpenDicts = "TYOmniOpenDicts";

// What a scan found: lower-case extension -> {TYIconEntryAppList: [entry...]}
// (and TYOmniOpenDicts: [entry...] when an application claims "*"); type
// code -> {TYIconEntryAppList: [entry...]}.
struct TYAppScanTables {
    platform::Dictionary suffixDict;
    platform::Dictionary typeDict;
};

// The folders of a typed search path: split at every run of ";", ":", ","
// and line feeds (a text without them is one folder).
std::vector<std::string> appSearchFolders(const std::string& text);

class TYAppScan {
public:
    // The theme icon of a MIME type (else of an entry's Icon key) as a file
    // path, "" when there is none; called on the scan's thread.
    using IconPathFinder = std::function<std::string(const std::string& mimeType, const std::string& iconName)>;
    // Called on the scan's thread with the path of each folder it scans.
    using StatusHandler = std::function<void(const std::string& text)>;

    // noScanDirs: the folders of the search path that are skipped
    // (TYNoScanLocalDirs, read on the main thread).
    explicit TYAppScan(std::vector<std::string> noScanDirs = {}, StatusHandler status = {},
                       IconPathFinder iconPaths = {});

    // Empties the tables and walks the folders in order until done or until
    // _appListStatusFlag is no longer 1 (the caller sets it to 1 first); the
    // tables then hold what was found.
    void suffixMappings(const std::vector<std::string>& folders);

    // The document types of a bundle's property list into the extension
    // table: 0 when the property list cannot be read, else 1.
    int addInfoEntry(platform::Dictionary& table, const std::string& plistPath, const std::string& appName,
                     const std::string& appPath, const std::string& iconFolder);
    // One extension of one application: the new application entry, or none
    // (no extension, the application already listed for it, an empty list of
    // icon files). iconFile is a name, a list of names or null.
    std::optional<platform::Dictionary> addExtensionDict(const std::string& extension, platform::Dictionary& table,
                                                         const std::string& appName, const std::string& appPath,
                                                         const std::string& iconFolder,
                                                         const platform::Value& iconFile);
    // The document types that a classic application file declares in the
    // resource fork of its AppleDouble companion, into the type table.
    void scanCarbonApp(const std::string& path);
    // One type of one classic application into the type table.
    void addAppForType(const std::string& path, const std::string& type);
    // The MIME types of a desktop entry into the extension table.
    void addDesktopEntry(const std::string& path, const std::string& appName);

    TYAppScanTables& tables() { return tables_; }
    TYAppScanTables takeTables() { return std::move(tables_); }

private:
    void scanFolder(const std::string& folder);
    void visitFolder(const std::string& full, const std::string& name);
    void visitFile(const std::string& full, const std::string& name);
    void status(const std::string& text) const;

    std::vector<std::string> noScanDirs_;
    StatusHandler status_;
    IconPathFinder iconPaths_;
    TYAppScanTables tables_;
    std::vector<std::string> taken_;   // application names already listed
};

}   // namespace tessaray
