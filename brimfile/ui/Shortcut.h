// One bookmark read from another FTP program's bookmark file: its name,
// user, host, port (0 none), path and password, whether the user chose it
// for import, and the next record of its list (which owns the records).
#pragma once

#include "brimfile/engine/YString.h"

#include <cstdint>

namespace brimfile {

struct Shortcut {
    YString fName;
    YString fUser;
    YString fHost;
    std::int32_t fPort = 0;
    YString fPath;
    YString fPass;
    bool fChosen = false;
    Shortcut* fNext = nullptr;   // owned by the list of records
};

}   // namespace brimfile
