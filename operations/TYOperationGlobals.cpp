/*
 * Defines the ignore list and child-reaping lock that the operations share.
 */
#include "operations/TYOperationGlobals.h"

namespace tessaray {

std::vector<std::string> _ignoreFiles;
std::mutex waitLock;

} // namespace tessaray
