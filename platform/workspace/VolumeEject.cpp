#include "platform/workspace/VolumeEject.h"

#include "platform/workspace/Volumes.h"

namespace platform {

namespace {

Process::Result runUdisksctl(const std::vector<std::string>& arguments) {
    Process::Options options;
    options.program = "udisksctl";
    options.arguments = arguments;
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

std::string reasonOf(const Process::Result& result) {
    if (!result.started) return result.errorText.empty() ? "udisksctl could not be started" : result.errorText;
    std::string message = trimmed(result.error);
    if (message.empty()) message = trimmed(result.output);
    if (!message.empty()) return message;
    if (result.status.signaled) return "udisksctl ended by signal " + std::to_string(result.status.signal);
    return "udisksctl failed with status " + std::to_string(result.status.exitCode);
}

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

} // namespace

std::vector<std::vector<std::string>> udisksEjectCalls(const std::string& device) {
    return {{"unmount", "--block-device", device, "--no-user-interaction"},
            {"power-off", "--block-device", device, "--no-user-interaction"}};
}

bool unmountAndEjectVolumeAt(const std::string& path, std::string& reason, const std::string& mountInfoPath,
                             const UdisksRunner& runner) {
    const std::string mountPoint = withoutTrailingSlash(path);
    std::string device;
    for (const auto& entry : readMountTable(mountInfoPath))
        if (entry.mountPoint == mountPoint) device = entry.source;   // the last mount on top wins
    // Only a device node is handed over: nothing from the mount table can
    // turn into an option of the client.
    if (device.rfind("/dev/", 0) != 0) {
        reason = mountPoint + " is not a mounted disk";
        return false;
    }
    const UdisksRunner& run = runner ? runner : UdisksRunner(runUdisksctl);
    for (const auto& call : udisksEjectCalls(device)) {
        const Process::Result result = run(call);
        if (!result.started || !result.status.success()) {
            reason = reasonOf(result);
            return false;
        }
    }
    reason.clear();
    return true;
}

} // namespace platform
