// Site passwords in the user's keychain (the platform's password store),
// never in site documents: looked up, stored or replaced, and deleted, keyed
// by user name, host name, protocol and port. One shared manager for the
// life of the process; main thread only.
//
// Failures raise TYKeychainException with a localized reason; the callers
// catch it. Outcomes that are no failure (a password stored, replaced, found
// missing, already stored) are only logged.
#pragma once

#include "platform/core/Object.h"
#include "platform/core/Value.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace tessaray {

class TYFileSystemRep;

// A failure of the keychain: "NSInvalidArgumentException" for a bad item
// reference, a password too long to store or too long to read, else
// "NSGenericException". The reason is what() and is shown to the user.
class TYKeychainException : public std::runtime_error {
public:
    TYKeychainException(const std::string& reason, bool invalidArgument)
        : std::runtime_error(reason), invalidArgument_(invalidArgument) {}
    bool isInvalidArgument() const { return invalidArgument_; }
    const char* name() const { return invalidArgument_ ? "NSInvalidArgumentException" : "NSGenericException"; }

private:
    bool invalidArgument_;
};

class TYKeychainManager : public platform::Object {
public:
    // The authentication type of every item: 'rpaa'.
    static constexpr std::uint32_t kAuthenticationType = 0x72706161;
    // The largest password that can be read back, in bytes.
    static constexpr std::size_t kPasswordBufferSize = 1024;
    // Server and account names are cut to this many bytes.
    static constexpr std::size_t kMaxNameBytes = 255;

    // The shared manager, made on first use.
    static platform::Ref<TYKeychainManager> defaultManager();

    // The stored password, or nothing. An empty user, host or protocol name
    // answers nothing without asking the keychain; port 0 means the
    // protocol's own port.
    std::optional<std::string> passwordForUser(const std::string& user, const std::string& host,
                                               const std::string& protocol, std::uint16_t port);
    // The same with TYRemoteUsername, TYRemoteHostName, TYFSRepProtocolName
    // and the site's own port TYRemoteHostPort (none: the protocol's port),
    // so that two servers of one host keep a password each.
    std::optional<std::string> passwordForConnectionDictionary(const platform::Dictionary* dict);
    std::optional<std::string> passwordForConnectionDictionary(const platform::Dictionary& dict) {
        return passwordForConnectionDictionary(&dict);
    }
    // The same with the site's user, host, protocol name and port.
    std::optional<std::string> passwordForFileSystemRep(const platform::Ref<TYFileSystemRep>& site);

    // Stores the password; an equal stored password is left as it is, a
    // different one is replaced (deleted, then added). An empty password,
    // user, host or protocol name does nothing.
    void storePassword(const std::string& password, const std::string& user, const std::string& host,
                       const std::string& protocol, std::uint16_t port);
    // The same with TYRemotePassword, TYRemoteUsername, TYRemoteHostName,
    // TYFSRepProtocolName and TYRemoteHostPort; no dictionary does nothing.
    void storePasswordForConnectionDictionary(const platform::Dictionary* dict);
    void storePasswordForConnectionDictionary(const platform::Dictionary& dict) {
        storePasswordForConnectionDictionary(&dict);
    }
    // The same for a site; a failure is shown in an alert, never raised.
    void storePassword(const std::string& password, const platform::Ref<TYFileSystemRep>& site);

    // Deletes the stored password; one that is not there is only logged.
    void removePasswordForUser(const std::string& user, const std::string& host, const std::string& protocol,
                               std::uint16_t port);

    // ---- tables and the raw read -----------------------------------------
    // "FTP" and "Public FTP" 'ftp ', "SSH" 'ssh ', "SFTP" 'sftp', "UNIX"
    // 'rxec', "SCPPassword" 'scpp', "SCPPassPhrase" 'scpr'; any other 0.
    static std::uint32_t protocolForName(const std::string& name);
    // "FTP" and "Public FTP" 21, "SSH" 22, "SFTP" 115, "UNIX" 512; any other 0.
    static std::uint16_t portForProtocolNamed(const std::string& name);
    std::uint32_t protocolForFileSystemRep(const platform::Ref<TYFileSystemRep>& site);
    // A remote site's port, else 0.
    std::uint16_t portForFileSystemRep(const platform::Ref<TYFileSystemRep>& site);
    std::optional<std::string> _passwordForUser(const std::string& user, const std::string& host,
                                                std::uint32_t protocol, std::uint16_t port);
};

}   // namespace tessaray
