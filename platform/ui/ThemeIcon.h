// Icons of the desktop's icon theme for kinds of files.
#pragma once

#include "platform/core/Object.h"

#include <string>

namespace platform::ui {

class Image;

// The theme's icon of the MIME type (or of its generic kind) at the size;
// nullptr when the theme has none.
Ref<Image> themeIconForMimeType(const std::string& mimeType, int size);

// The icons of alerts: stop, note and caution, at the size.
enum class AlertIcon { Stop, Note, Caution };
Ref<Image> alertIcon(AlertIcon kind, int size);

} // namespace platform::ui
