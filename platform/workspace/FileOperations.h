// The whole-item file operations of the workspace (move, copy, destroy,
// duplicate, link) on named items of a source folder, done at once on the
// calling thread. They never replace an existing item and never follow
// links when copying or removing trees (a link is copied or removed as the
// link itself).
#pragma once

#include "platform/workspace/Workspace.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

// Names the duplicate of the item `name` given the names in use in its
// folder: a free name, or "" when none can be found.
using DuplicateNamer = std::function<std::string(const std::string& name, const std::vector<std::string>& namesInUse)>;

// The usual duplicate names, for "report.txt": "report Copy.txt", then
// "report 2.txt" up to "report 50.txt" (only the last extension is split
// off; a dot file's leading dot is not an extension); "" when all are taken.
std::string defaultDuplicateName(const std::string& name, const std::vector<std::string>& namesInUse);

// The name of the link that Link makes to the item: "linkto_<name>".
std::string linkNameFor(const std::string& name);

// Looks at what can be known before the operation runs: plain names of
// items that exist in the source folder, a destination folder where the
// operation needs one, no item already at a name the operation makes, no
// folder moved or copied into itself. "" when it may go on, else the reason.
std::string checkFileOperation(WorkspaceOperation operation, const std::string& source, const std::string& destination,
                               const std::vector<std::string>& files);

// Runs the operation item by item, going on after a failure; false when any
// item failed, with the reasons (one a line) in *error.
bool runFileOperation(WorkspaceOperation operation, const std::string& source, const std::string& destination,
                      const std::vector<std::string>& files, const DuplicateNamer& namer, std::string* error = nullptr);

}   // namespace platform
