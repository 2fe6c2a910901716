// A sound made from a file, played by the first of the players pw-play,
// paplay and aplay found on the PATH. Playing starts the player with the
// file's absolute path as its one argument and does not wait for it; the
// player is reaped when it ends. Without any of the players a sound is
// silent.
#pragma once

#include "platform/core/Object.h"

#include <string>

namespace platform {

class Sound : public Object {
public:
    // A sound of the file; null when the file cannot be read.
    static Ref<Sound> fromFile(const std::string& path);

    explicit Sound(std::string absolutePath) : path_(std::move(absolutePath)) {}
    ~Sound() override = default;
    const std::string& path() const { return path_; }

    // Starts a player; false when none is installed or it cannot start.
    virtual bool play() const;

    // The full path of the first player found on the PATH; "" for none.
    static std::string playerPath();

private:
    std::string path_;
};

}   // namespace platform
