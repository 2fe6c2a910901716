// Password storage: internet passwords of the user, one item per login,
// kept by the desktop's Secret Service (through libsecret, with the schema
// "platform.InternetPassword"), never in a file of ours. Where no Secret
// Service answers, every call reports PasswordStatus::NoKeychain.
//
// An item is found by its attributes; a search may leave the authentication
// type open (0). The item a find returns names exactly one stored item and
// serves to delete it.
//
// Calls are made on the main thread; a call to the Secret Service waits for
// its answer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Results of the store, with the numbers the programs' keychain code knows.
enum class PasswordStatus : int {
    Success = 0,
    DuplicateItem = -25299,    // add: an item with these attributes exists
    ItemNotFound = -25300,     // find: no item matches
    BufferTooSmall = -25301,   // not given by the desktop store (callers check lengths); the in-memory one on request
    DataTooLarge = -25302,     // add: the password is too long for the store
    InvalidItemRef = -25304,   // remove: the item is gone
    NoKeychain = -25307,       // no store answers
    Failed = -1,               // any other failure of the store
};

// The attributes of one internet password.
struct InternetPassword {
    std::string server;    // host name
    std::string account;   // user name
    std::uint16_t port = 0;
    std::uint32_t protocol = 0;             // four-character code, e.g. 'ftp '
    std::uint32_t authenticationType = 0;   // four-character code; 0 in a search: any

    bool operator==(const InternetPassword& o) const = default;
};

class PasswordStore {
public:
    virtual ~PasswordStore() = default;

    // The first item matching the query (every attribute, the authentication
    // type only when not 0). On success the password and, when asked, the
    // item's own attributes are filled.
    virtual PasswordStatus find(const InternetPassword& query, std::string* password,
                                InternetPassword* item = nullptr) = 0;
    // The same search with the account and the port left open where the
    // query leaves them empty (account "" matches any account, port 0 any
    // port).
    virtual PasswordStatus findAnyAccountOrPort(const InternetPassword& query, std::string* password,
                                                InternetPassword* item = nullptr) = 0;
    // Adds an item; DuplicateItem when one with exactly these attributes exists.
    virtual PasswordStatus add(const InternetPassword& item, const std::string& password) = 0;
    // Deletes the item with exactly these attributes; InvalidItemRef when none.
    virtual PasswordStatus remove(const InternetPassword& item) = 0;

    // The store the programs use: the Secret Service unless replaced (tests
    // put an in-memory store here). Setting null restores the default.
    static std::shared_ptr<PasswordStore> standard();
    static void setStandard(std::shared_ptr<PasswordStore> store);
};

// A four-character code from its text ("ftp " -> 'ftp '), first character
// in the high byte; missing characters are zero bytes.
std::uint32_t passwordCode(const char* text);
// The four characters of a code (zero bytes left out).
std::string passwordCodeText(std::uint32_t code);

}   // namespace platform
