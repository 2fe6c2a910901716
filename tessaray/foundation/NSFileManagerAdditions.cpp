/*
 * Creates folders and empty files, feeds a program's standard input, and names and prepares the
 * user's private temporary folder. createRecursiveDirPath walks a path from the front and makes
 * what is missing; makePrivateFolder uses it for the parents, then makes the last folder itself
 * and checks it through a descriptor.
 */
#include "tessaray/foundation/NSFileManagerAdditions.h"

#include "platform/core/FileManager.h"
#include "platform/core/Process.h"
#include "platform/core/UserDefaults.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaray {

// Settled inside call_once; a value other than -1 set before the first call is kept and the user
// default is not read.
int needsFileManagerFix = -1;

bool createRecursiveDirPath(const std::string& path) {
    const StringArray components = pathComponentsWithSeparator(path, '/');
    if (components.empty()) return true;
    // For "/a/b" the components are "/", "a" and "b", so the loop tries "/a" and then "/a/b".
    std::string current = components[0];
    for (std::size_t i = 1; i < components.size(); ++i) {
        current = stringByAppendingPathComponent(current, components[i]);
        if (platform::FileManager::exists(current)) continue;
        if (!platform::FileManager::createDirectory(current)) return false;
    }
    return true;
}

int openWriteProcess(const std::string& program, const StringArray& arguments, const platform::Data& input) {
    platform::Process::Options options;
    if (!program.empty()) {
        options.program = program;
        options.arguments = arguments;
    } else {
        if (arguments.empty()) return 0;
        options.program = arguments[0];
        options.arguments.assign(arguments.begin() + 1, arguments.end());
    }
    options.input = platform::Process::Stream::pipe();
    platform::Process process(std::move(options));
    if (!process.start()) return 0;
    process.write(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
    // Gives the program its end of file. One that reads to the end would otherwise not finish, and
    // wait() would not return.
    process.closeInput();
    process.wait();
    return 1;
}

bool _createEmptyFileAtPath(const std::string& path) {
    // Read once; several workers may get here at the same time.
    static std::once_flag once;
    std::call_once(once, [] {
        if (needsFileManagerFix == -1)
            needsFileManagerFix = platform::UserDefaults::standard().boolean("TYFMFix1") ? 1 : 0;
    });
    const std::string target = localString(path);
    if (needsFileManagerFix != 1) return platform::FileManager::writeAtomically(target, nullptr, 0);

    const std::string dummy =
        stringByAppendingPathComponent(stringByDeletingLastPathComponent(target, '/'), "____dummy____");
    if (!platform::FileManager::writeAtomically(dummy, nullptr, 0)) return false;
    return platform::FileManager::move(dummy, target);
}

std::string privateTemporaryFolder() {
    // A relative value is passed over, as it would depend on the current folder.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        return std::string(runtime) + "/Tessaray";
    std::string cache;
    if (const char* c = std::getenv("XDG_CACHE_HOME"); c && c[0] == '/')
        cache = c;
    else
        cache = platform::FileManager::homeDirectory() + "/.cache";
    return cache + "/Tessaray";
}

bool makePrivateFolder(const std::string& path) {
    if (path.empty() || path.front() != '/') return false;
    const auto slash = path.rfind('/');
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    // mkdir makes one level only. The result can be ignored because mkdir itself fails when the
    // parent is missing.
    if (!platform::FileManager::exists(parent)) (void)createRecursiveDirPath(parent);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // Opened without following a link: a link, a plain file or a folder of
    // another user is refused; our own folder gets mode 0700.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Checks and mode change use the descriptor, so they concern the same folder even if the path
    // is renamed meanwhile.
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    // The mask covers the special bits too, so 01700 is also reset. A new folder may need this as
    // well, since the umask can take bits from mkdir's mode.
    if (ok && (st.st_mode & 07777) != 0700) ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return ok;
}

}   // namespace tessaray
