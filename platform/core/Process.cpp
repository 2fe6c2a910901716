/*
 * Starts a child with posix_spawn, exchanges data with it over pipes and collects its exit status.
 * start() opens the child's streams in the parent, describes the child's setup as spawn actions
 * and keeps only the parent's pipe ends, in in_, out_ and err_, where -1 means none. Reading and
 * writing need a successful start(); communicate() serves all pipes at once, the other calls one
 * at a time. wait(), tryWait() and kill() share mutex_ and reaped_, so that no signal is sent to
 * an id that has been given back to the system.
 */
#include "platform/core/Process.h"
#include "platform/core/QuietWrite.h"

#include "platform/core/ErrorText.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// Moves a descriptor to 3 or above, close-on-exec, so that the child's
// dup2 onto 0, 1 and 2 never overwrites another source.
int highDescriptor(int fd) {
    // Passes -1 through, so that a failed open() can be handed in directly; start() tests the
    // result afterwards.
    if (fd < 0) return fd;
    int high = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return high;
}

// Resets the descriptor to -1, which makes a second close harmless and keeps a reused number from
// being closed by mistake.
void closeFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// A normal end fills exitCode (0 to 255), a deadly signal fills signal. For any other state both
// flags stay false, so success() is false.
Process::Status decode(int raw) {
    Process::Status s;
    if (WIFEXITED(raw)) {
        s.exited = true;
        s.exitCode = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        s.signaled = true;
        s.signal = WTERMSIG(raw);
    }
    return s;
}

bool readSome(int fd, std::string& into, bool& eof) {
    char buf[65536];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
        into.append(buf, std::size_t(n));
        return true;
    }
    // An interrupted or not yet ready read is no end: eof stays false and the caller tries again.
    // Other errors count as the end of the stream, like a read of 0 bytes.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    eof = true;
    return false;
}

}   // namespace

Process::Process(Options options) : options_(std::move(options)) {}

// The reaping does not block: a child still running at this point is not waited for.
Process::~Process() {
    closeFd(in_);
    closeFd(out_);
    closeFd(err_);
    if (pid_ > 0) {
        Status ignored;
        tryWait(ignored);
    }
}

bool Process::start() {
    // One object runs one child. After a failed start pid_ is still -1, so start() may be called
    // again.
    if (pid_ > 0) {
        error_ = "already started";
        return false;
    }
    error_.clear();
    const std::string& program = options_.program;
    if (program.empty()) {
        error_ = "no program given";
        return false;
    }

    // Descriptors for the child's 0, 1 and 2 (-1: inherit), and the parent's pipe ends.
    int childFd[3] = {-1, -1, -1};
    int parentFd[3] = {-1, -1, -1};
    bool errorToOutput = false;
    auto cleanup = [&] {
        for (int i = 0; i < 3; ++i) {
            closeFd(childFd[i]);
            closeFd(parentFd[i]);
        }
    };
    // The caller builds the text from errno before this runs, so the closes in cleanup() cannot
    // change the reported error.
    auto fail = [&](std::string text) {
        error_ = std::move(text);
        cleanup();
        return false;
    };
    const Stream* streams[3] = {&options_.input, &options_.output, &options_.error};
    for (int i = 0; i < 3; ++i) {
        const Stream& s = *streams[i];
        switch (s.kind()) {
        case Stream::Kind::Inherit: break;
        case Stream::Kind::ToOutput:
            if (i == 2) errorToOutput = true;
            break;
        case Stream::Kind::Pipe: {
            int p[2];
            if (pipe2(p, O_CLOEXEC) != 0) return fail("pipe: " + platform::errorText(errno));
            // The child reads its input from p[0]; writes output to p[1].
            childFd[i] = highDescriptor(i == 0 ? p[0] : p[1]);
            // The parent's end stays close-on-exec and is not moved, since no dup2 in the child
            // reads from it.
            parentFd[i] = i == 0 ? p[1] : p[0];
            break;
        }
        case Stream::Kind::Null:
            childFd[i] = highDescriptor(open("/dev/null", (i == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC));
            break;
        case Stream::Kind::Descriptor:
            childFd[i] = s.fd() >= 0 ? fcntl(s.fd(), F_DUPFD_CLOEXEC, 3) : -1;
            if (childFd[i] < 0) return fail("bad descriptor: " + platform::errorText(errno ? errno : EBADF));
            break;
        case Stream::Kind::File: {
            int flags = i == 0 ? O_RDONLY : (O_WRONLY | O_CREAT | (s.append() ? O_APPEND : O_TRUNC));
            // Opened here in the parent, so a relative path refers to the parent's working folder,
            // not to options_.workingDirectory.
            int fd = open(s.path().c_str(), flags | O_CLOEXEC, 0666);
            if (fd < 0) return fail(s.path() + ": " + platform::errorText(errno));
            childFd[i] = highDescriptor(fd);
            break;
        }
        }
        // Catches a failed open of /dev/null and a failed move to a high descriptor; the two kinds
        // excluded here have no descriptor of their own.
        if (s.kind() != Stream::Kind::Inherit && s.kind() != Stream::Kind::ToOutput && childFd[i] < 0)
            return fail("descriptor: " + platform::errorText(errno));
    }

    // Argument vector and environment, built before the child exists.
    std::vector<char*> argv;
    // The pointers refer to strings in options_, which outlive the spawn call. argv[0] is the
    // program exactly as given, and a null pointer ends the vector.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto& a : options_.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    std::vector<char*> envp;
    char** env = environ;
    if (!options_.environment.empty()) {
        std::map<std::string, std::string> extra(options_.environment.begin(), options_.environment.end());
        for (char** e = environ; e && *e; ++e) {
            std::string entry = *e;
            auto eq = entry.find('=');
            // An inherited entry gives way to an addition of the same name: with HOME among the
            // additions, the parent's HOME=/root is left out and only the new one is passed.
            if (eq != std::string::npos && extra.count(entry.substr(0, eq))) continue;
            envStrings.push_back(std::move(entry));
        }
        for (auto& [k, v] : options_.environment) envStrings.push_back(k + "=" + v);
        // Pointers are taken only once envStrings is complete; growing the vector would move its
        // strings and leave earlier pointers dangling.
        for (auto& s : envStrings) envp.push_back(s.data());
        envp.push_back(nullptr);
        env = envp.data();
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // Actions run in the child in the order they are added: first the streams, then the folder,
    // and last the closing of everything from 3 up, which would otherwise remove the sources of
    // the dup2 calls.
    for (int i = 0; i < 3; ++i)
        if (childFd[i] >= 0) posix_spawn_file_actions_adddup2(&actions, childFd[i], i);
    // Added after the loop, when the child's 1 already has its final target, so 2 follows it. With
    // an inherited output both go to the parent's standard output.
    if (errorToOutput) posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (!options_.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options_.workingDirectory.c_str());
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // Ignored signals and the signal mask would otherwise pass through exec into the new program.
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (options_.newProcessGroup) {
        // Group 0 stands for the child's own process id.
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);

    pid_t pid = -1;
    const bool search = program.find('/') == std::string::npos;
    int rc = search ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), env)
                    : posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);

    // The parent must drop its copies of the child's ends: while it held the write end of the
    // output pipe, reading that pipe would never reach its end.
    for (int i = 0; i < 3; ++i) closeFd(childFd[i]);
    // posix_spawn returns the error number itself, so rc is used here and not errno.
    if (rc != 0) {
        error_ = program + ": " + platform::errorText(rc);
        for (int i = 0; i < 3; ++i) closeFd(parentFd[i]);
        return false;
    }
    pid_ = pid;
    in_ = parentFd[0];
    out_ = parentFd[1];
    err_ = parentFd[2];
    {
        std::lock_guard lock(mutex_);
        reaped_ = false;
    }
    return true;
}

bool Process::write(std::string_view data) {
    if (in_ < 0) return false;
    while (!data.empty()) {
        ssize_t n = writeQuietly(in_, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take only part of the data; the loop goes on with the rest.
        data.remove_prefix(std::size_t(n));
    }
    return true;
}

void Process::closeInput() { closeFd(in_); }
void Process::closeOutput() { closeFd(out_); }
void Process::closeError() { closeFd(err_); }

// Starts with what readLine() had read ahead, so mixing the two loses nothing. It blocks until
// every holder of the pipe's write end has closed it. If the child meanwhile fills a separate
// error pipe, both sides wait for each other; communicate() avoids that.
std::string Process::readAllOutput() {
    std::string all = std::move(lineBuffer_);
    lineBuffer_.clear();
    if (out_ < 0) return all;
    bool eof = false;
    while (!eof) readSome(out_, all, eof);
    return all;
}

std::string Process::readAllError() {
    std::string all;
    if (err_ < 0) return all;
    bool eof = false;
    while (!eof) readSome(err_, all, eof);
    return all;
}

// Serves lines from lineBuffer_ and reads more only when it holds no line feed. For the output
// "a\nb" the calls answer "a", then "b" at the end of the stream, then false. An empty line
// answers true with empty text.
bool Process::readLine(std::string& line) {
    for (;;) {
        auto nl = lineBuffer_.find('\n');
        if (nl != std::string::npos) {
            line = lineBuffer_.substr(0, nl);
            lineBuffer_.erase(0, nl + 1);
            return true;
        }
        // With the pipe closed, text already read ahead is still handed out before false is
        // answered.
        bool eof = out_ < 0;
        if (!eof) readSome(out_, lineBuffer_, eof);
        if (eof) {
            if (lineBuffer_.empty()) return false;
            line = std::move(lineBuffer_);
            lineBuffer_.clear();
            return true;
        }
    }
}

// Polls the pipes that are still open and ends when all three are closed. Bytes of a stream passed
// as nullptr are read and dropped, since an unread pipe would fill and stall the child.
bool Process::communicate(std::string_view input, std::string* output, std::string* error) {
    bool ok = true;
    // Closing at once lets a child that reads its input see the end of it.
    if (input.empty()) closeInput();
    if (output) *output = std::move(lineBuffer_);
    lineBuffer_.clear();
    std::string discard;
    while (in_ >= 0 || out_ >= 0 || err_ >= 0) {
        pollfd fds[3];
        int n = 0;
        // Positions in fds vary with the pipes still open; -1 marks one that is not polled in this
        // round.
        int inIdx = -1, outIdx = -1, errIdx = -1;
        if (in_ >= 0) {
            inIdx = n;
            fds[n++] = {in_, POLLOUT, 0};
        }
        if (out_ >= 0) {
            outIdx = n;
            fds[n++] = {out_, POLLIN, 0};
        }
        if (err_ >= 0) {
            errIdx = n;
            fds[n++] = {err_, POLLIN, 0};
        }
        if (poll(fds, nfds_t(n), -1) < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (inIdx >= 0 && fds[inIdx].revents) {
            // The child has closed its reading end. Input still left over makes this a failure,
            // but output and error are read on to their ends.
            if (fds[inIdx].revents & (POLLERR | POLLHUP)) {
                ok = input.empty();
                closeInput();
            } else {
                // At most one pipe buffer, so that the write does not block.
                std::size_t chunk = std::min<std::size_t>(input.size(), 4096);
                ssize_t w = writeQuietly(in_, input.data(), chunk);
                if (w < 0 && errno != EINTR && errno != EAGAIN) {
                    ok = false;
                    closeInput();
                } else if (w > 0) {
                    input.remove_prefix(std::size_t(w));
                    if (input.empty()) closeInput();
                }
            }
        }
        if (outIdx >= 0 && fds[outIdx].revents) {
            // Tested for any event, not just POLLIN: a hang-up must lead to the read that finds
            // the end, or the loop would spin.
            bool eof = false;
            readSome(out_, output ? *output : discard, eof);
            if (eof) closeOutput();
            discard.clear();
        }
        if (errIdx >= 0 && fds[errIdx].revents) {
            bool eof = false;
            readSome(err_, error ? *error : discard, eof);
            if (eof) closeError();
            discard.clear();
        }
    }
    return ok;
}

// Blocks without holding mutex_, so kill() can be used meanwhile, and takes the lock only to reap
// a child that has already ended. Later calls answer the stored status.
Process::Status Process::wait() {
    {
        std::lock_guard lock(mutex_);
        if (reaped_ || pid_ <= 0) return status_;
    }
    // Wait for the end without reaping, so that kill() from another thread
    // can never hit a process that took over the id.
    siginfo_t info{};
    while (waitid(P_PID, id_t(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {}
    std::lock_guard lock(mutex_);
    // Another thread's tryWait() may have reaped the child between the wait and the lock.
    if (!reaped_) {
        int raw = 0;
        pid_t r;
        while ((r = waitpid(pid_, &raw, 0)) < 0 && errno == EINTR) {}
        reaped_ = true;
        // If waitpid fails, for example because the child was reaped elsewhere, the end is unknown
        // and an empty status is stored.
        status_ = r == pid_ ? decode(raw) : Status{};
    }
    return status_;
}

bool Process::tryWait(Status& status) {
    std::lock_guard lock(mutex_);
    if (pid_ <= 0) return false;
    if (!reaped_) {
        int raw = 0;
        pid_t r = waitpid(pid_, &raw, WNOHANG);
        // 0 means the child is still running; status is left untouched.
        if (r == 0) return false;
        if (r < 0 && errno == EINTR) return false;
        reaped_ = true;
        status_ = r == pid_ ? decode(raw) : Status{};
    }
    status = status_;
    return true;
}

bool Process::kill(int signal) {
    std::lock_guard lock(mutex_);
    // Until it is reaped, an ended child keeps its process id, and holding the lock keeps it from
    // being reaped before the signal is sent.
    if (pid_ <= 0 || reaped_) return false;
    return ::kill(pid_, signal) == 0;
}

Process::Result Process::run(Options options, std::string_view input) {
    Result result;
    Process p(std::move(options));
    if (!p.start()) {
        result.errorText = p.errorText();
        return result;
    }
    result.started = true;
    // Pipes are drained before waiting: a child blocked on a full pipe would never end. Without
    // any pipe, input is not used.
    if (p.inputDescriptor() >= 0 || p.outputDescriptor() >= 0 || p.errorDescriptor() >= 0)
        p.communicate(input, &result.output, &result.error);
    result.status = p.wait();
    return result;
}

}   // namespace platform
