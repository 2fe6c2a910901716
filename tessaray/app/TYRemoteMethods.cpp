/*
 * Lets one running program take over the files and addresses given on later command lines.
 * readCommandLine checks the arguments; handOffToRunningInstance then sends them as text requests
 * to the listener on the private socket or, when nothing answers there, keeps them for
 * openLaunchArguments and starts listening itself. Requests arrive on the listener's thread, where
 * answerOnMainThread posts each one to the main loop and blocks until answerRequest has produced
 * its answer. The Services object is shared by both sides, and its mutex guards the stop flag and
 * the answers.
 */
#include "tessaray/foundation/NSFileManagerAdditions.h"
#include "tessaray/app/TYRemoteMethods.h"

#include "tessaray/app/TYAppController.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/URL.h"
#include "platform/ui/Application.h"
#include "platform/workspace/RequestListener.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace tessaray {

namespace {

// The mutex covers stopping and the done and answer fields of each MainThreadCall, and changed is
// signalled when one of them is set. The listener and keptArguments are used without the lock.
struct Services {
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    std::unique_ptr<platform::RequestListener> listener;
    std::vector<std::string> keptArguments;
};

Services& services() {
    // Never destroyed, so a thread still waiting at exit does not lose the mutex and condition
    // under it.
    static Services* shared = new Services;   // lives to the end of the process
    return *shared;
}

// Both callers test isSiteURL first, so an ftp URL reaches this test only when it has no host.
bool isHandedAsURL(const std::string& argument) {
    const auto parts = platform::splitURL(argument);
    return parts && (parts->scheme == "http" || parts->scheme == "https" || parts->scheme == "ftp");
}

// An ftp URL with a host names a site to log in to rather than a file to
// download; one without a host is refused as before.
bool isSiteURL(const std::string& argument) {
    const auto parts = platform::splitURL(argument);
    return parts && parts->scheme == "ftp" && !parts->host.empty();
}

// Runs the request on the main thread and waits for its answer (on the
// listener's thread). A call that the main loop drops unrun (a loop
// replaced before it ran) answers "6 Not ready"; stopping the services
// answers "6 Quitting" to every call still waiting.
struct MainThreadCall {
    bool done = false;
    std::string answer;
    // The first answer wins. After a normal run the guard's destructor calls this again with "6
    // Not ready", and the done flag makes that call a no-op.
    void finish(std::string text) {
        Services& s = services();
        std::lock_guard lock(s.mutex);
        if (done) return;
        answer = std::move(text);
        done = true;
        s.changed.notify_all();
    }
};

// Shared by the posted closure, so its destructor runs when the last copy of the closure goes,
// whether or not it was run. That is how a dropped closure still wakes the waiting thread.
struct DroppedCallGuard {
    std::shared_ptr<MainThreadCall> call;
    ~DroppedCallGuard() {
        if (call) call->finish("6 Not ready");
    }
};

// Must not be called on the main thread, which would then wait for a closure that only it can run.
std::string answerOnMainThread(const std::string& request) {
    auto call = std::make_shared<MainThreadCall>();
    auto guard = std::make_shared<DroppedCallGuard>();
    guard->call = call;
    platform::RunLoop::main().post([guard, request] {
        auto controller = std::dynamic_pointer_cast<TYAppController>(tyGlobals().appDelegate);
        guard->call->finish(controller ? controller->answerRequest(request) : "6 Not ready");
    });
    // Leaves the closure as the guard's only owner. If this reference were held during the wait, a
    // dropped closure would not destroy the guard and the wait would go on until the services
    // stop.
    guard.reset();
    Services& s = services();
    std::unique_lock lock(s.mutex);
    // The condition is tested before sleeping too, so an answer that came before the lock was
    // taken is not missed.
    s.changed.wait(lock, [&] { return call->done || s.stopping; });
    // An answer that is already there is returned even when the services are stopping.
    return call->done ? call->answer : "6 Quitting";
}

}   // namespace

namespace {

constexpr const char* kUsage = "Usage: tessaray [OPTION]... [URL|FILE]...\n"
                               "Browse the local disk, FTP sites and shell sites, and move files between them.\n"
                               "\n"
                               "An ftp URL opens the login panel for that site, an http or https URL is\n"
                               "downloaded, a site document, file or folder is opened. When Tessaray runs\n"
                               "already, the running program opens them and this one ends.\n"
                               "\n"
                               "  -h, --help     show this help and end\n"
                               "  -V, --version  show the version and end\n"
                               "  --             the arguments that follow are no options\n"
                               "\n"
                               "Exit status: 0 when everything was handed over, 1 when the running program\n"
                               "refused something, 2 for an unknown option or an invalid address.\n";

// "scheme://" at the start: the argument is meant as a URL.
bool looksLikeURL(const std::string& argument) {
    const auto separator = argument.find("://");
    if (separator == std::string::npos || separator == 0) return false;
    for (std::size_t i = 0; i < separator; ++i) {
        const char c = argument[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return std::isalpha(static_cast<unsigned char>(argument[0])) != 0;
}

// The argument as it is to be opened, or why it cannot be ("" when it can).
std::string checkedArgument(const std::string& argument, std::string* opened) {
    *opened = argument;
    // Tested ahead of the URL check, so it holds for plain paths as well.
    if (argument.find('\n') != std::string::npos) return "an argument cannot hold a line break";
    if (!looksLikeURL(argument)) return {};
    std::string problem;
    const auto url = platform::splitURL(argument, &problem);
    if (!url) return "invalid address: " + problem;
    if (url->scheme == "file") {
        if (!url->host.empty() && url->host != "localhost") return "invalid address: a file on another host";
        if (url->path.empty()) return "invalid address: no path";
        // The earlier test saw the argument as typed; the path that splitURL returns is checked
        // separately because it replaces the argument.
        if (url->path.find('\0') != std::string::npos || url->path.find('\n') != std::string::npos)
            return "invalid address: control character";
        *opened = url->path;
        return {};
    }
    if (url->scheme != "ftp" && url->scheme != "http" && url->scheme != "https")
        return "invalid address: only ftp, http, https and file URLs can be opened";
    if (url->host.empty()) return "invalid address: no host name";
    return {};
}

}   // namespace

CommandLine readCommandLine(int argc, char** argv) {
    // Once read, the passwords leave the process's command line.
    std::vector<std::string> given;
    for (int i = 1; i < argc; ++i) {
        given.emplace_back(argv[i]);
        if (const auto range = platform::passwordRange(given.back()))
            std::fill_n(argv[i] + range->first, range->second, '*');
    }
    CommandLine line;
    bool options = true;
    for (const auto& argument : given) {
        if (options && argument == "--") {
            options = false;
            continue;
        }
        // A lone "-" is no option and passes as a file name. The first real option decides the
        // whole result: errors and arguments collected before it are dropped, and nothing after it
        // is looked at.
        if (options && argument.size() > 1 && argument[0] == '-') {
            line.errors.clear();
            if (argument == "-h" || argument == "--help") {
                line.output = kUsage;
                line.exitStatus = 0;
            } else if (argument == "-V" || argument == "--version") {
                line.output = "Tessaray " + TYAppController::shortVersion() + "\n";
                line.exitStatus = 0;
            } else {
                line.errors = "tessaray: unknown option " + platform::maskPassword(argument) +
                              "\nTry 'tessaray --help' for more information.\n";
                line.exitStatus = 2;
            }
            line.arguments.clear();
            return line;
        }
        std::string opened;
        if (const std::string problem = checkedArgument(argument, &opened); !problem.empty()) {
            // Scanning goes on after a bad argument, so one run reports all of them.
            line.errors += "tessaray: " + platform::maskPassword(argument) + ": " + problem + "\n";
            line.exitStatus = 2;
        } else {
            line.arguments.push_back(std::move(opened));
        }
    }
    // One bad address refuses the whole command line: with a valid file beside it, neither is
    // opened.
    if (line.exitStatus) line.arguments.clear();
    return line;
}

std::string requestSocketPath() { return privateTemporaryFolder() + "/requests"; }

// Relative paths are resolved here, because the program that receives the request may have another
// working directory. From "/home/u", "../x/./a" becomes "open-file /home/x/a"; the tidying works
// on the text alone and does not follow symbolic links.
std::string requestForArgument(const std::string& argument, const std::string& workingDirectory) {
    if (isSiteURL(argument)) return "open-site " + argument;
    if (isHandedAsURL(argument)) return "get-url " + argument;
    const std::filesystem::path path(argument);
    return "open-file " +
           (path.is_absolute() ? path : std::filesystem::path(workingDirectory) / path).lexically_normal().string();
}

// A value is the exit status with which this process should end; nullopt means that no other
// instance answered and this one goes on as the running program.
std::optional<int> handOffToRunningInstance(int argc, char** argv) {
    CommandLine line = readCommandLine(argc, argv);
    std::fputs(line.output.c_str(), stdout);
    std::fputs(line.errors.c_str(), stderr);
    if (line.exitStatus) return line.exitStatus;
    std::vector<std::string> arguments = std::move(line.arguments);
    const std::string socket = requestSocketPath();
    if (!platform::requestListenerAnswers(socket)) {
        services().keptArguments = std::move(arguments);
        startRequestServices();
        return std::nullopt;
    }
    std::error_code ec;
    const std::string here = std::filesystem::current_path(ec).string();
    std::vector<std::string> requests;
    for (const auto& argument : arguments) requests.push_back(requestForArgument(argument, here));
    // Without arguments a request is still sent, but the loop below runs over the arguments, so
    // its answer is not examined and the status stays 0.
    if (requests.empty()) requests.push_back("version");
    std::string error;
    const auto answers = platform::sendRequests(socket, requests, &error);
    if (!answers) {
        std::fprintf(stderr, "tessaray: %s\n", error.c_str());
        return 1;
    }
    int status = 0;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // The same text means opposite things here: "0" is success for get-url but a refusal for
        // open-site and open-file.
        const std::string& answer = (*answers)[i];
        // get-url answers 0; the open requests answer 1 when taken.
        const bool taken = requests[i].starts_with("get-url ") ? answer == "0" : answer == "1";
        if (!taken) {
            std::fprintf(stderr, "tessaray: %s: %s\n", platform::maskPassword(arguments[i]).c_str(),
                         answer.starts_with("6 ") ? answer.c_str() + 2 : "not opened");
            status = 1;
        }
    }
    return status;
}

bool startRequestServices(std::string* error) {
    Services& s = services();
    {
        std::lock_guard lock(s.mutex);
        // Cleared before listening starts; a flag left from an earlier stop would end each wait at
        // once with "6 Quitting".
        s.stopping = false;
    }
    bool listening = false;
    const std::string folder = privateTemporaryFolder();
    // The socket lies inside this folder, so the folder has to be ready before the listener is
    // made.
    if (makePrivateFolder(folder)) {
        std::string reason;
        // A listener of this process that runs already stays.
        auto listener = platform::RequestListener::listen(requestSocketPath(), answerOnMainThread, &reason);
        // Read before the move below, which empties the pointer.
        listening = listener != nullptr;
        if (listener) s.listener = std::move(listener);
        if (!listening) {
            platform::logLine(0, "Not listening for requests: " + reason);
            if (error) *error = reason;
        }
    } else if (error) {
        *error = "Cannot use " + folder;
    }

    return listening;
}

void TYAppController::openLaunchArguments() {
    Services& s = services();
    // Taking the list out means that a second call opens nothing again.
    const auto arguments = std::move(s.keptArguments);
    s.keptArguments.clear();
    auto controller = std::dynamic_pointer_cast<TYAppController>(tyGlobals().appDelegate);
    std::error_code ec;
    const std::string here = std::filesystem::current_path(ec).string();
    for (const auto& argument : arguments) {
        if (isSiteURL(argument)) {
            // The login panel is filled once launch has run (launch empties it).
            TYAppController::whenLaunched([argument] {
                // The delegate is looked up when the closure runs, not when it is queued.
                if (auto me = std::dynamic_pointer_cast<TYAppController>(tyGlobals().appDelegate))
                    me->openSiteURL(argument);
            });
        } else if (isHandedAsURL(argument)) {
            std::string reason;
            if (!controller || controller->openURLString(argument, &reason) != 0)
                platform::logLine(0, "Not downloaded: " + reason);
        } else {
            // The two URL tests have already failed, so the request is sure to begin with
            // "open-file "; cutting that off leaves the same normalised path that a running
            // instance would have been sent.
            const std::string request = requestForArgument(argument, here);
            platform::ui::Application::shared().openFile(request.substr(std::string("open-file ").size()));
        }
    }
}

int TYAppController::handArgumentsToRunningInstance(int argc, char** argv) {
    const auto status = handOffToRunningInstance(argc, argv);
    // -1 stands for "no other instance, continue starting"; other values are exit statuses.
    return status ? *status : -1;
}

void stopRequestServices() {
    Services& s = services();
    {
        std::lock_guard lock(s.mutex);
        // Waiting calls are released before the listener is destroyed, so none stays blocked on
        // the main thread's answer. The lock ends with this block because the woken calls need the
        // mutex to return.
        s.stopping = true;
        s.changed.notify_all();
    }
    s.listener.reset();
}

}   // namespace tessaray

namespace tessaray {

platform::Ref<ZNDocumentClass> TYAppController::DOOpenDocument(const std::string& path) { return openDocument(path); }

// Answers 0 only when no open document has this path; 1 says that it was found, not that its
// window has closed.
int TYAppController::DOCloseDocument(const std::string& path, int save) {
    auto document = findDocWithPath(path);
    if (!document) return 0;
    if (auto window = document->window()) {
        if (save && window->isDocumentEdited()) document->saveDocument();
        window->performClose(nullptr);
    }
    return 1;
}

std::string TYAppController::answerRequest(const std::string& request) {
    // Gives nullopt for another verb, but an empty string when the verb and its space are followed
    // by nothing.
    const auto argument = [&](const char* verb) -> std::optional<std::string> {
        const std::string prefix = std::string(verb) + " ";
        if (!request.starts_with(prefix)) return std::nullopt;
        return request.substr(prefix.size());
    };
    if (request == "version") return TYAppVersion();
    if (auto url = argument("get-url")) {
        std::string reason;
        const int code = getURL(*url, &reason);
        return code == 0 ? "0" : std::to_string(code) + " " + reason;
    }
    if (request == "get-url") return "6 No URL provided!";
    if (auto url = argument("open-site")) return openSiteURL(*url) ? "1" : "0";
    if (auto path = argument("open-file")) return platform::ui::Application::shared().openFile(*path) ? "1" : "0";
    if (auto path = argument("open-document")) return DOOpenDocument(*path) ? "1" : "0";
    // The rest is a save flag, a space and a path: "close-document 1 /a/b" leaves "1 /a/b", so the
    // flag is '1' and the path starts at offset 2. The size test demands at least one character of
    // path; a malformed rest falls through to "6 Unknown request".
    if (auto rest = argument("close-document");
        rest && rest->size() > 2 && (*rest)[1] == ' ' && ((*rest)[0] == '0' || (*rest)[0] == '1'))
        return DOCloseDocument(rest->substr(2), (*rest)[0] == '1') ? "1" : "0";
    return "6 Unknown request";
}

}   // namespace tessaray
