/*
 * Builds a real folder tree in a new temporary folder and deletes it when the object goes, so
 * tests can change it freely. Parents are made before what lies in them. The static helpers write
 * files of a known length and read mode bits back for the checks.
 */
#include "LocalTree.h"

#include "platform/core/FileManager.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace brimfile {

LocalTree::LocalTree() {
    std::string pattern = platform::FileManager::temporaryDirectory() + "/brimfile-tree-XXXXXX";
    // mkdtemp writes the final name into its argument, so it gets a writable copy with its own
    // closing zero.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
    fBase = buffer.data();
    ::mkdir(Root().c_str(), 0700);
    ::mkdir(Outside().c_str(), 0755);
    ::mkdir(Path("sub").c_str(), 0755);
    ::mkdir(Path("sub/deeper").c_str(), 0755);
    WriteBytes(Path("a.txt"), 100);
    WriteBytes(Path("b.TXT"), 200);
    WriteBytes(Path("caf\xE9.txt"), 30);
    WriteBytes(Path("sub/c.txt"), 50);
    WriteBytes(Path("sub/deeper/d.bin"), 10);
    WriteBytes(Outside() + "/big.txt", 1000);
    ::chmod((Outside() + "/big.txt").c_str(), 0600);
    if (::symlink("../outside", Path("link-out").c_str()) != 0 ||
        ::symlink("../outside/big.txt", Path("link-file").c_str()) != 0)
        throw std::runtime_error("symlink failed");
}

LocalTree::~LocalTree() {
    // Give every folder its rights back so that the tree can go.
    ::chmod(Root().c_str(), 0700);
    platform::FileManager::remove(fBase);
}

void LocalTree::WriteBytes(const std::string& file, std::size_t count) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << std::string(count, 'x');
}

unsigned LocalTree::Mode(const std::string& file) {
    struct stat st;
    // A path that cannot be examined gives 0. The mask drops the file type but keeps the setuid,
    // setgid and sticky bits.
    if (::lstat(file.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

}   // namespace brimfile
