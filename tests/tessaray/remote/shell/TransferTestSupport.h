// The per-file transfers of shell sites driven on the test's own thread,
// the way the transfer pass drives them: a session from the site's pool,
// the scratch names, the working folder set to the target folder, then one
// primitive per file. The fixture's shells run on this machine, so the
// "remote" folders are plain folders the test can look into.
#pragma once

#include "DispatcherTestSupport.h"

#include "tessaray/operations/TYFileTransfer.h"
#include "tessaray/model/TYGlobals.h"
#include "platform/core/CalendarDate.h"
#include "platform/core/Sleeper.h"

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

namespace shelltest {

inline bool SharutilsAvailable() {
    for (const char* tool : {"uuencode", "uudecode", "gzip", "gunzip"}) {
        auto result = platform::Process::run({.program = tool,
                                              .arguments = {"--version"},
                                              .output = platform::Process::Stream::null(),
                                              .error = platform::Process::Stream::null()});
        if (!result.started || !result.status.success()) return false;
    }
    return true;
}

inline std::string RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (auto& b : bytes) b = static_cast<char>(generator());
    // Runs of zero bytes too.
    for (std::size_t i = 0; i + 64 < count; i += 4096) std::fill_n(bytes.begin() + static_cast<long>(i), 64, '\0');
    return bytes;
}

class TransferFixture : public DispatcherFixture {
protected:
    std::string local;    // the local side's folder
    std::string remote;   // the folder the shell site writes into and reads from
    // The 2-second polls of the transfer thread only let the other thread run.
    platform::RecordingSleeper sleeper{[](double) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }};
    std::unique_ptr<platform::ScopedSleeper> scopedSleeper;

    void SetUp() override {
        DispatcherFixture::SetUp();
        local = scratch + "/local";
        remote = scratch + "/home/remote dir";
        std::filesystem::create_directories(local);
        std::filesystem::create_directories(remote);
        std::filesystem::create_directories(scratch + "/localtmp");
        TYRexecOperation::localTempDir(scratch + "/localtmp");
        scopedSleeper = std::make_unique<platform::ScopedSleeper>(sleeper);
    }
    void TearDown() override {
        scopedSleeper.reset();
        TYRexecOperation::localTempDir("");
        DispatcherFixture::TearDown();
    }

    // The site's compressors as the probe sets them on this machine.
    void useCompression(const Ref<TYRexecFileSystemRep>& on, bool flag) {
        on->usesCompress(flag ? 1 : 0);
        on->localCompressPath("/usr/bin/gzip");
        on->localUncompressPath("/usr/bin/gunzip");
    }

    // A rep for a file on either side, with its size, mode and date as a listing gives them.
    Ref<TYFileRep> fileRep(const std::string& folderPath, const std::string& name,
                           const Ref<TYRexecFileSystemRep>& on) {
        auto parent = on->directoryForPath(folderPath);
        auto rep = parent->fileWithCSName(name);
        if (!rep) {
            rep = TYFileRep::newWithType<TYRexecFileRep>(TYFileType::PlainFile, name, on);
            parent->addFileRep(rep);
            rep->parent(parent);
        }
        struct stat info {};
        if (::lstat((folderPath + "/" + name).c_str(), &info) == 0) {
            rep->fSize(static_cast<double>(info.st_size));
            rep->permissions(static_cast<int>(info.st_mode & 07777));
            rep->modifyDate(platform::CalendarDate(platform::Date::fromUnixTime(static_cast<double>(info.st_mtime))));
        }
        return rep;
    }

    // An operation of the op on the site with a session, its scratch names
    // and the working folder set to the target.
    Ref<TYRexecOperation> transferOperation(TYOpCode op, const std::string& targetFolder,
                                            const Ref<TYRexecFileSystemRep>& on) {
        auto object = TYConnection::newConnectionForKey<TYRexecOperation>("", on);
        object->op(op);
        object->targetDir(targetFolder);
        object->targetRep(on->directoryForPath(targetFolder));
        EXPECT_EQ(object->allocateHandle(), TYRetCode::Done) << object->errorString();
        object->setupTempAndErrorFiles();
        if (op != TYOpCode::RemoteToLocal) {
            EXPECT_EQ(object->cdToDir(targetFolder, object->targetHandle()), TYRetCode::Done) << object->errorString();
        }
        return object;
    }

    // The session still answers in step: a command and exactly its reply.
    static void expectInStep(const Ref<TYRexecFileSystemRep>& on, const Ref<ZNFileHandle>& handle) {
        platform::Value reply;
        auto session = std::dynamic_pointer_cast<TYRemoteFileHandle>(handle);
        ASSERT_TRUE(session && session->isValidHandle());
        ASSERT_EQ(
            CommandParser::runWithConnection(on, session, &reply, 0, "custom_string", {TYPlainText("echo in-step")}),
            kCommandOK);
        EXPECT_EQ(reply.stringValue(), "in-step\n");
    }

    static double fileBytes(const Ref<TYRexecOperation>& object) {
        double *fileSize, *totalSize, *bytes, *totalBytes;
        int *filePercent, *totalPercent, *fileAverage, *totalAverage;
        std::uint32_t *lastReport, *start;
        std::string *message, *totalLeft, *fileLeft, *name;
        object->addresses(&fileSize, &totalSize, &bytes, &totalBytes, &filePercent, &totalPercent, &fileAverage,
                          &totalAverage, &lastReport, &start, &message, &totalLeft, &fileLeft, &name);
        std::lock_guard guard(tyGlobals().threadLock);
        return *bytes;
    }

    // Waits until no process has its working folder in the folder: the
    // shells of closed sessions have finished what they were doing there.
    static bool shellsLeft(const std::string& folder) {
        DIR* proc = ::opendir("/proc");
        if (!proc) return false;
        bool found = false;
        while (dirent* e = ::readdir(proc)) {
            if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
            char target[4096];
            const std::string link = std::string("/proc/") + e->d_name + "/cwd";
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            if (std::string(target, static_cast<std::size_t>(n)).rfind(folder, 0) == 0) found = true;
        }
        ::closedir(proc);
        return found;
    }
    // Names in the folder that are scratch or error files of a transfer.
    static std::vector<std::string> scratchFiles(const std::string& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
            const std::string name = item.path().filename().string();
            if (name.rfind("TY__", 0) == 0) names.push_back(name);
        }
        return names;
    }
};

}   // namespace shelltest
