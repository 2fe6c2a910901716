#include "brimfile/ui/BookmarkImportParsers.h"

namespace brimfile {

namespace {

int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// One byte after the other, never beyond the end.
class Reader {
public:
    Reader(const unsigned char* data, std::size_t size) : fData(data), fSize(data ? size : 0) {}
    bool Get(unsigned char& c) {
        if (fPos >= fSize) return false;
        c = fData[fPos++];
        return true;
    }

private:
    const unsigned char* fData;
    std::size_t fSize;
    std::size_t fPos = 0;
};

// A byte of a Fetch field: a NUL of the file is left out, so that no field
// holds one.
void Append(std::string& field, unsigned char c) {
    if (c != 0) field.push_back(static_cast<char>(c));
}

void AddDigit(std::int32_t& port, unsigned char c) {
    if (c < '0' || c > '9') return;
    // Beyond any port: kept at a value no port has.
    if (port > 65535) return;
    port = port * 10 + (c - '0');
}

void Decode(BookmarkRecord& r) {
    r.name = ConvertSlash(r.name);
    r.host = ConvertSlash(r.host);
    r.path = ConvertSlash(r.path);
    r.user = ConvertSlash(r.user);
}

bool IsTransmitFieldByte(unsigned char c) { return c >= 32 && c <= 127; }

}   // namespace

std::string ConvertSlash(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(field[i]);
        if (c == '%' && field.size() - i >= 3) {
            int high = HexValue(static_cast<unsigned char>(field[i + 1]));
            int low = HexValue(static_cast<unsigned char>(field[i + 2]));
            int value = high * 16 + low;
            if (high >= 0 && low >= 0 && value != 0) {
                out.push_back(static_cast<char>(value));
                i += 2;
                continue;
            }
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

std::vector<BookmarkRecord> ParseFetchShortcuts(const unsigned char* data, std::size_t size) {
    std::vector<BookmarkRecord> records;
    Reader in(data, size);
    unsigned char c = 0;
    for (;;) {
        BookmarkRecord r;
        // 1. The name, up to a tab.
        for (;;) {
            if (!in.Get(c)) return records;
            if (c == '\t') break;
            Append(r.name, c);
        }
        // 2. "ftp://" is skipped, then the address up to its "/".
        for (int i = 0; i < 6; ++i)
            if (!in.Get(c)) return records;
        std::string first;
        for (;;) {
            if (!in.Get(c)) return records;
            if (c == ':' || c == '/') break;
            Append(first, c);
        }
        if (c == ':') {
            if (!in.Get(c)) return records;
            if (c == '@') {
                // What came first was the user; the host follows.
                r.user = std::move(first);
                for (;;) {
                    if (!in.Get(c)) return records;
                    if (c == ':' || c == '/') break;
                    Append(r.host, c);
                }
                if (c == ':') {
                    for (;;) {
                        if (!in.Get(c)) return records;
                        if (c == '/') break;
                        AddDigit(r.port, c);
                    }
                }
            } else {
                // The host, and the port's first byte already read.
                r.host = std::move(first);
                while (c != '/') {
                    AddDigit(r.port, c);
                    if (!in.Get(c)) return records;
                }
            }
        } else {
            r.host = std::move(first);
        }
        // 3. The path, up to the next tab.
        for (;;) {
            if (!in.Get(c)) return records;
            if (c == '\t') break;
            Append(r.path, c);
        }
        // 4. The rest of the line.
        for (;;) {
            if (!in.Get(c)) return records;
            if (c == '\r' || c == '\n') break;
        }
        if (r.port > 65535) r.port = 0;
        Decode(r);
        records.push_back(std::move(r));
    }
}

std::vector<BookmarkRecord> ParseTransmitFavorites(const unsigned char* data, std::size_t size) {
    std::vector<BookmarkRecord> records;
    Reader in(data, size);
    unsigned char c = 0;
    // A field from its first byte (already read) to the separator that ends
    // it; false when the data ended first.
    auto runFrom = [&](std::string& field) {
        while (IsTransmitFieldByte(c)) {
            field.push_back(static_cast<char>(c));
            if (!in.Get(c)) return false;
        }
        return true;
    };
    auto skipSeparators = [&] {
        do {
            if (!in.Get(c)) return false;
        } while (!IsTransmitFieldByte(c));
        return true;
    };
    for (;;) {
        BookmarkRecord r;
        // Host: never empty.
        if (!skipSeparators() || !runFrom(r.host)) return records;
        // Path and password begin right after the byte that ended the field before.
        if (!in.Get(c) || !runFrom(r.path)) return records;
        if (!in.Get(c) || !runFrom(r.pass)) return records;
        // User: separators before it are skipped.
        if (!skipSeparators() || !runFrom(r.user)) return records;
        // Name: right after the user's separator, up to a separator or the end.
        if (in.Get(c)) {
            while (IsTransmitFieldByte(c)) {
                r.name.push_back(static_cast<char>(c));
                if (!in.Get(c)) break;
            }
        }
        Decode(r);
        records.push_back(std::move(r));
    }
}

}   // namespace brimfile
