// What the folder benchmarks share: a stopwatch, a tool run for
// reference, and the folder of empty files they read (made once).
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

inline double seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the command with its output to /dev/null in the C.UTF-8 locale and
// answers the seconds it took.
inline double runTool(const std::vector<std::string>& argv) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        setenv("LC_ALL", "C.UTF-8", 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double t = seconds(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "%s failed\n", argv[0].c_str());
    return t;
}

// `count` empty files in `dir`, made once: a marker file says the folder
// is complete.
inline void makeFolder(const std::string& dir, int count) {
    struct stat st {};
    const std::string marker = dir + "/.complete";
    if (stat(marker.c_str(), &st) == 0) return;
    mkdir(dir.c_str(), 0755);
    std::printf("making %d files in %s ...\n", count, dir.c_str());
    for (int i = 0; i < count; ++i) {
        const std::string path = dir + "/file" + std::to_string(i);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd >= 0) close(fd);
    }
    const int fd = open(marker.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) close(fd);
}

}   // namespace bench
