// The program's workspace: what the model tells the desktop about files it
// changed and asks it to open or show. Set up at start-up; without one
// nothing is told.
#pragma once

#include "platform/workspace/Workspace.h"

#include <memory>

namespace tessaray {

extern std::shared_ptr<platform::Workspace> _TYWorkspace;

} // namespace tessaray
