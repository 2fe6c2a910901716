// What a program asks of the desktop's workspace about files: a folder's
// contents changed, which application opens a file, open a file in an
// application, show a file in the file manager, whole-item file operations
// and the Trash. The program keeps one object answering these; tests put a
// recording one in its place.
#pragma once

#include "platform/core/Object.h"

#include <string>
#include <vector>

namespace platform {

// Whole-item file operations the workspace performs.
enum class WorkspaceOperation : int {
    Move,        // the named items of the source folder into the destination
    Copy,        // copies of them into the destination
    Destroy,     // removed (trees too, links never followed)
    Duplicate,   // a copy of each in the source folder under a new name
    Link,        // a relative link to each in the source folder
};

// Kinds of file the workspace reports (the `type` of getInfoForFile).
inline constexpr const char* PlainFileType = "NSPlainFileType";
inline constexpr const char* DirectoryFileType = "NSDirectoryFileType";
inline constexpr const char* ApplicationFileType = "NSApplicationFileType";
inline constexpr const char* FilesystemFileType = "NSFilesystemFileType";

// Posted on the main loop's default notification centre when an operation
// that answered a positive tag has ended; the user information holds the tag
// as an integer under OperationNumberKey.
inline constexpr const char* DidPerformFileOperationNotification = "NSWorkspaceDidPerformFileOperationNotification";
inline constexpr const char* OperationNumberKey = "NSOperationNumber";
// Beside the tag, whether the operation succeeded (a boolean); a completion
// without it is taken as a success.
inline constexpr const char* OperationSucceededKey = "TYOperationSucceeded";

// Posted on the main loop's default notification centre when a program the
// workspace started has ended; the user information names it under
// ApplicationNameKey (its desktop file id, or the program's file name). A
// program that ends within kHandOverTime seconds of its start (a single-
// instance program handing the file to a copy already running) is not
// reported: it did not quit, it handed over.
inline constexpr const char* DidTerminateApplicationNotification = "NSWorkspaceDidTerminateApplicationNotification";
inline constexpr const char* ApplicationNameKey = "NSApplicationName";
inline constexpr double kHandOverTime = 2.0;

class Workspace {
public:
    virtual ~Workspace() = default;

    // The contents of the folder at the path changed.
    virtual void noteFileSystemChanged(const std::string& path) = 0;
    // Opens the file with the application (a desktop-entry id, a desktop
    // entry's path or a program; "" for the file's default application);
    // false when it could not be opened.
    virtual bool openFile(const std::string& path, const std::string& application) = 0;
    // Shows the file selected in the file manager, in a window rooted at
    // rootPath ("" for the file's own folder); false when it cannot.
    virtual bool selectFile(const std::string& path, const std::string& rootPath) = 0;

    // Which application opens the file at the path (its desktop entry's
    // path, "" when none) and what kind of file it is (one of the types
    // above); false when the file cannot be looked at.
    virtual bool getInfoForFile(const std::string& path, std::string& application, std::string& type) = 0;
    // The same question for a file known only by its name (a file of another
    // site): nothing is made on disk.
    virtual bool getInfoForName(const std::string& name, std::string& application, std::string& type) = 0;

    // Performs the operation on the named items (names, not paths) of the
    // source folder; destination is the target folder ("" where the
    // operation has none). Never replaces an existing item. Answers whether
    // it succeeded and sets tag: 0 or below when it has already ended, above
    // 0 when it goes on and will post DidPerformFileOperationNotification
    // with that tag (the answer then says whether it was started).
    virtual bool performFileOperation(WorkspaceOperation operation, const std::string& source,
                                      const std::string& destination, const std::vector<std::string>& files,
                                      long& tag) = 0;

    // Moves each item (full paths) to the Trash; an item that cannot be
    // moved stays where it is. True only when every item reached the Trash.
    virtual bool moveToTrash(const std::vector<std::string>& paths) = 0;

    // Unmounts the volume mounted at the path and ejects its drive; false
    // with the reason when it could not. A workspace without a disk service
    // answers that it cannot eject.
    virtual bool unmountAndEjectVolume(const std::string& path, std::string& reason) {
        reason = "Ejecting " + path + " is not supported";
        return false;
    }

    // Opens the address in the application that handles its scheme; a
    // file: address of a local page in the one that opens text/html. False
    // when no application could be started (the desktop workspace answers).
    virtual bool openURL(const std::string& /*url*/) { return false; }
    // Starts the application named (a desktop-entry id or Name, else a
    // program in PATH) with no file; false when none could be started.
    virtual bool launchApplication(const std::string& /*name*/) { return false; }
};

}   // namespace platform
