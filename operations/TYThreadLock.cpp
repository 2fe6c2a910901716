/*
 * Defines the one recursive lock that progress reporting and cancelling share.
 */
#include "operations/TYThreadLock.h"

namespace tessaray {

std::recursive_mutex _threadLock;

} // namespace tessaray
