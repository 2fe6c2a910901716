#include "brimfile/engine/TextFromResource.h"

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
}   // namespace

const char* TextFromResource(const char* key) {
    char* slot = gSlots[gNextSlot++ % kSlots];
    std::string text = platform::mainBundle().localizedString(key ? key : "");
    // At most 255 UTF-16 units of the text.
    if (auto units = platform::TextEncoding::utf16FromUTF8(text); units && units->size() > kMaxUnits) {
        units->resize(kMaxUnits);
        if (!units->empty() && units->back() >= 0xD800 && units->back() < 0xDC00) units->pop_back();
        text = platform::TextEncoding::utf8FromUTF16(*units).value_or(std::string());
    }
    // At most what a slot holds, never half a character.
    if (text.size() > kSlotSize - 1) {
        std::size_t cut = kSlotSize - 1;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    std::memcpy(slot, text.c_str(), text.size() + 1);
    return slot;
}

}   // namespace brimfile
