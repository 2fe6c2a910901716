/*
 * Keeps a program's settings in two in-memory dictionaries, the saved domain and the registered
 * defaults, and moves the saved one to and from a property list file. Lookups try the saved
 * dictionary first. Changes go to memory and set dirty_; the file is not touched until synchronize
 * runs. hasPersistent_ tells an empty domain, saved as an empty dictionary, from a removed one,
 * whose file is deleted. Each object has its own mutex, and a separate lock guards the map of
 * process-wide objects.
 */
#include "platform/core/UserDefaults.h"

#include "platform/core/ErrorText.h"
#include "platform/core/FileManager.h"
#include "platform/core/PropertyList.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <unistd.h>

namespace platform {

namespace {

// Guards standardIdentifier and the instance map in standard(). Where both locks are needed, this
// one is taken first and the object's mutex second, inside the constructor.
std::mutex standardLock;
std::string standardIdentifier;

std::string defaultIdentifier() {
    return (program_invocation_short_name && *program_invocation_short_name) ? program_invocation_short_name
                                                                             : "defaults";
}

}   // namespace

UserDefaults::UserDefaults(std::string identifier, std::string folder)
    : identifier_(std::move(identifier)), folder_(std::move(folder)) {
    if (folder_.empty()) folder_ = configFolder();
    // load() expects the mutex to be held; no other thread can reach the object yet, so this just
    // keeps that rule.
    std::lock_guard<std::mutex> guard(mutex_);
    load();
}

void UserDefaults::setStandardIdentifier(const std::string& identifier) {
    std::lock_guard<std::mutex> guard(standardLock);
    standardIdentifier = identifier;
}

UserDefaults& UserDefaults::standard() {
    // One object per identifier, never destroyed, so references handed out stay valid
    // even when the identifier is set again.
    static std::map<std::string, std::unique_ptr<UserDefaults>>* instances =
        new std::map<std::string, std::unique_ptr<UserDefaults>>();
    std::lock_guard<std::mutex> guard(standardLock);
    if (standardIdentifier.empty()) standardIdentifier = defaultIdentifier();
    // A new identifier gets a null slot here, filled on the next line. If construction throws, the
    // slot stays null and the next call tries again.
    auto& slot = (*instances)[standardIdentifier];
    if (!slot) slot = std::make_unique<UserDefaults>(standardIdentifier);
    return *slot;
}

UserDefaults& standardUserDefaults() { return UserDefaults::standard(); }

std::string UserDefaults::configFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') return xdg;   // the XDG rules ignore a relative setting
    return FileManager::homeDirectory() + "/.config";
}

// Folder "/home/u/.config" and identifier "editor" give "/home/u/.config/editor.plist".
std::string UserDefaults::path() const { return folder_ + "/" + identifier_ + ".plist"; }

// Discards what is in memory first, so it must not run while unsaved changes exist. A file that
// yields no dictionary leaves an empty domain with hasPersistent_ false.
void UserDefaults::load() {
    persistent_.clear();
    hasPersistent_ = false;
    dirty_ = false;
    if (auto v = PropertyList::read(path())) {
        if (v->isDictionary()) {
            persistent_ = v->asDictionary();
            hasPersistent_ = true;
        }
    }
}

void UserDefaults::registerDefaults(const Dictionary& defaults) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (const auto& [key, value] : defaults) registered_[key] = value;
}

Dictionary UserDefaults::registeredDefaults() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return registered_;
}

// Returns a copy made under the lock, so it stays valid when another thread changes the key. A
// saved value hides the registered one even when its type is not what the caller wants.
Value UserDefaults::object(const std::string& key) const {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = persistent_.find(key);
    if (it != persistent_.end()) return it->second;
    it = registered_.find(key);
    if (it != registered_.end()) return it->second;
    return Value();
}

std::string UserDefaults::string(const std::string& key) const {
    Value v = object(key);
    // The type test matters because stringValue() would turn a date, data or a container into its
    // description text.
    return (v.isString() || v.isNumber()) ? v.stringValue() : std::string();
}

std::int64_t UserDefaults::integer(const std::string& key) const {
    Value v = object(key);
    return (v.isString() || v.isNumber()) ? v.integerValue() : 0;
}

bool UserDefaults::boolean(const std::string& key) const {
    Value v = object(key);
    return (v.isString() || v.isNumber()) && v.boolValue();
}

double UserDefaults::real(const std::string& key) const {
    Value v = object(key);
    return (v.isString() || v.isNumber()) ? v.doubleValue() : 0.0;
}

// The object is a temporary, so the result must be returned by value; a reference into it would
// dangle.
Array UserDefaults::array(const std::string& key) const { return object(key).asArray(); }

Dictionary UserDefaults::dictionary(const std::string& key) const { return object(key).asDictionary(); }

void UserDefaults::set(const std::string& key, Value value) {
    if (value.isNull()) {
        // Done before locking, since remove() takes the same non-recursive mutex.
        remove(key);
        return;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    persistent_[key] = std::move(value);
    hasPersistent_ = true;
    dirty_ = true;
}

void UserDefaults::remove(const std::string& key) {
    std::lock_guard<std::mutex> guard(mutex_);
    // hasPersistent_ stays set, so removing the last key saves an empty dictionary instead of
    // deleting the file.
    if (persistent_.erase(key) > 0) dirty_ = true;
}

Dictionary UserDefaults::persistentDomain() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return persistent_;
}

bool UserDefaults::hasPersistentDomain() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return hasPersistent_;
}

void UserDefaults::setPersistentDomain(const Dictionary& domain) {
    std::lock_guard<std::mutex> guard(mutex_);
    persistent_.clear();
    // Nulls are dropped to match set(), which never stores one.
    for (const auto& [key, value] : domain)
        if (!value.isNull()) persistent_[key] = value;
    hasPersistent_ = true;
    dirty_ = true;
}

void UserDefaults::removePersistentDomain() {
    std::lock_guard<std::mutex> guard(mutex_);
    persistent_.clear();
    hasPersistent_ = false;
    dirty_ = true;
}

bool UserDefaults::synchronize(std::string* error) {
    // Held through the file work, so no other thread's change can slip in between the write and
    // the clearing of dirty_ and be lost.
    std::lock_guard<std::mutex> guard(mutex_);
    if (!dirty_) {
        load();
        return true;
    }
    if (!hasPersistent_) {
        // A file that is already gone counts as removed.
        if (unlink(path().c_str()) != 0 && errno != ENOENT) {
            if (error) *error = "Cannot remove " + path() + ": " + errorText(errno);
            return false;
        }
        dirty_ = false;
        return true;
    }
    if (!FileManager::createDirectory(folder_, 0700, true, error)) return false;
    if (!PropertyList::write(Value(persistent_), path(), PropertyListFormat::XML, error)) return false;
    dirty_ = false;
    return true;
}

}   // namespace platform
