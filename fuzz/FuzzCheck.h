// What every bookmark a reader gives must hold, whatever the bytes: no
// field longer than the data it came from, and no NUL in any field.
#pragma once

#include "brimfile/ui/BookmarkImportParsers.h"

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

namespace brimfile::fuzz {

inline void CheckRecords(const std::vector<BookmarkRecord>& records, std::size_t size) {
    for (const BookmarkRecord& r : records) {
        for (const std::string* field : {&r.name, &r.user, &r.host, &r.path, &r.pass})
            if (field->size() > size || field->find('\0') != std::string::npos) std::abort();
        if (r.port < 0 || r.port > 65535) std::abort();
    }
}

}   // namespace brimfile::fuzz
