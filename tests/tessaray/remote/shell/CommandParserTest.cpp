// The command runner on a real shell session: each kind of template result
// over replies that a real shell prints.
#include "ShellTestSupport.h"

#include "platform/core/PropertyList.h"
#include "support/TempPath.h"

#include <filesystem>
#include <type_traits>
#include <unistd.h>

namespace {

using namespace shelltest;
using platform::Value;

// Paths and names reach a command line only quoted: a plain string is no
// argument, and a quoted word cannot be quoted again.
static_assert(!std::is_convertible_v<std::string, TYCommandArgument>);
// A string literal is refused as well, so a call such as run("plain_text", &reply, {"x"}) does not
// compile; the argument has to go through bourneString or TYPlainText first.
static_assert(!std::is_convertible_v<const char*, TYCommandArgument>);
// Explicit construction is ruled out too, so a cast at the call site is no way round the quoting.
static_assert(!std::is_constructible_v<TYCommandArgument, std::string>);
static_assert(std::is_convertible_v<BourneWord, TYCommandArgument>);
// Text that goes out unquoted has to be marked by writing TYPlainText(...) at the call, as the
// "''" and "7" cases below do.
static_assert(!std::is_convertible_v<std::string, TYPlainText>);

// Copies by length and not up to a terminator, so zero bytes inside the text survive. Callers
// therefore build the text with an explicit count, as in std::string("x\n\0", 3).
platform::Data bytes(const std::string& text) { return platform::Data(text.begin(), text.end()); }

// SetUp merges the test templates into a copy of the bundled ones, starts a server with a real
// shell and opens one session. The tests then run their commands by name over that single session,
// so output that one command leaves unread would turn up in the next reply.
class CommandRunner : public ShellSiteFixture {
protected:
    std::string folder;
    std::unique_ptr<RexecTestServer> server;
    Ref<TYRexecFileSystemRep> site;
    Ref<TYRemoteFileHandle> session;

    // Templates of the bundle plus the test's own.
    void SetUp() override {
        ShellSiteFixture::SetUp();
        // This comes before the temporary folder is made. If set-up stops here, folder is still
        // empty and TearDown has nothing to remove.
        REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
        // mkdtemp writes the final name over the six X characters in place, so it needs a buffer
        // of its own that can be changed.
        std::string tmpl = testsupport::TempPath("ty-templates-XXXXXX");
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        // Stored once the folder exists, so TearDown cannot remove a path that was not created
        // here.
        folder = tmpl;
        auto bundled =
            platform::PropertyList::read(std::string(TY_SOURCE_DIR) + "/resources/tessaray/CommandTemplate.xml");
        ASSERT_TRUE(bundled);
        Value all = *bundled;
        // Both dictionaries are copies, so an edit does not reach the property list by itself. The
        // changed commands go back into defaults, and defaults back into all, in that order,
        // before the file is written.
        platform::Dictionary defaults = all["DEFAULT"].asDictionary();
        platform::Dictionary commands = defaults["Commands"].asDictionary();
        for (auto& [name, fields] : testTemplates()) commands[name] = Value(fields);
        defaults["Commands"] = Value(commands);
        all.set("DEFAULT", Value(defaults));
        ASSERT_TRUE(platform::PropertyList::write(all, folder + "/CommandTemplate.xml"));
        // Command names are looked up in the merged copy from here on, which holds the bundled
        // templates as well as the test's own.
        TYFileSystemRep::commandTemplatesPath(folder + "/CommandTemplate.xml");

        RexecTestServer::Options options;
        options.shell = "/bin/sh";
        server = startServer(options);
        ASSERT_TRUE(server);
        // The site gets the same options as the server, so both sides agree on the shell.
        site = shellSite(server->Port(), options);
        std::string error;
        session = openSession(site, &error);
        ASSERT_TRUE(session) << error;
    }
    // The server goes first, then the base fixture, and the template folder last. The error_code
    // form of remove_all keeps a failed removal from throwing out of TearDown.
    void TearDown() override {
        server.reset();
        ShellSiteFixture::TearDown();
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }

    // In command_format, %@ takes the next argument and %% stands for one percent sign: '%%s\\n'
    // %@ with hello world reaches the shell as printf '%s\n' 'hello world'. Backslashes are
    // doubled for C++ so that the shell's own printf expands them. result_index counts fields from
    // zero: "%s %d" with index 1 takes the 1 out of "a 1".
    static std::map<std::string, platform::Dictionary> testTemplates() {
        auto t = [](std::initializer_list<std::pair<const std::string, Value>> fields) {
            return platform::Dictionary(fields);
        };
        return {
            {"silent_data", t({{"command_format", "true"}, {"result_object", "data"}, {"needs_empty_return", "YES"}})},
            {"one_char_data",
             t({{"command_format", "printf 'x\\n'"}, {"result_object", "data"}, {"needs_empty_return", "YES"}})},
            {"nul_first_data",
             t({{"command_format", "printf '\\000abc\\n'"}, {"result_object", "data"}, {"needs_empty_return", "YES"}})},
            {"plain_data", t({{"command_format", "printf 'a\\nb\\n'"}, {"result_object", "data"}})},
            {"plain_text", t({{"command_format", "printf '%%s\\n' %@"}, {"result_object", "string"}})},
            {"number_column", t({{"command_format", "printf 'a 1\\nb 2\\n'"},
                                 {"result_object", "array"},
                                 {"result_format", "%s %d"},
                                 {"result_index", "1"}})},
            {"number_column_empty", t({{"command_format", "true"},
                                       {"result_object", "array"},
                                       {"result_format", "%s %d"},
                                       {"result_index", "1"}})},
            {"unknown_field", t({{"command_format", "printf '5\\n'"}, {"result_format", "%x"}, {"result_index", "0"}})},
            {"integer_field",
             t({{"command_format", "printf ' 42 blocks\\n'"}, {"result_format", "%d blocks"}, {"result_index", "0"}})},
            {"real_field",
             t({{"command_format", "printf 'load 2.5\\n'"}, {"result_format", "load %f"}, {"result_index", "0"}})},
            {"word_after_header", t({{"command_format", "printf %@"},
                                     {"result_header", "total %d"},
                                     {"result_format", "%s"},
                                     {"result_index", "0"}})},
            {"lines",
             t({{"command_format", "printf 'a\\nb\\n'"}, {"result_object", "array"}, {"result_format", "%s"}})},
            {"whole_string",
             t({{"command_format", "printf 'x 1\\n'"}, {"result_object", "string"}, {"result_format", "%s %d"}})},
            {"match_only", t({{"command_format", "echo %@"}, {"result_format", "%d"}})},
            {"send_only", t({{"command_format", "printf 'unread\\n'"}})},
            {"own_prompt", t({{"command_format", "printf 'abc END]-]-]\\nEND\\n'"},
                              {"result_object", "data"},
                              {"command_prompt", "END\n]-]-]"}})},
        };
    }

    // Runs one template on the fixture's shared session. What comes back through reply depends on
    // the template, and a failing command may still fill it, as one_char_data does.
    int run(const std::string& command, Value* reply, const CommandParser::Arguments& arguments = {}) {
        return CommandParser::runWithConnection(site, session, reply, 0, command, arguments);
    }
};

TEST_F(CommandRunner, ResultKinds) {
    // In the table below, needs_empty_return fails the command when anything is printed, but the
    // data is handed back all the same: "x", a line feed and the closing zero byte make 3 bytes.
    // With a record format the prompt is read as a line too. It matches "%s" and ends the "lines"
    // array, while "%s %d" finds no number in it, so number_column stops at 2.
    struct Case {
        const char* command;
        CommandParser::Arguments arguments;
        int result;
        Value reply;
    } cases[] = {
        // Data: the bytes before the prompt and a zero byte; nothing printed is one zero byte.
        {"silent_data", {}, kCommandOK, Value(bytes(std::string(1, '\0')))},
        {"one_char_data", {}, kCommandFailed, Value(bytes(std::string("x\n\0", 3)))},
        {"nul_first_data", {}, kCommandFailed, Value(bytes(std::string("\0abc\n\0", 6)))},
        {"plain_data", {}, kCommandOK, Value(bytes(std::string("a\nb\n\0", 5)))},
        // Text without a record format: cut before the prompt.
        {"plain_text", {bourneString("hello world")}, kCommandOK, Value("hello world\n")},
        // The prompt's characters inside the reply are the reply's own.
        {"plain_text", {bourneString("a]-]-]b")}, kCommandOK, Value("a]-]-]b\n")},
        {"plain_text", {bourneString("]-]-]")}, kCommandOK, Value("]-]-]\n")},
        {"plain_text", {TYPlainText("''")}, kCommandOK, Value("\n")},
        // Records.
        {"number_column", {}, kCommandOK, Value(platform::Array{Value(1), Value(2)})},
        {"number_column_empty", {}, kCommandFailed, Value(platform::Array{})},
        {"unknown_field", {}, kCommandFailed, Value()},
        {"integer_field", {}, kCommandOK, Value(42)},
        {"real_field", {}, kCommandOK, Value(2.5)},
        {"word_after_header", {bourneString("total 3\nname\n")}, kCommandOK, Value("name")},
        {"word_after_header", {bourneString("nope\n")}, kCommandFailed, Value("nope\n]-]-]")},
        {"lines", {}, kCommandOK, Value(platform::Array{Value("a"), Value("b"), Value("]-]-]")})},
        {"whole_string", {}, kCommandOK, Value("x 1\n]-]-]")},
        {"match_only", {TYPlainText("7")}, kCommandOK, Value()},
        {"match_only", {TYPlainText("seven")}, kCommandFailed, Value()},
        {"no_such_template", {}, kCommandFailed, Value("Cannot find template for command \"no_such_template\"")},
    };
    // Each case starts with a fresh reply, so an expected Value() proves that nothing was stored
    // and not that an older result was overwritten. EXPECT lets the remaining cases run after a
    // failure.
    for (const auto& c : cases) {
        Value reply;
        EXPECT_EQ(run(c.command, &reply, c.arguments), c.result) << c.command;
        EXPECT_EQ(reply, c.reply) << c.command << ": " << reply.description();
    }
    // The "%x" in unknown_field is reported in the log as well as failing the command. The entry
    // is compared whole, line feed included.
    EXPECT_NE(std::find(logLines.begin(), logLines.end(), "Unknown type argument:%x\n"), logLines.end());
    // The session is still in step after every case.
    Value reply;
    // alivetest is not among the test's own templates, so this also shows that the bundled ones
    // outlived the merge. Unread output of an earlier case would appear here in place of alive.t1.
    EXPECT_EQ(run("alivetest", &reply, {TYPlainText("t1")}), kCommandOK);
    EXPECT_EQ(reply, Value("alive.t1\n"));
}

// The template's prompt is END, a line feed and ]-]-]. The first END in the output is followed
// directly by ]-]-], so it does not match. The second one is followed by a line feed and then the
// shell's real prompt, which completes the sequence.
TEST_F(CommandRunner, ADataTemplateEndsAtItsOwnEndSequence) {
    Value reply;
    EXPECT_EQ(run("own_prompt", &reply), kCommandOK);
    // Fourteen bytes: "abc " is 4, "END" 3, "]-]-]" 5, then the line feed and the closing zero
    // byte. The second END belongs to the end sequence and is cut off with it.
    EXPECT_EQ(reply, Value(bytes(std::string("abc END]-]-]\n\0", 14)))) << reply.description();
}

TEST_F(CommandRunner, ATemplateWithoutResultOnlySends) {
    Value reply;
    // With neither a result object nor a format the runner reports failure, although the line has
    // gone out.
    EXPECT_EQ(run("send_only", &reply), kCommandFailed);
    std::string text, error;
    // The output is still waiting on the session and the caller has to fetch it. Unlike a string
    // template without a format, readTillPrompt leaves the prompt in the text.
    ASSERT_EQ(CommandParser::readTillPrompt(session, "]-]-]", platform::TextEncoding::UTF8, &text, &error), kCommandOK);
    EXPECT_EQ(text, "unread\n]-]-]");
}

// The encoding is changed while the session is open, and the next command already goes by it. C3
// A9 is one accented letter in UTF-8, which ASCII has no code for.
TEST_F(CommandRunner, ALineTheEncodingCannotHoldIsNotSent) {
    site->characterEncoding(platform::TextEncoding::ASCII);
    Value reply;
    EXPECT_EQ(run("plain_text", &reply, {bourneString("caf\xC3\xA9")}), kCommandFailed);
    EXPECT_EQ(run("plain_text", &reply, {bourneString("cafe")}), kCommandOK);
    // A clean "cafe" shows that no part of the refused line reached the shell; otherwise its
    // output would come first.
    EXPECT_EQ(reply, Value("cafe\n"));
}

TEST_F(CommandRunner, ClosedSessionsAndClosedConnections) {
    // The shell goes away: the reply ends without its prompt.
    Value reply;
    // Written straight to the handle, past the runner, so the shell ends without the session
    // object being told.
    ASSERT_EQ(session->writeBytes("exit\n", 5), 5);
    // On a live session this template succeeds with a single zero byte, so the failure comes from
    // the lost shell. The error text is delivered in the template's own result kind, here as data.
    EXPECT_EQ(run("silent_data", &reply), kCommandFailed);
    EXPECT_EQ(reply.dataValue().empty(), false);
    const std::string text(reply.dataValue().begin(), reply.dataValue().end());
    // rfind with position 0 compares at the start of the text and nowhere else, so this is a test
    // for a prefix.
    EXPECT_EQ(text.rfind("Network Error:", 0), 0u) << text;

    // A closed handle fails at once.
    session->closeFile();
    EXPECT_FALSE(session->isValidHandle());
    // The same template succeeds in ResultKinds, which leaves the closed handle as the reason for
    // failure.
    EXPECT_EQ(run("alivetest", &reply, {TYPlainText("t2")}), kCommandFailed);
}

}   // namespace
