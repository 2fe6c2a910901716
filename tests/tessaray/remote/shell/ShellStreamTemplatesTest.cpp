// The two stream templates with the real sharutils tools on the remote side:
// a uuencoded stream read by "local_to_remote_start" as a here-document
// arrives intact (the shell expands nothing in it), and
// "cat_file_to_local_unc" sends exactly the named file.
#include "ShellTestSupport.h"

#include "platform/core/Process.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using namespace shelltest;

const char* const kSharutilsMissing = "sharutils is not installed (scripts/install-deps test installs it)";

// Runs a local program with the given input and returns its output. Only a failure to start is
// reported; the exit status is not looked at and error output is dropped, so a caller has to judge
// the returned text.
std::string run(const std::string& program, const std::vector<std::string>& arguments, const std::string& input,
                const std::string& folder = "") {
    platform::Process::Options options;
    options.program = program;
    options.arguments = arguments;
    options.input = platform::Process::Stream::pipe();
    options.output = platform::Process::Stream::pipe();
    options.error = platform::Process::Stream::null();
    if (!folder.empty()) options.workingDirectory = folder;
    const auto result = platform::Process::run(options, input);
    EXPECT_TRUE(result.started) << result.errorText;
    return result.output;
}

// A file that cannot be opened reads as an empty text, so a missing file shows up as a content
// mismatch.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// One scratch folder serves the shells of a test in turn. The tests therefore unlink what they
// made before the next shell starts.
class ShellStreams : public ShellSiteFixture {
protected:
    std::string home;
    std::string uuencode = ShellPath("uuencode");
    std::string uudecode = ShellPath("uudecode");
    void SetUp() override {
        ShellSiteFixture::SetUp();
        home = scratchFolder();
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // empty home path.
        ASSERT_FALSE(home.empty());
    }
};

TEST_F(ShellStreams, AHereDocumentStreamArrivesIntact) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    REQUIRE_REAL_PEER(!uuencode.empty() && !uudecode.empty(), kSharutilsMissing);
    // The fixed seed gives the same bytes on each run. 96 KB is 98304 bytes, which at 45 bytes a
    // line makes 2184 full lines and a last one of 24 bytes, so both kinds of line cross the
    // session.
    std::mt19937 random(18);
    std::string data(96 * 1024, '\0');
    for (char& c : data) c = static_cast<char>(random());
    // The name given here goes into the begin line, and the remote decoder creates its file under
    // that name; the check below looks for it in home.
    const std::string stream = run(uuencode, {"up.bin"}, data);
    // The encoding holds what an unquoted here-document would expand.
    for (const char* special : {"`", "$(", "\\"}) ASSERT_NE(stream.find(special), std::string::npos) << special;

    for (const std::string& shell : TestShells()) {
        SCOPED_TRACE(shell);
        RexecTestServer::Options options;
        options.shell = shell;
        options.home = home;
        auto server = startServer(options);
        ASSERT_TRUE(server);
        auto site = shellSite(server->Port(), options);
        std::string error;
        auto session = openSession(site, &error);
        ASSERT_TRUE(session) << error;

        platform::Value reply;
        EXPECT_EQ(CommandParser::runWithConnection(site, session, &reply, 0, "local_to_remote_start",
                                                   {bourneString(uudecode)}),
                  kCommandFailed)
            << "the template only sends";
        // The last line is the delimiter that ends the here-document. It has to stand alone on its
        // line, which holds because the encoder's output ends with a line end. Without it the
        // shell would go on reading input and the prompt would not come.
        const std::string body = stream + "DDDendDDD\n";
        ASSERT_EQ(session->writeBytes(body.data(), static_cast<unsigned>(body.size())), static_cast<int>(body.size()));
        std::string text;
        ASSERT_EQ(CommandParser::readTillPrompt(session, "]-]-]", platform::TextEncoding::UTF8, &text, &error),
                  kCommandOK);
        EXPECT_EQ(text, "ty-status=0\n]-]-]") << "the decoder printed nothing but its status";
        // Compared inside EXPECT_TRUE so that a mismatch does not print 96 KB of binary data. The
        // file is unlinked afterwards, so the next shell cannot pass on this one's result.
        EXPECT_TRUE(readFile(home + "/up.bin") == data);
        ::unlink((home + "/up.bin").c_str());
    }
}

TEST_F(ShellStreams, TheNamedFileIsSentEncoded) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    REQUIRE_REAL_PEER(!uuencode.empty(), kSharutilsMissing);
    // Each name would go wrong in its own way if it were not quoted: as an option, as zsh's
    // =command expansion, as the home folder, as two words, as an open quote, as a command
    // substitution or as two lines. The last one is not valid UTF-8, since the byte E9 is not
    // followed by a continuation byte.
    const std::string names[] = {"-rf", "=ls", "~", "a b", "a'b", "$(x)", "a\nb", "\xE9t\xE9"};
    for (const std::string& shell : TestShells()) {
        SCOPED_TRACE(shell);
        RexecTestServer::Options options;
        options.shell = shell;
        options.home = home;
        auto server = startServer(options);
        ASSERT_TRUE(server);
        auto site = shellSite(server->Port(), options);
        std::string error;
        auto session = openSession(site, &error);
        ASSERT_TRUE(session) << error;
        for (const std::string& name : names) {
            // The content carries the name, so sending another file of the folder would show in
            // the comparison.
            const std::string content = "content of " + name + "\n";
            const std::string path = home + "/" + name;
            {
                // The inner block closes the stream, and so writes the content out, before the
                // encoder reads the file.
                std::ofstream out(path, std::ios::binary);
                out << content;
            }
            // The local encoder reads the same file under the same label "stream", so mode, label
            // and data must match byte for byte.
            const std::string expected = run(uuencode, {"--", path, "stream"}, "");
            platform::Value reply;
            EXPECT_EQ(
                CommandParser::runWithConnection(site, session, &reply, 0, "cat_file_to_local_unc",
                                                 {bourneString(uuencode), bourneString(name), bourneString("stream")}),
                kCommandFailed);
            platform::Data received;
            // Fatal on failure, because output left unread on the session would be taken for the
            // reply to the next name. The data read ends with one zero byte, which the expected
            // text below adds.
            ASSERT_EQ(CommandParser::readDataTilEndSequence("]-]-]", &received, session, &error), kCommandOK);
            // The line end after the stream puts the prompt at the start of a line.
            EXPECT_EQ(std::string(received.begin(), received.end()), expected + "\n" + std::string(1, '\0')) << name;
            ::unlink(path.c_str());
        }
    }
}

}   // namespace
