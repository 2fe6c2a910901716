// Icons of the desktop's icon theme (the freedesktop icon theme layout):
// for kinds of files and for the Icon key of desktop entries.
//
// A name is looked up in the desktop's theme, the themes it inherits, then
// "hicolor", each in the "icons" folder of ~/.icons, $XDG_DATA_HOME and
// every folder of $XDG_DATA_DIRS, the folder of the size asked for first,
// else the nearest size; then in the "pixmaps" folders of the data folders.
// PNG, SVG (through the toolkit's image plugin) and XPM files. The index
// files and what the theme folders hold are read once per process (an icon
// or theme installed later is seen after a restart).
#pragma once

#include "platform/core/Object.h"

#include <string>

namespace platform::ui {

class Image;

// The theme's icon of the MIME type (or of its generic kind) at the size;
// nullptr when the theme has none.
Ref<Image> themeIconForMimeType(const std::string& mimeType, int size);

// The icon a desktop entry's Icon key names, at the size: an absolute path
// is the file itself, anything else a name looked up as above. nullptr when
// none is found or the file holds no image.
Ref<Image> themeIconNamed(const std::string& icon, int size);

// The same lookups answering the icon's file ("" when none), for callers
// off the main thread: the theme is named by the caller, who asks
// iconThemeName() on the main thread first ("" searches "hicolor" only).
std::string iconThemeName();
std::string themeIconFile(const std::string& icon, int size, const std::string& themeName);
std::string themeIconFileForMimeType(const std::string& mimeType, int size, const std::string& themeName);

// The icons of alerts: stop, note and caution, at the size.
enum class AlertIcon { Stop, Note, Caution };
Ref<Image> alertIcon(AlertIcon kind, int size);

}   // namespace platform::ui
