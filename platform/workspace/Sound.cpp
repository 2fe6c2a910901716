/*
 * Checks that a sound file can be read and plays it through an external command-line player.
 * fromFile fixes the absolute path, and play looks the player up afresh on each call, starts it
 * and leaves a detached thread to reap it.
 */
#include "platform/workspace/Sound.h"

#include "platform/core/Process.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

namespace platform {

Ref<Sound> Sound::fromFile(const std::string& path) {
    if (path.empty()) return nullptr;
    std::error_code ec;
    // An absolute path stays right if the current folder changes later, and its leading "/" keeps
    // the player from taking it for an option.
    const auto absolute = std::filesystem::absolute(path, ec);
    if (ec || !std::filesystem::is_regular_file(absolute, ec) || ::access(absolute.c_str(), R_OK) != 0) return nullptr;
    return make<Sound>(absolute.lexically_normal().string());
}

std::string Sound::playerPath() {
    const char* pathVariable = std::getenv("PATH");
    if (!pathVariable) return "";
    const std::string searchPath = pathVariable;
    // The player order outranks the folder order: pw-play in the last folder wins over aplay in
    // the first.
    for (const char* player : {"pw-play", "paplay", "aplay"}) {
        std::size_t start = 0;
        while (start <= searchPath.size()) {
            std::size_t end = searchPath.find(':', start);
            if (end == std::string::npos) end = searchPath.size();
            const std::string folder = searchPath.substr(start, end - start);
            // For "/a:/b" start goes 0, 3, 6 and the loop ends, as 6 is past the size of 5.
            start = end + 1;
            if (folder.empty()) continue;   // the current folder is never searched
            const std::string candidate = folder + "/" + player;
            std::error_code ec;
            if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
    }
    return "";
}

bool Sound::play() const {
    const std::string player = playerPath();
    if (player.empty()) return false;
    auto process = std::make_shared<Process>(Process::Options{.program = player,
                                                              .arguments = {path_},
                                                              .input = Process::Stream::null(),
                                                              .output = Process::Stream::null(),
                                                              .error = Process::Stream::null()});
    // True from here on means only that the player started; whether it could play the file is not
    // reported.
    if (!process->start()) return false;
    // Reaped when it ends; nobody waits for it.
    std::thread([process] { process->wait(); }).detach();
    return true;
}

}   // namespace platform
