// Unmounting and ejecting the removable volume mounted at a path, through
// the desktop's disk service (udisks2) and its command-line client
// `udisksctl`, started with an argument vector, never a shell: first the
// file system is unmounted, then its drive is powered off so that it can be
// taken out. Both steps run without interactive authentication.
#pragma once

#include "platform/core/Process.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

// Runs one udisksctl call (the arguments after the program's name); tests
// replace it. The default starts `udisksctl` and waits for it.
using UdisksRunner = std::function<Process::Result(const std::vector<std::string>& arguments)>;

// The two calls for a block device: unmount, then power-off.
std::vector<std::vector<std::string>> udisksEjectCalls(const std::string& device);

// Unmounts and ejects the volume whose mount point is the path (as listed in
// the mount table at mountInfoPath). False with the reason when the path is
// not a mount point of a block device, or a step failed (the client's own
// message, else its exit status); the power-off runs only after the unmount
// succeeded.
bool unmountAndEjectVolumeAt(const std::string& path, std::string& reason,
                             const std::string& mountInfoPath, const UdisksRunner& runner = {});

} // namespace platform
