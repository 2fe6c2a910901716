// The password store of the desktop: the Secret Service over D-Bus (through
// libsecret), items of the schema "platform.InternetPassword" in the
// default collection. No session bus or no Secret Service on it gives
// PasswordStatus::NoKeychain.
#pragma once

#include "platform/workspace/PasswordStore.h"

namespace platform {

class SecretServicePasswordStore : public PasswordStore {
public:
    PasswordStatus find(const InternetPassword& query, std::string* password,
                        InternetPassword* item = nullptr) override;
    PasswordStatus findAnyAccountOrPort(const InternetPassword& query, std::string* password,
                                        InternetPassword* item = nullptr) override;
    PasswordStatus add(const InternetPassword& item, const std::string& password) override;
    PasswordStatus remove(const InternetPassword& item) override;

private:
    PasswordStatus findItem(const InternetPassword& query, std::string* password, InternetPassword* item, bool open);
};

}   // namespace platform
