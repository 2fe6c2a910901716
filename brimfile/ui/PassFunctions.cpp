/*
 * Obscures passwords by combining each byte with one key, and keeps site passwords in the
 * platform's password store. Storing and loading both build their query with SitePasswordItem, so
 * they address the same item. A non-empty "Pass" is decoded and handed to StoreSitePassword; an
 * empty one, or one that decodes to nothing, falls through to a lookup in the store. The key is
 * read from the preferences again at each encoding or decoding.
 */
#include "brimfile/ui/PassFunctions.h"

#include "brimfile/ui/AppPreferences.h"

#include <cstdlib>
#include <string>

namespace brimfile {

namespace {

constexpr int kMaxPassBytes = 512;
constexpr char kScrambleMark = '*';

}   // namespace

std::uint8_t ScrambleKey() {
    platform::Value v = AppPreferences().object("ScrambleKey");
    if (v.isNumber()) {
        std::int64_t key = v.integerValue();
        if (key >= 1 && key <= 31) return static_cast<std::uint8_t>(key);
    }
    return kDefaultScrambleKey;
}

void EncodePass(YString& text) {
    const std::uint8_t key = ScrambleKey();
    std::string_view in = text.View().substr(0, kMaxPassBytes);
    std::string out(1, kScrambleMark);
    // With the default key 21, "A" (65) becomes "T" (84), giving the text "*T".
    for (char c : in) out += static_cast<char>(static_cast<std::uint8_t>(c) ^ key);
    text = out.c_str();
}

void DecodePass(YString& text) {
    std::string_view in = text.View().substr(0, kMaxPassBytes);
    if (in.empty() || in[0] != kScrambleMark) return;
    // Exclusive-or undoes itself, but only with the key used for encoding: after "ScrambleKey"
    // changes, older texts decode to something else.
    const std::uint8_t key = ScrambleKey();
    std::string out;
    for (char c : in.substr(1)) out += static_cast<char>(static_cast<std::uint8_t>(c) ^ key);
    text = out.c_str();
}

platform::InternetPassword SitePasswordItem(const YString& address, const YString& user) {
    platform::InternetPassword item;
    std::string addr = address.UTF8();
    auto colon = addr.find(':');
    // Without a colon, `colon` is npos and substr takes the whole address.
    item.server = addr.substr(0, colon);
    if (colon != std::string::npos) {
        unsigned long port = std::strtoul(addr.c_str() + colon + 1, nullptr, 10);
        // "host:2121" gives 2121; a number above 65535 gives 0, as if no port were named.
        item.port = port <= 0xFFFF ? static_cast<std::uint16_t>(port) : 0;
    }
    item.account = user.UTF8();
    item.protocol = platform::passwordCode("ftp ");
    return item;
}

bool StoreSitePassword(const YString& address, const YString& user, const YString& password) {
    if (password.IsEmpty()) return false;
    auto store = platform::PasswordStore::standard();
    const std::string pass = password.UTF8();
    const platform::InternetPassword query = SitePasswordItem(address, user);
    std::string current;
    platform::InternetPassword found;
    platform::PasswordStatus status = store->find(query, &current, &found);
    if (status == platform::PasswordStatus::Success) {
        if (current == pass) return true;
        // The removal is given the item that find filled in, not the query. If it fails, nothing
        // is added.
        if (store->remove(found) != platform::PasswordStatus::Success) return false;
    } else if (status != platform::PasswordStatus::ItemNotFound) {
        return false;
    }
    return store->add(query, pass) == platform::PasswordStatus::Success;
}

YString LoadSitePassword(const YString& address, const YString& user, const YString& storedPass, LegacyPass* legacy) {
    LegacyPass state = LegacyPass::None;
    if (!storedPass.IsEmpty()) {
        YString password = storedPass;
        DecodePass(password);
        if (!password.IsEmpty()) {
            bool moved = StoreSitePassword(address, user, password);
            if (legacy) *legacy = moved ? LegacyPass::Moved : LegacyPass::NotMoved;
            // The password is returned even when the store refused it; only `legacy`, which may be
            // null, tells the caller.
            return password;
        }
        state = LegacyPass::Moved;   // "*" alone: nothing to keep, but "Pass" is to be emptied
    }
    if (legacy) *legacy = state;
    std::string pass;
    if (platform::PasswordStore::standard()->find(SitePasswordItem(address, user), &pass) !=
        platform::PasswordStatus::Success)
        return YString();
    YString password;
    password.SetUTF8(pass.c_str());
    return password;
}

}   // namespace brimfile
