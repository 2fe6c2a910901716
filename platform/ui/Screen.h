// The main screen's frame (origin at its lower left, as window frames are).
#pragma once

#include "platform/ui/Geometry.h"

namespace platform::ui {

Rect mainScreenFrame();

}   // namespace platform::ui
