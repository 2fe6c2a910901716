// A small local folder tree for the file-system tests, removed at the end:
//
//   root/                      (mode 0700)
//     a.txt          100 bytes
//     b.TXT          200 bytes
//     caf<E9>.txt     30 bytes  (an 8-bit name that is not UTF-8)
//     sub/c.txt       50 bytes
//     sub/deeper/d.bin 10 bytes
//     link-out  -> ../outside  (a link to a folder outside the tree)
//     link-file -> ../outside/big.txt
//   outside/big.txt 1000 bytes (mode 0600)
#pragma once

#include <string>

namespace brimfile {

class LocalTree {
public:
    LocalTree();
    ~LocalTree();
    LocalTree(const LocalTree&) = delete;
    LocalTree& operator=(const LocalTree&) = delete;

    const std::string& Base() const { return fBase; }
    std::string Root() const { return fBase + "/root"; }
    std::string Outside() const { return fBase + "/outside"; }
    std::string Path(const std::string& relative) const { return Root() + "/" + relative; }

    static void WriteBytes(const std::string& path, std::size_t count);
    static unsigned Mode(const std::string& path);   // permission bits, links not followed

    static constexpr unsigned long long kTreeBytes = 100 + 200 + 30 + 50 + 10;

private:
    std::string fBase;
};

}   // namespace brimfile
