// Unmounting and ejecting the volume mounted at a path. A disk goes
// through the desktop's disk service (udisks2) and its command-line client
// `udisksctl`: first the file system is unmounted, then its drive is
// powered off so that it can be taken out; both steps run without
// interactive authentication. A volume of no disk that the user mounted
// below /media/ or /run/media/ (a memory or network file system) is
// unmounted with `umount`. Every command starts with an argument vector,
// never a shell.
#pragma once

#include "platform/core/Process.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

// Runs one command (the program's name, then its arguments) and waits for
// it; tests replace it.
using VolumeCommandRunner = std::function<Process::Result(const std::vector<std::string>& command)>;

// The two calls for a block device: unmount, then power-off.
std::vector<std::vector<std::string>> udisksEjectCalls(const std::string& device);

// Unmounts and ejects the volume whose mount point is the path (as listed in
// the mount table at mountInfoPath). False with the reason when the path is
// no mount point of a disk or of a volume below /media/ or /run/media/, or
// a step failed (the command's own message, else its exit status); the
// power-off runs only after the unmount succeeded.
bool unmountAndEjectVolumeAt(const std::string& path, std::string& reason, const std::string& mountInfoPath,
                             const VolumeCommandRunner& runner = {});

}   // namespace platform
