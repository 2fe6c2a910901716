// The command template file as one table: every template of the bundle runs
// in each real shell of the rexec fixture against a prepared folder and gives
// its caller the reply kind the caller reads (bytes, text, an array or the
// runner's code), with the content the caller looks for. The templates that
// take names act on exactly the file a hostile name names.
#include "ShellTestSupport.h"

#include "platform/core/Process.h"
#include "tessaray/remote/shell/TYUUCode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <grp.h>
#include <pwd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace {

using namespace shelltest;
using platform::Value;
namespace fs = std::filesystem;

const char* const kToolsMissing =
    "sharutils, gzip, tar or zip is not installed (scripts/install-deps test installs them)";

// The table uses P for text the shell should read as it stands, such as a command with its flags
// ("df -Pk") or a mode, and Q for paths and names that must reach a command as one word.
// Exchanging them changes what the shell sees: P("echo custom") runs echo, while quoted it would
// be one word.
TYPlainText P(const std::string& text) { return TYPlainText(text); }
BourneWord Q(const std::string& text) { return bourneString(text); }

// A file that cannot be opened gives an empty text, the same as an empty file; where that matters
// the checks also ask whether the name exists.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool exists(const std::string& path) {
    struct stat st;
    // lstat looks at the name itself, so a symbolic link counts as existing even when its target
    // is gone.
    return ::lstat(path.c_str(), &st) == 0;
}

// Only a failure to start is reported here. A program that starts and then fails goes unnoticed
// until its product is used; in prepare, that is when copy_file throws because the archive is not
// there.
std::string run(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder) {
    platform::Process::Options options;
    options.program = program;
    options.arguments = arguments;
    options.input = platform::Process::Stream::null();
    options.output = platform::Process::Stream::pipe();
    options.error = platform::Process::Stream::null();
    options.workingDirectory = folder;
    const auto result = platform::Process::run(options, "");
    EXPECT_TRUE(result.started) << program << ": " << result.errorText;
    return result.output;
}

std::string dataText(const Value& reply) {
    // A marker text instead of a failure lets this be used in the messages of checks that may have
    // received another kind of reply.
    if (!reply.isData()) return "(not data)";
    const auto& bytes = reply.dataValue();
    return std::string(bytes.begin(), bytes.end());
}

// The bytes of a uuencoded reply (text before "begin" dropped), or "(none)".
std::string uudecoded(std::string reply) {
    const std::size_t begin = reply.find("begin ");
    if (begin == std::string::npos) return "(none)";
    const std::size_t body = reply.find('\n', begin);
    if (body == std::string::npos) return "(none)";
    // The body starts after the whole begin line, so its mode and name do not matter. Decoding
    // writes into the same buffer, which works because four characters become at most three bytes,
    // and end marks where the result stops. A decode that does not report the stream's end gives
    // "(none)", so a stream cut short is not taken for a short file.
    std::vector<std::uint8_t> bytes(reply.begin() + static_cast<std::ptrdiff_t>(body + 1), reply.end());
    std::uint8_t* end = nullptr;
    if (decode(bytes.data(), static_cast<std::ptrdiff_t>(bytes.size()), nullptr, nullptr, nullptr, &end, nullptr) !=
        kUUDecodeEnd)
        return "(none)";
    return std::string(bytes.data(), end);
}

// Lines of a text, without the one holding the prompt.
std::vector<std::string> replyLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(TYRexecFileSystemRep::kPrompt) == std::string::npos) lines.push_back(line);
    return lines;
}

// Takes text and data replies alike. An empty reply or one of another kind counts as no zero, so
// silence is not mistaken for success.
bool firstZero(const Value& reply) {
    const std::string text = reply.isString() ? reply.asString() : reply.isData() ? dataText(reply) : "";
    return !text.empty() && text[0] == '0';
}

// The names another user of the host can give files.
const std::vector<std::string>& hostileNames() {
    // The names cover an option, zsh's =command expansion, the home folder's sign, a blank, a
    // quote, a command substitution, a line end and bytes that are not UTF-8. The tests also
    // append "2", "3" and ".tybbackup" to them, so a new name must leave room for a suffix and
    // must not clash with the files prepare makes.
    static const std::vector<std::string> names{"-rf", "=ls", "~", "a b", "a'b", "$(x)", "a\nb", "\xE9t\xE9"};
    return names;
}

// Call prepare before open: it removes and recreates home, which is the folder the shell is
// started in.
class ShellTemplates : public ShellSiteFixture {
protected:
    std::string home;   // the shell's working folder and HOME
    std::string work;   // the prepared folder
    void SetUp() override {
        ShellSiteFixture::SetUp();
        home = scratchFolder();
        ASSERT_FALSE(home.empty());
    }

    // A fresh prepared folder: plain (a file), dir/inner, link -> plain,
    // data.gz, arch.tar, arch.tar.gz, arch.zip (each archive holding t1).
    void prepare() {
        // The error code form keeps a failed removal from throwing.
        std::error_code ec;
        fs::remove_all(home, ec);
        fs::create_directories(home + "/work/dir");
        work = home + "/work";
        writeFile(work + "/plain", "hello\n");
        writeFile(work + "/dir/inner", "inner\n");
        // The target is the relative name "plain", which is what the listing check expects after
        // the arrow. Renaming plain later leaves this link dangling.
        ASSERT_EQ(::symlink("plain", (work + "/link").c_str()), 0);
        // The archives are made in a side folder that is removed again. Neither t1 nor data is
        // then in the prepared folder, so finding them there later shows that a template unpacked
        // them. Working inside src also keeps folder names out of the archives.
        const std::string src = home + "/src";
        fs::create_directories(src);
        writeFile(src + "/t1", "archived\n");
        writeFile(src + "/data", "payload\n");
        // gzip replaces data with data.gz, and -n leaves the original name and time out of it.
        run(ShellPath("gzip"), {"-n", "data"}, src);
        run(ShellPath("tar"), {"cf", "arch.tar", "t1"}, src);
        run(ShellPath("tar"), {"czf", "arch.tar.gz", "t1"}, src);
        run(ShellPath("zip"), {"-q", "arch.zip", "t1"}, src);
        for (const char* name : {"data.gz", "arch.tar", "arch.tar.gz", "arch.zip"})
            fs::copy_file(src + "/" + name, work + "/" + name);
        fs::remove_all(src);
    }

    // A session of the shell, started in home.
    struct Shell {
        // Members are destroyed in reverse order, so this struct lets go of the session and the
        // site before the server they talk to ends. Keep the server first.
        std::unique_ptr<RexecTestServer> server;
        Ref<TYRexecFileSystemRep> site;
        Ref<TYRemoteFileHandle> session;
    };
    Shell open(const std::string& shell) {
        Shell s;
        RexecTestServer::Options options;
        options.shell = shell;
        options.home = home;
        s.server = startServer(options);
        // A failed start returns a Shell without a session, so callers must check session before
        // they run a command.
        if (!s.server) return s;
        s.site = shellSite(s.server->Port(), options);
        std::string error;
        s.session = openSession(s.site, &error);
        EXPECT_TRUE(s.session) << error;
        return s;
    }

    // Runs one template on the open session and returns the runner's code. The reply is cleared
    // first, so a template that yields nothing cannot pass on the reply of the one before.
    static int runT(const Shell& s, const std::string& command, const CommandParser::Arguments& args, Value* reply) {
        *reply = Value();
        return CommandParser::runWithConnection(s.site, s.session, reply, 0, command, args);
    }
};

// Every template of the file, its arguments as its caller passes them, and
// what the caller reads of the reply.
struct TemplateCase {
    std::string command;
    // A function rather than a fixed list, because the folder is known only when the test runs. It
    // is called just before its template, so some rows also use it to put the files they need in
    // place.
    std::function<CommandParser::Arguments(const std::string& work)> args;
    // Checks the runner's result and the reply; may look at the folder.
    std::function<void(int result, const Value& reply, const std::string& work)> check;
};

// The rows run in this order on one session and one folder, and many use what earlier ones left.
// For example, plain becomes renamed, moves to dir/renamed and is copied to dir/copy, made/ln then
// links to that copy, and afterwards made is deleted and dir goes to the trash. Moving or removing
// a row can therefore break later ones.
std::vector<TemplateCase> templateTable(const std::string& uuencode, const std::string& uudecode) {
    const auto none = [](const std::string&) { return CommandParser::Arguments{}; };
    const auto path = [](const std::string& name) {
        // Gives the same full path twice, as the templates using this helper take it. The name is
        // captured by value because the returned function outlives this call.
        return [name](const std::string& w) { return CommandParser::Arguments{Q(w + "/" + name), Q(w + "/" + name)}; };
    };
    const auto code = [](int expected) {
        return [expected](int result, const Value&, const std::string&) { EXPECT_EQ(result, expected); };
    };
    // The outcome the caller reads is the first character of a text reply, where 0 means success.
    // The runner's code is checked separately and does not stand in for it.
    const auto zeroFirst = [](bool expected) {
        return [expected](int result, const Value& reply, const std::string&) {
            EXPECT_EQ(result, kCommandOK);
            EXPECT_TRUE(reply.isString());
            EXPECT_EQ(firstZero(reply), expected) << (reply.isString() ? reply.asString() : "");
        };
    };
    // A command that printed nothing still gives one byte of data, so a size of 1, not 0, is what
    // silence looks like.
    const auto emptyData = [](int result, const Value& reply, const std::string&) {
        EXPECT_EQ(result, kCommandOK) << dataText(reply);
        ASSERT_TRUE(reply.isData());
        EXPECT_EQ(reply.dataValue().size(), 1u) << dataText(reply);
    };
    // Archive templates: a reply of two bytes or more is error text.
    const auto quietData = [](int result, const Value& reply, const std::string&) {
        EXPECT_EQ(result, kCommandOK);
        ASSERT_TRUE(reply.isData());
        EXPECT_LT(reply.dataValue().size(), 2u) << dataText(reply);
    };
    // The runner reads no reply for the stream templates, so kCommandFailed is the expected result
    // here and not an error.
    const auto sent = [](int result, const Value&, const std::string&) { EXPECT_EQ(result, kCommandFailed); };
    // Runs two checks on the same reply and can be nested for three. A fatal ASSERT in the first
    // leaves only that check, so the second still runs and reports.
    const auto both = [](auto a, auto b) {
        return [a, b](int result, const Value& reply, const std::string& w) {
            a(result, reply, w);
            b(result, reply, w);
        };
    };
    // With an empty content only the existence of the name is checked, which makes this usable for
    // folders as well.
    const auto file = [](const std::string& name, const std::string& content) {
        return [name, content](int, const Value&, const std::string& w) {
            EXPECT_TRUE(exists(w + "/" + name)) << name;
            if (!content.empty()) {
                EXPECT_EQ(readFile(w + "/" + name), content) << name;
            }
        };
    };
    const auto gone = [](const std::string& name) {
        return [name](int, const Value&, const std::string& w) { EXPECT_FALSE(exists(w + "/" + name)) << name; };
    };
    // Checks the kind of the reply before reading it; the fatal ASSERT keeps asString from being
    // called on a reply of another kind. The next helper does the same for data.
    const auto text = [](const std::function<void(const std::string&)>& f) {
        return [f](int result, const Value& reply, const std::string&) {
            EXPECT_EQ(result, kCommandOK);
            ASSERT_TRUE(reply.isString());
            f(reply.asString());
        };
    };
    const auto data = [](const std::function<void(const std::string&)>& f) {
        return [f](int result, const Value& reply, const std::string&) {
            EXPECT_EQ(result, kCommandOK);
            ASSERT_TRUE(reply.isData());
            f(dataText(reply));
        };
    };
    // Returns its argument unchanged. Its use is to convert a lambda to the function type of the
    // args field.
    const auto args = [](std::function<CommandParser::Arguments(const std::string&)> f) { return f; };
    const std::string ls = ShellPath("ls");
    // The owner and group templates are given the test's own user and group, so they ask for no
    // change that would need root.
    const std::string user = ::getpwuid(::geteuid())->pw_name, group = ::getgrgid(::getegid())->gr_name;

    std::vector<TemplateCase> t;
    t.push_back({"initcommand", none, code(kCommandOK)});
    // The tag comes back in the answer, which ties the reply to this very command and not to
    // leftover output.
    t.push_back({"alivetest", args([](const std::string&) { return CommandParser::Arguments{P("x1")}; }),
                 text([](const std::string& s) { EXPECT_EQ(s, "alive.x1\n"); })});
    t.push_back({"ostype", none, text([](const std::string& s) { EXPECT_EQ(s, "Linux\n"); })});
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // reply begins with "uid=". Other rows use the same form.
    t.push_back({"isroottest", none, data([](const std::string& s) { EXPECT_EQ(s.rfind("uid=", 0), 0u) << s; })});
    t.push_back({"findhomedir", none, text([](const std::string&) {})});   // checked against home below
    t.push_back({"findsearchpath", none,
                 text([](const std::string& s) { EXPECT_NE(s.find("PATH=/"), std::string::npos) << s; })});
    t.push_back({"setsearchpath",
                 args([](const std::string&) { return CommandParser::Arguments{Q("/usr/local/bin:/usr/bin:/bin")}; }),
                 code(kCommandOK)});
    t.push_back(
        {"shcompatibility", args([](const std::string&) { return CommandParser::Arguments{P("")}; }), zeroFirst(true)});
    // Shells describe their own type command in different words, so either phrase is accepted.
    t.push_back({"checktype", none, text([](const std::string& s) {
                     EXPECT_TRUE(s.find("shell builtin") != std::string::npos || s.find("whence") != std::string::npos)
                         << s;
                 })});
    t.push_back({"type", args([](const std::string&) { return CommandParser::Arguments{P("ls")}; }),
                 text([ls](const std::string& s) {
                     // The path is the last word of the last line: "ls is /usr/bin/ls" gives it
                     // directly. From bash's hashed form the 13 characters "(/usr/bin/ls)" lose
                     // their brackets and leave 11. A line without a blank is taken whole, because
                     // npos + 1 is 0.
                     const auto lines = replyLines(s);
                     ASSERT_FALSE(lines.empty());
                     // bash answers "ls is hashed (/usr/bin/ls)" once it ran ls.
                     std::string last = lines.back().substr(lines.back().rfind(' ') + 1);
                     if (last.size() > 2 && last.front() == '(' && last.back() == ')')
                         last = last.substr(1, last.size() - 2);
                     EXPECT_EQ(last, ls) << s;
                 })});
    t.push_back({"test", path("link"), zeroFirst(true)});
    t.push_back({"testfile", path("plain"), zeroFirst(true)});
    // The file holds "hello" and a line end, 6 bytes. The reply must be a number, not the text
    // "6".
    t.push_back({"filesize", args([](const std::string& w) { return CommandParser::Arguments{Q(w + "/plain")}; }),
                 [](int result, const Value& reply, const std::string&) {
                     EXPECT_EQ(result, kCommandOK);
                     EXPECT_EQ(reply, Value(6));
                 }});
    t.push_back({"testdirectory", path("dir"), zeroFirst(true)});
    // The folder made here is used again: linkfile puts a link into it and deletefile then removes
    // it with its content.
    t.push_back({"createdirectory", path("made"), both(code(kCommandOK), file("made", ""))});
    // The reply must be the line of the root folder itself and not its content, hence the "dr" at
    // the start and the lone slash as the name.
    t.push_back({"lsflagtest", args([ls](const std::string&) {
                     return CommandParser::Arguments{Q(ls), P("-la")};
                 }),
                 data([](const std::string& s) {
                     EXPECT_EQ(s.rfind("dr", 0), 0u) << s;
                     EXPECT_NE(s.find(" /\n"), std::string::npos) << s;
                 })});
    // The probe's scratch file must not stay behind, or it would turn up in the user's folder.
    t.push_back({"modifydate_test", args([](const std::string& w) {
                     return CommandParser::Arguments{Q(w), Q("_ty___11___"), P("-t 199703011201.01"), Q("_ty___11___"),
                                                     Q("_ty___11___")};
                 }),
                 both(zeroFirst(true), gone("_ty___11___"))});
    t.push_back(
        {"dftest", args([](const std::string&) { return CommandParser::Arguments{P("df -Pk")}; }), code(kCommandOK)});
    // The same command passes dftest and must fail here, because -P keeps each file system on one
    // line and the long form looks for the figures on the line after.
    t.push_back({"longdftest", args([](const std::string&) { return CommandParser::Arguments{P("df -Pk")}; }),
                 code(kCommandFailed)});
    t.push_back({"dftypeflagt", none, zeroFirst(true)});
    t.push_back({"dftypeflagF", none, text([](const std::string&) {})});   // GNU df also takes -F
    t.push_back({"filesystemlist", args([](const std::string&) {
                     return CommandParser::Arguments{P("df -Pk"), P("")};
                 }),
                 text([](const std::string& s) {
                     const auto lines = replyLines(s);
                     ASSERT_GE(lines.size(), 2u) << s;
                     bool root = false;
                     for (std::size_t i = 1; i < lines.size(); ++i)
                         root = root || lines[i].substr(lines[i].rfind(' ') + 1) == "/";
                     EXPECT_TRUE(root) << s;
                 })});
    t.push_back({"finddusize", args([](const std::string& w) {
                     const BourneWord p = Q(w + "/dutest7");
                     return CommandParser::Arguments{p, p, P("4095"), p, p, p};
                 }),
                 [](int result, const Value& reply, const std::string& w) {
                     EXPECT_EQ(result, kCommandOK);
                     ASSERT_TRUE(reply.isArray());
                     // The reply is an array of lines, of which only the one naming the scratch
                     // file counts. It must start with the size 4 and a tab. If no line names the
                     // file, found stays empty and the check fails.
                     std::string found;
                     for (const auto& line : reply.asArray())
                         if (line.asString().find(w + "/dutest7") != std::string::npos) found = line.asString();
                     EXPECT_EQ(found.rfind("4\t", 0), 0u) << found;
                     EXPECT_FALSE(exists(w + "/dutest7"));
                 }});
    // The line end put in front lets the first line match like the others, so the group is
    // compared as a whole line and "staff" would not be found in "staff2".
    t.push_back({"getallgroups", none, data([group](const std::string& s) {
                     EXPECT_NE(("\n" + s).find("\n" + group + "\n"), std::string::npos) << s;
                 })});
    t.push_back({"getgroups", none, data([](const std::string& s) { EXPECT_FALSE(s.empty()); })});
    // Only the first two bytes are compared, since a data reply has a byte more at its end. The
    // folder change lasts for the session, and later rows that pass bare names such as "data" or
    // "t1.tar.gz" depend on it.
    t.push_back({"cdtodir", args([](const std::string& w) { return CommandParser::Arguments{Q(w)}; }),
                 data([](const std::string& s) { EXPECT_EQ(s.substr(0, 2), std::string("0\n")) << s; })});
    // After cdtodir the session works in the prepared folder.
    t.push_back({"filelist", args([ls, uuencode](const std::string&) {
                     return CommandParser::Arguments{Q(ls), P("-la"), P(""), Q(uuencode)};
                 }),
                 data([](const std::string& s) {
                     const std::string listing = uudecoded(s);
                     EXPECT_EQ(listing.rfind("total ", 0), 0u) << listing;
                     EXPECT_NE(listing.find(" plain\n"), std::string::npos) << listing;
                     EXPECT_NE(listing.find(" link -> plain\n"), std::string::npos) << listing;
                 })});
    // Here a single entry is listed: "inner" in "dir" gives one line for a regular file. The test
    // of hostile names uses the same template on links.
    t.push_back({"linkresolve", args([ls, uuencode](const std::string& w) {
                     return CommandParser::Arguments{Q(w), Q("dir"), Q(ls), P("-la"), P("d"), Q("inner"), Q(uuencode)};
                 }),
                 data([](const std::string& s) {
                     const std::string line = uudecoded(s);
                     EXPECT_EQ(line.rfind("-rw", 0), 0u) << line;
                     EXPECT_NE(line.find(" inner\n"), std::string::npos) << line;
                 })});
    // A symbolic link is answered with "@"; the test of hostile names shows that a plain file gets
    // "no".
    t.push_back({"checklink", args([](const std::string& w) {
                     return CommandParser::Arguments{Q(w), Q("link")};
                 }),
                 text([](const std::string& s) { EXPECT_EQ(s, "@\n"); })});
    // The mode is sent as octal digits, so "640" must become 0640. The mask 07777 drops the file
    // type from st_mode and keeps the permission, set-id and sticky bits.
    t.push_back({"setpermissions", args([](const std::string& w) {
                     return CommandParser::Arguments{Q(w), P(""), P("640"), Q("plain")};
                 }),
                 both(emptyData, [](int, const Value&, const std::string& w) {
                     struct stat st;
                     ASSERT_EQ(::stat((w + "/plain").c_str(), &st), 0);
                     EXPECT_EQ(st.st_mode & 07777, 0640u);
                 })});
    // From here on plain exists only as renamed, which movefile and copyfile pick up, and link has
    // no target any more.
    t.push_back({"changename", args([](const std::string& w) {
                     return CommandParser::Arguments{Q(w), Q("plain"), Q("renamed")};
                 }),
                 both(emptyData, both(file("renamed", "hello\n"), gone("plain")))});
    t.push_back({"findsize", args([](const std::string& w) { return CommandParser::Arguments{Q(w + "/dir")}; }),
                 text([](const std::string& s) {
                     EXPECT_TRUE(!s.empty() && std::isdigit(static_cast<unsigned char>(s[0]))) << s;
                 })});
    t.push_back({"movefile", args([](const std::string& w) {
                     return CommandParser::Arguments{Q(w), Q("renamed"), Q(w + "/dir")};
                 }),
                 both(emptyData, both(file("dir/renamed", "hello\n"), gone("renamed")))});
    t.push_back({"copyfile", args([](const std::string& w) {
                     return CommandParser::Arguments{Q(w + "/dir"), Q("renamed"), Q("copy")};
                 }),
                 both(emptyData, file("dir/copy", "hello\n"))});
    // Reading made/ln follows the link, so finding "hello" shows that it leads to dir/copy. This
    // row has to run while both folders still exist.
    t.push_back({"linkfile", args([](const std::string& w) {
                     return CommandParser::Arguments{Q(w + "/dir/copy"), Q(w + "/made/ln")};
                 }),
                 both(emptyData, file("made/ln", "hello\n"))});
    // Success is the text "1", and the folder goes although it still holds the link made above.
    t.push_back({"deletefile", args([](const std::string& w) {
                     const BourneWord n = Q("made");
                     return CommandParser::Arguments{Q(w), n, n, n, n};
                 }),
                 both(text([](const std::string& s) { EXPECT_EQ(s, "1\n"); }), gone("made"))});
    // Success is an empty reply here, unlike the "1" of deletefile.
    t.push_back({"movefiletotrash", args([](const std::string& w) {
                     const BourneWord n = Q("dir");
                     return CommandParser::Arguments{Q(w), n, n, n, n, n};
                 }),
                 both(text([](const std::string& s) { EXPECT_EQ(s, ""); }), gone("dir"))});
    // The link dangles by now, because plain was renamed. The row still expects silence, so the
    // change must apply to the link itself and not fail for want of a target.
    t.push_back({"setgroup", args([group](const std::string& w) {
                     return CommandParser::Arguments{Q(w), Q(ShellPath("chgrp")), P("-R"), Q(group), Q("link")};
                 }),
                 emptyData});
    t.push_back({"setowner", args([user](const std::string& w) {
                     return CommandParser::Arguments{Q(w), Q(ShellPath("chown")), P(""), Q(user), Q("data.gz")};
                 }),
                 emptyData});
    t.push_back({"setownergroup", args([user, group](const std::string& w) {
                     return CommandParser::Arguments{Q(w),     Q(ShellPath("chown")), P("-R"), Q(user), Q(group),
                                                     Q("link")};
                 }),
                 text([](const std::string& s) { EXPECT_EQ(s, ""); })});
    t.push_back({"newfile", args([](const std::string& w) { return CommandParser::Arguments{Q(w + "/empty")}; }),
                 both(emptyData, file("empty", ""))});
    t.push_back({"newfolder", args([](const std::string& w) { return CommandParser::Arguments{Q(w + "/folder")}; }),
                 both(emptyData, file("folder", ""))});
    for (const char* df : {"df", "longdf"}) {
        // Both forms get the same command. Its first character is a digit for df; for longdf it is
        // not, or there is no text at all.
        const bool isLong = std::string(df) == "longdf";
        t.push_back({df, args([](const std::string& w) {
                         return CommandParser::Arguments{P("df -Pk"), Q(w)};
                     }),
                     text([isLong](const std::string& s) {
                         // The short form reads the line df -P prints; the long one the line after it.
                         EXPECT_EQ(!s.empty() && std::isdigit(static_cast<unsigned char>(s[0])), !isLong) << s;
                     })});
    }
    // The folder is not used by quietData, so an empty text is passed for it.
    const auto quiet = [quietData](int result, const Value& reply) { quietData(result, reply, ""); };
    // Packs the t1 that the expansion row before it left behind. The erasing form takes the name
    // once more as the file to remove, and its check wants t1 gone, while the other form must keep
    // it. The finished archive is unlinked, so the next packing row cannot pass on an old one.
    const auto archive = [quiet](const std::string& command, bool erase) {
        return TemplateCase{command,
                            [erase](const std::string& w) {
                                CommandParser::Arguments a{Q(w),    Q(ShellPath("tar")),  P("cf"),
                                                           Q("t1"), Q(ShellPath("gzip")), Q("t1.tar.gz")};
                                if (erase) a.push_back(Q("t1"));
                                return a;
                            },
                            [erase, quiet](int result, const Value& reply, const std::string& w) {
                                quiet(result, reply);
                                EXPECT_TRUE(exists(w + "/t1.tar.gz"));
                                EXPECT_EQ(exists(w + "/t1"), !erase);
                                ::unlink((w + "/t1.tar.gz").c_str());
                            }};
    };
    // Each archive is expanded (giving t1), then t1 is packed again.
    const auto expand = [&](const std::string& command, CommandParser::Arguments (*a)(const std::string&),
                            const std::string& archiveName, bool erase) {
        // Builds a row that expands one archive and then checks the result: data.gz must give
        // data, the others t1. The closure copies what it needs because the row outlives this
        // call. The flag erase says whether the archive itself must be gone afterwards.
        return TemplateCase{command, a, [=](int result, const Value& reply, const std::string& w) {
                                quietData(result, reply, w);
                                EXPECT_EQ(readFile(w + "/" + (archiveName == "data.gz" ? "data" : "t1")),
                                          archiveName == "data.gz" ? "payload\n" : "archived\n");
                                EXPECT_EQ(exists(w + "/" + archiveName), !erase) << archiveName;
                            }};
    };
    // The form that keeps arch.zip comes before the one that deletes it, as both need the archive;
    // the tar rows are ordered the same way. Among the zip and tar expansions only this row and
    // unarchive_file start without a t1. The others meet one already there and must get past it
    // quietly.
    t.push_back(expand(
        "unzip_file",
        [](const std::string& w) {
            return CommandParser::Arguments{Q(w), Q("arch.zip"), Q(ShellPath("unzip")), Q("arch.zip")};
        },
        "arch.zip", false));
    t.push_back(archive("archive_compress_file", false));
    t.push_back(expand(
        "unzip_file_delete",
        [](const std::string& w) {
            return CommandParser::Arguments{Q(w), Q("arch.zip"), Q(ShellPath("unzip")), Q("arch.zip"), Q("arch.zip")};
        },
        "arch.zip", true));
    // Removes t1, so the unarchive_file row after it has to bring the file back from the archive.
    t.push_back(archive("archive_compress_erase_file", true));
    t.push_back(expand(
        "unarchive_file",
        [](const std::string& w) {
            return CommandParser::Arguments{Q(w), Q("arch.tar"), Q(ShellPath("tar")), P("xf"), Q("arch.tar")};
        },
        "arch.tar", false));
    t.push_back(expand(
        "unarchive_file_delete",
        [](const std::string& w) {
            return CommandParser::Arguments{Q(w),    Q("arch.tar"), Q(ShellPath("tar")),
                                            P("xf"), Q("arch.tar"), Q("arch.tar")};
        },
        "arch.tar", true));
    t.push_back(expand(
        "uncompress_unarchive_file",
        [](const std::string& w) {
            return CommandParser::Arguments{
                Q(w), Q("arch.tar.gz"), Q(ShellPath("gunzip")), Q("arch.tar.gz"), Q(ShellPath("tar")), P("xf")};
        },
        "arch.tar.gz", false));
    t.push_back(expand(
        "uncompress_unarchive_file_delete",
        [](const std::string& w) {
            return CommandParser::Arguments{
                Q(w),    Q("arch.tar.gz"), Q(ShellPath("gunzip")), Q("arch.tar.gz"), Q(ShellPath("tar")),
                P("xf"), Q("arch.tar.gz")};
        },
        "arch.tar.gz", true));
    // The template takes its program as an argument, and here that is gunzip, so the row unpacks.
    // gunzip replaces data.gz with data, hence the true for erase. The backup rows and both
    // cat_file_to_local rows need that data file.
    t.push_back(expand(
        "compress_file",
        [](const std::string& w) {
            return CommandParser::Arguments{Q(w), Q(ShellPath("gunzip")), Q("data.gz")};
        },
        "data.gz", true));
    // A backup moves the file aside; restoring brings it back over a new one.
    t.push_back({"backup_file", args([](const std::string& w) {
                     return CommandParser::Arguments{Q(w), Q("data.tybbackup"), Q("data"), Q("data.tybbackup")};
                 }),
                 both(zeroFirst(true), both(gone("data"), file("data.tybbackup", "payload\n")))});
    t.push_back({"restore_backup", args([](const std::string& w) {
                     // Plays the half-written new file. It is written when the arguments are
                     // built, after backup_file has moved the old data aside, and the check wants
                     // "payload" back in its place. The bare names work because the session is in
                     // the prepared folder.
                     writeFile(w + "/data", "partial");
                     return CommandParser::Arguments{Q("data"), Q("data.tybbackup"), Q("data"), Q("data.tybbackup")};
                 }),
                 both(text([](const std::string&) {}), both(file("data", "payload\n"), gone("data.tybbackup")))});
    // The stream templates only send their line; the caller reads the session.
    t.push_back({"local_to_remote_start",
                 args([uudecode](const std::string&) { return CommandParser::Arguments{Q(uudecode)}; }), sent});
    // Sends data through gzip and the encoder; the next row sends it through the encoder alone.
    // The test reads each stream after the check and decodes it.
    t.push_back({"cat_file_to_local", args([uuencode](const std::string&) {
                     return CommandParser::Arguments{Q(ShellPath("gzip")), Q("TY__1_1_ERRORS"), Q("data"), Q(uuencode),
                                                     Q("f-o_++_o-f")};
                 }),
                 sent});
    t.push_back({"cat_file_to_local_unc", args([uuencode](const std::string&) {
                     return CommandParser::Arguments{Q(uuencode), Q("data"), Q("f-o_++_o-f")};
                 }),
                 sent});
    // Finishing an upload: the scratch file becomes the target with its mode
    // (and date), uncompressed on the way where it came compressed.
    const auto finish = [](const std::string& command, bool compressed, bool dated) {
        // Builds the four finishing rows from two switches. The file setup happens while the
        // arguments are made, so each row starts with its own scratch file.
        return TemplateCase{command,
                            [compressed, dated](const std::string& w) {
                                if (compressed) {
                                    writeFile(w + "/TY__9TMP__TY", "finished\n");
                                    // gzip with this suffix replaces TY__9TMP__TY by
                                    // TY__9TMP__TY.Z. Both branches so end with the same scratch
                                    // name, but only here is its content compressed.
                                    run(ShellPath("gzip"), {"-S", ".Z", "TY__9TMP__TY"}, w);
                                } else {
                                    writeFile(w + "/TY__9TMP__TY.Z", "finished\n");
                                }
                                // Here t is the scratch file, tb the name gunzip leaves once the
                                // suffix is off, e the file for error text and n the target. The
                                // lists below follow the order in which the templates use them,
                                // and the dated forms add the date and the target at the end.
                                const BourneWord t = Q("TY__9TMP__TY.Z"), n = Q("final"), tb = Q("TY__9TMP__TY"),
                                                 e = Q("TY__9_9_ERRORS");
                                CommandParser::Arguments a;
                                if (compressed)
                                    a = {t, Q(ShellPath("gunzip")), t, e, tb, n, tb, P("751"), n};
                                else
                                    a = {t, t, n, t, P("751"), n};
                                if (dated) a.insert(a.end(), {P("-t 199703011201.01"), n});
                                return a;
                            },
                            [dated](int result, const Value&, const std::string& w) {
                                EXPECT_EQ(result, kCommandOK);
                                EXPECT_EQ(readFile(w + "/final"), "finished\n");
                                struct stat st;
                                ASSERT_EQ(::stat((w + "/final").c_str(), &st), 0);
                                // The scratch file was created without execute bits, so 0751 can
                                // only come from the template setting the mode.
                                EXPECT_EQ(st.st_mode & 07777, 0751u);
                                if (dated) {
                                    // The fields count years from 1900 and months from 0, so 97, 2
                                    // and 1 mean 1 March 1997, the same moment as 199703011201.01
                                    // in the arguments. With tm_isdst at -1 mktime works out
                                    // daylight saving itself. Both sides use local time, so the
                                    // shell and the test must share a time zone.
                                    std::tm local{};
                                    local.tm_year = 97, local.tm_mon = 2, local.tm_mday = 1;
                                    local.tm_hour = 12, local.tm_min = 1, local.tm_sec = 1, local.tm_isdst = -1;
                                    EXPECT_EQ(st.st_mtime, std::mktime(&local)) << "1997-03-01 12:01:01 local time";
                                }
                                // Neither scratch name may remain. The target is then unlinked as
                                // well, so the next finishing row starts without one.
                                EXPECT_FALSE(exists(w + "/TY__9TMP__TY.Z"));
                                EXPECT_FALSE(exists(w + "/TY__9TMP__TY"));
                                ::unlink((w + "/final").c_str());
                            }};
    };
    t.push_back(finish("remote_to_remote_end", false, false));
    t.push_back(finish("remote_to_remote_moddate", false, true));
    t.push_back(finish("remote_to_remote_uncompress", true, false));
    t.push_back(finish("remote_to_remote_uncompress_moddate", true, true));
    t.push_back({"custom_string", args([](const std::string&) { return CommandParser::Arguments{P("echo custom")}; }),
                 text([](const std::string& s) { EXPECT_EQ(s, "custom\n"); })});
    // The error file is written while the arguments are built. The template prints it and removes
    // it, so the same trouble is not reported twice.
    t.push_back({"get_remote_error_file", args([](const std::string& w) {
                     writeFile(w + "/TY__1_1_ERRORS", "gzip: trouble\n");
                     return CommandParser::Arguments{Q("TY__1_1_ERRORS"), Q("TY__1_1_ERRORS")};
                 }),
                 both(text([](const std::string& s) { EXPECT_EQ(s, "gzip: trouble\n"); }), gone("TY__1_1_ERRORS"))});
    return t;
}

// The long walks through every template run once per shell, each a test of its own.
class ShellTemplatesPerShell : public ShellTemplates, public ::testing::WithParamInterface<std::string> {};
// The parameter is the shell's short name, which also becomes the test's name suffix; the path is
// looked up inside the test. A shell that is not installed is then a skipped test under its own
// name.
INSTANTIATE_TEST_SUITE_P(Shells, ShellTemplatesPerShell, ::testing::ValuesIn(kTestShellNames),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST_P(ShellTemplatesPerShell, EveryTemplateGivesItsCallerTheReplyKindItReads) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    const std::string uuencode = ShellPath("uuencode"), uudecode = ShellPath("uudecode");
    REQUIRE_REAL_PEER(!uuencode.empty() && !uudecode.empty() && !ShellPath("zip").empty() &&
                          !ShellPath("gzip").empty() && !ShellPath("tar").empty(),
                      kToolsMissing);
    // The table covers the file: a template added or dropped shows here.
    auto templates = TYFileSystemRep::dictForOS("DEFAULT");
    // This comparison comes before the check for the shell, so it is made even where that shell is
    // missing. The fixed count also catches a template dropped from the file and the table
    // together, which the two sets alone would not show. Adding a template means a new row and a
    // new count.
    std::set<std::string> inFile;
    for (const auto& [name, fields] : templates["Commands"].asDictionary()) inFile.insert(name);
    const auto table = templateTable(uuencode, uudecode);
    std::set<std::string> inTable;
    for (const auto& c : table) inTable.insert(c.command);
    EXPECT_EQ(inFile.size(), 64u);
    EXPECT_EQ(inTable, inFile);

    const std::string shell = TestShell(GetParam());
    if (shell.empty()) GTEST_SKIP() << GetParam() << " is not installed";
    // Must come before open, since it recreates the folder the shell starts in.
    prepare();
    auto s = open(shell);
    ASSERT_TRUE(s.session);
    for (const auto& c : table) {
        SCOPED_TRACE(c.command);
        Value reply;
        // The arguments are built before the runner is called, so files a row writes there are in
        // place when its template runs.
        const int result = runT(s, c.command, c.args(work), &reply);
        c.check(result, reply, work);
        // The table knows only the prepared folder, so the home folder's reply is compared here.
        if (c.command == "findhomedir") {
            EXPECT_EQ(reply.isString() ? reply.asString() : "", home + "\n");
        }
        // The command has to be asked for as well as the result, because longdftest also gives
        // kCommandFailed, and there no stream follows.
        if (result == kCommandFailed &&
            (c.command == "local_to_remote_start" || c.command.rfind("cat_file_to_local", 0) == 0)) {
            // The stream follows on the session; the caller reads it.
            if (c.command == "local_to_remote_start") {
                // The smallest complete upload: the begin line, one line for the 5 bytes of
                // "hello", the lone backquote that marks an empty last line, "end" and the
                // here-document's delimiter. The file up lands in the prepared folder, where
                // cdtodir left the session.
                std::uint8_t line[uuEncodedLineSize(5)];
                const int size = uuEncodeLine(reinterpret_cast<const std::uint8_t*>("hello"), 5, line);
                const std::string stream = "begin 600 up\n" + std::string(line, line + size) + "`\nend\nDDDendDDD\n";
                ASSERT_EQ(s.session->writeBytes(stream.data(), static_cast<unsigned>(stream.size())),
                          static_cast<int>(stream.size()));
            }
            std::string text, error;
            // The stream has to be read up to the prompt before the loop goes on, or the next
            // template would get this output as its reply. That is why a failure here is fatal.
            ASSERT_EQ(CommandParser::readTillPrompt(s.session, TYRexecFileSystemRep::kPrompt,
                                                    platform::TextEncoding::UTF8, &text, &error),
                      kCommandOK)
                << error;
            if (c.command == "local_to_remote_start") {
                EXPECT_EQ(readFile(work + "/up"), "hello") << text;
            } else if (c.command == "cat_file_to_local_unc") {
                EXPECT_EQ(uudecoded(text), "payload\n") << text;
            } else {
                EXPECT_EQ(uudecoded(text).substr(0, 2), std::string("\x1f\x8b")) << text;   // gzip data
            }
        }
    }
}

// The templates that take names act on exactly the file each hostile name
// names, and on nothing else in the folder.
TEST_P(ShellTemplatesPerShell, NamesReachTheTemplatesAsExactlyThatFile) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    const std::string uuencode = ShellPath("uuencode");
    REQUIRE_REAL_PEER(!uuencode.empty(), kToolsMissing);
    const std::string ls = ShellPath("ls");
    // Collects the names of one folder without going into subfolders. As sets, two listings
    // compare equal whatever order the entries come in.
    const auto listing = [](const std::string& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    };
    const std::string shell = TestShell(GetParam());
    if (shell.empty()) GTEST_SKIP() << GetParam() << " is not installed";
    prepare();
    auto s = open(shell);
    ASSERT_TRUE(s.session);
    // Taken once, after prepare. Each name must bring the folder back to this state, so the loop's
    // rounds do not depend on each other.
    const std::set<std::string> before = listing(work);
    for (const std::string& name : hostileNames()) {
        SCOPED_TRACE(name);
        const BourneWord w = Q(work), n = Q(name);
        // For a name n the steps are: make n, rename it to n2, copy n2 back to n, link n3 to n,
        // move n to n.tybbackup and delete that, put n2 in the trash and delete n3. Each step
        // needs the file the one before left.
        Value reply;
        // Made, renamed, copied, linked, moved and removed through the templates.
        EXPECT_EQ(runT(s, "newfile", {Q(work + "/" + name)}, &reply), kCommandOK) << dataText(reply);
        EXPECT_TRUE(exists(work + "/" + name));
        EXPECT_EQ(runT(s, "test", {Q(work + "/" + name), Q(work + "/" + name)}, &reply), kCommandOK);
        EXPECT_TRUE(firstZero(reply));
        EXPECT_EQ(runT(s, "setpermissions", {w, P(""), P("604"), n}, &reply), kCommandOK) << dataText(reply);
        struct stat st;
        ASSERT_EQ(::stat((work + "/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0604u);
        EXPECT_EQ(runT(s, "changename", {w, n, Q(name + "2")}, &reply), kCommandOK) << dataText(reply);
        EXPECT_TRUE(exists(work + "/" + name + "2"));
        EXPECT_FALSE(exists(work + "/" + name));
        EXPECT_EQ(runT(s, "copyfile", {w, Q(name + "2"), n}, &reply), kCommandOK) << dataText(reply);
        EXPECT_EQ(runT(s, "linkfile", {n, Q(work + "/" + name + "3")}, &reply), kCommandOK) << dataText(reply);
        // readlink writes no terminating zero. The buffer is zeroed and one byte is held back, so
        // the text ends properly. The target must be the bare name exactly as it was passed.
        char target[256] = {};
        ASSERT_GT(::readlink((work + "/" + name + "3").c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(std::string(target), name);
        EXPECT_EQ(runT(s, "checklink", {w, Q(name + "3")}, &reply), kCommandOK);
        EXPECT_EQ(reply.isString() ? reply.asString() : "", "@\n");
        EXPECT_EQ(runT(s, "checklink", {w, n}, &reply), kCommandOK);
        EXPECT_EQ(reply.isString() ? reply.asString() : "", "no\n");
        // The link itself must be listed, hence the "l" and the arrow. The search runs over the
        // whole decoded text and not line by line, because one of the names contains a line end.
        EXPECT_EQ(runT(s, "linkresolve", {w, Q("."), Q(ls), P("-la"), P("d"), Q(name + "3"), Q(uuencode)}, &reply),
                  kCommandOK);
        const std::string line = uudecoded(dataText(reply));
        EXPECT_EQ(line.rfind("l", 0), 0u) << line;
        EXPECT_NE(line.find(" " + name + "3 -> " + name + "\n"), std::string::npos) << line;
        EXPECT_EQ(runT(s, "findsize", {Q(work + "/" + name)}, &reply), kCommandOK);
        // The file came from newfile and was only renamed and copied, so its size is still 0,
        // followed by a tab.
        EXPECT_EQ(reply.isString() ? reply.asString().substr(0, 2) : "", "0\t");
        // The backup takes n away, which leaves the link n3 without a target from here on.
        const BourneWord backup = Q(name + ".tybbackup");
        EXPECT_EQ(runT(s, "backup_file", {w, backup, n, backup}, &reply), kCommandOK);
        EXPECT_TRUE(firstZero(reply));
        EXPECT_TRUE(exists(work + "/" + name + ".tybbackup"));
        EXPECT_EQ(runT(s, "deletefile", {w, backup, backup, backup, backup}, &reply), kCommandOK);
        EXPECT_EQ(reply.isString() ? reply.asString() : "", "1\n");
        EXPECT_EQ(runT(s, "movefiletotrash",
                       {w, Q(name + "2"), Q(name + "2"), Q(name + "2"), Q(name + "2"), Q(name + "2")}, &reply),
                  kCommandOK);
        EXPECT_EQ(reply.isString() ? reply.asString() : "(none)", "");
        // The trash lies under home, outside the prepared folder, so the file there does not
        // disturb the comparison of listings.
        EXPECT_TRUE(exists(home + "/.local/share/Trash/files/" + name + "2"));
        // The link dangles at this point, so deleting it must work on the link and not depend on
        // its target.
        EXPECT_EQ(runT(s, "deletefile", {w, Q(name + "3"), Q(name + "3"), Q(name + "3"), Q(name + "3")}, &reply),
                  kCommandOK);
        EXPECT_EQ(listing(work), before) << "only the named files came and went";
        // A folder of that name can be entered.
        EXPECT_EQ(runT(s, "newfolder", {Q(work + "/" + name)}, &reply), kCommandOK) << dataText(reply);
        EXPECT_EQ(runT(s, "cdtodir", {Q(work + "/" + name)}, &reply), kCommandOK);
        EXPECT_EQ(dataText(reply).substr(0, 2), std::string("0\n"));
        // Leaves the folder before it is deleted, so the shell is not left standing in a folder
        // that no longer exists.
        EXPECT_EQ(runT(s, "cdtodir", {Q(home)}, &reply), kCommandOK);
        EXPECT_EQ(runT(s, "deletefile", {w, n, n, n, n}, &reply), kCommandOK);
        EXPECT_EQ(listing(work), before);
    }
}

// What the finishing and backup templates must not do: a rename never
// replaces another file, a failed archive never erases its source.
TEST_F(ShellTemplates, FailuresLoseNoData) {
    REQUIRE_REAL_PEER(RexecTestServer::Available(), RexecTestServer::kMissing);
    prepare();
    // Uses the system's sh alone and not the list of test shells.
    auto s = open("/bin/sh");
    ASSERT_TRUE(s.session);
    const BourneWord w = Q(work);
    Value reply;
    // Renaming onto an existing file or folder is refused; the other file stays.
    EXPECT_EQ(runT(s, "changename", {w, Q("plain"), Q("data.gz")}, &reply), kCommandFailed);
    // A refused rename gives both signs: the runner's code is kCommandFailed and the reply holds
    // the error text.
    EXPECT_NE(dataText(reply).find("File exists"), std::string::npos) << dataText(reply);
    // A plain mv onto a folder would move the file into it and succeed. The template must refuse
    // instead, so plain has to stay and dir/plain must not appear.
    EXPECT_EQ(runT(s, "changename", {w, Q("plain"), Q("dir")}, &reply), kCommandFailed);
    EXPECT_EQ(readFile(work + "/plain"), "hello\n");
    EXPECT_FALSE(exists(work + "/dir/plain"));
    // An archive of a missing name reports the archiver's error and erases nothing.
    EXPECT_EQ(runT(s, "archive_compress_erase_file",
                   {w, Q("/bin/false"), P("cf"), Q("plain"), Q(ShellPath("gzip")), Q("plain.tar.gz"), Q("plain")},
                   &reply),
              kCommandOK);
    // The program /bin/false stands in for tar: it fails and makes nothing. The runner still
    // answers kCommandOK, so only the reply text tells the caller that packing failed, and plain,
    // named last as the file to erase, must still be there.
    EXPECT_NE(dataText(reply).find("Archiving failed"), std::string::npos) << dataText(reply);
    EXPECT_EQ(readFile(work + "/plain"), "hello\n");
    // A delete that fails prints the error, not "1".
    EXPECT_EQ(runT(s, "deletefile", {Q(work + "/nowhere"), Q("x"), Q("x"), Q("x"), Q("x")}, &reply), kCommandOK);
    // The runner's code is kCommandOK here too, so a caller has to compare the text with "1" to
    // know whether the file went. An empty reply would leave nothing to show the user.
    EXPECT_NE(reply.asString(), "1\n");
    EXPECT_FALSE(reply.asString().empty());
    // The session is still in step: the next reply is its own.
    EXPECT_EQ(runT(s, "alivetest", {TYPlainText("x2")}, &reply), kCommandOK);
    EXPECT_EQ(reply.asString(), "alive.x2\n");
}

}   // namespace
