// Conversion of site documents written by older versions: dropped keys,
// renamed key elements, integers stored as strings, and viewer entries whose
// paths were small dictionaries flattened to their full paths. Files whose
// conversion fails are moved into the support folder's "Conversion Failed"
// folder (they may still hold a stored password), never over a file there.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace tessaray {

// The folder inside the support folder that takes failed conversions;
// walks over the site documents skip it.
inline constexpr const char* kConversionFailedFolder = "Conversion Failed";
// A folder whose first site document carries a conversion mark above this
// version number is converted already.
inline constexpr int kConvertedVersionCut = 3049;

// Why convertSiteDocumentFile failed.
struct TYConversionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Replaces every occurrence of the old token by the new one. A token that
// begins with "<" is used as it stands; any other is taken as a whole key
// element ("<key>old</key>" by "<key>new</key>").
void replaceToken(const std::string& oldToken, const std::string& newToken, std::string& text);

// Converts one site document in place (each pass written back atomically)
// and marks it with the version. Throws TYConversionError when the file
// cannot be read or written or is not a dictionary where one is needed.
void convertSiteDocumentFile(const std::string& path, const std::string& version);

// The site documents below the folder (".tyd" files and the local viewer's
// document, "Conversion Failed" skipped), as paths relative to it, sorted.
std::vector<std::string> siteDocumentNames(const std::string& folder);

struct TYConversionOutcome {
    bool alreadyConverted = false;        // the first document's mark stopped the run
    std::vector<std::string> converted;   // paths relative to the folder
    std::vector<std::string> failed;      // paths relative to the folder, now quarantined
    std::vector<std::string> notMoved;    // failed and could not be moved either
};

// Converts every site document below the folder (all levels, in sorted
// order, "Conversion Failed" skipped): files named "*.tyd" and the local
// site's "Local File Viewer". Unless the first one is marked converted
// already. Failed files go to the quarantine folder (mode 0700).
TYConversionOutcome convertSiteDocuments(const std::string& folder, const std::string& version);

}   // namespace tessaray
