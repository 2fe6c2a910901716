// User defaults: the settings of a program, looked up first in its
// persistent domain (saved as the XML property list "<identifier>.plist" in
// the XDG config folder) and then in the registration domain (defaults the
// program registers at start; never saved).
//
// All members may be called from any thread.
#pragma once

#include "platform/core/Value.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace platform {

class UserDefaults {
public:
    // Defaults of the persistent domain `identifier`, kept in `folder`
    // (by default the XDG config folder). The saved domain is read at once.
    explicit UserDefaults(std::string identifier, std::string folder = "");

    // The process-wide defaults; set up once with the program's identifier before
    // first use (the name of the executable serves when it was not set).
    static void setStandardIdentifier(const std::string& identifier);
    static UserDefaults& standard();

    // $XDG_CONFIG_HOME, else ~/.config.
    static std::string configFolder();

    const std::string& identifier() const { return identifier_; }
    // The file of the persistent domain.
    std::string path() const;

    // Adds to the registration domain (entries of the dictionary replace earlier ones).
    void registerDefaults(const Dictionary& defaults);
    Dictionary registeredDefaults() const;

    // The value for a key: persistent, else registered, else null.
    Value object(const std::string& key) const;
    bool hasKey(const std::string& key) const { return !object(key).isNull(); }
    // A string (a number gives its decimal text); "" when absent or of another kind.
    std::string string(const std::string& key) const;
    // Numbers and numeric strings convert; 0 / false / 0.0 when absent.
    std::int64_t integer(const std::string& key) const;
    bool boolean(const std::string& key) const;
    double real(const std::string& key) const;
    // An array or dictionary value; an empty one when absent or of another kind.
    Array array(const std::string& key) const;
    Dictionary dictionary(const std::string& key) const;

    // Setters change the persistent domain (saved by synchronize). A null value removes the key.
    void set(const std::string& key, Value value);
    void remove(const std::string& key);

    // The whole persistent domain, and its replacement.
    Dictionary persistentDomain() const;
    bool hasPersistentDomain() const;
    void setPersistentDomain(const Dictionary& domain);
    void removePersistentDomain();

    // Writes the persistent domain when it changed since the last write or read
    // (removing the file when the domain was removed); otherwise reads it again
    // from the file, so changes made by another process are seen. False (with an
    // error text) when the write fails; the domain stays changed and the next
    // synchronize tries again.
    bool synchronize(std::string* error = nullptr);

private:
    void load();   // the mutex is held

    std::string identifier_;
    std::string folder_;
    mutable std::mutex mutex_;
    Dictionary registered_;
    Dictionary persistent_;
    bool hasPersistent_ = false;
    bool dirty_ = false;
};

// The process-wide defaults (UserDefaults::standard()).
UserDefaults& standardUserDefaults();

}   // namespace platform
