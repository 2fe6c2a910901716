/*
 * Defines the one shared workspace pointer, null until start-up assigns it.
 */
#include "model/TYWorkspace.h"

namespace tessaray {

std::shared_ptr<platform::Workspace> _TYWorkspace;

} // namespace tessaray
