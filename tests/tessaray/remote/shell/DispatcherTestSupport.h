// A shell site on the rexec fixture with its tools set as the probe would
// set them, a folder of real files on this machine (the fixture's shell runs
// here), and operation objects run through the worker body on the test's
// own thread, with the command lines they send recorded.
#pragma once

#include "ShellTestSupport.h"

#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/core/ValueObject.h"
#include "tessaray/remote/shell/TYRexecFileRep.h"
#include "tessaray/remote/shell/TYRexecOperation.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace shelltest {

// What one run of an operation gave.
struct Outcome {
    TYRetCode code = TYRetCode::NoResult;
    std::string text;                // the returned object as text
    std::vector<std::string> sent;   // the command lines sent
};

class DispatcherFixture : public ShellSiteFixture {
protected:
    std::string scratch;
    std::unique_ptr<RexecTestServer> server;
    Ref<TYRexecFileSystemRep> site;
    std::mutex commandLock;
    std::vector<std::string> commands;   // guarded by commandLock
    std::function<void(const std::string&)> previousTrace;
    int previousLevel = 0;

    void SetUp() override {
        ShellSiteFixture::SetUp();
        scratch = scratchFolder();
        ASSERT_FALSE(scratch.empty());
        std::filesystem::create_directories(scratch + "/home");
        std::filesystem::create_directories(scratch + "/tmp");
        previousLevel = platform::logLevel();
        platform::setLogLevel(1);
        previousTrace = setTraceSink([this](const std::string& line) {
            std::lock_guard guard(commandLock);
            // The pool's health test of a lent session is not the op's.
            if (line.rfind("COMMAND[", 0) == 0 && line.find("|echo alive.") == std::string::npos)
                commands.push_back(line);
            if (previousTrace) previousTrace(line);   // the watchdog's count of progress
        });
    }
    void TearDown() override {
        setTraceSink(previousTrace);
        platform::setLogLevel(previousLevel);
        site.reset();
        ShellSiteFixture::TearDown();
        server.reset();
    }

    // Starts the fixture with the shell and makes the site.
    void start(const std::string& shell = "/bin/sh") {
        RexecTestServer::Options options;
        options.shell = shell;
        start(options);
    }
    // The same with the fixture's options (its home is the scratch "home").
    void start(RexecTestServer::Options options) {
        options.home = scratch + "/home";
        server = startServer(options);
        ASSERT_TRUE(server);
        site = shellSite(server->Port(), options);
        site->lsPath("ls");
        site->lsFlags("-la");
        site->ownerNameLength(0);
        site->uuencodePath("uuencode");
        site->uudecodePath("uudecode");
        site->dfCommand("df -k");
        site->usesLongDF(0);
        site->chgrpPath("chgrp");
        site->chownPath("chown");
        site->archiverPath("tar");
        site->archiveFlags("-cf");
        site->unarchiveFlags("-xf");
        site->compressPath("gzip");
        site->uncompressPath("gunzip");
        site->unzipPath("unzip");
        site->tmpDir(scratch + "/tmp");
        // A session in the pool, so that the runs below send only their own commands.
        auto warm = operation();
        ASSERT_EQ(warm->allocateHandle(), TYRetCode::Done) << warm->errorString();
        warm->releaseHandle();
    }

    Ref<TYFileRep> folder(const std::string& path) { return site->directoryForPath(path); }
    // A rep for an entry of the folder (added to it).
    Ref<TYFileRep> entry(const Ref<TYFileRep>& parent, const std::string& name,
                         TYFileType type = TYFileType::PlainFile) {
        if (auto existing = parent->fileWithName(name)) return existing;
        auto rep = TYFileRep::newWithType<TYRexecFileRep>(type, name, site);
        parent->addFileRep(rep);
        rep->parent(parent);
        return rep;
    }
    Ref<TYRexecOperation> operation() { return TYConnection::newConnectionForKey<TYRexecOperation>("", site); }

    // Runs the op through the worker body on this thread.
    Outcome run(const Ref<TYRexecOperation>& object, TYOpCode op) {
        {
            std::lock_guard guard(commandLock);
            commands.clear();
        }
        object->op(op);
        Ref<platform::Object> returned;
        Outcome outcome;
        outcome.code = object->executeThreadCommand("", op, nullptr, &returned);
        const platform::Value& value = platform::unbox(returned);
        if (value.isString())
            outcome.text = value.asString();
        else if (value.isData())
            outcome.text.assign(value.dataValue().begin(), value.dataValue().end());
        std::lock_guard guard(commandLock);
        outcome.sent = commands;
        return outcome;
    }
    static bool sentContaining(const Outcome& outcome, const std::string& fragment) {
        for (const auto& line : outcome.sent)
            if (line.find(fragment) != std::string::npos) return true;
        return false;
    }
    static std::size_t countContaining(const Outcome& outcome, const std::string& fragment) {
        std::size_t n = 0;
        for (const auto& line : outcome.sent)
            if (line.find(fragment) != std::string::npos) ++n;
        return n;
    }
    static void write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static bool exists(const std::string& path) {
        std::error_code ec;
        return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
    }
};

}   // namespace shelltest
