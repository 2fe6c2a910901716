/*
 * Builds a small folder tree in a temporary directory of its own and removes it when the object
 * goes. The outside folder lies beside the root, and only symbolic links lead to it from there, so
 * a walk that follows links meets files that one staying inside does not.
 */
#include "LocalTree.h"

#include "platform/core/FileManager.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

LocalTree::LocalTree() {
    std::string pattern = platform::FileManager::temporaryDirectory() + "/brimfile-tree-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable buffer with a terminating
    // zero.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed");
    base_ = buffer.data();
    ::mkdir(root().c_str(), 0700);
    ::mkdir(outside().c_str(), 0755);
    ::mkdir(path("sub").c_str(), 0755);
    ::mkdir(path("sub/deeper").c_str(), 0755);
    WriteBytes(path("a.txt"), 100);
    WriteBytes(path("b.TXT"), 200);
    WriteBytes(path("caf\xE9.txt"), 30);
    WriteBytes(path("sub/c.txt"), 50);
    WriteBytes(path("sub/deeper/d.bin"), 10);
    WriteBytes(outside() + "/big.txt", 1000);
    ::chmod((outside() + "/big.txt").c_str(), 0600);
    // Relative targets are resolved from the folder that holds the link, here the root.
    if (::symlink("../outside", path("link-out").c_str()) != 0 ||
        ::symlink("../outside/big.txt", path("link-file").c_str()) != 0)
        throw std::runtime_error("symlink failed");
}

LocalTree::~LocalTree() {
    // Give every folder its rights back so that the tree can go.
    ::chmod(root().c_str(), 0700);
    platform::FileManager::remove(base_);
}

void LocalTree::WriteBytes(const std::string& file, std::size_t count) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << std::string(count, 'x');
}

unsigned LocalTree::Mode(const std::string& file) {
    struct stat st;
    if (::lstat(file.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}
