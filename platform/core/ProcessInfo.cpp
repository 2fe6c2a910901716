#include "platform/core/ProcessInfo.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>

namespace platform {

namespace {

// The entry of one process from its /proc/<pid>/stat line; false when the
// process has gone or the line cannot be read.
bool readEntry(pid_t pid, ProcessEntry& entry) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", static_cast<long>(pid));
    FILE* f = std::fopen(path, "re");
    if (!f) return false;
    char line[1024];
    const bool ok = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!ok) return false;
    // "pid (comm) state ppid pgrp ...": the command may hold blanks and
    // parentheses, so the fields are read after its last ")".
    const char* close = std::strrchr(line, ')');
    if (!close) return false;
    char state = 0;
    long parent = 0, group = 0;
    if (std::sscanf(close + 1, " %c %ld %ld", &state, &parent, &group) != 3) return false;
    entry.pid = pid;
    entry.parent = static_cast<pid_t>(parent);
    entry.group = static_cast<pid_t>(group);
    return true;
}

}   // namespace

pid_t currentProcessId() { return ::getpid(); }

pid_t currentProcessGroup() { return ::getpgrp(); }

std::optional<std::vector<ProcessEntry>> processTable(int* error) {
    DIR* proc = ::opendir("/proc");
    if (!proc) {
        if (error) *error = errno;
        return std::nullopt;
    }
    std::vector<ProcessEntry> table;
    while (const dirent* item = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(item->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        ProcessEntry entry;
        if (readEntry(static_cast<pid_t>(pid), entry)) table.push_back(entry);
    }
    ::closedir(proc);
    return table;
}

int signalProcessGroup(pid_t group, int signal) {
    if (group <= 0) return EINVAL;   // never "every process" or this group by accident
    return ::kill(-group, signal) == 0 ? 0 : errno;
}

}   // namespace platform
