/*
 * Looks up, stores and deletes site passwords in the platform's password store. The dictionary and
 * site forms reduce their input to user, host, protocol name and port, then call the form that
 * takes those four. That form gives up on empty names and swaps port 0 for the protocol's port,
 * and itemFor builds the search key, so a password is found again only if the same four values
 * come back. Store statuses become a result, a log line or a TYKeychainException. The manager
 * keeps no passwords itself: each call asks the store anew.
 */
#include "tessaray/app/TYKeychainManager.h"

#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYRemoteFileSystemRep.h"
#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/TextEncoding.h"
#include "platform/ui/Alert.h"
#include "platform/workspace/PasswordStore.h"

#include <cstdlib>

namespace tessaray {

namespace {

using platform::PasswordStatus;

std::string text(const std::string& english) { return platform::localizedString(english); }

// The one place that throws here. Because it and the two helpers below are marked noreturn, a
// switch case may end in a call to them without a break and still not run into the next case. The
// flag decides which name the exception reports.
[[noreturn]] void raise(const std::string& reason, bool invalidArgument = false) {
    throw TYKeychainException(reason, invalidArgument);
}

[[noreturn]] void raiseNoKeychain() { raise(text("Can't get default keychain!")); }
[[noreturn]] void raiseBufferTooSmall() { raise(text("Password buffer too small for keychain!"), true); }

// A name as the keychain keeps it: its bytes, at most 255 of them.
std::string itemName(const std::string& name) {
    // The limit counts bytes, not characters: a name of 300 bytes keeps its first 255. Lookups,
    // stores and deletions cut alike because they all come through itemFor, so a long name still
    // matches the item it was stored under.
    std::string bytes = localString(name);
    if (bytes.size() > TYKeychainManager::kMaxNameBytes) bytes.resize(TYKeychainManager::kMaxNameBytes);
    return bytes;
}

// Builds the key for both searching and adding. The braces fill the fields by position, host
// before user and port before protocol, while the parameters come in another order. Swapping two
// of them would still compile when the types agree, and would then miss the items already stored.
platform::InternetPassword itemFor(const std::string& user, const std::string& host, std::uint32_t protocol,
                                   std::uint16_t port) {
    return {itemName(host), itemName(user), port, protocol, TYKeychainManager::kAuthenticationType};
}

// The password of an item found: its bytes read as UTF-8 (nothing when they
// are not UTF-8); more bytes than the read area holds cannot be read.
std::optional<std::string> passwordOfItem(const std::string& bytes) {
    // A password of 1024 bytes passes and one of 1025 raises. The check comes before the UTF-8
    // test, so an oversized item raises whatever its bytes are.
    if (bytes.size() > TYKeychainManager::kPasswordBufferSize) raiseBufferTooSmall();
    if (!platform::TextEncoding::isValidUTF8(bytes)) return std::nullopt;
    return bytes;
}

// A missing key gives an empty string, which the lookup and storing methods take as a reason to do
// nothing, so callers need no check of their own for incomplete dictionaries.
std::string entry(const platform::Dictionary& dict, const char* key) {
    auto it = dict.find(key);
    return it == dict.end() ? std::string() : it->second.stringValue();
}

// The site's own port from its dictionary (TYRemoteHostPort, a number or
// its decimal text); 0, meaning the protocol's port, when there is none.
std::uint16_t portOf(const platform::Dictionary& dict) {
    auto it = dict.find("TYRemoteHostPort");
    if (it == dict.end()) return 0;
    // Text goes through atoll, which reads leading digits and gives 0 when there are none: "2222"
    // gives 2222 and "abc" gives 0. The value stays a long long until its range is checked, so
    // 70000 becomes 0 and not the 4464 that a plain cast to 16 bits would leave.
    const long long port =
        it->second.isString() ? std::atoll(it->second.asString().c_str()) : it->second.integerValue();
    return port > 0 && port <= 0xffff ? static_cast<std::uint16_t>(port) : 0;
}

void logLine(const std::string& line) { platform::logLine(0, line); }

}   // namespace

// The static local is built on the first call and keeps its reference until the process ends, so
// every caller shares one object.
platform::Ref<TYKeychainManager> TYKeychainManager::defaultManager() {
    static const platform::Ref<TYKeychainManager> manager = platform::make<TYKeychainManager>();
    return manager;
}

// ---- tables -----------------------------------------------------------------------

std::uint32_t TYKeychainManager::protocolForName(const std::string& name) {
    // The code is part of the item's key, so changing one here would hide passwords already stored
    // under the old code. Both FTP names share a code and a port, so a password stored under one
    // name is found under the other.
    if (name == "FTP" || name == "Public FTP") return platform::passwordCode("ftp ");
    if (name == "SSH") return platform::passwordCode("ssh ");
    if (name == "SFTP") return platform::passwordCode("sftp");
    if (name == "UNIX") return platform::passwordCode("rxec");
    if (name == "SCPPassword") return platform::passwordCode("scpp");
    if (name == "SCPPassPhrase") return platform::passwordCode("scpr");
    return 0;
}

std::uint16_t TYKeychainManager::portForProtocolNamed(const std::string& name) {
    // Used when the caller gives port 0. The two SCP names have a protocol code above but no port
    // here, so their items keep port 0 unless the caller names one.
    if (name == "FTP" || name == "Public FTP") return 21;
    if (name == "SSH") return 22;
    if (name == "SFTP") return 115;
    if (name == "UNIX") return 512;
    return 0;
}

std::uint32_t TYKeychainManager::protocolForFileSystemRep(const platform::Ref<TYFileSystemRep>& site) {
    return site ? protocolForName(site->protocolName()) : 0;
}

std::uint16_t TYKeychainManager::portForFileSystemRep(const platform::Ref<TYFileSystemRep>& site) {
    // The cast gives null both for a null site and for one that is not remote. The resulting 0 is
    // later replaced by the protocol's port.
    auto remote = std::dynamic_pointer_cast<TYRemoteFileSystemRep>(site);
    return remote ? remote->remoteHostPort() : 0;
}

// ---- reading ------------------------------------------------------------------------

std::optional<std::string> TYKeychainManager::_passwordForUser(const std::string& user, const std::string& host,
                                                               std::uint32_t protocol, std::uint16_t port) {
    std::string bytes;
    // The raw read takes the protocol code and port as given: port 0 is searched for as 0, not
    // replaced. A missing keychain raises here, while an item that is not found falls to the
    // default case and answers nothing.
    switch (platform::PasswordStore::standard()->find(itemFor(user, host, protocol, port), &bytes)) {
    case PasswordStatus::Success: return passwordOfItem(bytes);
    case PasswordStatus::NoKeychain: raiseNoKeychain();
    case PasswordStatus::BufferTooSmall: raiseBufferTooSmall();
    default: return std::nullopt;
    }
}

std::optional<std::string> TYKeychainManager::passwordForUser(const std::string& user, const std::string& host,
                                                              const std::string& protocol, std::uint16_t port) {
    if (user.empty() || host.empty() || protocol.empty()) return std::nullopt;
    // For example, "FTP" with port 0 searches under port 21. storePassword and
    // removePasswordForUser make the same substitution; if one of the three did not, it would look
    // for a different item.
    if (port == 0) port = portForProtocolNamed(protocol);
    return _passwordForUser(user, host, protocolForName(protocol), port);
}

std::optional<std::string> TYKeychainManager::passwordForConnectionDictionary(const platform::Dictionary* dict) {
    if (!dict) return std::nullopt;
    return passwordForUser(entry(*dict, "TYRemoteUsername"), entry(*dict, "TYRemoteHostName"),
                           entry(*dict, "TYFSRepProtocolName"), portOf(*dict));
}

std::optional<std::string> TYKeychainManager::passwordForFileSystemRep(const platform::Ref<TYFileSystemRep>& site) {
    if (!site) return std::nullopt;
    return passwordForUser(site->remoteUserName(), site->remoteHostName(), site->protocolName(),
                           portForFileSystemRep(site));
}

// ---- storing ------------------------------------------------------------------------

void TYKeychainManager::storePassword(const std::string& password, const std::string& user, const std::string& host,
                                      const std::string& protocol, std::uint16_t port) {
    if (password.empty() || user.empty() || host.empty() || protocol.empty()) return;
    if (port == 0) port = portForProtocolNamed(protocol);
    // The same item serves for the search and the later add, so the new password goes under
    // exactly the key that was looked up.
    const auto store = platform::PasswordStore::standard();
    const platform::InternetPassword item = itemFor(user, host, protocolForName(protocol), port);

    // The current password. Without a keychain there is none; the add below
    // then says so.
    std::optional<std::string> current;
    // Filled in by find and handed to remove, so what gets deleted is the item the store reported
    // and not a key rebuilt from the arguments.
    platform::InternetPassword found;
    std::string bytes;
    switch (store->find(item, &bytes, &found)) {
    // An item too long to read raises here, before anything has been deleted or added.
    case PasswordStatus::Success: current = passwordOfItem(bytes); break;
    case PasswordStatus::BufferTooSmall: raiseBufferTooSmall();
    default: break;
    }
    // Saving an unchanged password ends here, with no deletion, no add and no log line.
    if (current && *current == password) return;

    // A different password is replaced. An empty one stays: the add then
    // finds it in the way and only logs.
    if (current && !current->empty()) {
        // Only a successful removal goes on to the add. The other cases raise, since the old item
        // would still be in the way of the new one.
        switch (store->remove(found)) {
        case PasswordStatus::Success:
            logLine(platform::format(text("Password deleted in keychain for %@:%@@%@"), protocol, user, host));
            break;
        case PasswordStatus::NoKeychain: raiseNoKeychain();
        case PasswordStatus::InvalidItemRef:
            raise(platform::format(text("Invalid reference to the keychain item for %@@%@"), user, host), true);
        default: raise(text("Unknown problem accessing keychain!"));
        }
    }

    // The password's bytes are the UTF-8 the user typed: localString keeps
    // a text as it is on Linux (no decomposition).
    const std::string secret = localString(password);
    // A password longer than the read area could never be read back,
    // replaced or deleted: it is too long for the keychain.
    const PasswordStatus added =
        secret.size() > kPasswordBufferSize ? PasswordStatus::DataTooLarge : store->add(item, secret);
    // A secret of 1025 bytes gets here as DataTooLarge without the store being asked; one of 1024
    // is passed to add. DuplicateItem is not a failure and is only logged.
    switch (added) {
    case PasswordStatus::Success:
        logLine(platform::format(text("Password stored in keychain for %@:%@@%@"), protocol, user, host));
        break;
    case PasswordStatus::DuplicateItem:
        logLine(
            platform::format(text("The password you entered is already stored in the keychain for %@@%@"), user, host));
        break;
    case PasswordStatus::DataTooLarge:
        raise(
            platform::format(text("Can't store the password for %@@%@: it is too long for the keychain!"), user, host),
            true);
    case PasswordStatus::NoKeychain: raiseNoKeychain();
    default: raise(text("Unknown problem accessing keychain!"));
    }
}

void TYKeychainManager::storePasswordForConnectionDictionary(const platform::Dictionary* dict) {
    if (!dict) return;
    storePassword(entry(*dict, "TYRemotePassword"), entry(*dict, "TYRemoteUsername"), entry(*dict, "TYRemoteHostName"),
                  entry(*dict, "TYFSRepProtocolName"), portOf(*dict));
}

void TYKeychainManager::storePassword(const std::string& password, const platform::Ref<TYFileSystemRep>& site) {
    if (!site) return;
    // Only TYKeychainException is caught, and its reason is quoted in the alert. The five-argument
    // form called here lets the same exception through to its caller.
    try {
        storePassword(password, site->remoteUserName(), site->remoteHostName(), site->protocolName(),
                      portForFileSystemRep(site));
    } catch (const TYKeychainException& failure) {
        platform::ui::Alert::runPanel(
            text("Alert"),
            text("Tessaray was unable to store the password you have entered for the following reason:") + "\n\"" +
                failure.what() + "\"\n" +
                text("Your password will not be saved. Please run the Keychain Access application to review your "
                     "Keychain settings."));
    }
}

// ---- deleting -----------------------------------------------------------------------

void TYKeychainManager::removePasswordForUser(const std::string& user, const std::string& host,
                                              const std::string& protocol, std::uint16_t port) {
    if (user.empty() || host.empty() || protocol.empty()) return;
    if (port == 0) port = portForProtocolNamed(protocol);
    const auto store = platform::PasswordStore::standard();
    platform::InternetPassword found;
    std::string bytes;
    // Deletion takes two steps: find the item, then remove what was found. The cases that go no
    // further must return or raise, because remove needs the item that a successful find filled
    // in.
    switch (store->find(itemFor(user, host, protocolForName(protocol), port), &bytes, &found)) {
    case PasswordStatus::Success:
        // The bytes are read only for this size check. An item over the limit raises and stays in
        // the keychain.
        if (bytes.size() > kPasswordBufferSize) raiseBufferTooSmall();
        break;
    case PasswordStatus::ItemNotFound:
        logLine(platform::format(text("Couldn't find password in keychain for %@:%@@%@"), protocol, user, host));
        return;
    case PasswordStatus::NoKeychain: return;   // no keychain: nothing to delete
    case PasswordStatus::BufferTooSmall: raiseBufferTooSmall();
    default: raise(text("Unknown problem finding keychain item!"));
    }
    // A keychain missing at this point raises, although the search above treats that as nothing to
    // delete: here an item has already been found.
    switch (store->remove(found)) {
    case PasswordStatus::Success:
        logLine(platform::format(text("Password deleted in keychain for %@:%@@%@"), protocol, user, host));
        break;
    case PasswordStatus::NoKeychain: raiseNoKeychain();
    case PasswordStatus::InvalidItemRef:
        raise(platform::format(text("Invalid reference to the keychain item for %@:%@@%@"), protocol, user, host),
              true);
    default: raise(text("Unknown problem accessing keychain!"));
    }
}

}   // namespace tessaray
