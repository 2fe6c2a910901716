// MacBinary II headers and the type table.
#include "tessaray/remote/ftp/TYMacBinary.h"

#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "tessaray/remote/ftp/TYFTPFileHandle.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace tessaray {

namespace {

// Guards loadedTable(); hold it for every access. Being a local static, it is built on first use
// and does not depend on the order of global initialization.
std::mutex& tableLock() {
    static std::mutex lock;
    return lock;
}
// Empty until a load has succeeded, and again after resetMacBinTypeDict.
std::optional<platform::Dictionary>& loadedTable() {
    static std::optional<platform::Dictionary> table;
    return table;
}

// Entry i is the CRC of the single byte i, highest bit first, with polynomial 0x1021. For i = 1
// the start value 0x0100 reaches 0x8000 after seven shifts; the eighth drops the top bit and
// leaves 0x1021.
const std::array<std::uint16_t, 256>& crcTable() {
    static const std::array<std::uint16_t, 256> table = [] {
        std::array<std::uint16_t, 256> t{};
        for (int i = 0; i < 256; ++i) {
            std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
            for (int bit = 0; bit < 8; ++bit)
                crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
            t[static_cast<std::size_t>(i)] = crc;
        }
        return t;
    }();
    return table;
}

// Writes the highest byte first whatever the machine's own order: 0x01020304 becomes 01 02 03 04.
void putBig32(unsigned char* at, std::uint32_t value) {
    at[0] = static_cast<unsigned char>(value >> 24);
    at[1] = static_cast<unsigned char>(value >> 16);
    at[2] = static_cast<unsigned char>(value >> 8);
    at[3] = static_cast<unsigned char>(value);
}

// Reads up to `count` bytes from the start of the file; -1 when it cannot be opened.
ssize_t readStart(const std::string& path, unsigned char* buffer, std::size_t count) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::size_t done = 0;
    // read may deliver less than asked for, so it is repeated until the buffer is full.
    while (done < count) {
        const ssize_t n = ::read(fd, buffer + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        // A read error ends the loop just like the end of the file; the caller sees only a shorter
        // count.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return static_cast<ssize_t>(done);
}

// send may take only part of the bytes, so the rest is sent again from where it stopped.
// MSG_NOSIGNAL makes a connection closed by the peer a plain failure instead of a SIGPIPE, which
// would end the process by default.
bool sendAllBytes(int fd, const unsigned char* bytes, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::send(fd, bytes + done, count - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The extension of the last path component as written ("" for none; a
// leading dot alone is no extension).
std::string extensionOf(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

}   // namespace

std::optional<platform::Dictionary> macBinTypeDict() {
    std::lock_guard guard(tableLock());
    auto& table = loadedTable();
    if (table) return table;
    const std::string path = platform::mainBundle().pathForResource("MacBinaryTypes", "xml");
    std::optional<platform::Value> value;
    if (!path.empty()) value = platform::PropertyList::read(path);
    // A failed load is not stored, so the next call tries to read the file again.
    if (!value || !value->isDictionary()) {
        platform::logLine(0,
                          platform::localizedString("Cannot find MacBinaryTypes.xml, please download Tessaray again!"));
        return std::nullopt;
    }
    table = value->asDictionary();
    return table;
}

// The next macBinTypeDict call reads the file anew.
void resetMacBinTypeDict() {
    std::lock_guard guard(tableLock());
    loadedTable().reset();
}

// Handles one byte per step: the CRC's high byte combined with the input byte picks the table
// entry. The start value is 0, so the text "123456789" gives 0x31C3.
std::uint16_t macBinaryCRC(const unsigned char* bytes, std::size_t length) {
    const auto& table = crcTable();
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < length; ++i)
        crc = static_cast<std::uint16_t>((crc << 8) ^ table[((crc >> 8) ^ bytes[i]) & 0xFF]);
    return crc;
}

// Mac times count local time, so the zone's offset at that very moment, summer time included, is
// added to the epoch's difference. If localtime_r fails, the offset stays 0.
std::uint32_t macTimeFromUnix(std::time_t unixTime) {
    std::tm parts{};
    long offset = 0;
    if (::localtime_r(&unixTime, &parts)) offset = parts.tm_gmtoff;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(unixTime) + kMacEpochOffset + offset);
}

int isMacBinary(const std::string& path, double length) {
    if (length < kMacBinaryHeaderSize) return 0;
    unsigned char header[kMacBinaryHeaderSize];
    if (readStart(path, header, sizeof header) != kMacBinaryHeaderSize) return 0;
    // Recognizes a header by three bytes that must be zero and a name length from 1 to 63; the CRC
    // is not checked.
    return header[0] == 0 && header[74] == 0 && header[82] == 0 && header[1] >= 1 && header[1] <= 63 ? 1 : 0;
}

int isAsciiFile(const std::string& path, double length) {
    // Looks at no more than the first 1024 bytes, which is also the buffer's size. An empty file
    // reads nothing and counts as text.
    const std::size_t count = length <= 0 ? 0 : length < 1024 ? static_cast<std::size_t>(length) : 1024;
    unsigned char buffer[1024];
    const ssize_t n = readStart(path, buffer, count);
    if (n < 0) return 0;
    for (ssize_t i = 0; i < n; ++i) {
        const unsigned char c = buffer[i];
        // Allowed are the control codes 7 to 13, escape, and everything from 32 up. Bytes above
        // 127 therefore pass, so accented text is still text, while a single zero byte is not.
        if (!((c >= 7 && c <= 13) || c == 27 || c >= 32)) return 0;
    }
    return 1;
}

// The caller must hand in a zeroed header of kMacBinaryHeaderSize bytes: only the fields below are
// written, and the CRC covers the untouched bytes too.
void mbhinit(unsigned char* header, const std::string& name, const std::string& type, const std::string& creator,
             std::uint32_t dataLength, std::uint32_t resourceLength, std::time_t modificationTime) {
    // The name occupies bytes 2 to 64, so more than 63 characters would run into the type at byte
    // 65.
    const std::size_t nameLength = std::min<std::size_t>(name.size(), 63);
    header[1] = static_cast<unsigned char>(nameLength);
    for (std::size_t i = 0; i < nameLength; ++i) {
        // A leading dot becomes the Mac Roman bullet and a colon, the path separator of classic
        // Mac OS, becomes a slash: ".a:b" is stored as A5, "a/b".
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (i == 0 && c == '.')
            c = 0xA5;
        else if (c == ':')
            c = '/';
        header[2 + i] = c;
    }
    // Longer codes are cut to four bytes, and shorter ones leave zeros behind them.
    std::memcpy(header + 65, type.data(), std::min<std::size_t>(type.size(), 4));
    std::memcpy(header + 69, creator.data(), std::min<std::size_t>(creator.size(), 4));
    putBig32(header + 83, dataLength);
    putBig32(header + 87, resourceLength);
    const std::uint32_t macTime = macTimeFromUnix(modificationTime);
    putBig32(header + 91, macTime);
    putBig32(header + 95, macTime);
    header[122] = 129;
    header[123] = 129;
    // Has to come last: it covers bytes 0 to 123, so any field changed afterwards would make it
    // wrong.
    const std::uint16_t crc = macBinaryCRC(header, 124);
    header[124] = static_cast<unsigned char>(crc >> 8);
    header[125] = static_cast<unsigned char>(crc);
}

// Answers 1 once the header is sent, else 2 with a text added to *errorText. *padding and *isText
// are set only on success.
int writeMacBinaryHeader(const std::string& path, TYSocketStream* stream, platform::Data* padding, int* isText,
                         std::string* errorText) {
    std::string type = "????";
    std::string creator = "????";
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        if (errorText)
            *errorText += platform::format(platform::localizedString("%@ is not a regular file cannot transfer"), path);
        return 2;
    }
    // The header's data length has 32 bits: a larger file would be announced wrongly.
    if (static_cast<std::uint64_t>(status.st_size) > 0xFFFFFFFFull) {
        if (errorText)
            *errorText += platform::format(
                platform::localizedString("%@ is too large for MacBinary (4 GB or more), cannot transfer\n"), path);
        return 2;
    }
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    int text = 0;
    bool known = false;
    const std::string extension = extensionOf(name);
    if (!extension.empty()) {
        if (auto table = macBinTypeDict()) {
            const auto it = table->find(extension);
            // An entry needs three values: type, creator, and "A" for a text file. A shorter or
            // different one is treated as if the extension were unknown.
            if (it != table->end() && it->second.isArray() && it->second.asArray().size() >= 3) {
                const auto& entry = it->second.asArray();
                type = entry[0].stringValue();
                creator = entry[1].stringValue();
                text = entry[2].stringValue() == "A" ? 1 : 0;
                known = true;
            }
        }
    }
    if (!known) {
        text = isAsciiFile(path, static_cast<double>(status.st_size));
        if (text) {
            type = "TEXT";
            creator = "R*ch";
        }
    }
    unsigned char header[kMacBinaryHeaderSize] = {};
    // The resource length is 0, as only the data fork is announced.
    mbhinit(header, name, type, creator, static_cast<std::uint32_t>(status.st_size), 0, status.st_mtime);
    if (!stream || !sendAllBytes(stream->fd(), header, sizeof header)) {
        if (errorText)
            *errorText +=
                platform::format(platform::localizedString("Could not send the MacBinary header of %@\n"), path);
        return 2;
    }
    if (padding) {
        padding->clear();
        // The data must fill whole blocks of the header's 128 bytes. A file of 300 bytes leaves 44
        // in its last block, so 84 zeros are handed back; an exact multiple gives none. Nothing of
        // the padding is sent here.
        const auto rest = static_cast<std::size_t>(status.st_size % kMacBinaryHeaderSize);
        if (rest != 0) padding->assign(kMacBinaryHeaderSize - rest, 0);
    }
    if (isText) *isText = text;
    return 1;
}

}   // namespace tessaray
