// This process and the other processes of the system: the ids of this
// process, the system's process table, and signals to whole process groups.
// (Child processes that the program starts itself are Process.)
#pragma once

#include <optional>
#include <sys/types.h>
#include <vector>

namespace platform {

// The id and the process group of this process.
pid_t currentProcessId();
pid_t currentProcessGroup();

// One process of the system's table.
struct ProcessEntry {
    pid_t pid = 0;
    pid_t parent = 0;   // the parent's id
    pid_t group = 0;    // the process group's id
};

// Every process the system lists now. A process that ends while the table is
// read is left out. nullopt when the table cannot be read, with the errno
// value in *error when given.
std::optional<std::vector<ProcessEntry>> processTable(int* error = nullptr);

// Sends the signal to every process of the group: 0, or the errno value.
int signalProcessGroup(pid_t group, int signal);

}   // namespace platform
