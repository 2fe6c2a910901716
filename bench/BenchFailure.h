// How the benchmark programs end on a failed check: the failure is thrown up
// to main, so that every destructor on the way runs (scratch folders are
// removed, servers the benchmark started are stopped) before the program
// ends with status 1. Nothing calls exit from deep inside.
//
//   int main(int argc, char** argv) {
//       return bench::runMain("uucode_bench", [&] { return benchMain(argc, argv); });
//   }
#pragma once

#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace bench {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void fail(const std::string& why) { throw Failure(why); }

// Runs the benchmark; a failure is printed after the program's name and
// gives status 1.
template <class Body> int runMain(const char* name, Body body) {
    try {
        return body();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s: %s\n", name, failure.what());
        return 1;
    }
}

// A scratch folder, removed with everything in it when the object goes.
struct ScratchFolder {
    std::string path;
    explicit ScratchFolder(std::string folder) : path(std::move(folder)) {}
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

}   // namespace bench
