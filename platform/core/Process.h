// Child processes, started with an argument vector and never through a
// shell: every argument reaches the program unchanged, as one argument.
//
// The child gets the working folder, the environment additions and the
// standard streams asked for; nothing else of the parent's open descriptors,
// and every signal back at its default action with none blocked. The working
// folder is set in the child only: the parent's never changes. A process is
// waited for by its owner (blocking or not); kill() may come from another
// thread while the owner waits.
//
//   Process p({.program = "tar", .arguments = {"-cf", "-", name},
//              .workingDirectory = folder, .output = Process::Stream::pipe()});
//   if (!p.start()) return p.errorText();
//   std::string archive = p.readAllOutput();
//   Process::Status s = p.wait();
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace platform {

class Process {
public:
    // Where one standard stream of the child goes.
    class Stream {
    public:
        enum class Kind { Inherit, Pipe, Null, Descriptor, File, ToOutput };
        // The parent's own stream (the default).
        static Stream inherit() { return Stream(Kind::Inherit); }
        // A new pipe; the parent's end is used through the Process.
        static Stream pipe() { return Stream(Kind::Pipe); }
        // /dev/null.
        static Stream null() { return Stream(Kind::Null); }
        // An open descriptor of the caller (a socket, a file, a pipe end);
        // the child gets a copy, the caller keeps and closes its own.
        static Stream descriptor(int fd) {
            Stream s(Kind::Descriptor);
            s.fd_ = fd;
            return s;
        }
        // A file: read for standard input; for output created (mode 0666
        // less the umask) and truncated, or appended to.
        static Stream file(std::string path, bool append = false) {
            Stream s(Kind::File);
            s.path_ = std::move(path);
            s.append_ = append;
            return s;
        }
        // Standard error only: wherever standard output goes.
        static Stream toOutput() { return Stream(Kind::ToOutput); }

        Kind kind() const { return kind_; }
        int fd() const { return fd_; }
        const std::string& path() const { return path_; }
        bool append() const { return append_; }

    private:
        explicit Stream(Kind k) : kind_(k) {}
        Kind kind_;
        int fd_ = -1;
        std::string path_;
        bool append_ = false;
    };

    struct Options {
        // A path, or a name without '/' looked up along the PATH.
        std::string program{};
        // The arguments after the program's own name (argv[1] onward).
        std::vector<std::string> arguments{};
        // Empty: the parent's working folder.
        std::string workingDirectory{};
        // Added to the parent's environment (replacing equal names).
        std::vector<std::pair<std::string, std::string>> environment{};
        Stream input = Stream::inherit();
        Stream output = Stream::inherit();
        Stream error = Stream::inherit();
        // The child starts a process group of its own (its id is the group's),
        // so signals meant for the parent's group do not reach it.
        bool newProcessGroup = false;
    };

    struct Status {
        bool exited = false;   // ended by exit; exitCode holds its status
        int exitCode = -1;
        bool signaled = false;   // ended by a signal; signal holds it
        int signal = 0;
        bool success() const { return exited && exitCode == 0; }
    };

    explicit Process(Options options);
    // Closes the parent's pipe ends. A child that has ended is reaped; one
    // still running is left running (wait for it first).
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts the child; false (with errorText()) when it cannot be started:
    // no such program, a working folder that cannot be entered, a file that
    // cannot be opened.
    bool start();
    const std::string& errorText() const { return error_; }
    pid_t pid() const { return pid_; }

    // The parent's ends of the pipes; -1 where no pipe was asked for or after
    // closing.
    int inputDescriptor() const { return in_; }
    int outputDescriptor() const { return out_; }
    int errorDescriptor() const { return err_; }

    // Writes all of `data` to the input pipe; false on failure (the child
    // closed its input, or there is no pipe).
    bool write(std::string_view data);
    void closeInput();
    void closeOutput();
    void closeError();

    // Reads the output (or error) pipe to its end.
    std::string readAllOutput();
    std::string readAllError();
    // One line of the output pipe without its line feed; false at the end
    // (a last line without a line feed is still answered).
    bool readLine(std::string& line);
    // Writes `input` (then closes the input pipe) while reading output and
    // error to their ends, so that no pipe fills up; pass nullptr for
    // streams that are not pipes. False when writing failed.
    bool communicate(std::string_view input, std::string* output, std::string* error);

    // Waits for the child to end.
    Status wait();
    // Answers true, with the status, when the child has ended; never blocks.
    bool tryWait(Status& status);
    // Sends a signal (any thread); false when the child was already reaped.
    bool kill(int signal);

    // Starts the program, feeds it `input` when the input is a pipe, reads
    // output and error where they are pipes, and waits.
    struct Result {
        bool started = false;
        std::string errorText;   // why it did not start
        Status status;
        std::string output;
        std::string error;
    };
    static Result run(Options options, std::string_view input = {});

private:
    Options options_;
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string error_;
    std::string lineBuffer_;   // output read ahead by readLine
    std::mutex mutex_;         // guards reaped_/status_ against kill()
    bool reaped_ = false;
    Status status_;
};

}   // namespace platform
