/*
 * Turns a mount point into one or two external commands and runs them in order until one fails.
 * The path is looked up in the mount table first, and the entry found there decides which commands
 * are built. They run through the caller's runner or, when that is empty, through a default one
 * that waits for the process and captures its output. A failed step's result is then reduced to
 * one line of reason for the caller.
 */
#include "platform/workspace/VolumeEject.h"

#include "platform/workspace/Volumes.h"

#include <optional>

namespace platform {

namespace {

// The command must hold at least the program name, since front() and begin() + 1 rely on it. Input
// is the null stream, so a command that reads it meets end of file instead of waiting for an
// answer.
Process::Result runCommand(const std::vector<std::string>& command) {
    Process::Options options;
    options.program = command.front();
    options.arguments.assign(command.begin() + 1, command.end());
    options.input = Process::Stream::null();
    options.output = Process::Stream::pipe();
    options.error = Process::Stream::pipe();
    return Process::run(std::move(options));
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\n')) ++start;
    return text.substr(start);
}

// Picks the most telling text available: the start error, then what the command wrote to its error
// stream, then its normal output, and last the signal or exit status.
std::string reasonOf(const std::string& program, const Process::Result& result) {
    if (!result.started) return result.errorText.empty() ? program + " could not be started" : result.errorText;
    std::string message = trimmed(result.error);
    if (message.empty()) message = trimmed(result.output);
    if (!message.empty()) return message;
    if (result.status.signaled) return program + " ended by signal " + std::to_string(result.status.signal);
    return program + " failed with status " + std::to_string(result.status.exitCode);
}

bool below(const std::string& path, const std::string& folder) {
    return path.rfind(folder, 0) == 0 && path.size() > folder.size();
}

// The mount table lists "/media/usb" without a final slash, so "/media/usb/" is cut to match it.
// The size test keeps "/" itself from becoming empty.
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}   // namespace

std::vector<std::vector<std::string>> udisksEjectCalls(const std::string& device) {
    return {{"udisksctl", "unmount", "--block-device", device, "--no-user-interaction"},
            {"udisksctl", "power-off", "--block-device", device, "--no-user-interaction"}};
}

bool unmountAndEjectVolumeAt(const std::string& path, std::string& reason, const std::string& mountInfoPath,
                             const VolumeCommandRunner& runner) {
    const std::string mountPoint = withoutTrailingSlash(path);
    std::optional<MountEntry> mounted;
    for (const auto& entry : readMountTable(mountInfoPath))
        if (entry.mountPoint == mountPoint) mounted = entry;   // the last mount on top wins
    // Only a device node, or a mount point of the user's below /media/ or
    // /run/media/, is handed over: nothing from the mount table can turn
    // into an option of the command.
    std::vector<std::vector<std::string>> calls;
    if (mounted && mounted->source.rfind("/dev/", 0) == 0)
        calls = udisksEjectCalls(mounted->source);
    else if (mounted && (below(mountPoint, "/media/") || below(mountPoint, "/run/media/")))
        calls = {{"umount", mountPoint}};
    if (calls.empty()) {
        reason = mountPoint + " is not a mounted disk";
        return false;
    }
    const VolumeCommandRunner& run = runner ? runner : VolumeCommandRunner(runCommand);
    for (const auto& call : calls) {
        const Process::Result result = run(call);
        // Returning here keeps the power-off from running on a drive whose file system is still
        // mounted.
        if (!result.started || !result.status.success()) {
            reason = reasonOf(call.front(), result);
            return false;
        }
    }
    reason.clear();
    return true;
}

}   // namespace platform
