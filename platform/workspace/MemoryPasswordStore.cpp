/*
 * Answers password calls from a list in memory, searched in the order the items were put in. Each
 * call first checks the status forced on all calls, then the one forced on its own kind, and only
 * then looks at the items, so a forced failure changes neither the list nor the counters. The
 * searches take the first match, while adding and removing compare all attributes exactly.
 */
#include "platform/workspace/MemoryPasswordStore.h"

#include <algorithm>

namespace platform {

namespace {

// With open set, an empty account or a port of 0 in the query matches anything; without it they
// must equal the item's own values. An authentication type of 0 is a wildcard in both cases, but
// only on the query's side.
bool matches(const InternetPassword& query, const InternetPassword& item, bool open = false) {
    return query.server == item.server && ((open && query.account.empty()) || query.account == item.account) &&
           ((open && query.port == 0) || query.port == item.port) && query.protocol == item.protocol &&
           (query.authenticationType == 0 || query.authenticationType == item.authenticationType);
}

}   // namespace

PasswordStatus MemoryPasswordStore::find(const InternetPassword& query, std::string* password, InternetPassword* item) {
    if (failure_ != PasswordStatus::Success) return failure_;
    if (findFailure_ != PasswordStatus::Success) return findFailure_;
    for (const auto& [attributes, secret] : items_) {
        if (!matches(query, attributes)) continue;
        if (password) *password = secret;
        if (item) *item = attributes;
        return PasswordStatus::Success;
    }
    return PasswordStatus::ItemNotFound;
}

PasswordStatus MemoryPasswordStore::findAnyAccountOrPort(const InternetPassword& query, std::string* password,
                                                         InternetPassword* item) {
    if (failure_ != PasswordStatus::Success) return failure_;
    if (findFailure_ != PasswordStatus::Success) return findFailure_;
    for (const auto& [attributes, secret] : items_) {
        if (!matches(query, attributes, true)) continue;
        if (password) *password = secret;
        if (item) *item = attributes;
        return PasswordStatus::Success;
    }
    return PasswordStatus::ItemNotFound;
}

PasswordStatus MemoryPasswordStore::add(const InternetPassword& item, const std::string& password) {
    if (failure_ != PasswordStatus::Success) return failure_;
    if (addFailure_ != PasswordStatus::Success) return addFailure_;
    for (const auto& entry : items_)
        if (entry.first == item) return PasswordStatus::DuplicateItem;
    items_.emplace_back(item, password);
    ++adds_;
    return PasswordStatus::Success;
}

PasswordStatus MemoryPasswordStore::remove(const InternetPassword& item) {
    if (failure_ != PasswordStatus::Success) return failure_;
    if (removeFailure_ != PasswordStatus::Success) return removeFailure_;
    // Full equality: an authentication type of 0 is no wildcard here. Of equal items left by put,
    // one goes per call.
    auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& e) { return e.first == item; });
    if (it == items_.end()) return PasswordStatus::InvalidItemRef;
    items_.erase(it);
    ++removes_;
    return PasswordStatus::Success;
}

}   // namespace platform
