// Extension methods on the file manager: recursive folder creation, feeding a
// program's standard input, and empty-file creation with its work-around.
#pragma once

#include "tessaray/foundation/NSStringAdditions.h"
#include "platform/core/Value.h"

#include <string>

namespace tessaray {

// -1 until the first _createEmptyFileAtPath reads the user default
// "TYFMFix1"; then whether the work-around is used for the rest of the run.
extern int needsFileManagerFix;

// Creates every missing folder of the path after its first component (the
// root of an absolute path), with default attributes. NO at the first
// folder that cannot be created (those made before stay).
bool createRecursiveDirPath(const std::string& path);

// Starts the program (or, when program is empty, the first argument, the
// others following it) with the arguments as its argument vector, never
// through a shell, writes the data to its standard input, closes it and
// waits for the program to end. 0 when it cannot be started, else 1.
int openWriteProcess(const std::string& program, const StringArray& arguments, const platform::Data& input);

// Creates an empty file at the path. Without the work-around the file is
// written in place of any existing one; with it, the file "____dummy____" is
// created (or emptied) in the target's folder and moved onto the path, which
// fails when something exists there. Uses full paths only (worker threads).
bool _createEmptyFileAtPath(const std::string& path);

// The per-user private temporary folder: $XDG_RUNTIME_DIR/Tessaray, else
// $XDG_CACHE_HOME/Tessaray (~/.cache without it).
std::string privateTemporaryFolder();
// Makes the folder with mode 0700, or accepts an existing real folder (not a
// link) owned by this user and sets its mode to 0700. False otherwise.
bool makePrivateFolder(const std::string& path);

}   // namespace tessaray
