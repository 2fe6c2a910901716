#include "ftpclient/engine/TextFromResource.h"

#include "ftpclient/engine/MacRoman.h"

#include "platform/core/Bundle.h"
#include "platform/core/TextEncoding.h"

#include <cstring>
#include <string>

namespace brimfile {

namespace {
constexpr int kSlots = 5;
constexpr std::size_t kSlotSize = 512;
constexpr std::size_t kMaxUnits = 255;

// Each thread has slots of its own: a worker's texts never overwrite the
// window's, nor the other way round.
thread_local char gSlots[kSlots][kSlotSize];
thread_local unsigned gNextSlot = 0;
} // namespace

const char* TextFromResource(const char* key) {
    char* slot = gSlots[gNextSlot++ % kSlots];
    std::string text = platform::mainBundle().localizedString(key ? key : "");
    // At most 255 UTF-16 units of the text.
    if (auto units = platform::TextEncoding::utf16FromUTF8(text); units && units->size() > kMaxUnits) {
        units->resize(kMaxUnits);
        if (!units->empty() && units->back() >= 0xD800 && units->back() < 0xDC00)
            units->pop_back();
        text = platform::TextEncoding::utf8FromUTF16(*units).value_or(std::string());
    }
    // What Mac Roman can't hold becomes "?".
    std::string mac = MacRoman::FromUTF8Lossy(text);
    if (mac.size() > kMaxUnits)
        mac.resize(kMaxUnits);
    std::memcpy(slot, mac.c_str(), mac.size() + 1);
    return slot;
}

} // namespace brimfile
