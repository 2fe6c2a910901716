/*
 * Carries out move, copy, destroy, duplicate and link on named items of one source folder.
 * checkFileOperation only looks, and answers the first obstacle it finds as text; runFileOperation
 * asks it again, stops early only when a needed folder is gone, and otherwise tries the items one
 * after another. Nothing is kept between calls, so each decision rests on what the disk shows at
 * that moment. The small helpers decide how links count: a link is an item in its own right, yet a
 * link to a folder may serve as source or destination.
 */
#include "platform/workspace/FileOperations.h"

#include "platform/core/ErrorText.h"
#include "platform/core/FileManager.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <sys/stat.h>

namespace platform {

namespace {

// Adds a slash only where one is missing: "/" and "a" give "/a", "/d" and "a" give "/d/a".
std::string join(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() != '/' ? folder + "/" + name : folder + name;
}

// Keeps every joined path a direct child of its folder: "..", or a name with a slash, would reach
// elsewhere, and a NUL would cut the path short at c_str().
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// lstat does not follow links, so a link whose target is gone still counts as existing and its
// name as taken.
bool existsItself(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// stat follows links, unlike existsItself, so a link to a folder passes as a folder.
bool isFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// realpath allocates its result when given no buffer, hence the free. "" stands for a path that
// cannot be resolved.
std::string realPath(const std::string& path) {
    char* r = ::realpath(path.c_str(), nullptr);
    if (!r) return "";
    std::string out = r;
    std::free(r);
    return out;
}

// Whether the folder `inner` is `outer` or lies inside it.
bool isInside(const std::string& inner, const std::string& outer) {
    const std::string a = realPath(inner), b = realPath(outer);
    if (a.empty() || b.empty()) return false;
    // The character after the prefix must be a slash: "/a/bc" begins with "/a/b" but is not inside
    // it, while "/a/b/c" is. "/" already ends in its slash, so it is handled apart.
    return a == b || (a.size() > b.size() && a.compare(0, b.size(), b) == 0 && (b == "/" || a[b.size()] == '/'));
}

}   // namespace

std::string defaultDuplicateName(const std::string& name, const std::vector<std::string>& namesInUse) {
    // Only the last extension is split off; a leading dot does not start one.
    std::string base = name, extension;
    const auto dot = name.rfind('.');
    // A dot at the start or the end starts no extension: ".profile" becomes ".profile Copy", and
    // "a.tar.gz" becomes "a.tar Copy.gz".
    if (dot != std::string::npos && dot > 0 && dot + 1 < name.size()) {
        base = name.substr(0, dot);
        extension = name.substr(dot + 1);
    }
    for (int i = 1; i <= 50; ++i) {
        std::string candidate = i == 1 ? base + " Copy" : base + " " + std::to_string(i);
        if (!extension.empty()) candidate += "." + extension;
        if (std::find(namesInUse.begin(), namesInUse.end(), candidate) == namesInUse.end()) return candidate;
    }
    return "";
}

std::string linkNameFor(const std::string& name) { return "linkto_" + name; }

std::string checkFileOperation(WorkspaceOperation operation, const std::string& source, const std::string& destination,
                               const std::vector<std::string>& files) {
    // The source comes first because every later test joins names to it.
    if (source.empty() || !isFolder(source)) return "The source folder " + source + " is not there";
    if (files.empty()) return "No items were named";
    std::set<std::string> seen;
    for (const auto& name : files) {
        if (!isPlainName(name)) return "\"" + name + "\" is not the name of an item";
        // insert tells whether the name was new. A repeated name would, for a move, find its item
        // already gone the second time.
        if (!seen.insert(name).second) return name + " is named twice";
        if (!existsItself(join(source, name))) return join(source, name) + " is not there";
    }
    switch (operation) {
    case WorkspaceOperation::Move:
    case WorkspaceOperation::Copy:
        if (destination.empty() || !isFolder(destination))
            return "The destination folder " + destination + " is not there";
        for (const auto& name : files) {
            const std::string item = join(source, name);
            if (existsItself(join(destination, name))) return join(destination, name) + " already exists";
            // lstat again: only a real folder can end up inside itself. A link to a folder may be
            // moved into the folder it points to.
            struct stat st;
            if (::lstat(item.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && isInside(destination, item))
                return "Cannot put the folder " + item + " inside itself";
        }
        return "";
    case WorkspaceOperation::Link:
        // Links are made beside their items, so the destination plays no part here.
        for (const auto& name : files)
            if (existsItself(join(source, linkNameFor(name))))
                return join(source, linkNameFor(name)) + " already exists";
        return "";
    // Destroy makes no new name, and Duplicate picks its free name only when it runs.
    case WorkspaceOperation::Destroy:
    case WorkspaceOperation::Duplicate: return "";
    }
    return "Unknown file operation";
}

bool runFileOperation(WorkspaceOperation operation, const std::string& source, const std::string& destination,
                      const std::vector<std::string>& files, const DuplicateNamer& namer, std::string* error) {
    if (error) error->clear();
    bool ok = true;
    // Records a failure without ending the loop; reasons are parted by newlines, with none before
    // the first. error may be null.
    const auto failed = [&](const std::string& text) {
        ok = false;
        if (error) *error += (error->empty() ? "" : "\n") + text;
    };
    if (const std::string problem = checkFileOperation(operation, source, destination, files); !problem.empty()) {
        // Items may have changed since the operation was asked for: each
        // item is still tried, and each step below refuses to replace.
        if (files.empty() || !isFolder(source) ||
            ((operation == WorkspaceOperation::Move || operation == WorkspaceOperation::Copy) &&
             !isFolder(destination))) {
            failed(problem);
            return false;
        }
    }
    for (const auto& name : files) {
        // Repeated here because the loop also runs after a failed check, so a bad name may still
        // be in the list.
        if (!isPlainName(name)) {
            failed("\"" + name + "\" is not the name of an item");
            continue;
        }
        const std::string item = join(source, name);
        std::string text;
        switch (operation) {
        case WorkspaceOperation::Move:
        case WorkspaceOperation::Copy: {
            struct stat st;
            // The check may have stopped at an earlier item, so this one has not necessarily been
            // tested for it.
            if (::lstat(item.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && isInside(destination, item)) {
                failed("Cannot put the folder " + item + " inside itself");
                continue;
            }
            const std::string target = join(destination, name);
            const bool done = operation == WorkspaceOperation::Move ? FileManager::move(item, target, &text)
                                                                    : FileManager::copy(item, target, &text);
            if (!done) failed(text);
            break;
        }
        case WorkspaceOperation::Destroy:
            if (!existsItself(item))
                failed(item + " is not there");
            else if (!FileManager::remove(item, &text))
                failed(text);
            break;
        case WorkspaceOperation::Duplicate: {
            // Listed anew for each item, so that a duplicate made for an earlier item counts as a
            // name in use.
            const auto names = FileManager::contentsOfDirectory(source, &text);
            if (!names) {
                failed(text);
                break;
            }
            const std::string newName = namer ? namer(name, *names) : defaultDuplicateName(name, *names);
            // Also catches the "" that means no free name was found, and a namer's answer that
            // would lead out of the folder.
            if (!isPlainName(newName)) {
                failed("No free name for the duplicate of " + item);
                break;
            }
            if (!FileManager::copy(item, join(source, newName), &text)) failed(text);
            break;
        }
        case WorkspaceOperation::Link:
            // The link is given the bare name, not a full path; a relative target is looked up
            // from the link's own folder, so both can move together with that folder.
            if (!existsItself(item))
                failed(item + " is not there");
            else if (!FileManager::createSymbolicLink(join(source, linkNameFor(name)), name, &text))
                failed(text);
            break;
        default: failed("Unknown file operation");
        }
    }
    return ok;
}

}   // namespace platform
