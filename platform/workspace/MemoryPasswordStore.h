// An in-memory password store for tests: holds items in a list, counts the
// writes, and can be made to answer every call, or only one kind of call,
// with a given status (no keychain, buffer too small, data too large, a bad
// item reference, a failure) to exercise the callers' error paths.
#pragma once

#include "platform/workspace/PasswordStore.h"

#include <utility>
#include <vector>

namespace platform {

class MemoryPasswordStore : public PasswordStore {
public:
    PasswordStatus find(const InternetPassword& query, std::string* password,
                        InternetPassword* item = nullptr) override;
    PasswordStatus findAnyAccountOrPort(const InternetPassword& query, std::string* password,
                                        InternetPassword* item = nullptr) override;
    PasswordStatus add(const InternetPassword& item, const std::string& password) override;
    PasswordStatus remove(const InternetPassword& item) override;

    // Every later call answers this status without touching the items
    // (Success restores normal work).
    void failWith(PasswordStatus status) { failure_ = status; }
    // Only add, find or remove answers this status (Success: normal work).
    void failAddWith(PasswordStatus status) { addFailure_ = status; }
    void failFindWith(PasswordStatus status) { findFailure_ = status; }
    void failRemoveWith(PasswordStatus status) { removeFailure_ = status; }
    // Puts an item in place as another program would, past add's checks.
    void put(const InternetPassword& item, const std::string& password) { items_.emplace_back(item, password); }

    const std::vector<std::pair<InternetPassword, std::string>>& items() const { return items_; }
    int adds() const { return adds_; }
    int removes() const { return removes_; }

private:
    std::vector<std::pair<InternetPassword, std::string>> items_;
    PasswordStatus failure_ = PasswordStatus::Success;
    PasswordStatus addFailure_ = PasswordStatus::Success;
    PasswordStatus findFailure_ = PasswordStatus::Success;
    PasswordStatus removeFailure_ = PasswordStatus::Success;
    int adds_ = 0;
    int removes_ = 0;
};

}   // namespace platform
