// The uuencoded streams through real shells run by the rexec fixture: an
// upload fed to the remote uudecode as a here-document, and a download of
// the remote uuencode's output, each followed by a command that shows the
// session is still in step.
#include "ShellTestSupport.h"

#include "platform/core/Process.h"
#include "tessaray/remote/shell/TYRexecOperation.h"
#include "tessaray/remote/shell/TYUUCode.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace {

using namespace shelltest;

constexpr const char* kPrompt = "]-]-]";

bool sharutilsAvailable() {
    for (const char* tool : {"uuencode", "uudecode"}) {
        auto result = platform::Process::run({.program = tool,
                                              .arguments = {"--version"},
                                              .output = platform::Process::Stream::null(),
                                              .error = platform::Process::Stream::null()});
        if (!result.started || !result.status.success()) return false;
    }
    return true;
}

// Bytes whose encoding is exactly the given characters (four per three bytes).
std::string bytesEncodedAs(const std::string& chars) {
    std::string bytes;
    for (std::size_t i = 0; i + 4 <= chars.size(); i += 4) {
        const unsigned v0 = uuValue(chars[i]), v1 = uuValue(chars[i + 1]), v2 = uuValue(chars[i + 2]),
                       v3 = uuValue(chars[i + 3]);
        bytes.push_back(static_cast<char>(v0 << 2 | v1 >> 4));
        bytes.push_back(static_cast<char>((v1 & 15) << 4 | v2 >> 2));
        bytes.push_back(static_cast<char>((v2 & 3) << 6 | v3));
    }
    return bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

class ShellStreamRoundTrip : public ShellSiteFixture {
protected:
    void SetUp() override {
        ShellSiteFixture::SetUp();
        home = scratchFolder();
        ASSERT_FALSE(home.empty());
        std::filesystem::create_directory(home + "/remote");
    }

    std::string home;   // the local side's files, and remote/ for the shell's
};

TEST_F(ShellStreamRoundTrip, DataWithShellCharactersInItsEncodingCrossesEveryShellIntact) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    REQUIRE_REAL_PEER(sharutilsAvailable(),
                      "sharutils (uuencode, uudecode) is not installed; scripts/install-deps test installs it");

    // Lines whose characters hold backquotes, "$(", "$((", backslashes,
    // quotes and the delimiter's letters, then random bytes over many lines.
    std::string encoded;
    for (const char* piece : {"$(RM)`ID`\\\\\\\\", "$[X]$((1))\\$(\\", "```DDDENDDDD`'\"!"}) encoded += piece;
    while (encoded.size() % 4) encoded += '`';
    std::string data;
    for (int i = 0; i < 8; ++i) data += bytesEncodedAs(encoded);
    std::mt19937 generator(9);
    for (int i = 0; i < 100000; ++i) data.push_back(static_cast<char>(generator()));
    {
        // The encoder does put those characters on the wire.
        std::string line(static_cast<std::size_t>(kUULineSize), '\0');
        const int n = uuEncodeLine(reinterpret_cast<const std::uint8_t*>(data.data()), kUULineBytes,
                                   reinterpret_cast<std::uint8_t*>(line.data()));
        line.resize(static_cast<std::size_t>(n));
        for (const char* text : {"$(", "`", "\\", "$(("}) EXPECT_NE(line.find(text), std::string::npos) << text;
    }
    const std::string local = home + "/local";
    writeFile(local, data);

    for (const std::string& shell : TestShells()) {
        SCOPED_TRACE(shell);
        RexecTestServer::Options options;
        options.shell = shell;
        options.home = home + "/remote";
        auto server = startServer(options);
        ASSERT_TRUE(server);
        auto site = shellSite(server->Port(), options);
        std::string error;
        auto session = openSession(site, &error);
        ASSERT_TRUE(session) << error << "\n" << server->Log();
        const std::string scratch = "TY__7TMP__TY.Z";
        std::filesystem::remove(options.home + "/" + scratch);

        // Upload: the remote decoder reads the here-document into the
        // scratch file named by the begin line. The template only sends its
        // line (a run without a reply answers 2); the stream follows.
        CommandParser::runWithConnection(site, session, nullptr, 0, "local_to_remote_start", {TYPlainText("uudecode")});
        const std::string begin = "begin 600 " + scratch + "\n";
        ASSERT_EQ(session->writeBytes(begin.data(), static_cast<unsigned>(begin.size())),
                  static_cast<int>(begin.size()));
        auto upload = platform::make<TYRexecOperation>();
        upload->targetHandle(session);
        const int in = ::open(local.c_str(), O_RDONLY);
        ASSERT_GE(in, 0);
        upload->encode(ZNFileHandle::newWithReadFD(in, in));
        EXPECT_EQ(upload->connStatus(), tessaray::TYConnStatus::Running) << upload->errorString();
        std::string reply, readError;
        ASSERT_EQ(CommandParser::readTillPrompt(session, kPrompt, platform::TextEncoding::UTF8, &reply, &readError),
                  kCommandOK)
            << readError;
        // The decoder's status 0 and the prompt: no complaint of the decoder, no continuation prompts.
        EXPECT_EQ(reply, std::string("ty-status=0\n") + kPrompt);
        EXPECT_TRUE(readFile(options.home + "/" + scratch) == data) << "the uploaded file differs";

        // Download: the remote encoder's output, decoded up to the prompt.
        CommandParser::runWithConnection(site, session, nullptr, 0, "cat_file_to_local_unc",
                                         {TYPlainText("uuencode"), bourneString(scratch), bourneString("f-o_++_o-f")});
        const std::string downloaded = home + "/downloaded";
        const int out = ::open(downloaded.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(out, 0);
        auto download = platform::make<TYRexecOperation>();
        EXPECT_EQ(download->decodeStream(session, out, std::string(kPrompt)), std::nullopt);
        ::close(out);
        EXPECT_TRUE(readFile(downloaded) == data) << "the downloaded file differs";

        // The session is still in step: the next command gets its own reply.
        platform::Value alive;
        EXPECT_EQ(CommandParser::runWithConnection(site, session, &alive, 0, "alivetest", {TYPlainText("s")}),
                  kCommandOK);
        EXPECT_EQ(alive.asString(), "alive.s\n");
    }
}

}   // namespace
