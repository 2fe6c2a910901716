// The global lock of progress reporting. A worker holds it while it changes
// the progress counters and texts of its operation (or of its site's own
// row); the operations panel holds it while it reads them for display and
// while it cancels an operation. It is recursive because a cancel, made with
// the lock held, calls into the operation object, whose own updates take it
// again.
#pragma once

#include <mutex>

namespace tessaray {

extern std::recursive_mutex _threadLock;

} // namespace tessaray
