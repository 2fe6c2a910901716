/*
 * Starts real FTP servers as child processes and ends them again. Each start function finds its
 * program, makes a temporary folder with MakeFolders, writes the configuration there, spawns the
 * server and waits until it can be reached. proftpd and pure-ftpd share the retry loop in Launch,
 * vsftpd has a loop of its own, and the scripted server picks its port itself and prints it. The
 * object owns the process and the folder from the moment they exist, so an early return with an
 * error cleans up through the destructor, which calls Stop before it removes the folder.
 */
#include "support/FtpTestServer.h"
#include "support/ServerProcess.h"

#include "platform/core/FileManager.h"
#include "platform/core/Process.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <fstream>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace brimfile {

namespace {

using namespace testsupport;

// The FTP servers conflict with each other as packages: scripts/install-deps
// unpacks them into /opt/tessaray-test-servers; an installed one is taken
// too. scripts/find-test-server knows where to look, for the benchmarks and
// the journeys as well; its answer is kept for the process. "" when the
// program is missing.
std::string FindProgram(const std::string& name) {
    // The lock is held while the script runs, so threads that ask for the same program at once
    // start the script only once. A miss is kept as well, as "": a program installed later is not
    // noticed by this process.
    static std::mutex lock;
    static std::map<std::string, std::string> found;
    std::lock_guard<std::mutex> guard(lock);
    if (const auto known = found.find(name); known != found.end()) return known->second;
    const platform::Process::Result result =
        platform::Process::run({.program = TY_SOURCE_DIR "/scripts/find-test-server",
                                .arguments = {name},
                                .output = platform::Process::Stream::pipe(),
                                .error = platform::Process::Stream::null()});
    // A script that could not start or ended with an error counts as "not found". Its output ends
    // with a line break, which has to go before the path can be used.
    std::string path = result.started && result.status.success() ? result.output : std::string();
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    if (!path.empty() && ::access(path.c_str(), X_OK) != 0) path.clear();
    return found[name] = path;
}
// The SHA-512 crypt form of the test account's password "secret".
const char* const kPureSecretHash =
    "$6$tessaray$Kl7V2UVnHBI2GxU.Y0RF99nEQcBDbYymCjabPSFG519Q.G10SnLlEEIAhtC4f9WKuj1Kw.Y3uD2CsMV3PivaH1";

// The Debian package's library lives with the system's Python.
const char* const kPythonPath = "/usr/bin/python3";

std::string FixturePath(const std::string& name) { return std::string(TY_FIXTURES_DIR) + "/ftp/" + name; }

// The name of the user who runs the tests, as the user database has it.
std::string LaunchingUser() {
    // The effective user counts, since the server is started with its rights. A user id without an
    // entry falls back to "root".
    const passwd* entry = ::getpwuid(::geteuid());
    return entry && entry->pw_name ? entry->pw_name : "root";
}

std::string FindVsftpd() { return FindProgram("vsftpd"); }

// The search goes on behind the inserted text, so a value that contains the placeholder itself is
// not replaced again and the loop ends. `from` must not be empty.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Quotes the text and escapes only the quote and the backslash: a"b becomes "a\"b". Control
// characters are passed on as they are, so the text must not hold any.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}   // namespace

bool FtpTestServer::VsftpdAvailable() { return !FindVsftpd().empty(); }

bool FtpTestServer::ProftpdAvailable() { return !FindProgram("proftpd").empty(); }

bool FtpTestServer::PureFtpdAvailable() { return !FindProgram("pure-ftpd").empty() && !FindProgram("pure-pw").empty(); }

// Tries up to five ports. Only a server that stops at start leads to another try; a failed spawn
// or a time-out ends the launch at once. On success fPid and fPort describe the running server.
// error must not be null, which the start functions see to with their dummy string.
bool FtpTestServer::Launch(const std::string& what, const std::function<std::vector<std::string>(int port)>& arguments,
                           std::string* error) {
    // A port taken between the look-up and the start makes the server stop
    // at once; another port is tried then.
    for (int attempt = 0; attempt < 5; ++attempt) {
        int port = FreePort();
        // arguments runs anew for each port, so a caller can also write a configuration file for
        // that port in it, as StartProftpd does.
        fPid = Spawn(arguments(port), fLogPath, nullptr, nullptr, error);
        if (fPid < 0) return false;
        const Listening listening = WaitUntilListening(fPid, port, kStartLimit);
        if (listening == Listening::Yes) {
            fPort = port;
            return true;
        }
        if (listening == Listening::TimedOut) {
            *error = what + " did not start listening within " + std::to_string(kStartLimit.count()) +
                     " s: " + ReadFile(fLogPath);
            Stop();
            return false;
        }
        // This process has ended. Its id is forgotten so that Stop does not signal a group that
        // may belong to someone else by then.
        fPid = -1;
        *error = what + " stopped at start: " + ReadFile(fLogPath);
    }
    // All tries are used up; *error holds the reason of the last one.
    return false;
}

// Fills in the configuration template for each port that Launch tries. The server is reported as
// started only when it listens; until then each return of null lets the unique_ptr remove the
// folder.
std::unique_ptr<FtpTestServer> FtpTestServer::StartProftpd(std::string* error) {
    std::string dummy;
    if (!error) error = &dummy;
    const std::string binary = FindProgram("proftpd");
    if (binary.empty()) {
        *error = kProftpdMissing;
        return nullptr;
    }
    std::unique_ptr<FtpTestServer> server(new FtpTestServer);
    server->fKind = Kind::Proftpd;
    server->fUser = "anonymous";
    server->fPassword = "tester@example.com";
    server->fHome = "/";
    if (!server->MakeFolders(error)) return nullptr;
    const passwd* user = ::getpwuid(::geteuid());
    const group* grp = ::getgrgid(::getegid());
    // The configuration takes names, not numbers, so both look-ups must succeed. The two entries
    // lie in static storage and are read later in the function given to Launch: no other user or
    // group look-up may come in between.
    if (!user || !grp) {
        *error = "the user or group running the tests has no name";
        return nullptr;
    }
    const std::string templ = ReadFile(FixturePath("proftpd.conf.in"));
    if (templ.empty()) {
        *error = "missing " + FixturePath("proftpd.conf.in");
        return nullptr;
    }
    const std::string configPath = server->fFolder + "/proftpd.conf";
    const bool started = server->Launch(
        "proftpd",
        [&](int port) {
            // Starts from the untouched template each time, since the placeholders are gone after
            // the first replacement.
            std::string config = templ;
            ReplaceAll(config, "@PORT@", std::to_string(port));
            ReplaceAll(config, "@ROOT@", server->fRoot);
            ReplaceAll(config, "@FOLDER@", server->fFolder);
            ReplaceAll(config, "@USER@", user->pw_name);
            ReplaceAll(config, "@GROUP@", grp->gr_name);
            WriteFile(configPath, config);
            // -n keeps proftpd in the foreground, so the process id that Launch holds is the
            // server's own and not that of a parent that has left.
            return std::vector<std::string>{binary, "-n", "-q", "-c", configPath};
        },
        error);
    if (!started) return nullptr;
    return server;
}

// Needs two programs: pure-pw turns a text file with the one virtual user into a database, and
// pure-ftpd then reads that database. The order matters, as the database must be complete before
// the server starts.
std::unique_ptr<FtpTestServer> FtpTestServer::StartPureFtpd(std::string* error) {
    std::string dummy;
    if (!error) error = &dummy;
    const std::string binary = FindProgram("pure-ftpd");
    const std::string purePw = FindProgram("pure-pw");
    if (binary.empty() || purePw.empty()) {
        *error = kPureFtpdMissing;
        return nullptr;
    }
    std::unique_ptr<FtpTestServer> server(new FtpTestServer);
    server->fKind = Kind::PureFtpd;
    server->fUser = "test";
    server->fPassword = "secret";
    server->fHome = "/";
    if (!server->MakeFolders(error)) return nullptr;
    // Virtual users never run as root: as root the account is "nobody",
    // which may write in the served folder.
    const bool root = ::geteuid() == 0;
    const std::string uid = root ? "65534" : std::to_string(::geteuid());
    const std::string gid = root ? "65534" : std::to_string(::getegid());
    if (root) ::chmod(server->fRoot.c_str(), 0777);
    const std::string passwdPath = server->fFolder + "/pureftpd.passwd";
    const std::string dbPath = server->fFolder + "/pureftpd.pdb";
    // One line in the layout of the password file: for user and group id 1000 it reads "test", the
    // hash, "1000", "1000", an empty field and the served folder, separated by colons.
    if (!WriteFile(passwdPath, server->fUser + ":" + kPureSecretHash + ":" + uid + ":" + gid + "::" + server->fRoot +
                                   "/./::::::::::::\n")) {
        *error = "cannot write " + passwdPath;
        return nullptr;
    }
    pid_t maker = Spawn({purePw, "mkdb", dbPath, "-f", passwdPath}, server->fLogPath, nullptr, nullptr, error);
    int status = 0;
    // The database counts as made only when pure-pw was started, ended in time, ended by itself
    // and returned 0. Its output went to the server's log, which therefore explains the failure.
    if (maker < 0 || !Reaped(maker, std::chrono::steady_clock::now() + kStartLimit, &status) || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        *error = "pure-pw mkdb failed: " + ReadFile(server->fLogPath);
        return nullptr;
    }
    const bool started = server->Launch(
        "pure-ftpd",
        [&](int port) {
            return std::vector<std::string>{
                binary, "-S", "127.0.0.1," + std::to_string(port), "-l", "puredb:" + dbPath, "-E", "-4", "-H", "-A"};
        },
        error);
    if (!started) return nullptr;
    return server;
}

// Asks Python to import the module, as finding the interpreter alone does not show that pyftpdlib
// is there. The answer is worked out once per process, and a check that timed out is kept as "no"
// too.
bool FtpTestServer::ScriptedAvailable() {
    static const bool available = [] {
        if (::access(kPythonPath, X_OK) != 0) return false;
        std::string error;
        pid_t pid = Spawn({kPythonPath, "-c", "import pyftpdlib"}, "/dev/null", nullptr, nullptr, &error);
        if (pid < 0) return false;
        int status = 0;
        if (!Reaped(pid, std::chrono::steady_clock::now() + kStartLimit, &status)) {
            ADD_FAILURE() << "python3 -c 'import pyftpdlib' did not end within " << kStartLimit.count() << " s";
            ::kill(-pid, SIGKILL);
            // Collects the killed process so that it does not stay behind as a zombie.
            Reaped(pid, std::chrono::steady_clock::now() + kStopLimit);
            return false;
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }();
    return available;
}

// Makes one temporary folder with all that a server needs in it, so that removing this folder
// removes everything. "empty" is the folder that the vsftpd configuration gets for @EMPTY@.
bool FtpTestServer::MakeFolders(std::string* error) {
    std::string pattern = platform::FileManager::temporaryDirectory() + "/brimfile-ftp-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer that
    // ends with a null.
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) {
        *error = "mkdtemp: " + std::string(std::strerror(errno));
        return false;
    }
    // Set before the subfolders are made: when one of them fails, the destructor still knows which
    // folder to remove.
    fFolder = buffer.data();
    ::chmod(fFolder.c_str(), 0755);
    fRoot = fFolder + "/root";
    fScratch = fFolder + "/scratch";
    fLogPath = fFolder + "/server.log";
    if (::mkdir(fRoot.c_str(), 0755) != 0 || ::mkdir(fScratch.c_str(), 0755) != 0 ||
        ::mkdir((fFolder + "/empty").c_str(), 0755) != 0) {
        *error = "mkdir: " + std::string(std::strerror(errno));
        return false;
    }
    return true;
}

// Does the same as Launch with its own loop, since the configuration file is written and checked
// for each port. A file that can't be written ends the start, as another port would not help.
std::unique_ptr<FtpTestServer> FtpTestServer::StartVsftpd(std::string* error,
                                                          const std::vector<std::string>& extraConfig) {
    std::string dummy;
    if (!error) error = &dummy;
    std::string binary = FindVsftpd();
    if (binary.empty()) {
        *error = kVsftpdMissing;
        return nullptr;
    }
    std::unique_ptr<FtpTestServer> server(new FtpTestServer);
    server->fKind = Kind::Vsftpd;
    server->fUser = "anonymous";
    server->fPassword = "tester@example.com";
    if (!server->MakeFolders(error)) return nullptr;
    char real[PATH_MAX];
    // The server reports its folder with links resolved, so tests that compare with Home() need
    // the real path. When it can't be resolved, the path as made is used.
    server->fHome = ::realpath(server->fRoot.c_str(), real) ? real : server->fRoot;
    std::string templ = ReadFile(FixturePath("vsftpd.conf.in"));
    if (templ.empty()) {
        *error = "missing " + FixturePath("vsftpd.conf.in");
        return nullptr;
    }
    // A port taken between the look-up and the start makes vsftpd stop at
    // once; another port is tried then.
    for (int attempt = 0; attempt < 5; ++attempt) {
        int port = FreePort();
        std::string config = templ;
        ReplaceAll(config, "@PORT@", std::to_string(port));
        ReplaceAll(config, "@ROOT@", server->fRoot);
        ReplaceAll(config, "@EMPTY@", server->fFolder + "/empty");
        ReplaceAll(config, "@LOG@", server->fFolder + "/vsftpd.log");
        ReplaceAll(config, "@USER@", LaunchingUser());
        // The extra lines go in after the placeholders were replaced, so a placeholder in them
        // would stay as it is.
        for (const auto& line : extraConfig) config += line + "\n";
        std::string configPath = server->fFolder + "/vsftpd.conf";
        // vsftpd reads only a configuration file owned by its own user.
        if (!WriteFile(configPath, config)) {
            *error = "cannot write " + configPath;
            return nullptr;
        }
        server->fPid = Spawn({binary, configPath}, server->fLogPath, nullptr, nullptr, error);
        if (server->fPid < 0) return nullptr;
        const Listening listening = WaitUntilListening(server->fPid, port, kStartLimit);
        if (listening == Listening::Yes) {
            server->fPort = port;
            return server;
        }
        if (listening == Listening::TimedOut) {
            *error = "vsftpd did not start listening within " + std::to_string(kStartLimit.count()) +
                     " s: " + ReadFile(server->fLogPath);
            server->Stop();
            return nullptr;
        }
        // vsftpd has ended, most likely because the port was taken. Without this, a later Stop
        // would signal a process id that is no longer ours.
        server->fPid = -1;
        *error = "vsftpd stopped at start: " + ReadFile(server->fLogPath);
    }
    return nullptr;
}

// Writes the script as JSON, starts the Python program on it and reads the port from a pipe. No
// retry is needed, because the program chooses the port itself.
std::unique_ptr<FtpTestServer> FtpTestServer::StartScripted(const std::string& scriptKeys, std::string* error,
                                                            const char* program) {
    std::string dummy;
    if (!error) error = &dummy;
    if (!ScriptedAvailable()) {
        *error = kScriptedMissing;
        return nullptr;
    }
    std::unique_ptr<FtpTestServer> server(new FtpTestServer);
    server->fKind = Kind::Scripted;
    server->fUser = "test";
    server->fPassword = "secret";
    server->fHome = "/";
    if (!server->MakeFolders(error)) return nullptr;
    std::string script = "{\"root\": " + JsonString(server->fRoot) + ", \"user\": " + JsonString(server->fUser) +
                         ", \"password\": " + JsonString(server->fPassword) +
                         ", \"log\": " + JsonString(server->fFolder + "/commands.log");
    // The keys are inserted as they are, so they must be valid JSON members without outer braces:
    // "replies": {} gives {"root": ..., "log": ..., "replies": {}}.
    if (!scriptKeys.empty()) script += ", " + scriptKeys;
    script += "}";
    std::string scriptPath = server->fFolder + "/script.json";
    if (!WriteFile(scriptPath, script)) {
        *error = "cannot write " + scriptPath;
        return nullptr;
    }
    int portPipe = -1;
    // Two pipes are asked for: the one to the server's input stays open in fStdinPipe until Stop,
    // the other only carries the port and is closed after one line.
    server->fPid =
        Spawn({kPythonPath, FixturePath(program), scriptPath}, server->fLogPath, &server->fStdinPipe, &portPipe, error);
    if (server->fPid < 0) return nullptr;
    // The server prints its port once it accepts connections.
    std::string line;
    bool printed = ReadLine(portPipe, line, std::chrono::steady_clock::now() + kStartLimit);
    ::close(portPipe);
    // atoi gives 0 for text that is no number, so a missing line and a garbled one both end in the
    // failure below.
    server->fPort = printed ? std::atoi(line.c_str()) : 0;
    if (server->fPort <= 0) {
        // Stopped before the log is read, so the message also holds what the server wrote while it
        // was ending.
        server->Stop();
        *error = "the scripted server did not print its port within " + std::to_string(kStartLimit.count()) +
                 " s: " + ReadFile(server->fLogPath);
        return nullptr;
    }
    return server;
}

// The server has to be gone first; otherwise it could still write into the folder while it is
// being removed.
FtpTestServer::~FtpTestServer() {
    Stop();
    if (!fFolder.empty()) platform::FileManager::remove(fFolder);
}

// Asks the whole group to end, waits up to kStopLimit, then kills what is left and collects the
// leader. A second call does nothing, since both fields are reset to -1.
void FtpTestServer::Stop() {
    if (fStdinPipe >= 0) {
        ::close(fStdinPipe);
        fStdinPipe = -1;
    }
    // The check protects the test itself: kill with a negated 0 would signal the test's own group,
    // and a negated -1 would signal process 1.
    if (fPid > 0) {
        // The server and the session processes it forked share its group.
        // The group is ended while its leader is not yet reaped, so that its
        // id can't have gone to another process.
        ::kill(-fPid, SIGTERM);
        auto deadline = std::chrono::steady_clock::now() + kStopLimit;
        bool ended = false;
        for (;;) {
            siginfo_t info{};
            // WNOWAIT looks at the ended leader without collecting it, so its id stays taken.
            // WNOHANG returns at once; info was zeroed, so si_pid remains 0 as long as the server
            // runs.
            int r = ::waitid(P_PID, static_cast<id_t>(fPid), &info, WEXITED | WNOWAIT | WNOHANG);
            // An error other than an interruption, such as no such child, means that there is
            // nothing left to wait for.
            if ((r == 0 && info.si_pid == fPid) || (r < 0 && errno != EINTR)) {
                ended = true;
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // SIGKILL follows in either case: the leader's end says nothing about the session
        // processes it forked, which may still be running.
        if (!ended) ADD_FAILURE() << "the test server did not stop within " << kStopLimit.count() << " s of SIGTERM";
        ::kill(-fPid, SIGKILL);
        // Killed: it ends now, whatever it was doing.
        if (!Reaped(fPid, std::chrono::steady_clock::now() + kStopLimit))
            ADD_FAILURE() << "the test server did not end within " << kStopLimit.count() << " s of SIGKILL";
        fPid = -1;
    }
}

std::string FtpTestServer::Address() const { return fHost + ":" + std::to_string(fPort); }

// Reads the file that StartScripted names under "log" in the script, so the two paths must stay
// the same. Without that file the list is empty, and after the object is gone the file is gone
// too.
std::vector<std::string> FtpTestServer::ReceivedCommands() const {
    std::vector<std::string> lines;
    std::ifstream in(fFolder + "/commands.log");
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

}   // namespace brimfile
