// URL downloads (op 59 of the local site): the tool's argument vector and
// progress table, the operation body against a fake tool script (errors,
// cancel by kill, a signal from elsewhere), and the front-end end to end with
// curl against real servers on loopback: python's http.server for plain and
// compressed files, vsftpd for a resumed download, the scripted pyftpdlib
// server for a URL with a user and password.
#include "tessaray/model/ModelTestDoubles.h"

#include "tessaray/model/TYLocalFileRep.h"
#include "tessaray/model/TYLocalFileSystemRep.h"
#include "tessaray/model/TYGlobals.h"
#include "platform/workspace/Workspace.h"
#include "tessaray/operations/TYDownloadAgent.h"
#include "tessaray/operations/TYLocalConnection.h"
#include "tessaray/operations/TYThreadArgument.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "platform/core/Process.h"
#include "platform/core/UserDefaults.h"
#include "support/FtpTestServer.h"
#include "support/RealPeer.h"
#include "support/RecordingWorkspace.h"
#include "support/WaitUntil.h"
#include "support/TempPath.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace modeltest {
namespace {

using brimfile::FtpTestServer;
using platform::FileManager;
using Args = std::vector<std::string>;

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kCurl = "/usr/bin/curl";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Bytes that differ from place to place, so a resume at the wrong offset shows.
std::string pattern(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return s;
}

// The user defaults the downloads read; each test sets what it uses and
// everything is removed afterwards.
const char* const kDefaults[] = {"TYDownloadAgent",          "TYDownloadDirectory",
                                 "TYDownloadRename",         "TYDownloadDecode",
                                 "TYDefaultDecompressApp",   "TYSelfOpenCompressedExtensions",
                                 "TYCompressedExtensions",   "TYUseHTTPProxy",
                                 "TYHTTPProxyServer",        "TYDefaultHTTPProxyPort",
                                 "TYUseFirewallToolkit",     "TYFTPProxyServer",
                                 "TYDefaultFTPFirewallPort", "TYDeleteArchivesAfterExpanding"};

void setDefault(const std::string& key, platform::Value value) { platform::standardUserDefaults().set(key, value); }

platform::Value strings(const std::vector<std::string>& items) {
    platform::Array array;
    for (const auto& item : items) array.push_back(platform::Value(item));
    return platform::Value(array);
}

// python3 -m http.server on a free loopback port, serving a folder.
class HttpServer {
public:
    explicit HttpServer(const std::string& folder)
        : process_({.program = kPython,
                    .arguments = {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", folder},
                    .output = platform::Process::Stream::pipe(),
                    .error = platform::Process::Stream::null(),
                    .newProcessGroup = true}) {}
    ~HttpServer() {
        process_.kill(SIGTERM);
        process_.wait();
    }
    // Starts it and reads its port from its first line ("Serving HTTP on
    // 127.0.0.1 port N ..."); false (with a test failure) when that fails.
    bool start() {
        if (!process_.start()) {
            ADD_FAILURE() << "http.server did not start: " << process_.errorText();
            return false;
        }
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + testsupport::kWaitLimit;
        while (line.find('\n') == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd fd{process_.outputDescriptor(), POLLIN, 0};
            if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
                ADD_FAILURE() << "http.server did not say its port in time";
                return false;
            }
            char c;
            if (::read(process_.outputDescriptor(), &c, 1) != 1) {
                ADD_FAILURE() << "http.server ended before saying its port: " << line;
                return false;
            }
            line.push_back(c);
        }
        const auto at = line.find(" port ");
        if (at == std::string::npos) {
            ADD_FAILURE() << "unexpected first line of http.server: " << line;
            return false;
        }
        port_ = std::stoi(line.substr(at + 6));
        return true;
    }
    std::string url(const std::string& name) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + name; }

private:
    platform::Process process_;
    int port_ = 0;
};

class DownloadTest : public ModelFixture {
public:
    std::string dir;       // holds everything of the test
    std::string folder;    // the download folder
    std::string argsLog;   // where the fake tool writes its arguments
    Ref<TYLocalFileSystemRep> site;
    std::shared_ptr<testsupport::RecordingWorkspace> workspace = std::make_shared<testsupport::RecordingWorkspace>();

    void SetUp() override {
        ModelFixture::SetUp();
        std::string tmpl = testsupport::TempPath("ty-download-XXXXXX");
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        folder = dir + "/Downloads";
        argsLog = dir + "/args";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        app->supportFolder = dir + "/support";
        ASSERT_EQ(mkdir(app->supportFolder.c_str(), 0700), 0);
        site = platform::make<TYLocalFileSystemRep>();
        ASSERT_TRUE(site->init());
        ASSERT_EQ(site->loadHomeDirectory(nullptr), 1);
        app->localSite = site;
        TYLocalConnection::registerClass();
        TYThreadArgument::usesThreads(false);
        tyGlobals().workspace = workspace;
        setDefault("TYDownloadDirectory", platform::Value(folder));
        setDefault("TYDownloadAgent", platform::Value(kCurl));
    }
    void TearDown() override {
        tyGlobals().workspace.reset();
        TYThreadArgument::usesThreads(true);
        for (const char* key : kDefaults) platform::standardUserDefaults().remove(key);
        app->localSite.reset();
        if (site) {
            site->unload();
            site.reset();
        }
        ModelFixture::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // A download tool: a shell script that writes its arguments (one a
    // line) to argsLog and then runs the body.
    std::string fakeTool(const std::string& body) {
        const std::string path = dir + "/fake-tool";
        writeFile(path, "#!/bin/sh\n: > '" + argsLog + "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + argsLog +
                            "'; done\n" + body + "\n");
        EXPECT_EQ(chmod(path.c_str(), 0755), 0);
        setDefault("TYDownloadAgent", platform::Value(path));
        return path;
    }
    // What the fake tool was given ("<not run>" when it never ran).
    Args toolArgs() const {
        if (!FileManager::exists(argsLog)) return {"<not run>"};
        Args args;
        std::istringstream in(readFile(argsLog));
        for (std::string line; std::getline(in, line);) args.push_back(line);
        return args;
    }

    Ref<TYFileRep> folderRep() { return site->directoryForPath(folder); }

    // An operation object as the front-end makes it, for the body alone.
    Ref<TYLocalConnection> operation(const std::string& url, const std::string& newName = "") {
        auto object = platform::make<TYLocalConnection>();
        object->connectionObject(site);
        object->targetDir(folder);
        object->targetRep(folderRep());
        object->isDownload(1);
        object->downloadURL(url);
        object->newName(newName);
        object->op(TYOpCode::Download);
        return object;
    }

    // Starts a download through the front-end (inline: the completion has
    // arrived when it returns); answers the alerts the test expects.
    void download(const std::string& url, std::vector<int> answers = {}) {
        app->answers = std::move(answers);
        EXPECT_EQ(TYLocalConnection::downloadURL(url, 0, 0, 0), 1);
        EXPECT_TRUE(app->answers.empty()) << "an expected question was not asked";
    }
    // The message of the last alert ("" when none).
    std::string lastAlert() const { return app->alerts.empty() ? std::string() : app->alerts.back().message; }
};

// ---- argument vector and progress table --------------------------------------------------

TEST_F(DownloadTest, ArgumentVectorTable) {
    struct Case {
        const char* what;
        std::string url, newName;
        double resume;
        std::vector<std::pair<const char*, platform::Value>> defaults;
        Args want;
    } cases[] = {
        {"own name", "http://h/f.gz", "", 0, {}, {"curl", "http://h/f.gz", "-O"}},
        {"new name", "http://h/f.gz", "f 1.gz", 0, {}, {"curl", "http://h/f.gz", "-o", "f 1.gz"}},
        {"resume from the whole part", "http://h/f.gz", "", 2048.9, {}, {"curl", "http://h/f.gz", "-O", "-C", "2048"}},
        {"an offset of 1 or less is no resume", "http://h/f.gz", "", 1.0, {}, {"curl", "http://h/f.gz", "-O"}},
        {"http proxy with its port",
         "http://h/f",
         "",
         0,
         {{"TYUseHTTPProxy", platform::Value(true)},
          {"TYHTTPProxyServer", platform::Value("proxy")},
          {"TYDefaultHTTPProxyPort", platform::Value("3128")}},
         {"curl", "http://h/f", "-O", "-x", "proxy:3128"}},
        {"http proxy is not for https",
         "https://h/f",
         "",
         0,
         {{"TYUseHTTPProxy", platform::Value(true)}, {"TYHTTPProxyServer", platform::Value("proxy")}},
         {"curl", "https://h/f", "-O"}},
        {"ftp behind the firewall, empty port: the bare host",
         "ftp://h/f",
         "",
         0,
         {{"TYUseFirewallToolkit", platform::Value(true)},
          {"TYFTPProxyServer", platform::Value("gate")},
          {"TYDefaultFTPFirewallPort", platform::Value("")}},
         {"curl", "ftp://h/f", "-O", "-x", "gate"}},
        {"ftp without the firewall",
         "ftp://h/f",
         "",
         0,
         {{"TYFTPProxyServer", platform::Value("gate")}, {"TYDefaultFTPFirewallPort", platform::Value("2121")}},
         {"curl", "ftp://h/f", "-O"}},
        {"everything",
         "ftp://h/f",
         "g",
         99,
         {{"TYUseFirewallToolkit", platform::Value(true)},
          {"TYFTPProxyServer", platform::Value("gate")},
          {"TYDefaultFTPFirewallPort", platform::Value(2121)}},
         {"curl", "ftp://h/f", "-o", "g", "-C", "99", "-x", "gate:2121"}},
    };
    for (const auto& c : cases) {
        for (const char* key : kDefaults) platform::standardUserDefaults().remove(key);
        for (const auto& [key, value] : c.defaults) setDefault(key, value);
        const auto scheme = platform::splitURL(c.url)->scheme;
        Args want = c.want;
        want.push_back("--fail");   // curl, and only curl, is told to fail on an error answer
        EXPECT_EQ(TYDownloadAgent::argumentVector("/usr/bin/curl", c.url, c.newName, c.resume,
                                                  TYDownloadAgent::proxyFor(scheme)),
                  want)
            << c.what;
        EXPECT_EQ(TYDownloadAgent::argumentVector("/usr/bin/other-agent", c.url, c.newName, c.resume,
                                                  TYDownloadAgent::proxyFor(scheme))
                      .size(),
                  c.want.size())
            << c.what;
    }
}

// A URL's password reaches curl on its standard input, quoted for its
// config; the URL on the command line has no user part then.
TEST_F(DownloadTest, PasswordsGoToCurlsStandardInput) {
    struct Case {
        const char* what;
        std::string url;
        Args want;            // after "curl", before "--fail"
        std::string config;   // what curl reads
    } cases[] = {
        {"user and password", "http://me:pw@h:8080/f", {"http://h:8080/f", "-O", "-K", "-"}, "user = \"me:pw\"\n"},
        {"escapes removed, quote and backslash escaped",
         "ftp://me:a%22b%5Cc%40d@h/f",
         {"ftp://h/f", "-O", "-K", "-"},
         "user = \"me:a\\\"b\\\\c@d\"\n"},
        {"a line feed in the password",
         "http://me:a%0Ab@h/f",
         {"http://h/f", "-O", "-K", "-"},
         "user = \"me:a\\nb\"\n"},
        {"a user without a password stays in the URL", "http://me@h/f", {"http://me@h/f", "-O"}, ""},
        {"no user", "http://h/f", {"http://h/f", "-O"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Args want{"curl"};
        want.insert(want.end(), c.want.begin(), c.want.end());
        want.push_back("--fail");
        EXPECT_EQ(TYDownloadAgent::argumentVector("/usr/bin/curl", c.url, "", 0, ""), want);
        EXPECT_EQ(TYDownloadAgent::configText("/usr/bin/curl", c.url), c.config);
    }
}

TEST_F(DownloadTest, ProgressTable) {
    const double mb = 1048576;
    struct Case {
        const char* what;
        std::string chunk;
        bool parsed;
        int percent;
        double size;
        std::string timeLeft;
    } cases[] = {
        {"45 of 10.5M", " 45 10.5M   45 4838k    0     0  1000k      0  0:00:10  0:00:05  0:00:05 1000k\n", true, 45,
         10 * mb, "0:00:05"},
        {"the last of two updates joined by CR",
         "\r 10 2048k 10 204k 0 0 100k 0 0:00:20 0:00:02 0:00:18 100k\r 20 2048k 20 409k 0 0 100k 0 0:00:20 "
         "0:00:04 0:00:16 100k",
         true, 20, 2048 * 1024.0, "0:00:16"},
        {"header and a line in one chunk",
         "  % Total    % Received % Xferd  Average Speed   Time    Time     Time  Current\n"
         "                                 Dload  Upload   Total   Spent    Left  Speed\n"
         "\r100  1024  100  1024    0     0   500k      0 --:--:-- --:--:-- --:--:--  500k\n",
         true, 100, 1024, "--:--:--"},
        {"gigabytes, tab separated", "7\t2G\t7\t143M\t0\t0\t9M\t0\t0:03:47\t0:00:15\t0:03:32\t10M", true, 7,
         2 * 1073741824.0, "0:03:32"},
        {"a unit in lower case", "50 3k 50 1536 0 0 1k 0 0:00:03 0:00:01 0:00:02 1k", true, 50, 3072, "0:00:02"},
        {"no unit", "50 3000 50 1500 0 0 1k 0 0:00:03 0:00:01 0:00:02 1k", true, 50, 3000, "0:00:02"},
        {"11 fields", "50 3000 50 1500 0 0 1k 0 0:00:03 0:00:01 0:00:02", false, 0, 0, ""},
        {"13 fields", "50 3000 50 1500 0 0 1k 0 0:00:03 0:00:01 0:00:02 1k x", false, 0, 0, ""},
        {"a size without a number", "50 M 50 1500 0 0 1k 0 0:00:03 0:00:01 0:00:02 1k", false, 0, 0, ""},
        {"a short last line", "50 3000 50 1500 0 0 1k 0 0:00:03 0:00:01 0:00:02 1k\nx", false, 0, 0, ""},
        {"only line ends", "\r\n\r", false, 0, 0, ""},
        {"nothing", "", false, 0, 0, ""},
    };
    for (const auto& c : cases) {
        const auto progress = TYDownloadAgent::parseProgress(c.chunk);
        ASSERT_EQ(progress.has_value(), c.parsed) << c.what;
        if (!progress) continue;
        EXPECT_EQ(progress->percent, c.percent) << c.what;
        EXPECT_EQ(progress->size, c.size) << c.what;
        EXPECT_EQ(progress->timeLeft, c.timeLeft) << c.what;
    }
}

TEST_F(DownloadTest, UrlsAndNamesThatNeverReachTheTool) {
    for (const std::string url : {"http://h/f", "https://h/f", "ftp://u:p@h:21/f", "HTTP://h/f"})
        EXPECT_TRUE(TYDownloadAgent::acceptsURL(platform::splitURL(url))) << url;
    for (const std::string url : {"-o/etc/x", "file:///etc/passwd", "ftp://", "http:///f", "gopher://h/f", "", "h/f"})
        EXPECT_FALSE(TYDownloadAgent::acceptsURL(platform::splitURL(url))) << url;
    for (const std::string name : {"f.gz", "a b", "-x", ".hidden", "a%2Fb"})
        EXPECT_TRUE(TYDownloadAgent::isFileName(name)) << name;
    for (const std::string& name : Args{"", ".", "..", "a/b", "/etc/x", std::string("a\0b", 3)})
        EXPECT_FALSE(TYDownloadAgent::isFileName(name)) << name;
    EXPECT_EQ(TYDownloadAgent::displayText("ftp://me:secret@h/f"), "ftp://me:***@h/f");
    EXPECT_EQ(TYDownloadAgent::displayText("not a url"), "not a url");

    // Through the body: refused before anything is started.
    fakeTool("exit 0");
    struct Case {
        std::string url, newName, text;
    } cases[] = {
        {"-o/etc/x", "", "Cannot download -o/etc/x: only http, https and ftp URLs with a host can be downloaded"},
        {"file:///etc/passwd", "", "only http, https and ftp URLs"},
        {"ftp://", "", "only http, https and ftp URLs"},
        {"ftp://me:secret@/x", "", "Cannot download ftp://me:***@/x"},
        {"http://h/", "", "\"\" is not a file name"},
        {"http://h/f", "..", "\"..\" is not a file name"},
        {"http://h/f", "../x", "\"../x\" is not a file name"},
    };
    for (const auto& c : cases) {
        auto object = operation(c.url, c.newName);
        EXPECT_EQ(object->runDownloadAgent(), TYRetCode::Failed) << c.url;
        EXPECT_NE(object->errorString().find(c.text), std::string::npos) << c.url << ": " << object->errorString();
        EXPECT_EQ(object->errorString().find("secret"), std::string::npos) << c.url;
        EXPECT_EQ(toolArgs(), Args{"<not run>"}) << c.url;
    }
}

// ---- the body against a fake tool --------------------------------------------------------------

TEST_F(DownloadTest, TheToolsEndsGiveTheirResultsAndTexts) {
    const std::string header = "printf '  %% Total    %% Received   Average Speed   Time\\n'";
    struct Case {
        const char* what;
        std::string body;
        TYRetCode code;
        std::string text;
    } cases[] = {
        {"no header: the whole output is the error text",
         "printf 'curl: (6) Could not resolve host: h\\n'; printf 'second line\\n'; exit 6", TYRetCode::Failed,
         "curl: (6) Could not resolve host: h\nsecond line\n"},
        {"a failure after the header", header + "; exit 7", TYRetCode::Failed, ""},
        {"a signal from elsewhere", header + "; kill -TERM $$", TYRetCode::Cancelled, "File Operation Terminated"},
        {"success", header + "; exit 0", TYRetCode::Done, ""},
    };
    for (const auto& c : cases) {
        fakeTool(c.body);
        auto object = operation("http://example.invalid/dir/f.txt");
        EXPECT_EQ(object->runDownloadAgent(), c.code) << c.what;
        EXPECT_EQ(object->errorString(), c.text) << c.what;
        EXPECT_EQ(object->pid(), 0) << c.what;
    }
    // The tool ran in the download folder, with its output to the socket.
    fakeTool("pwd -P > '" + dir + "/where'");
    operation("http://example.invalid/f")->runDownloadAgent();
    EXPECT_EQ(readFile(dir + "/where"), std::filesystem::canonical(folder).string() + "\n");
}

TEST_F(DownloadTest, MissingToolOrFolder) {
    setDefault("TYDownloadAgent", platform::Value(dir + "/no-such-tool"));
    auto object = operation("http://h/f");
    EXPECT_EQ(object->runDownloadAgent(), TYRetCode::Failed);
    EXPECT_EQ(object->errorString(), "Download Agent " + dir + "/no-such-tool does not exist, download aborted");

    fakeTool("exit 0");
    object = operation("http://h/f");
    object->targetDir(dir + "/gone");
    EXPECT_EQ(object->runDownloadAgent(), TYRetCode::Failed);
    EXPECT_NE(object->errorString(), "");
    EXPECT_EQ(toolArgs(), Args{"<not run>"});
}

TEST_F(DownloadTest, MetersFollowTheTableAndAKillEndsWithFourAndNoText) {
    fakeTool("printf '  %% Total    %% Received %% Xferd  Average Speed   Time    Time     Time  Current\\n'\n"
             "printf '\\r 45 10.5M   45 4838k    0     0  1000k      0  0:00:10  0:00:05  0:00:05 1000k'\n"
             "read line\n");
    auto object = operation("http://example.invalid/big.iso");
    std::atomic<TYRetCode> result{TYRetCode::NoResult};
    std::thread worker([&] { result = object->runDownloadAgent(); });

    double *fileSize, *totalSize, *fileBytes, *totalBytes;
    int *filePercent, *totalPercent, *fileAvg, *totalAvg;
    std::uint32_t *lastReport, *start;
    std::string *message, *teta, *feta, *name;
    object->addresses(&fileSize, &totalSize, &fileBytes, &totalBytes, &filePercent, &totalPercent, &fileAvg, &totalAvg,
                      &lastReport, &start, &message, &teta, &feta, &name);
    const auto meter = [&](auto* field) {
        std::lock_guard guard(tyGlobals().threadLock);
        return *field;
    };
    EXPECT_TRUE(testsupport::waitUntil([&] { return meter(filePercent) == 45; }, "the meters to show 45 %"));
    EXPECT_EQ(object->transactionDisplayType(), 2);
    EXPECT_EQ(meter(fileSize), 10 * 1048576.0);
    EXPECT_EQ(meter(totalSize), 10 * 1048576.0);
    EXPECT_EQ(meter(fileBytes), 10 * 1048576.0 * 0.45);
    EXPECT_EQ(meter(totalBytes), 10 * 1048576.0 * 0.45);
    EXPECT_EQ(meter(totalPercent), 45);
    EXPECT_EQ(meter(name), "big.iso");
    EXPECT_EQ(meter(feta), "0:00:05");
    // No whole second has passed on the run loop's clock: no rates yet.
    EXPECT_EQ(meter(fileAvg), 0);
    EXPECT_EQ(meter(totalAvg), 0);
    EXPECT_GT(object->pid(), 0);

    object->deallocateHandle();   // the row's kill, on the main thread
    worker.join();
    EXPECT_EQ(result.load(), TYRetCode::Cancelled);
    EXPECT_EQ(object->errorString(), "");
    EXPECT_EQ(object->pid(), 0);
    // A late kill reaches nothing.
    object->deallocateHandle();
}

TEST_F(DownloadTest, ACancelBeforeTheToolStartsRunsNothing) {
    fakeTool("exit 0");
    auto object = operation("http://example.invalid/f");
    object->deallocateHandle();
    EXPECT_EQ(object->executeFileOp(TYOpCode::Download, object->targetRep(), nullptr, ""), TYRetCode::Cancelled);
    EXPECT_EQ(toolArgs(), Args{"<not run>"});
}

TEST_F(DownloadTest, CredentialsAreMaskedInLogLines) {
    fakeTool("exit 0");
    platform::setLogLevel(2);
    operation("ftp://me:secret@example.invalid/f.gz", "g.gz")->runDownloadAgent();
    platform::setLogLevel(0);
    const Args want{"ITEM[0]: |fake-tool|", "ITEM[1]: |ftp://me:***@example.invalid/f.gz|", "ITEM[2]: |-o|",
                    "ITEM[3]: |g.gz|"};
    Args items;
    for (const auto& line : logLines)
        if (line.starts_with("ITEM[")) items.push_back(line);
    EXPECT_EQ(items, want);
    // The tool itself gets the real URL.
    EXPECT_EQ(toolArgs(), (Args{"ftp://me:secret@example.invalid/f.gz", "-o", "g.gz"}));
}

// ---- the front-end ---------------------------------------------------------------------------------

TEST_F(DownloadTest, ANameClashIsAnsweredReplaceResumeAbortOrRenamed) {
    fakeTool("exit 0");
    writeFile(folder + "/f.gz", std::string(1234, 'x'));
    const std::string url = "http://example.invalid/dir/f.gz";

    download(url, {1});   // Replace
    ASSERT_EQ(app->alerts.size(), 1u);
    EXPECT_EQ(app->alerts[0].title, "File Transfer");
    EXPECT_EQ(app->alerts[0].defaultButton, "Replace");
    EXPECT_EQ(app->alerts[0].alternateButton, "Resume Transfer");
    EXPECT_EQ(app->alerts[0].otherButton, "Abort");
    EXPECT_EQ(app->alerts[0].message, "A file named f.gz already exists in the download folder (" + folder + ")");
    EXPECT_EQ(toolArgs(), (Args{url, "-O"}));

    download(url, {0});   // Resume Transfer: from the existing size
    EXPECT_EQ(toolArgs(), (Args{url, "-O", "-C", "1234"}));

    std::filesystem::remove(argsLog);
    const auto rowsBefore = panel->removedKeys.size();
    download(url, {-1});   // Abort: no row, no tool
    EXPECT_EQ(toolArgs(), Args{"<not run>"});
    EXPECT_EQ(panel->removedKeys.size(), rowsBefore);
    EXPECT_TRUE(panel->rows.empty());

    setDefault("TYDownloadRename", platform::Value(true));
    const auto alerts = app->alerts.size();
    download(url);   // a fresh name, no question
    EXPECT_EQ(app->alerts.size(), alerts);
    const Args args = toolArgs();
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[1], "-o");
    EXPECT_NE(args[2], "f.gz");
    EXPECT_TRUE(TYDownloadAgent::isFileName(args[2])) << args[2];

    setDefault("TYDownloadRename", platform::Value(false));
    download("http://example.invalid/dir/other.gz");   // no clash: the URL's own name
    EXPECT_EQ(toolArgs(), (Args{"http://example.invalid/dir/other.gz", "-O"}));
}

TEST_F(DownloadTest, AnUnusableDownloadFolderStartsNoTool) {
    fakeTool("exit 0");
    for (const std::string& where : Args{"", dir + "/missing"}) {
        setDefault("TYDownloadDirectory", platform::Value(where));
        app->alerts.clear();
        app->answers = {1};
        EXPECT_EQ(TYLocalConnection::downloadURL("http://example.invalid/f", 0, 0, 0), 1);
        EXPECT_EQ(app->alerts.size(), 1u) << where;
        EXPECT_EQ(toolArgs(), Args{"<not run>"}) << where;
        EXPECT_TRUE(panel->rows.empty()) << where;
    }
}

TEST_F(DownloadTest, ASecondDownloadIntoTheSameFolderIsRefused) {
    fakeTool("read line");   // waits until killed
    TYThreadArgument::usesThreads(true);
    app->answers = {};
    ASSERT_EQ(TYLocalConnection::downloadURL("http://example.invalid/a", 0, 0, 0), 1);
    ASSERT_EQ(panel->rows.size(), 1u);
    auto cell = panel->rows[0];
    EXPECT_EQ(cell->op_, TYOpCode::Download);
    EXPECT_EQ(cell->titleBuilds, 1);
    auto object = std::dynamic_pointer_cast<TYLocalConnection>(cell->opObject());
    ASSERT_TRUE(object);
    EXPECT_EQ(object->downloadURL(), "http://example.invalid/a");
    EXPECT_EQ(object->connectionKey(), cell->key_);
    EXPECT_EQ(object->isDownload(), 1);
    EXPECT_EQ(object->targetDir(), folder);

    EXPECT_EQ(TYLocalConnection::downloadURL("http://example.invalid/b", 0, 0, 0), 1);
    EXPECT_EQ(panel->rows.size(), 1u) << "no second row";

    ASSERT_TRUE(testsupport::waitUntil([&] { return object->pid() > 0; }, "the tool to start"));
    object->deallocateHandle();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            clock->advance(0.2);
            return panel->rows.empty();
        },
        "the cancelled download's completion"));
    EXPECT_TRUE(app->alerts.empty());
}

// ---- end to end with curl -------------------------------------------------------------------------

class CurlDownloadTest : public DownloadTest {
public:
    void SetUp() override {
        DownloadTest::SetUp();
        if (HasFatalFailure()) return;
        REQUIRE_REAL_PEER(FileManager::exists(kCurl), "curl is not installed (Debian package curl)");
    }
};

TEST_F(CurlDownloadTest, FilesArriveAndCompressedOnesAreExpandedOrOpened) {
    const std::string served = dir + "/served";
    ASSERT_TRUE(FileManager::createDirectory(served + "/tree", 0755, true));
    const std::string content = pattern(300000);
    writeFile(served + "/plain.bin", content);
    writeFile(served + "/tree/inside.txt", "inside\n");
    auto tar = platform::Process::run(
        {.program = "tar", .arguments = {"czf", "pack.tar.gz", "tree"}, .workingDirectory = served});
    ASSERT_TRUE(tar.started && tar.status.success());
    writeFile(served + "/other.zip", "not really a zip");
    HttpServer server(served);
    ASSERT_TRUE(server.start());

    download(server.url("plain.bin"));
    EXPECT_TRUE(app->alerts.empty()) << lastAlert();
    EXPECT_EQ(readFile(folder + "/plain.bin"), content);
    EXPECT_TRUE(folderRep()->fileWithName("plain.bin")) << "the folder was read again";
    EXPECT_NE(std::find(workspace->changed.begin(), workspace->changed.end(), folder), workspace->changed.end());
    EXPECT_TRUE(panel->rows.empty());

    setDefault("TYDownloadDecode", platform::Value(true));
    setDefault("TYCompressedExtensions", strings({"gz", "zip"}));
    setDefault("TYSelfOpenCompressedExtensions", strings({"gz", "tgz"}));
    setDefault("TYDefaultDecompressApp", platform::Value("/usr/share/applications/unpacker.desktop"));

    download(server.url("pack.tar.gz"));
    EXPECT_TRUE(app->alerts.empty()) << lastAlert();
    EXPECT_EQ(readFile(folder + "/tree/inside.txt"), "inside\n") << "expanded in the download folder";
    EXPECT_TRUE(workspace->opened.empty());

    download(server.url("other.zip"));
    EXPECT_TRUE(app->alerts.empty()) << lastAlert();
    ASSERT_EQ(workspace->opened.size(), 1u);
    EXPECT_EQ(workspace->opened[0], folder + "/other.zip");
    EXPECT_EQ(workspace->openedWith[0], "/usr/share/applications/unpacker.desktop");
    EXPECT_FALSE(FileManager::exists(folder + "/other")) << "not expanded by the program";

    // Nothing listens there: curl fails after its header; the row ends with an error.
    download("http://127.0.0.1:1/absent.bin", {1});
    ASSERT_EQ(app->alerts.size(), 1u);
    EXPECT_EQ(app->alerts[0].title, "Error");

    // The server answers 404: an error, not its error page saved as the file.
    download(server.url("missing.bin"), {1});
    ASSERT_EQ(app->alerts.size(), 2u);
    EXPECT_EQ(app->alerts[1].title, "Error");
    EXPECT_EQ(readFile(folder + "/missing.bin").find("404"), std::string::npos)
        << "no error page under the file's name";
}

TEST_F(CurlDownloadTest, AResumedDownloadFromVsftpdCompletesTheFile) {
    REQUIRE_VSFTPD();
    auto server = brimfile::Vsftpd();
    ASSERT_TRUE(server);
    const std::string content = pattern(200000);
    writeFile(server->Root() + "/big.bin", content);
    writeFile(folder + "/big.bin", content.substr(0, 70001));
    download("ftp://127.0.0.1:" + std::to_string(server->Port()) + "/big.bin", {0});   // Resume Transfer
    EXPECT_EQ(app->alerts.size(), 1u) << lastAlert();
    EXPECT_TRUE(readFile(folder + "/big.bin") == content) << "the file was completed from offset 70001";
}

// While curl runs, its command line (readable by every user of the
// machine) holds no password; the server gets it all the same.
TEST_F(CurlDownloadTest, APasswordNeverShowsOnTheCommandLine) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string hostPort = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    // The server holds the request until it has read the client's command line.
    std::string request, commandLine;
    std::thread server([&] {
        pollfd waiting{listener, POLLIN, 0};
        if (::poll(&waiting, 1, 20000) != 1) return;
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd readable{client, POLLIN, 0};
            if (::poll(&readable, 1, 20000) != 1) break;
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::string arguments = readFile(entry.path().string() + "/cmdline");
            std::replace(arguments.begin(), arguments.end(), '\0', ' ');
            if (arguments.find(hostPort) != std::string::npos) commandLine += arguments + "\n";
        }
        const std::string reply = "HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\nhello\n";
        (void)::write(client, reply.data(), reply.size());
        ::close(client);
    });
    download("http://me:s%40cret%22x@" + hostPort + "/held.txt");
    server.join();
    ::close(listener);
    EXPECT_TRUE(app->alerts.empty()) << lastAlert();
    ASSERT_FALSE(commandLine.empty()) << "curl was not seen running";
    EXPECT_EQ(commandLine.find("cret"), std::string::npos) << commandLine;
    EXPECT_NE(request.find("Authorization: Basic bWU6c0BjcmV0Ing="), std::string::npos) << request;
    EXPECT_EQ(readFile(folder + "/held.txt"), "hello\n");
}

TEST_F(CurlDownloadTest, AUrlWithUserAndPasswordLogsIn) {
    REQUIRE_SCRIPTED();
    auto server = brimfile::Scripted("");
    ASSERT_TRUE(server);
    writeFile(server->Root() + "/private.txt", "for the user only\n");
    const std::string url = "ftp://" + server->User() + ":" + server->Password() +
                            "@127.0.0.1:" + std::to_string(server->Port()) + "/private.txt";
    platform::setLogLevel(2);
    download(url);
    platform::setLogLevel(0);
    EXPECT_TRUE(app->alerts.empty()) << lastAlert();
    EXPECT_EQ(readFile(folder + "/private.txt"), "for the user only\n");
    bool logged = false;
    for (const auto& line : logLines) {
        EXPECT_EQ(line.find(server->Password()), std::string::npos) << line;
        if (line.starts_with("ITEM[1]: |ftp://" + server->User() + ":***@127.0.0.1:")) logged = true;
    }
    EXPECT_TRUE(logged);
}

}   // namespace
}   // namespace modeltest
