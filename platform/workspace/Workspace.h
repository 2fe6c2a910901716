// What a program asks of the desktop's workspace about files it changed or
// wants shown: a folder's contents changed, open a file in an application,
// show a file in the file manager. The program keeps one object answering
// these; tests put a recording one in its place.
#pragma once

#include "platform/core/Object.h"

#include <string>

namespace platform {

class Workspace {
public:
    virtual ~Workspace() = default;

    // The contents of the folder at the path changed.
    virtual void noteFileSystemChanged(const std::string& path) = 0;
    // Opens the file with the application (its name or path); false when it
    // could not be opened.
    virtual bool openFile(const std::string& path, const std::string& application) = 0;
    // Shows the file selected in the file manager, in a window rooted at
    // rootPath ("" for the file's own folder); false when it cannot.
    virtual bool selectFile(const std::string& path, const std::string& rootPath) = 0;
};

} // namespace platform
