// The site document: its name and writer, and the site's side of it
// (stateDict, loadDictValues, loadFromDict, saveState).
#include "tessaray/model/TYSiteDocument.h"

#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/framework/ZNUtil.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/workspace/UserGroups.h"

#include <algorithm>
#include <cctype>

namespace tessaray {

namespace {

// Works byte by byte: '/' would split the name into folders and a zero byte would end it early in
// a C path, so these two become "%2F" and "%00". Every other byte passes through, so UTF-8 text
// stays intact.
std::string escapeNamePart(const std::string& part) {
    std::string out;
    out.reserve(part.size());
    for (char c : part) {
        if (c == '/')
            out += "%2F";
        else if (c == '\0')
            out += "%00";
        else
            out += c;
    }
    return out;
}

// Flags are stored as the words YES and NO; any nonzero value counts as set.
std::string flag(int value) { return value ? "YES" : "NO"; }

std::string localizedText(const std::string& english) {
    return platform::mainBundle().localizedString(english, "", "");
}

// A value of the dictionary, if present.
const platform::Value* entry(const platform::Dictionary& dict, const std::string& key) {
    // A key that holds a null value is treated like a missing key. The pointer refers into the
    // dictionary, so it must not outlive the dictionary or that entry.
    auto it = dict.find(key);
    return it == dict.end() || it->second.isNull() ? nullptr : &it->second;
}

// Gives an empty string both for a missing key and for a stored empty text; callers that must tell
// the two apart use entry instead.
std::string text(const platform::Dictionary& dict, const std::string& key) {
    const platform::Value* v = entry(dict, key);
    return v ? v->stringValue() : std::string();
}

// The number a text (or number) of the document holds; 0 when it is none.
std::int64_t number(const platform::Value& v) { return v.isString() ? intValue(v.asString()) : v.integerValue(); }

}   // namespace

std::string siteDocumentName(const std::string& host, const std::string& user, const std::string& protocol) {
    std::string name = escapeNamePart(host);
    if (!user.empty()) name += "@" + escapeNamePart(user) + "@" + escapeNamePart(protocol);
    name += ".tyd";
    // A leading dot would make the file hidden on Unix systems. The test comes after the suffix is
    // added, so it also covers an empty host without a user: ".tyd" becomes "%2Etyd".
    if (!name.empty() && name.front() == '.') name.replace(0, 1, "%2E");
    return name;
}

// An empty path, a failed read and a property list whose top level is not a dictionary all give
// the same empty result, so the caller cannot tell them apart.
std::optional<platform::Dictionary> readSiteDocument(const std::string& path) {
    if (path.empty()) return std::nullopt;
    auto value = platform::PropertyList::read(path);
    if (!value || !value->isDictionary()) return std::nullopt;
    return value->asDictionary();
}

bool writeSiteDocument(platform::Dictionary document, const std::string& path, std::string* error) {
    // The dictionary was passed by value, so removing the password keys here leaves the caller's
    // copy as it was.
    for (const char* key : kSiteDocumentPasswordKeys) document.erase(key);
    // Mode 0600 lets only the file's owner read and write the document.
    return platform::PropertyList::write(platform::Value(std::move(document)), path, platform::PropertyListFormat::XML,
                                         error, static_cast<mode_t>(0600));
}

// ---- the site's side -----------------------------------------------------------------

std::optional<platform::Dictionary> TYFileSystemRep::stateDict() {
    platform::Dictionary d;
    const std::string version =
        platform::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue();
    // The version is stored as a number in text form; loadDictValues puts it into storedVersion.
    d["TYStoredVersion"] = std::to_string(versionNumberFromString(version));
    d["TYMonitoresDocs"] = flag(monitoresDocs());
    d["TYLoadHomeOnly"] = flag(homeOnly());
    d["TYAutoOpen"] = flag(autoOpen());
    // Only the anonymous password: it is the e-mail address, no secret;
    // the writer leaves it out all the same.
    if (isAnonymous() && !remotePassword().empty()) d["TYRemotePassword"] = remotePassword();
    if (!remoteHostName().empty()) d["TYRemoteHostName"] = remoteHostName();
    // A port equal to the protocol's default is left out. With a default of 21, a site on 21
    // stores nothing and one on 2121 stores "2121"; on loading, a missing port becomes 0.
    if (remoteHostPort() != 0 && remoteHostPort() != defaultProtocolPort())
        d["TYRemoteHostPort"] = std::to_string(remoteHostPort());
    if (dirBlockSize() != 0) d["TYDUBlockSize"] = std::to_string(dirBlockSize());
    if (!remoteUserName().empty()) d["TYRemoteUsername"] = remoteUserName();
    auto home = homeDirectoryRep();
    // The path of the resolved home directory wins over the configured text, which serves only
    // while no home directory object exists.
    d["TYHomeDirectoryPath"] = home ? home->fullPath() : homePath();
    if (!tmpDir().empty()) d["TYRemoteTempDirectory"] = tmpDir();
    d["TYFSRepProtocolName"] = protocolName();
    d["TYCharacterEncoding"] = std::to_string(characterEncoding());
    if (!compressPath().empty()) d["TYRemoteCompressPath"] = compressPath();
    if (!uncompressPath().empty()) d["TYRemoteUncompressPath"] = uncompressPath();
    if (!archiverPath().empty()) d["TYRemoteArchiverPath"] = archiverPath();
    if (!archiveFlags().empty()) d["TYRemoteArchiveFlags"] = archiveFlags();
    if (!unarchiveFlags().empty()) d["TYRemoteUnarchiveFlags"] = unarchiveFlags();
    return d;
}

void TYFileSystemRep::loadDictValues(const platform::Dictionary& dict) {
    connectionDict(dict);
    // Optional settings are set only when their key is present, so a document without them leaves
    // the site's current values alone.
    if (auto* v = entry(dict, "TYDUBlockSize")) dirBlockSize(static_cast<std::uint32_t>(number(*v)));
    if (auto* v = entry(dict, "TYRemoteTempDirectory")) tmpDir(v->stringValue());
    if (auto* v = entry(dict, "TYRemoteCompressPath")) compressPath(v->stringValue());
    if (auto* v = entry(dict, "TYRemoteUncompressPath")) uncompressPath(v->stringValue());
    if (auto* v = entry(dict, "TYRemoteArchiverPath")) archiverPath(v->stringValue());
    if (auto* v = entry(dict, "TYRemoteArchiveFlags")) archiveFlags(v->stringValue());
    if (auto* v = entry(dict, "TYRemoteUnarchiveFlags")) unarchiveFlags(v->stringValue());
    if (auto* v = entry(dict, "TYStoredVersion")) storedVersion(static_cast<std::uint32_t>(number(*v)));

    // Unlike the settings above, host, port, home path and user name are overwritten even when
    // their keys are missing: they become empty, or 0 for the port.
    remoteHostName(text(dict, "TYRemoteHostName"));
    const std::string port = text(dict, "TYRemoteHostPort");
    remoteHostPort(port.empty() ? 0 : static_cast<std::uint16_t>(intValue(port)));
    homePath(text(dict, "TYHomeDirectoryPath"));
    remoteUserName(text(dict, "TYRemoteUsername"));
    // A missing password keeps the one the site already holds.
    if (auto* v = entry(dict, "TYRemotePassword")) remotePassword(v->stringValue());

    const std::string user = remoteUserName();
    if (!user.empty()) {
        std::string lower = user;
        // The lambda takes unsigned char because tolower is undefined for negative char values.
        // Only the user name is lowered, so the entries of RootUserNames must be in lower case to
        // match: "Root" matches "root".
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        int root = 0;
        const platform::Value names = valueForConfigKey("RootUserNames");
        if (names.isArray())
            for (const auto& name : names.asArray())
                if (name.stringValue() == lower) root = 1;
        isRoot(root);
    }

    if (auto* v = entry(dict, "TYMonitoresDocs")) monitoresDocs(truthValue(*v));
    // The document can switch this on but not off: once homeOnly is set, a stored NO is ignored.
    if (auto* v = entry(dict, "TYLoadHomeOnly"); v && homeOnly() == 0) homeOnly(truthValue(*v));
    if (auto* v = entry(dict, "TYAutoOpen")) autoOpen(truthValue(*v));
    if (auto* v = entry(dict, "TYCharacterEncoding")) characterEncoding(static_cast<std::uint32_t>(number(*v)));
    // An encoding of 0 means none was chosen, so the user default takes its place; this must
    // follow the load of the stored encoding.
    if (characterEncoding() == 0)
        characterEncoding(
            static_cast<std::uint32_t>(platform::standardUserDefaults().integer("TYDefaultRemoteEncoding")));

    const std::string me = platform::currentUserName();
    if (!me.empty()) addOwnersFromArray({me});
}

int TYFileSystemRep::loadFromDict(const platform::Dictionary& dict) {
    const platform::Value* list = entry(dict, "TYViewerDisplayList");
    const bool hasList = list && list->isArray();
    platform::Ref<TYFileRep> start;
    const std::string initial = text(dict, "TYInitialDirectory");
    // The initial directory is skipped when it is empty, or when the site shows only its home and
    // the document has no viewer list.
    if (!(homeOnly() && !hasList) && !initial.empty()) {
        // When the first saved viewer already shows the initial directory, no separate start
        // directory is needed.
        const bool firstShowsIt = hasList && list->count() > 0 && list->at(0)["TYViewerPath"].stringValue() == initial;
        if (!firstShowsIt) {
            const bool absolute = initial.front() == '/' || initial.front() == '\\';
            std::string path = initial;
            // Joins the path to the home folder when it is relative, or when the site is limited
            // to its home and the path does not begin with homePath.
            if (!absolute || (homeOnly() && initial.rfind(homePath(), 0) != 0)) {
                auto home = homeDirectoryRep();
                const std::string homeFolder = home ? home->fullPath() : homePath();
                path = stringByAppendingPathComponent(homeFolder, initial, separatorChar());
            }
            start = directoryForPath(path);
        }
    }
    validateParentsOfHome();
    if (hasList) {
        auto viewerClass = displayManagerClass();
        bool first = true;
        for (const auto& item : list->asArray()) {
            auto viewer = viewerClass ? viewerClass->newViewer() : nullptr;
            // Without a viewer class, or once a viewer cannot be made, the remaining entries are
            // dropped; the method still returns 1.
            if (!viewer) break;
            // Only the first viewer gets the start directory, and before its saved state is
            // loaded.
            if (first && start) viewer->initRep(start);
            first = false;
            viewer->fileSystemRep(me());
            viewer->setupInspector();
            addViewer(viewer);
            // An entry that is not a dictionary still opens a viewer, with an empty state.
            viewer->loadFromDict(item.isDictionary() ? item.asDictionary() : platform::Dictionary{});
        }
    }
    return 1;
}

void TYFileSystemRep::saveState(const platform::Ref<platform::Object>& /*sender*/) {
    // Nothing is written until the site has both its root and its home directory, so a site that
    // never got that far does not replace its document.
    if (!rootRep() || !homeDirectoryRep()) return;
    // stateDict is virtual, so a derived site's own settings reach the document through this call.
    auto state = stateDict();
    if (!state) return;
    if (!isLocal() && remoteHostName().empty()) return;
    platform::Dictionary document = *state;
    platform::Array viewers;
    if (auto list = displayList())
        for (const auto& viewer : *list) viewers.emplace_back(viewer->stateDict());
    document["TYViewerDisplayList"] = platform::Value(std::move(viewers));
    const std::string path = documentFilePath();
    std::string error;
    // An empty path skips the write and takes the failure route below, with an empty error text in
    // the log.
    if (!path.empty() && writeSiteDocument(std::move(document), path, &error)) return;
    platform::logLine(1, "Saving site document failed: " + error);
    // The alert needs an application delegate; without one the failure is only logged.
    if (auto controller = tyGlobals().appDelegate)
        controller->runAlertSheetInWindow(nullptr, localizedText("File System Error"), "", "", "", nullptr,
                                          localizedText("Saving to %@ failed"), {path});
}

}   // namespace tessaray
