/*
 * Keeps one process-wide table from action name to the selectors registered under it, guarded by a
 * single mutex. add() appends to it, while the selector made by named() holds only the name and
 * searches the table anew whenever it is asked or performed, so it also finds registrations made
 * after it was created.
 */
#include "platform/ui/Actions.h"

#include <map>
#include <mutex>

namespace platform::ui {

namespace {

std::mutex& tableMutex() {
    static std::mutex m;
    return m;
}

std::map<std::string, std::vector<Selector>>& table() {
    static std::map<std::string, std::vector<Selector>> t;
    return t;
}

// The newest registration of the name that responds to the target.
Selector lookup(const std::string& name, const Object* target) {
    std::lock_guard<std::mutex> lock(tableMutex());
    auto it = table().find(name);
    if (it == table().end()) return Selector();
    for (auto s = it->second.rbegin(); s != it->second.rend(); ++s)
        if (s->respondsTo(target)) return *s;
    return Selector();
}

}   // namespace

void Actions::add(std::initializer_list<Selector> selectors) {
    std::lock_guard<std::mutex> lock(tableMutex());
    for (const Selector& s : selectors)
        if (!s.name().empty()) table()[s.name()].push_back(s);
}

Selector Actions::named(const std::string& name) {
    return Selector(
        name,
        [name](Object* target, const Ref<Object>& argument) {
            // lookup() returns a copy and has released the mutex by the time the action runs, so
            // an action may itself register or look up selectors.
            Selector s = lookup(name, target);
            if (s) s.perform(target, argument);
        },
        [name](const Object* target) { return bool(lookup(name, target)); });
}

bool Actions::isKnown(const std::string& name) {
    std::lock_guard<std::mutex> lock(tableMutex());
    return table().count(name) > 0;
}

}   // namespace platform::ui
