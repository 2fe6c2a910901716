// The command-line tools the local file operations run: each as a child
// process with an argument vector (never a shell), in a given folder,
// waited for on the calling thread. The program's own working folder never
// changes.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessaray::tools {

// A program (a path, or a name looked up along PATH) and its arguments.
struct Command {
    std::string program;
    std::vector<std::string> arguments;
};

struct RunResult {
    bool started = false;     // the program could be started
    bool success = false;     // it ended by exit with status 0
    std::string startError;   // why it could not be started
    std::string error;        // what it wrote to its error output
    // The error output, or why it did not start or how it ended, ending
    // with a line feed.
    std::string errorText() const;
};

// Runs the command in the folder ("" for the program's own) with no input
// and its output discarded.
RunResult run(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder);

// Runs first | second in the folder (the second reads what the first
// writes); true only when both were started and both ended with status 0.
bool pipe(const Command& first, const Command& second, const std::string& folder);

// Runs first (| second, when given) in the folder and writes the last
// output to a new temporary file in that folder, which replaces the file
// named outputName only when every program succeeded; otherwise it is
// removed and nothing named outputName is touched.
bool pipeToFile(const Command& first, const std::optional<Command>& second, const std::string& folder,
                const std::string& outputName);

}   // namespace tessaray::tools
