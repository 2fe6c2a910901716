#include "support/OwnDesktop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace testsupport {

namespace {

namespace fs = std::filesystem;

std::string& Folder() {
    static std::string folder;
    return folder;
}

std::string& SystemData() {
    static std::string data;
    return data;
}

// The shared MIME database the tests of file types read; wherever else a
// machine's data folders are, this one comes with the MIME package.
constexpr const char* kSystemMime = "/usr/share/mime";

void MakeFolder(const std::string& path, fs::perms perms = fs::perms::owner_all) {
    std::error_code ec;
    fs::create_directories(path, ec);
    fs::permissions(path, perms, ec);
}

pid_t& Owner() {
    static pid_t owner = 0;
    return owner;
}

// Only by the process that made it: a child forked by a test (a death test)
// that exits leaves it alone.
void RemoveOwnDesktop() {
    std::error_code ec;
    if (!Folder().empty() && Owner() == ::getpid()) fs::remove_all(Folder(), ec);
}

}   // namespace

void UseOwnDesktop() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ty-desktop-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp (the tests' own desktop)");
        std::exit(1);
    }
    std::string& root = Folder();
    root = pattern;
    Owner() = ::getpid();
    std::atexit(RemoveOwnDesktop);
    const std::string home = root + "/home";
    SystemData() = root + "/share";
    MakeFolder(home);
    MakeFolder(root + "/run");
    MakeFolder(SystemData());
    MakeFolder(root + "/xdg");
    std::error_code ec;
    if (fs::is_directory(kSystemMime, ec)) fs::create_directory_symlink(kSystemMime, SystemData() + "/mime", ec);

    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", SystemData().c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root + "/xdg").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    // No desktop session: no desktop-specific lists or entries take part,
    // and neither the user's session bus nor the user's keyring is reached.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "GNOME_KEYRING_CONTROL",
                             "SSH_AUTH_SOCK", "TY_PRIVATE_SECRET_SERVICE"})
        ::unsetenv(name);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + root + "/run/no-bus").c_str(), 1);
}

const std::string& OwnSystemData() { return SystemData(); }

}   // namespace testsupport
