// libFuzzer target: the reader of Fetch shortcut files.
#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    brimfile::fuzz::CheckRecords(brimfile::ParseFetchShortcuts(data, size), size);
    return 0;
}
