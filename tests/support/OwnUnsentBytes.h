// The bytes this process's TCP sockets hold that their peers have not
// acknowledged, read from the system's table of connections (the sockets
// are found by the inode numbers of this process's descriptors): a test
// sees from it that a sender's socket has filled.
#pragma once

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace testsupport {

inline long long ownUnsentBytes() {
    std::set<std::string> inodes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
    }
    long long unsent = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            // sl local remote st tx_queue:rx_queue tr:when retrnsmt uid timeout inode
            std::istringstream fields(line);
            std::string sl, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> sl >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (inodes.count(inode)) unsent += std::stoll(queues.substr(0, queues.find(':')), nullptr, 16);
        }
    }
    return unsent;
}

}   // namespace testsupport
