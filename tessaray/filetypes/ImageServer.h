// The icon service: which applications open documents of each extension
// and of each four-character file type, which one the user chose for an
// extension, the default open application and the applications that open
// anything; document icons per extension (cached by icon file, failures
// included), application icons and icons of local paths, and the package
// test of folders.
//
// The tables are process-wide values (suffixDict, typeDict), read from the
// application-defaults file at start-up, rebuilt by the application scan
// and written back through the controller (the saver below). Icons of files
// and applications come from the desktop's icon theme: a desktop entry
// shows its Icon, anything else the icon of its MIME type.
//
// Main thread only (the scan fills tables of its own on its thread and the
// main thread takes them over).
#pragma once

#include "tessaray/filetypes/TYAppScan.h"
#include "platform/core/Object.h"
#include "platform/core/Value.h"
#include "tessaray/views/TYImage.h"

#include <functional>
#include <string>

namespace tessaray {

// The extension table: lower-case extension -> {TYIconEntryAppList: [entry,
// ...]}, plus TYOmniOpenDicts (the applications of "*") and
// DefaultOpenAppDict (the default open application's entry).
extern platform::Dictionary suffixDict;
// The type table: four-character type -> {TYIconEntryAppList: [entry, ...]}.
extern platform::Dictionary typeDict;

inline constexpr const char* kDefaultOpenAppDict = "DefaultOpenAppDict";
inline constexpr const char* kTYSuffixDefaults = "TYSuffixDefaults";

class ImageServer : public platform::Object {
public:
    // ---- set-up and the tables ----
    // Runs the application search when the extension table holds at most
    // one key, then sets the default open application from the user default
    // TYDefaultOpenApp. The argument is not used.
    static void setupWithTypes(const platform::Ref<platform::Object>& types = nullptr);
    // The application search panel (through appListPanelRunner); returns
    // when it has closed. With searchAtOnce the search starts by itself (the
    // panel then closes when it is done), else the user starts it.
    static void rebuildSuffixMappings(bool searchAtOnce = false);
    // The default open application from a full path or a name; "" takes the
    // application that opens plain text.
    static void setDefaultOpenDictWithApp(const std::string& application);
    static const platform::Dictionary& defaultOpenAppDict();
    // The entries of applications that open any extension (none: empty).
    static platform::Array omniOpenAppDicts();

    // ---- questions ----
    // Whether a folder (or file) with the extension counts as a package.
    static bool isKnownExtension(const std::string& extension, bool isDirectory);
    // The document icon of the extension, or none.
    static platform::Ref<TYImage> imageForExtension(const std::string& extension, bool isDirectory);
    // The icon of an application by name and path (found by name when the
    // path is empty); defaultUnknownIcon when there is none.
    static platform::Ref<TYImage> imageForApp(const std::string& name, const std::string& path);
    // The icon of a local file, folder or volume, or none.
    static platform::Ref<TYImage> imageForPath(const std::string& path);

    // ---- the user's choices ----
    // The application at the path becomes the user's choice for the
    // extension.
    static void setDefaultApp(const std::string& appPath, const std::string& extension);
    // Records the user's choice of an application (the entry; or, with an
    // empty entry, the path) for the extension: it moves to the front of the
    // extension's list, or is inserted there; then the tables are saved.
    static void setDefaultDict(const platform::Dictionary& entry, const std::string& appPath,
                               const std::string& extension);

    // ---- not used by the rest of the program ----
    static void addAppWithPath(const std::string& bundlePath);
    static void addTYImage(const platform::Ref<TYImage>& image, const std::string& extension);

    // ---- what the controller provides ----
    // Runs the application search panel (the controller's runAppListPanel),
    // the search started at once when asked.
    static std::function<void(bool searchAtOnce)>& appListPanelRunner();
    // Writes the tables into the application-defaults file (the
    // controller's saveSuffixInfo).
    static std::function<void()>& suffixInfoSaver();
    // The workspace's icon of the file at the path at the size in pixels
    // (the theme's); replaceable for tests. Answers none when there is none.
    using WorkspaceIcon = std::function<platform::Ref<platform::ui::Image>(const std::string& path, int size)>;
    static WorkspaceIcon& workspaceIcon();
    // The workspace's full path of an application by name ("" when none);
    // replaceable for tests.
    static std::function<std::string(const std::string&)>& applicationPath();
    // Back to the state of a new process (tests).
    static void resetClass();

    // ---- instances (values only) ----
    static platform::Ref<ImageServer> newWithType(const std::string& extension);
    const std::string& extension() const { return extension_; }
    void extension(const std::string& value) { extension_ = value; }
    const std::string& iconPath() const { return iconPath_; }
    void iconPath(const std::string& value) { iconPath_ = value; }
    platform::Ref<TYImage> imageObject() const { return imageObject_; }
    void imageObject(const platform::Ref<TYImage>& value) { imageObject_ = value; }
    int flags() const { return flags_; }
    void flags(int value) { flags_ = value; }

    std::string className() const override { return "ImageServer"; }

private:
    std::string extension_, iconPath_;
    platform::Ref<TYImage> imageObject_;
    int flags_ = 0;
};

// The theme's icon of a local file at the size: a desktop entry's Icon, else
// the icon of the file's MIME type (folders: "inode/directory"); none when
// nothing exists at the path or the theme has no icon.
platform::Ref<platform::ui::Image> themeIconForFile(const std::string& path, int size);

}   // namespace tessaray
