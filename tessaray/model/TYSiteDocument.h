// Site documents: one XML property list per site in the support folder,
// named after host, user and protocol, holding the site's settings and the
// state of its viewer windows. Every writer of site documents (the site
// itself, the preference panels, the conversion of older documents) goes
// through writeSiteDocument, which never stores a password.
#pragma once

#include "platform/core/Value.h"

#include <optional>
#include <string>

namespace tessaray {

// The file name of a site's document: "host@user@protocol.tyd", or
// "host.tyd" when the user name is empty. A "/" is written "%2F", a NUL
// "%00", and a leading "." "%2E", so that no host or user name can leave the
// support folder, hide the file or name "." or ".."; every other name keeps
// its exact form.
std::string siteDocumentName(const std::string& host, const std::string& user, const std::string& protocol);

// The keys of passwords: never written to a site document.
inline constexpr const char* kSiteDocumentPasswordKeys[] = {"TYRemotePassword", "TYSSHProxyPass"};

// The dictionary a site document holds; nothing for an empty path, a file
// that cannot be read or one that holds no dictionary. Every reader of site
// documents goes through here.
std::optional<platform::Dictionary> readSiteDocument(const std::string& path);

// Writes the document (without its password keys) atomically as an XML
// property list readable by the user only; false with the reason in *error
// when it cannot be written (the old file then stays as it was).
bool writeSiteDocument(platform::Dictionary document, const std::string& path, std::string* error = nullptr);

}   // namespace tessaray
