// Passwords of the settings: the scrambled form of the anonymous-login
// password, site passwords kept in the user's keychain (the password store
// of the platform), and the reading of passwords that earlier installations
// left scrambled or plain in "Pass".
#pragma once

#include "brimfile/engine/YString.h"

#include "platform/workspace/PasswordStore.h"

#include <cstdint>

namespace brimfile {

// The scrambler's key byte: the application preference "ScrambleKey" when
// it is 1 to 31 (the program never writes it), else kDefaultScrambleKey. A
// key below 32 keeps every byte of a typed password (32 or above) at 32 or
// above, so a scrambled byte is never zero nor a control character.
constexpr std::uint8_t kDefaultScrambleKey = 21;
std::uint8_t ScrambleKey();

// Replaces the text (at most its first 512 bytes) by "*" followed by each
// byte combined with the key: "" becomes "*".
void EncodePass(YString& text);
// Replaces a scrambled text (first byte "*") by the password; any other text
// stays as it is. At most the first 512 bytes are read.
void DecodePass(YString& text);

// The keychain item of a site: server = the address up to its first colon,
// account = the user, port = the number after the colon (0 without one),
// protocol 'ftp ', any authentication type.
platform::InternetPassword SitePasswordItem(const YString& address, const YString& user);

// Saving a site with a password: no item, the password is added; an item
// holding another password is deleted and the new one added; the same
// password writes nothing; an empty password changes nothing. Keychain
// errors (no keychain included) are not reported to the user; the result
// tells whether the keychain now holds the password.
bool StoreSitePassword(const YString& address, const YString& user, const YString& password);

// What loading a site's password did with a legacy "Pass".
enum class LegacyPass {
    None,       // "Pass" was empty: the password came from the keychain (or is empty)
    Moved,      // a legacy "Pass" is now in the keychain: write the group with "Pass" empty at once
    NotMoved,   // the keychain could not take it: it serves this run only
};

// The password of a site whose group holds `storedPass`: a non-empty
// stored value is unscrambled, used, and stored in the keychain as a save
// would; an empty one gives the keychain's password, or "" without one.
YString LoadSitePassword(const YString& address, const YString& user, const YString& storedPass,
                         LegacyPass* legacy = nullptr);

}   // namespace brimfile
