/*
 * Hands out the one password store shared by the process, made on first request or again after it
 * was set to null. One mutex guards the pointer, and callers keep their own reference when it is
 * replaced.
 */
#include "platform/workspace/PasswordStore.h"

#include "platform/workspace/SecretServicePasswordStore.h"

#include <mutex>

namespace platform {

namespace {

std::mutex gStoreMutex;
std::shared_ptr<PasswordStore> gStore;

}   // namespace

std::shared_ptr<PasswordStore> PasswordStore::standard() {
    std::lock_guard lock(gStoreMutex);
    if (!gStore) gStore = std::make_shared<SecretServicePasswordStore>();
    return gStore;
}

void PasswordStore::setStandard(std::shared_ptr<PasswordStore> store) {
    std::lock_guard lock(gStoreMutex);
    gStore = std::move(store);
}

// "ab" gives 0x61620000: reading stops at the end of the text, and zeros fill the rest.
std::uint32_t passwordCode(const char* text) {
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
        unsigned char c = (text && *text) ? static_cast<unsigned char>(*text++) : 0;
        code = (code << 8) | c;
    }
    return code;
}

std::string passwordCodeText(std::uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((code >> shift) & 0xFF);
        if (c) text += c;
    }
    return text;
}

}   // namespace platform
