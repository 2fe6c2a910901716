/*
 * Runs child processes and waits for them, singly or two in a chain, and can collect the last
 * output in a file. run() keeps the error text, while pipe() and pipeToFile() share runPipeline(),
 * which discards error output and answers only whether everything succeeded. pipeToFile() gives it
 * the descriptor of a fresh temporary and then renames or unlinks that file, so half-written
 * output never appears under the final name.
 */
#include "tessaray/operations/TYLocalTools.h"

#include "platform/core/Format.h"
#include "platform/core/Process.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tessaray::tools {

namespace {

using platform::Process;

// An empty folder leaves the name relative to the program's own working folder; "/a" and "/a/"
// with "b" both give "/a/b".
std::string inFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// A new, empty hidden file in the folder (never an existing one, never
// through a link); -1 when none could be made.
int createTemporary(const std::string& folder, std::string& path) {
    // Atomic and shared by all calls, so threads that create temporaries at the same time try
    // different names.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = platform::format(".tytemp.%d.%u", static_cast<int>(::getpid()), counter.fetch_add(1));
        path = inFolder(folder, name);
        // O_EXCL makes the check and the creation one step. O_CLOEXEC keeps the descriptor out of
        // children that other threads start meanwhile. Mode 0666 leaves the permissions to the
        // umask, as for an ordinary new file, because this file may become the final one.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        // Only a taken name is worth another number; a missing folder or a refused permission
        // would fail the same way each time.
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// Runs first (| second) with the last output going to `output`.
bool runPipeline(const Command& first, const std::optional<Command>& second, const std::string& folder,
                 Process::Stream output) {
    Process head({.program = first.program,
                  .arguments = first.arguments,
                  .workingDirectory = folder,
                  .input = Process::Stream::null(),
                  .output = second ? Process::Stream::pipe() : output,
                  .error = Process::Stream::null()});
    if (!head.start()) return false;
    bool ok = true;
    if (second) {
        // Needs the first program started, since its input is that program's output descriptor.
        Process tail({.program = second->program,
                      .arguments = second->arguments,
                      .workingDirectory = folder,
                      .input = Process::Stream::descriptor(head.outputDescriptor()),
                      .output = output,
                      .error = Process::Stream::null()});
        const bool started = tail.start();
        // Only the second program reads the pipe now: when it ends early the
        // first one is not left writing into a pipe nobody reads.
        head.closeOutput();
        if (started)
            ok = tail.wait().success();
        else
            ok = false;
    }
    // Waited for even when the second program did not start. A first program cut off by the closed
    // pipe counts as failed: with "yes | head -1" the second exits with 0, yet the answer is
    // false.
    const bool headOk = head.wait().success();
    return ok && headOk;
}

}   // namespace

std::string RunResult::errorText() const {
    std::string text = started ? error : startError;
    // Silence also reads as "failed", even after a successful run, so success has to be looked at
    // first.
    if (text.empty()) text = started ? "failed" : "could not be started";
    if (!text.ends_with('\n')) text += '\n';
    return text;
}

RunResult run(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder) {
    const auto r = Process::run({.program = program,
                                 .arguments = arguments,
                                 .workingDirectory = folder,
                                 .input = Process::Stream::null(),
                                 .output = Process::Stream::null(),
                                 .error = Process::Stream::pipe()});
    RunResult result;
    result.started = r.started;
    result.startError = r.errorText;
    result.error = r.error;
    result.success = r.started && r.status.success();
    return result;
}

bool pipe(const Command& first, const Command& second, const std::string& folder) {
    return runPipeline(first, second, folder, Process::Stream::null());
}

bool pipeToFile(const Command& first, const std::optional<Command>& second, const std::string& folder,
                const std::string& outputName) {
    std::string temporary;
    const int fd = createTemporary(folder, temporary);
    if (fd < 0) return false;
    const bool ok = runPipeline(first, second, folder, Process::Stream::descriptor(fd));
    ::close(fd);
    // Both names lie in the same folder, so the rename replaces an existing file in one step. A
    // failed rename falls through to the unlink, and the old file stays.
    if (ok && std::rename(temporary.c_str(), inFolder(folder, outputName).c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

}   // namespace tessaray::tools
