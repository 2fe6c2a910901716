// Uuencoded streams in one run against the system's uuencode and uudecode:
// a file of random bytes (256 MiB by default) is encoded by the upload
// writer of shell sessions (TYRexecOperation::encode, the session writing
// into a file) and by `uuencode`, and the encoded text is decoded by the
// download decoder (TYRexecOperation::decodeStream, the session reading a
// file) and by `uudecode -o`. Rounds alternate the order; every output is
// checked (decoded bytes equal the source, encoded lines equal uuencode's).
// Prints the median MB/s of each (per MB of the source) and the median of
// the per-round speed ratios; the target is at least 1x for both.
//
// Usage: uucode_bench [MiB [rounds]]   (scratch files under $TMPDIR, else /tmp)
#include "BenchFailure.h"
#include "RandomFileBench.h"
#include "tessaray/framework/ZNFileHandle.h"
#include "platform/core/Process.h"
#include "tessaray/remote/shell/TYRexecOperation.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tessaray;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

[[noreturn]] void die(const std::string& why) { bench::fail(why); }

void makeSource(const std::string& path, std::size_t bytes) {
    if (!bench::makeRandomFile(path, bytes)) die("cannot write " + path);
}

// Reads a file once (so both sides start from a warm cache).
void warm(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> buffer(1 << 20);
    while (fd >= 0 && ::read(fd, buffer.data(), buffer.size()) > 0) {}
    if (fd >= 0) ::close(fd);
}

// Whether count bytes of a from offsetA equal those of b from offsetB.
bool sameBytes(const std::string& a, std::size_t offsetA, const std::string& b, std::size_t offsetB,
               std::size_t count) {
    FILE* fa = std::fopen(a.c_str(), "rb");
    FILE* fb = std::fopen(b.c_str(), "rb");
    bool same = fa && fb && std::fseek(fa, static_cast<long>(offsetA), SEEK_SET) == 0 &&
                std::fseek(fb, static_cast<long>(offsetB), SEEK_SET) == 0;
    std::vector<char> ba(1 << 20), bb(1 << 20);
    for (std::size_t left = count; same && left > 0;) {
        const std::size_t n = std::min(ba.size(), left);
        same = std::fread(ba.data(), 1, n, fa) == n && std::fread(bb.data(), 1, n, fb) == n &&
               std::memcmp(ba.data(), bb.data(), n) == 0;
        left -= n;
    }
    if (fa) std::fclose(fa);
    if (fb) std::fclose(fb);
    return same;
}

std::size_t fileSize(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : static_cast<std::size_t>(size);
}

// The length of a file's first line, line feed included.
std::size_t firstLineLength(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    std::size_t n = 0;
    for (int c; f && (c = std::fgetc(f)) != EOF;) {
        ++n;
        if (c == '\n') break;
    }
    if (f) std::fclose(f);
    return n;
}

// The upload writer: "begin 600 name\n", then what encode() sends.
double oursEncode(const std::string& in, const std::string& out) {
    const auto start = Clock::now();
    const int inFD = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
    const int outFD = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (inFD < 0 || outFD < 0) die("cannot open the files of the encoder");
    const char begin[] = "begin 600 f-o_++_o-f\n";
    if (::write(outFD, begin, sizeof begin - 1) != static_cast<ssize_t>(sizeof begin - 1)) die("cannot write " + out);
    auto op = platform::make<TYRexecOperation>();
    auto session = ZNFileHandle::newWithReadFD(outFD, outFD);
    op->targetHandle(session);
    op->encode(ZNFileHandle::newWithReadFD(inFD, inFD));
    if (op->connStatus() != TYConnStatus::Running) die("the encoder failed: " + op->errorString());
    session->closeFile();
    return secondsSince(start);
}

// The download decoder on a session reading the encoded file.
double oursDecode(const std::string& in, const std::string& out) {
    const auto start = Clock::now();
    const int inFD = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
    const int outFD = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (inFD < 0 || outFD < 0) die("cannot open the files of the decoder");
    auto op = platform::make<TYRexecOperation>();
    auto session = ZNFileHandle::newWithReadFD(inFD, inFD);
    const auto error = op->decodeStream(session, outFD, std::nullopt);
    if (error) die("the decoder failed: " + *error);
    ::close(outFD);
    session->closeFile();
    return secondsSince(start);
}

double run(const std::string& program, const std::vector<std::string>& arguments, const std::string& output) {
    const auto start = Clock::now();
    platform::Process::Options options{.program = program, .arguments = arguments};
    if (!output.empty()) options.output = platform::Process::Stream::file(output);
    platform::Process process(std::move(options));
    if (!process.start()) die(program + ": " + process.errorText());
    if (!process.wait().success()) die(program + " failed");
    return secondsSince(start);
}

int benchMain(int argc, char** argv) {
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    if (mib == 0 || rounds <= 0) die("usage: uucode_bench [MiB [rounds]]");
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ty-bench-uucode-XXXXXX";
    if (!::mkdtemp(pattern.data())) die("cannot make a scratch folder from " + pattern);
    const bench::ScratchFolder scratch(pattern.c_str());   // removed on every way out
    const std::string& dir = scratch.path;
    const std::string source = dir + "/source", oursUU = dir + "/ours.uu", theirsUU = dir + "/theirs.uu",
                      oursOut = dir + "/ours.out", theirsOut = dir + "/theirs.out";

    std::printf("%zu MiB of random bytes in %s, %d rounds\n", mib, dir.c_str(), rounds);
    makeSource(source, mib << 20);
    warm(source);
    const double mb = static_cast<double>(mib << 20) / 1e6;

    std::vector<double> encOurs, encTheirs, decOurs, decTheirs, encRatio, decRatio;
    for (int round = 0; round < rounds; ++round) {
        double eo, et, dO, dt;
        if (round % 2 == 0) {
            eo = oursEncode(source, oursUU);
            et = run("uuencode", {source, "f-o_++_o-f"}, theirsUU);
            dO = oursDecode(theirsUU, oursOut);
            dt = run("uudecode", {"-o", theirsOut, theirsUU}, "");
        } else {
            et = run("uuencode", {source, "f-o_++_o-f"}, theirsUU);
            eo = oursEncode(source, oursUU);
            dt = run("uudecode", {"-o", theirsOut, theirsUU}, "");
            dO = oursDecode(theirsUU, oursOut);
        }
        std::printf("round %d: encode %.2f s (uuencode %.2f s), decode %.2f s (uudecode %.2f s)\n", round + 1, eo, et,
                    dO, dt);
        encOurs.push_back(mb / eo);
        encTheirs.push_back(mb / et);
        decOurs.push_back(mb / dO);
        decTheirs.push_back(mb / dt);
        encRatio.push_back(et / eo);
        decRatio.push_back(dt / dO);
    }

    // The outputs of the last round: the decoded files are the source, and
    // the encoded lines after the begin lines (whose modes differ) are
    // uuencode's, ours followed by the line that ends the remote input.
    const std::size_t size = fileSize(source);
    if (fileSize(oursOut) != size || !sameBytes(oursOut, 0, source, 0, size)) die("the decoder's file differs");
    if (fileSize(theirsOut) != size || !sameBytes(theirsOut, 0, source, 0, size)) die("uudecode's file differs");
    const std::size_t ourHeader = firstLineLength(oursUU), theirHeader = firstLineLength(theirsUU);
    const std::size_t lines = fileSize(theirsUU) - theirHeader;
    if (fileSize(oursUU) != ourHeader + lines + std::strlen("DDDendDDD\n") ||
        !sameBytes(oursUU, ourHeader, theirsUU, theirHeader, lines))
        die("the encoder's lines differ from uuencode's");
    std::printf("outputs checked: decoded files equal the source, encoded lines equal uuencode's\n");

    std::printf("\n%-22s %10s %8s\n", "", "MB/s", "spread");
    std::printf("%-22s %10.1f %7.1f%%\n", "encode (stream code)", bench::median(encOurs), bench::spread(encOurs));
    std::printf("%-22s %10.1f %7.1f%%\n", "uuencode", bench::median(encTheirs), bench::spread(encTheirs));
    std::printf("%-22s %10.1f %7.1f%%\n", "decode (stream code)", bench::median(decOurs), bench::spread(decOurs));
    std::printf("%-22s %10.1f %7.1f%%\n", "uudecode", bench::median(decTheirs), bench::spread(decTheirs));
    const auto met = [](const std::vector<double>& r) {
        return std::count_if(r.begin(), r.end(), [](double x) { return x >= 1.0; });
    };
    std::printf("\nencode ratio to uuencode: %.2fx median (spread %.1f%%), target 1x met in %ld of %d rounds\n",
                bench::median(encRatio), bench::spread(encRatio), static_cast<long>(met(encRatio)), rounds);
    std::printf("decode ratio to uudecode: %.2fx median (spread %.1f%%), target 1x met in %ld of %d rounds\n",
                bench::median(decRatio), bench::spread(decRatio), static_cast<long>(met(decRatio)), rounds);
    return 0;
}

}   // namespace

int main(int argc, char** argv) {
    return bench::runMain("uucode_bench", [&] { return benchMain(argc, argv); });
}
