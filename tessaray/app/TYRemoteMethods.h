// Requests from other processes of the same user and the hand-off of
// `tessaray [URL|FILE]...` to a running instance. A running instance listens
// at the socket "requests" in the private temporary folder (mode 0600, our
// user only, no other way in); each request is one line answered by one
// line (TYAppController::answerRequest).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessaray {

// The command line as read before anything else: what to open, or the
// status to end with at once and what to print first.
struct CommandLine {
    std::vector<std::string> arguments;   // ftp, http and https URLs, files (a file URL's path)
    std::optional<int> exitStatus;        // end now: 0 after --help or --version, 2 when refused
    std::string output;                   // for the standard output
    std::string errors;                   // for the standard error
};

// Reads `tessaray [OPTION]... [URL|FILE]...`: answers --help and --version,
// refuses other options and addresses that are no valid URL with status 2
// (naming the address with its password masked), turns a local file URL
// into its path, and overwrites each password in argv in place so that the
// process's command line does not show it.
CommandLine readCommandLine(int argc, char** argv);

// The socket of the running instance.
std::string requestSocketPath();

// The request that hands one command-line argument over: "open-site" with
// the text unchanged for an ftp URL (the login panel for that site),
// "get-url" for http and https URLs (downloaded), else "open-file" with the
// path made absolute against the folder.
std::string requestForArgument(const std::string& argument, const std::string& workingDirectory);

// First thing in main: reads the command line (readCommandLine), ending at
// once with its status when it says so; when an instance answers at the
// socket, hands it each argument and gives the exit status (0 when every
// request was taken).
// Nothing when this process is to become the instance: it listens at the
// socket (startRequestServices) and keeps the arguments for
// TYAppController::openLaunchArguments.
std::optional<int> handOffToRunningInstance(int argc, char** argv);

// Listens at the socket (a socket nobody answers is replaced); requests
// run on the main run loop once it runs. False with the reason when it
// cannot listen (the program runs on without requests).
bool startRequestServices(std::string* error = nullptr);
// Stops listening and removes the socket; requests still waiting for the
// main thread are answered "6 Quitting".
void stopRequestServices();

}   // namespace tessaray
