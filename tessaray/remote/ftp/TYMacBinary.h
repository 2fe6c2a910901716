// MacBinary II: the 128-byte header that carries a file's name, type,
// creator, length and dates ahead of its contents on an FTP transfer, and
// the type table ("MacBinaryTypes.xml" in the bundle) that names type,
// creator and text-ness of file-name extensions.
//
// Threads: every function may run on any thread; the table is loaded once
// under a lock.
#pragma once

#include "platform/core/Value.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace tessaray {

class TYSocketStream;

constexpr int kMacBinaryHeaderSize = 128;
// Seconds from 1 January 1904 to 1 January 1970.
constexpr std::int64_t kMacEpochOffset = 2082844800;

// The type table (extension -> array of type, creator, "A" for text, ...),
// read from the bundle on first use and kept; none when it is missing (the
// reason is logged, and the next call tries again).
std::optional<platform::Dictionary> macBinTypeDict();
// Forgets the loaded table, so the next call reads the bundle again.
void resetMacBinTypeDict();

// CRC-16 with polynomial 0x1021, initial value 0, no reflection, no final XOR.
std::uint16_t macBinaryCRC(const unsigned char* bytes, std::size_t length);

// The Mac time (seconds since 1904, local time) of a Unix time, with the
// local zone's offset at that moment.
std::uint32_t macTimeFromUnix(std::time_t unixTime);

// 1 when the file of that length already starts with a MacBinary header.
int isMacBinary(const std::string& path, double length);
// 1 when the first kilobyte of the file holds only text bytes (an empty file
// counts as text), 0 otherwise or when it cannot be read.
int isAsciiFile(const std::string& path, double length);

// Fills the zeroed 128-byte header: name (cut to 63 bytes, a leading '.'
// written as 0xA5, ':' as '/'), type and creator (up to 4 bytes each),
// lengths, both dates from the modification time, versions and CRC.
void mbhinit(unsigned char* header, const std::string& name, const std::string& type, const std::string& creator,
             std::uint32_t dataLength, std::uint32_t resourceLength, std::time_t modificationTime);

// Sends the header of the local file on the stream's socket. *padding (when
// given) receives the zero bytes that bring the contents to a multiple of
// 128, *isText (when given) whether the file is text. 1 sent; 2 failed with
// the reason appended to *errorText (not a regular file, a file of 4 GiB or
// more, which the header's 32-bit length cannot describe, or a failed send).
int writeMacBinaryHeader(const std::string& path, TYSocketStream* stream, platform::Data* padding, int* isText,
                         std::string* errorText);

}   // namespace tessaray
