// Process-wide state of the operations, set up by the program's start-up
// before any operation runs.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace tessaray {

// The file names that whole-tree operations pass over (the user default
// TYFileNamesToIgnore, read at start-up). Written on the main thread before
// any operation runs; read by every worker afterwards. Empty until set.
extern std::vector<std::string> _ignoreFiles;

// Taken around the reaping of a child process, by every part of the
// program that reaps one. When a cancel also needs it, the order is
// _threadLock first, then waitLock.
extern std::mutex waitLock;

} // namespace tessaray
