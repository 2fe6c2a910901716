// The readers of other FTP programs' bookmark files: plain functions over
// the file's bytes, reading nothing beyond the given size and needing
// nothing but the standard library.
//
// Fetch shortcuts: one bookmark a line: the name, a tab, an ftp address
// ("ftp://" skipped, an optional user followed by ":@", the host, an
// optional ":" and port, a "/"), the path up to the next tab, and the rest
// of the line up to a carriage return or a line feed. Transmit favorites:
// fields are runs of the bytes 32 to 127, any other byte separates them;
// a bookmark is host, path, password, user and name.
//
// Name, host, path and user are decoded: "%" and two hexadecimal digits
// become that byte, except "%00", which stays as it is (no field holds a
// NUL); a "%" without two hexadecimal digits after it stays as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brimfile {

struct BookmarkRecord {
    std::string name;
    std::string user;
    std::string host;
    std::int32_t port = 0;   // 0: none
    std::string path;
    std::string pass;   // Transmit only: Fetch keeps passwords in the keychain
};

// The %-decoding of a field (see above).
std::string ConvertSlash(std::string_view field);

// The bookmarks of the file, in the order they are read. The end of the
// data ends the reading at any point: a bookmark whose line end (Fetch) or
// whose name (Transmit) was not reached is left out.
std::vector<BookmarkRecord> ParseFetchShortcuts(const unsigned char* data, std::size_t size);
std::vector<BookmarkRecord> ParseTransmitFavorites(const unsigned char* data, std::size_t size);

}   // namespace brimfile
