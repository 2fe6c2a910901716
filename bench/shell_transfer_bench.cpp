// Uploads and downloads through a shell site on the rexec fixture of the
// tests (tests/fixtures/rexec, a real shell on loopback), side by side in
// one run with the system's tools on the same machine:
// - download: TYRexecOperation::transferRemoteToLocal against
//   `uuencode FILE x | uudecode -o OUT`;
// - upload: TYRexecOperation::transferLocalToRemote against the same
//   here-document fed by `uuencode` to the same shell (PS2 empty, then
//   `uudecode <<'DDDendDDD'`, the stream, `DDDendDDD`), and against the plain
//   pipeline above.
// Rounds alternate the order. Compression off is the measurement; the same
// transfers with compression on are reported apart. Every transfer is
// checked against the source.
//
// Usage: shell_transfer_bench SOURCE_DIR [MiB [rounds [shell]]]
//        (scratch files under $TMPDIR, else /tmp)
#include "BenchFailure.h"
#include "RandomFileBench.h"
#include "tessaray/framework/ZNFileHandle.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "platform/core/CalendarDate.h"
#include "platform/core/Process.h"
#include "platform/core/UserDefaults.h"
#include "tessaray/remote/shell/CommandParser.h"
#include "tessaray/remote/shell/TYRexecFileRep.h"
#include "tessaray/remote/shell/TYRexecFileSystemRep.h"
#include "tessaray/remote/shell/TYRexecOperation.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tessaray;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Must not return, since callers go straight on as if the failed condition cannot hold:
// hereDocument() uses its handle right after `if (!handle) die(...)`.
[[noreturn]] void die(const std::string& why) { bench::fail(why); }

void makeSource(const std::string& path, std::size_t bytes) {
    if (!bench::makeRandomFile(path, bytes)) die("cannot write " + path);
}

// True only when cmp ran and found both files byte for byte the same. A missing file or a cmp that
// cannot start counts as a difference, so a transfer that made no file fails the check too.
bool sameFile(const std::string& a, const std::string& b) {
    auto r = platform::Process::run({.program = "cmp",
                                     .arguments = {"-s", a, b},
                                     .output = platform::Process::Stream::null(),
                                     .error = platform::Process::Stream::null()});
    return r.started && r.status.success();
}

// The rexec fixture on a free loopback port, stopped with the object.
struct Fixture {
    // Null once stop() has run, which makes a second stop() do nothing.
    std::unique_ptr<platform::Process> process;
    int port = 0;
    Fixture(const std::string& script, const std::string& shell, const std::string& home) {
        // The script leads a process group of its own because stop() signals the negative pid,
        // that is the whole group: the shells the script started in that group end with it.
        process = std::make_unique<platform::Process>(platform::Process::Options{
            .program = "python3",
            .arguments = {script, "--user", "bench", "--password", "bench-pw", "--shell", shell, "--home", home},
            .output = platform::Process::Stream::pipe(),
            .newProcessGroup = true});
        if (!process->start()) die("cannot start the rexec fixture: " + process->errorText());
        std::string line;
        // The fixture's first line must name the port it listens on: "PORT 40123" sets port to
        // 40123. Waiting for that line also keeps the site from connecting before the fixture has
        // a port.
        if (!process->readLine(line) || std::sscanf(line.c_str(), "PORT %d", &port) != 1) {
            // Stopped by hand here, because C++ does not run the destructor of an object whose
            // constructor did not finish.
            stop();
            die("the fixture gave no port");
        }
    }
    ~Fixture() { stop(); }
    void stop() {
        if (!process) return;
        ::kill(-process->pid(), SIGTERM);
        // Collects the ended script, so it neither stays behind as a zombie nor outlives the
        // folder it was given as home.
        process->wait();
        process.reset();
    }
};

// Runs the timed transfers over one site. The "remote" folder is on this machine as well, since
// the fixture's shell runs here; that is why the methods can stat, remove and compare remote files
// directly instead of asking the session.
struct Bench {
    platform::Ref<TYRexecFileSystemRep> site;
    std::string local, remote;

    // Gives the site's entry for a file, making it on first use and finding it again in its parent
    // afterwards. Size, permissions and date are read from the disk on every call, because the
    // remote source.bin is removed and written anew under the same name in each round.
    platform::Ref<TYFileRep> rep(const std::string& folder, const std::string& name) {
        auto parent = site->directoryForPath(folder);
        auto file = parent->fileWithCSName(name);
        if (!file) {
            file = TYFileRep::newWithType<TYRexecFileRep>(TYFileType::PlainFile, name, site);
            // The link is set in both directions: the parent lists the file, so the next call
            // finds it, and the file knows its parent.
            parent->addFileRep(file);
            file->parent(parent);
        }
        struct stat info {};
        ::stat((folder + "/" + name).c_str(), &info);
        file->fSize(static_cast<double>(info.st_size));
        // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644
        // becomes 0644.
        file->permissions(static_cast<int>(info.st_mode & 07777));
        file->modifyDate(platform::CalendarDate(platform::Date::fromUnixTime(static_cast<double>(info.st_mtime))));
        return file;
    }

    // Prepares one operation that already holds a session. Whoever calls this has to hand the
    // session back with releaseHandle(), as upload() and download() do before they look at the
    // result.
    platform::Ref<TYRexecOperation> operation(TYOpCode op, const std::string& target) {
        auto object = TYConnection::newConnectionForKey<TYRexecOperation>("", site);
        object->op(op);
        object->targetDir(target);
        object->targetRep(site->directoryForPath(target));
        if (object->allocateHandle() != TYRetCode::Done) die("no session: " + object->errorString());
        object->setupTempAndErrorFiles();
        return object;
    }

    // Times the transfer call alone: getting the session, changing folder and building the entry
    // come before the clock starts, and releasing the session comes after it has been read.
    double upload(const std::string& name) {
        auto object = operation(TYOpCode::LocalToRemote, remote);
        if (object->cdToDir(remote, object->targetHandle()) != TYRetCode::Done) die("cd: " + object->errorString());
        // Without this, a copy left by an earlier pass could satisfy the comparison with the
        // source even if this upload wrote nothing. Removing a file that is not there is no error.
        fs::remove(remote + "/" + name);
        auto source = rep(local, name);
        const auto start = Clock::now();
        const TYRetCode result = object->transferLocalToRemote(source, TYOpCode::LocalToRemote, -1, 0);
        const double t = secondsSince(start);
        object->releaseHandle();
        if (result != TYRetCode::Done) die("upload failed: " + object->errorString());
        return t;
    }

    // Needs the file to be in the remote folder already, so an upload of that name has to come
    // first. The operation's target is the local folder, while its session is moved to the remote
    // one.
    double download(const std::string& remoteName, const std::string& folder) {
        auto object = operation(TYOpCode::RemoteToLocal, folder);
        if (object->cdToDir(remote, object->targetHandle()) != TYRetCode::Done) die("cd: " + object->errorString());
        fs::remove(folder + "/" + remoteName);
        auto source = rep(remote, remoteName);
        const auto start = Clock::now();
        const TYRetCode result = object->transferRemoteToLocal(source, TYOpCode::RemoteToLocal);
        const double t = secondsSince(start);
        object->releaseHandle();
        if (result != TYRetCode::Done) die("download failed: " + object->errorString());
        return t;
    }

    // The same here-document fed by uuencode to a session of the same shell.
    // The seconds; *said gets what the shell printed up to its prompt after
    // the here-document (where an error of the shell or of uudecode shows).
    double hereDocument(const std::string& source, const std::string& remoteName, std::string* said) {
        std::string error;
        auto handle = std::dynamic_pointer_cast<TYRemoteFileHandle>(site->getFileHandle(&error, site));
        if (!handle) die("no session: " + error);
        const std::string prompt = site->promptSequence();
        std::string reply, readError;
        // Sends one piece of text to the shell. A write of zero bytes counts as a failure as well,
        // so a closed session ends the run instead of leaving it waiting for an answer.
        auto say = [&](const std::string& text) {
            if (handle->writeBytes(text.data(), static_cast<unsigned>(text.size())) <= 0) die("session write failed");
        };
        // A session from the pool may still hold output of its last use (a
        // late prompt): everything up to the answer of a marker, and the
        // prompt after it, is read first, so that the prompt awaited below is
        // the one after the here-document. The marker is written in two
        // quoted halves, so that an echo of the line does not count.
        static int markers = 0;
        // The number grows with each call, so an answer left over from an earlier call cannot
        // match. For the first call the marker is "bench-ready-1", and the line sent holds
        // 'bench-''ready-1', which the shell joins again when it runs echo.
        const std::string marker = "bench-ready-" + std::to_string(++markers);
        // The && chain prints the marker only if cd worked, so the here-document is never unpacked
        // in another folder. Emptying PS2 stops the shell from answering each line of the document
        // with a continuation prompt.
        say("cd -- '" + remote + "' && PS2= && echo '" + marker.substr(0, 6) + "''" + marker.substr(6) + "'\n");
        // The pieces are gathered in one string because a marker or prompt may be split between
        // two reads. The prompt is searched for from the marker onwards; one that came before it
        // belongs to earlier output.
        for (std::string seen;;) {
            const std::optional<std::string> part = handle->stringWithEncoding(platform::TextEncoding::UTF8);
            if (!part) die("no answer to the marker");
            seen += *part;
            const std::size_t at = seen.find(marker);
            if (at != std::string::npos && seen.find(prompt, at) != std::string::npos) break;
        }
        fs::remove(remote + "/" + remoteName);
        // Starting uuencode is inside the measured time, as it is in pipeline().
        const auto start = Clock::now();
        // The second argument goes into the stream's header as the name uudecode writes to, so the
        // file lands in the folder the session was moved to above.
        platform::Process encoder(
            {.program = "uuencode", .arguments = {source, remoteName}, .output = platform::Process::Stream::pipe()});
        if (!encoder.start()) die("uuencode: " + encoder.errorText());
        // The quotes around the delimiter make the shell take the lines literally. Uuencoded text
        // may contain dollar signs, backquotes and backslashes, which would otherwise be expanded
        // and damage the data.
        say("uudecode <<'DDDendDDD'\n");
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t n = ::read(encoder.outputDescriptor(), buffer.data(), buffer.size());
            // A read interrupted by a signal has lost nothing and is simply repeated; zero bytes
            // mean that uuencode has closed its output.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) die("reading uuencode's output failed");
            if (n == 0) break;
            if (handle->writeBytes(buffer.data(), static_cast<unsigned>(n)) <= 0) die("session write failed");
        }
        // Waited for only after its output was read to the end, so it cannot be stuck on a full
        // pipe.
        if (!encoder.wait().success()) die("uuencode failed");
        // uuencode's last line ends with a newline, so the delimiter stands on a line of its own,
        // as the shell requires. No data line can end the document early, because uuencoded data
        // has no lower-case letters.
        say("DDDendDDD\n");
        reply.clear();
        // The prompt returns only when uudecode is done, so the time covers the decoding and not
        // just the sending.
        if (CommandParser::readTillPrompt(handle, prompt, platform::TextEncoding::UTF8, &reply, &readError) != 1)
            die("no prompt: " + readError);
        const double t = secondsSince(start);
        handle->releaseHandle();
        if (said) *said = reply;
        return t;
    }
};

double pipeline(const std::string& source, const std::string& out) {
    const auto start = Clock::now();
    // The paths are passed as $1 and $2 rather than pasted into the script, so spaces or quotes in
    // them do no harm; the extra "sh" fills $0. The status is that of uudecode, the last command,
    // so the caller's file comparison is what shows a failed uuencode.
    auto r = platform::Process::run(
        {.program = "sh", .arguments = {"-c", "uuencode \"$1\" x | uudecode -o \"$2\"", "sh", source, out}});
    if (!r.started || !r.status.success()) die("the uuencode | uudecode pipeline failed");
    return secondsSince(start);
}

// Turns each time into a rate before taking the median: 268.4 MB in 2 s counts as 134.2 MB/s.
void report(const char* what, const std::vector<double>& seconds, double megabytes) {
    std::vector<double> rates;
    for (double t : seconds) rates.push_back(megabytes / t);
    std::printf("  %-44s %8.1f MB/s  (+/- %.0f%%)\n", what, bench::median(rates), bench::spread(rates));
}

// Divides the times round by round, so both lists must hold the same rounds in the same order.
// With 3.0 s against 2.0 s the ratio is 1.5, which still meets a target of 1.5. A target of 0
// means there is none, and only the ratio is printed.
void ratio(const char* what, const std::vector<double>& ours, const std::vector<double>& theirs, double target) {
    std::vector<double> r;
    int met = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        r.push_back(ours[i] / theirs[i]);
        if (target > 0 && r.back() <= target) ++met;
    }
    if (target > 0)
        std::printf("  %-44s %8.2fx time  (target <= %.1fx, met in %d of %zu rounds)\n", what, bench::median(r), target,
                    met, r.size());
    else
        std::printf("  %-44s %8.2fx time\n", what, bench::median(r));
}

int benchMain(int argc, char** argv) {
    if (argc < 2) die("usage: shell_transfer_bench SOURCE_DIR [MiB [rounds [shell]]]");
    const std::string sourceDir = argv[1];
    const std::size_t mib = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 256;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    const std::string shell = argc > 4 ? argv[4] : "/bin/dash";
    const char* tmp = std::getenv("TMPDIR");
    char pattern[4096];
    // mkdtemp replaces the six X's in place, so the same buffer holds the real path afterwards. An
    // empty TMPDIR is treated like an unset one.
    std::snprintf(pattern, sizeof pattern, "%s/ty-bench-shell-XXXXXX", tmp && *tmp ? tmp : "/tmp");
    if (!::mkdtemp(pattern)) die("no scratch folder");
    const bench::ScratchFolder scratchFolder(pattern);   // removed on every way out, after the fixture stops
    const std::string& scratch = scratchFolder.path;

    Bench bench;
    bench.local = scratch + "/local";
    bench.remote = scratch + "/remote";
    const std::string back = scratch + "/back";
    for (const auto& d : {bench.local, bench.remote, back, scratch + "/tmp", scratch + "/localtmp"})
        fs::create_directories(d);
    // These two settings belong to the classes, not to one site, so they are made once, before the
    // site and its operations exist.
    TYRexecOperation::localTempDir(scratch + "/localtmp");
    TYFileSystemRep::commandTemplatesPath(sourceDir + "/resources/tessaray/CommandTemplate.xml");

    std::printf("making %zu MiB of random bytes ...\n", mib);
    const std::string source = bench.local + "/source.bin";
    makeSource(source, mib << 20);
    // The size is asked for in MiB but rates are in decimal megabytes: 256 MiB are 268435456
    // bytes, or about 268.4 MB.
    const double megabytes = static_cast<double>(mib << 20) / 1e6;

    Fixture fixture(sourceDir + "/tests/fixtures/rexec/rexec_server.py", shell, scratch);
    // The pool as the programs' defaults make it.
    platform::UserDefaults::standard().set("TYMaxConnections", platform::Value(std::int64_t{4}));
    platform::UserDefaults::standard().set("TYMaxPersistentConnections", platform::Value(std::int64_t{4}));
    bench.site = platform::make<TYRexecFileSystemRep>();
    auto& site = bench.site;
    // The site lets its sessions go on every way out, before the fixture stops.
    struct Unload {
        platform::Ref<TYRexecFileSystemRep> site;
        ~Unload() { site->unload(); }
    } unload{site};
    if (!site->init()) die("site init failed");
    site->maxConnections(4);
    site->remoteHostName("127.0.0.1");
    site->remoteHostPort(static_cast<std::uint16_t>(fixture.port));
    site->remoteUserName("bench");
    site->remotePassword("bench-pw");
    site->remoteShell(shell);
    site->characterEncoding(platform::TextEncoding::UTF8);
    // A returned value is the error text; an empty result means success. Host and port have to be
    // set by now.
    if (auto e = site->setAddressInfo()) die("address: " + *e);
    site->uuencodePath("uuencode");
    site->uudecodePath("uudecode");
    site->compressPath("gzip");
    site->uncompressPath("gunzip");
    site->localCompressPath("/usr/bin/gzip");
    site->localUncompressPath("/usr/bin/gunzip");
    site->tmpDir(scratch + "/tmp");
    site->modifyDateIndex(1);

    // Each list gets exactly one time per round, since a repeated reference copy is added only
    // once it matches. ratio() relies on this to pair the entries by index.
    std::vector<double> up, down, upDoc, pipe, upZ, downZ;
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d of %d ...\n", round + 1, rounds);
        std::fflush(stdout);
        const bool oursFirst = round % 2 == 0;
        // The previous round ended with compression on.
        site->usesCompress(0);
        for (int turn = 0; turn < 2; ++turn) {
            // Even rounds run ours in turn 0; odd rounds run the reference first and ours in turn
            // 1. A slow drift of the machine or a warmed file cache thus does not favour the same
            // side every time.
            if ((turn == 0) == oursFirst) {
                up.push_back(bench.upload("source.bin"));
                down.push_back(bench.download("source.bin", back));
                // The upload is checked first, because the download reads that very file and would
                // differ along with it.
                if (!sameFile(source, bench.remote + "/source.bin")) die("the uploaded file differs");
                if (!sameFile(source, back + "/source.bin")) die("the downloaded file differs");
            } else {
                // The reference copies are the system's tools: one that
                // comes out wrong (say, a shell short of memory for the
                // here-document) is shown and run once more, not counted.
                for (int attempt = 1;; ++attempt) {
                    std::string said;
                    const double t = bench.hereDocument(source, "heredoc.bin", &said);
                    if (sameFile(source, bench.remote + "/heredoc.bin")) {
                        upDoc.push_back(t);
                        break;
                    }
                    // With an error code, file_size does not throw for a missing file but returns
                    // the largest value of its type, so a huge number in this message means that
                    // no file was made.
                    std::error_code ec;
                    std::fprintf(stderr, "the here-document's file differs (%ju of %ju bytes); the shell said: %s\n",
                                 static_cast<std::uintmax_t>(fs::file_size(bench.remote + "/heredoc.bin", ec)),
                                 static_cast<std::uintmax_t>(fs::file_size(source, ec)), said.c_str());
                    if (attempt == 2) die("the here-document's file differs twice");
                }
                for (int attempt = 1;; ++attempt) {
                    const double t = pipeline(source, scratch + "/pipeline.bin");
                    if (sameFile(source, scratch + "/pipeline.bin")) {
                        pipe.push_back(t);
                        break;
                    }
                    std::fprintf(stderr, "the pipeline's file differs\n");
                    if (attempt == 2) die("the pipeline's file differs twice");
                }
            }
        }
        // The reference copies and the downloaded file are dropped before the next pass; the
        // uploaded source.bin may stay, as upload() removes it itself.
        fs::remove(bench.remote + "/heredoc.bin");
        fs::remove(scratch + "/pipeline.bin");
        fs::remove(back + "/source.bin");
        // The same with compression on (random bytes do not shrink).
        site->usesCompress(1);
        upZ.push_back(bench.upload("source.bin"));
        downZ.push_back(bench.download("source.bin", back));
        if (!sameFile(source, bench.remote + "/source.bin")) die("the compressed upload differs");
        if (!sameFile(source, back + "/source.bin")) die("the compressed download differs");
        fs::remove(back + "/source.bin");
        fs::remove(bench.remote + "/source.bin");
    }

    std::printf("\n%zu MiB through %s on the rexec fixture, %d rounds (medians):\n", mib, shell.c_str(), rounds);
    report("download (decodeStream)", down, megabytes);
    report("uuencode | uudecode -o", pipe, megabytes);
    report("upload (writer thread, here-document)", up, megabytes);
    report("uuencode into the shell's here-document", upDoc, megabytes);
    ratio("download / pipeline", down, pipe, 1.5);
    ratio("upload / same here-document fed by uuencode", up, upDoc, 1.5);
    // No target here: the plain pipeline has no shell session to pass the data through, so this
    // ratio is for information only.
    ratio("upload / pipeline", up, pipe, 0);
    std::printf("with compression on (reported apart):\n");
    report("download, compressed", downZ, megabytes);
    report("upload, compressed", upZ, megabytes);
    return 0;
}

}   // namespace

int main(int argc, char** argv) {
    // Writing to a session whose other end has closed then fails with an error that the code can
    // report, instead of killing the process before the fixture and the scratch folder are cleaned
    // up.
    std::signal(SIGPIPE, SIG_IGN);
    return bench::runMain("shell_transfer_bench", [&] { return benchMain(argc, argv); });
}
