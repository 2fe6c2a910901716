#include "support/OwnDesktop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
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

// The variable that hands the desktop to the program's own children: the
// death tests run the program again for each check, and such a run takes its
// parent's desktop (its variables are inherited) instead of making one that
// it would die before removing.
constexpr const char* kDesktopVariable = "TY_TEST_OWN_DESKTOP";

bool IsDeathTestChild(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with("--gtest_internal_run_death_test")) return true;
    return false;
}

}   // namespace

void UseOwnDesktop(int argc, char** argv) {
    const char* inherited = std::getenv(kDesktopVariable);
    std::error_code ec;
    if (inherited && *inherited && IsDeathTestChild(argc, argv) && fs::is_directory(inherited, ec)) {
        Folder() = inherited;
        SystemData() = Folder() + "/share";
        return;
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string parent = tmp && *tmp ? tmp : "/tmp";
    fs::create_directories(parent, ec);
    std::string pattern = parent + "/ty-desktop-XXXXXX";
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
    // Servers that tests start may serve files of the temporary folder as
    // another user (an FTP server's "nobody"): they may pass through.
    const auto passable = fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec;
    fs::permissions(root, passable, ec);
    MakeFolder(root + "/tmp", passable);
    if (fs::is_directory(kSystemMime, ec)) fs::create_directory_symlink(kSystemMime, SystemData() + "/mime", ec);

    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", SystemData().c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root + "/xdg").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    // What the tests make in the temporary folder goes with the desktop.
    ::setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    ::setenv(kDesktopVariable, root.c_str(), 1);
    // No desktop session: no desktop-specific lists or entries take part,
    // and neither the user's session bus nor the user's keyring is reached.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "GNOME_KEYRING_CONTROL",
                             "SSH_AUTH_SOCK", "TY_PRIVATE_SECRET_SERVICE"})
        ::unsetenv(name);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + root + "/run/no-bus").c_str(), 1);
}

const std::string& OwnSystemData() { return SystemData(); }

}   // namespace testsupport
