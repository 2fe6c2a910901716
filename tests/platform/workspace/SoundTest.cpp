/*
 * Checks that a sound file is found and handed to an external player looked up on the PATH,
 * without waiting for that player to end. No real sound is played: the fixture puts a shell script
 * under a player's name into a folder of its own and changes the PATH, which it restores
 * afterwards along with the working directory.
 */
#include "platform/workspace/Sound.h"
#include "support/ScratchFolder.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

class SoundTest : public testsupport::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        const char* path = std::getenv("PATH");
        oldPath = path ? path : "";
        bin = dir + "/bin";
        char cwd[4096];
        oldCwd = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
        std::filesystem::create_directories(bin);
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        // Leaves the scratch folder, where a test may have changed to, before the base class tears
        // it down.
        EXPECT_EQ(::chdir(oldCwd.c_str()), 0);
        ScratchFolder::TearDown();
    }
    // A fake player first on the PATH: writes its argument count and
    // arguments, then waits until the test opens the gate.
    void installFakePlayer(const std::string& name) {
        // Opening a FIFO for reading blocks until someone opens it for writing, which keeps the
        // script alive.
        ASSERT_EQ(::mkfifo((dir + "/gate").c_str(), 0600), 0);
        std::ofstream script(bin + "/" + name);
        // The arguments go to args.tmp and are then renamed, so once "args" exists it is complete.
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << dir << "/args.tmp\"\n"
               << "mv \"" << dir << "/args.tmp\" \"" << dir << "/args\"\n"
               << "read line < \"" << dir << "/gate\"\n";
        script.close();
        ::chmod((bin + "/" + name).c_str(), 0755);
        setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    }
    std::string oldPath, oldCwd, bin;
};

TEST_F(SoundTest, MissingFileGivesNoSound) {
    EXPECT_FALSE(platform::Sound::fromFile(dir + "/missing.wav"));
    EXPECT_FALSE(platform::Sound::fromFile(""));
    EXPECT_FALSE(platform::Sound::fromFile(dir));   // a folder is no sound
}

TEST_F(SoundTest, PlaysThroughTheFirstPlayerWithTheAbsolutePathAsOneArgument) {
    installFakePlayer("pw-play");
    // The space would make the argument count 2 if the path were split.
    std::ofstream(dir + "/ding dong.wav") << "RIFF";
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    auto sound = platform::Sound::fromFile("ding dong.wav");
    ASSERT_TRUE(sound);
    EXPECT_EQ(platform::Sound::playerPath(), bin + "/pw-play");
    // The player blocks on its gate: play() returning shows it is not waited for.
    EXPECT_TRUE(sound->play());
    testsupport::waitUntil([&] { return std::filesystem::exists(dir + "/args"); }, "the player to start");
    std::ifstream in(dir + "/args");
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "1\n" + dir + "/ding dong.wav\n");
    // Opening waits for the script to open its end; closing then gives it end of file, and its
    // read returns.
    int gate = ::open((dir + "/gate").c_str(), O_WRONLY);
    ASSERT_GE(gate, 0);
    ::close(gate);
}

TEST_F(SoundTest, SilentWithoutAPlayer) {
    // The PATH holds just the empty bin folder, so a player installed on the machine is not found.
    setenv("PATH", bin.c_str(), 1);
    std::ofstream(dir + "/a.wav") << "RIFF";
    auto sound = platform::Sound::fromFile(dir + "/a.wav");
    // Loading needs no player; its absence shows in play().
    ASSERT_TRUE(sound);
    EXPECT_EQ(platform::Sound::playerPath(), "");
    EXPECT_FALSE(sound->play());
}

}   // namespace
