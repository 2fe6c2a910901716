// Child processes that play servers in the tests: started in a process
// group of their own, waited for with deadlines, their ports probed.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& text);
// A loopback port that nothing listens on right now.
int FreePort();
// Whether something accepts connections on the loopback port.
bool Accepts(int port);
// Starts argv in a process group of its own; stdin from *stdinWrite's pipe
// (when given) or /dev/null, stdout into *stdoutRead's pipe (when given) or
// the log file, stderr into the log file. -1 with *error when it cannot.
pid_t Spawn(const std::vector<std::string>& args, const std::string& logPath, int* stdinWrite, int* stdoutRead,
            std::string* error);
// Whether the child has ended (it is then reaped).
bool Ended(pid_t pid);
// Waits for the child to end and reaps it; false (the child still running)
// when the deadline passes first.
bool Reaped(pid_t pid, std::chrono::steady_clock::time_point deadline, int* status = nullptr);
// Whether the child, or a process of the group it leads, has a socket
// listening on the port (something else listening there does not count).
bool GroupListens(pid_t pid, int port);
// How a started server's wait for its port ended.
enum class Listening { Yes, Ended, TimedOut };
// Waits until the child (or its group) listens on the port, the child ends
// (it is then reaped) or the limit passes.
Listening WaitUntilListening(pid_t pid, int port, std::chrono::seconds limit);
// Reads one line from the descriptor; false when it ends or the deadline
// passes first.
bool ReadLine(int fd, std::string& line, std::chrono::steady_clock::time_point deadline);

// Starts a fixture that prints "PORT <n>" on its standard output once it
// listens, its other output going to `logPath`. Answers the port, or -1
// with `error` naming the fixture (`what`) and holding its log; `pid` is
// set whenever the process started, for the caller to stop it.
int StartPortFixture(const std::vector<std::string>& args, const std::string& logPath, const std::string& what,
                     std::chrono::steady_clock::duration limit, pid_t* pid, std::string* error);

}   // namespace testsupport
