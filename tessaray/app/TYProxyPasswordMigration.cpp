// SSH proxy passwords left in site documents by older versions: their form
// is reversible without a key, so anyone reading the file reads the
// password. At start-up each one goes into the keychain (when passwords are
// saved) and the document is rewritten without it.
#include "tessaray/app/TYAppController.h"
#include "tessaray/app/TYDocConversion.h"
#include "tessaray/app/TYKeychainManager.h"

#include "tessaray/model/TYSiteDocument.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"

#include <algorithm>
#include <filesystem>

namespace tessaray {

namespace {

namespace fs = std::filesystem;

// The site documents below the folder, as the conversion walks them.
std::vector<std::string> siteDocuments(const std::string& folder) {
    std::vector<std::string> paths;
    for (const auto& name : siteDocumentNames(folder)) paths.push_back(folder + "/" + name);
    return paths;
}

std::string entry(const platform::Dictionary& dict, const char* key) {
    auto it = dict.find(key);
    return it == dict.end() ? std::string() : it->second.stringValue();
}

}   // namespace

void TYAppController::migrateProxyPasswords() {
    const std::string folder = documentDirectory();
    if (folder.empty()) return;
    const bool savesPasswords = platform::UserDefaults::standard().boolean("TYSavesPasswords");
    for (const auto& path : siteDocuments(folder)) {
        auto read = readSiteDocument(path);
        if (!read) continue;
        platform::Dictionary document = std::move(*read);
        if (!document.contains("TYSSHProxyPass")) continue;
        if (savesPasswords) {
            if (auto password = decPass(entry(document, "TYSSHProxyPass"))) {
                try {
                    TYKeychainManager::defaultManager()->storePassword(*password, entry(document, "TYSSHProxyUser"),
                                                                       entry(document, "TYSSHProxyHost"), "SSH", 0);
                } catch (const TYKeychainException& failure) {
                    // Opening the site asks for the password instead.
                    platform::log(0, "TYAppController", "migrateProxyPasswords",
                                  path + ": proxy password not stored: " + failure.what());
                }
            }
        }
        std::string error;
        if (!writeSiteDocument(std::move(document), path, &error))
            platform::log(0, "TYAppController", "migrateProxyPasswords", "Cannot write " + path + ": " + error);
    }
}

}   // namespace tessaray
