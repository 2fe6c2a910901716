// File transfers of FTP operations against vsftpd and the scripted server:
// byte-exact binary and text transfers both ways, resuming with REST, a
// server that ignores REST, a cut download, MDTM dates, SITE CHMOD, SIZE
// refused with 500, local names and links, and the MacBinary question.
#include "ConnectionTestSupport.h"

#include "tessaray/model/TYLocalFileRep.h"
#include "tessaray/model/TYLocalFileSystemRep.h"
#include "tessaray/model/TYLocalMultipleRep.h"
#include "tessaray/operations/TYFileTransfer.h"
#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "tessaray/remote/ftp/TYFTPFileRep.h"
#include "tessaray/remote/ftp/TYMacBinary.h"
#include "support/OwnUnsentBytes.h"

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <fstream>
#include <sstream>
#include <thread>

namespace ftpconntest {
namespace {

using enum codes::TYOpCode;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
void writeFile(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}
// Bytes of every value, longer than one transfer buffer.
std::string binaryContents(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class TransferTest : public FtpConnectionFixture {
protected:
    std::filesystem::path local;

    void SetUp() override {
        FtpConnectionFixture::SetUp();
        local = std::filesystem::temp_directory_path() / ("ty-ftp-transfer-" + std::to_string(::getpid()));
        std::filesystem::remove_all(local);
        std::filesystem::create_directories(local);
        platform::UserDefaults::standard().remove("TYDefaultFTPLineEnding");
        platform::Dictionary table;
        table["txt"] =
            platform::Value(platform::Array{platform::Value(std::string("TEXT")), platform::Value(std::string("ttxt")),
                                            platform::Value(std::string("A"))});
        services->typeTable = table;
    }
    void TearDown() override {
        platform::UserDefaults::standard().remove("TYDefaultFTPLineEnding");
        platform::UserDefaults::standard().remove("TYOverwriteWarning");
        FtpConnectionFixture::TearDown();
        std::filesystem::remove_all(local);
    }
    // An operation downloading into the local folder (or uploading from it),
    // in the server's home folder.
    Ref<TYFTPOperation> transferOp(const Ref<TYFTPFileSystemRep>& site) {
        site->dirCommand("LIST");   // what the server test finds on these servers
        auto op = operation(site);
        op->targetDir(local.string());
        return op;
    }
    // A remote entry of the home folder as a listing gives it.
    Ref<TYFileRep> remote(const Ref<TYFTPFileSystemRep>& site, const std::string& name, double size, int mode = 0644) {
        auto rep = TYFileRep::newWithType<TYFileRep>(TYFileType::PlainFile, name, site);
        rep->fSize(size);
        rep->permissions(mode);
        return rep;
    }
    // The local entry of a file in the local folder.
    Ref<TYFileRep> localRep(const std::string& name) {
        auto rep = TYFileRep::newWithType<TYLocalFileRep>(TYFileType::PlainFile, (local / name).string(), nullptr);
        struct stat status {};
        if (::stat((local / name).c_str(), &status) == 0) rep->permissions(static_cast<int>(status.st_mode & 07777));
        return rep;
    }
    std::string at(const std::string& name) const { return (local / name).string(); }
    static std::string scriptedLog(const std::string& path) { return readFile(path); }
};

TEST_F(TransferTest, BinaryAndTextBothWaysAgainstVsftpd) {
    REQUIRE_VSFTPD();
    auto server = brimfile::Vsftpd();
    ASSERT_TRUE(server);
    const std::string data = binaryContents(200000);
    for (int passive : {1, 0}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        auto site = ftpSite(*server);
        site->isPassive(passive);

        writeFile(at("up.bin"), data);
        auto op = transferOp(site);
        ASSERT_EQ(op->transferLocalToRemote(localRep("up.bin"), LocalToRemote, -1, 0), TYRetCode::Done)
            << op->errorString();
        EXPECT_EQ(readFile(server->Root() + "/up.bin"), data);

        std::filesystem::remove(at("up.bin"));
        ASSERT_EQ(op->transferRemoteToLocal(remote(site, "up.bin", static_cast<double>(data.size())), RemoteToLocal),
                  TYRetCode::Done)
            << op->errorString();
        EXPECT_EQ(readFile(at("up.bin")), data);

        // Text by kind: LF locally, CR LF on the wire and on the server; back
        // again, every CR LF becomes the chosen line-end byte.
        site->ftpTransferType(TYFTPTransferType::FTPTransferByKind);
        writeFile(at("notes.txt"), "one\ntwo\n\nthree");
        ASSERT_EQ(op->transferLocalToRemote(localRep("notes.txt"), LocalToRemote, -1, 0), TYRetCode::Done)
            << op->errorString();
        EXPECT_EQ(readFile(server->Root() + "/notes.txt"), "one\r\ntwo\r\n\r\nthree");
        platform::UserDefaults::standard().set("TYDefaultFTPLineEnding", platform::Value(std::int64_t{13}));
        std::filesystem::remove(at("notes.txt"));
        ASSERT_EQ(op->transferRemoteToLocal(remote(site, "notes.txt", 18), RemoteToLocal), TYRetCode::Done)
            << op->errorString();
        EXPECT_EQ(readFile(at("notes.txt")), "one\rtwo\r\rthree");
        platform::UserDefaults::standard().remove("TYDefaultFTPLineEnding");
        site->ftpTransferType(TYFTPTransferType::FTPTransferBinary);
        std::filesystem::remove(server->Root() + "/up.bin");
        std::filesystem::remove(server->Root() + "/notes.txt");
    }
}

// proftpd refuses SIZE in ASCII mode and converts line ends itself;
// pure-ftpd wants its virtual user. Binary both ways, a resumed download and
// a text download (CR LF or LF on the wire, LF here) come out exact.
TEST_F(TransferTest, OtherServersRoundTrip) {
    const std::string data = binaryContents(70000);
    for (const bool pure : {false, true}) {
        SCOPED_TRACE(pure ? "pure-ftpd" : "proftpd");
        if (pure) {
            REQUIRE_PUREFTPD();
        } else {
            REQUIRE_PROFTPD();
        }
        std::string error;
        auto server = pure ? FtpTestServer::StartPureFtpd(&error) : FtpTestServer::StartProftpd(&error);
        ASSERT_TRUE(server) << error;
        auto site = ftpSite(*server);
        site->isPassive(1);
        auto op = transferOp(site);

        writeFile(at("up.bin"), data);
        ASSERT_EQ(op->transferLocalToRemote(localRep("up.bin"), LocalToRemote, -1, 0), TYRetCode::Done)
            << op->errorString();
        EXPECT_EQ(readFile(server->Root() + "/up.bin"), data);
        writeFile(at("up.bin"), data.substr(0, 1000));
        ASSERT_EQ(op->transferRemoteToLocal(remote(site, "up.bin", static_cast<double>(data.size())), RemoteToLocal2),
                  TYRetCode::Done)
            << op->errorString();
        EXPECT_EQ(readFile(at("up.bin")), data);

        writeFile(server->Root() + "/lines.txt", "one\ntwo\n");
        site->ftpTransferType(TYFTPTransferType::FTPTransferText);
        platform::UserDefaults::standard().set("TYDefaultFTPLineEnding", platform::Value(std::int64_t{10}));
        ASSERT_EQ(op->transferRemoteToLocal(remote(site, "lines.txt", 8), RemoteToLocal), TYRetCode::Done)
            << op->errorString();
        EXPECT_EQ(readFile(at("lines.txt")), "one\ntwo\n");
        std::filesystem::remove(at("up.bin"));
        std::filesystem::remove(at("lines.txt"));
    }
}

TEST_F(TransferTest, ResumesWithRestBothWays) {
    REQUIRE_SCRIPTED();
    const std::string logPath = (local / "server.log").string();
    const std::string data = binaryContents(5000);
    for (bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "REST acknowledged but ignored" : "REST honoured");
        std::filesystem::remove(logPath);
        auto server =
            brimfile::Scripted(R"("log": ")" + logPath + R"(", "rest_ignored": )" + (ignored ? "true" : "false"));
        ASSERT_TRUE(server);
        auto site = ftpSite(*server);
        site->isPassive(1);
        auto op = transferOp(site);

        // Download: 1000 bytes here of 5000 there.
        writeFile(server->Root() + "/big.bin", data);
        writeFile(at("big.bin"), data.substr(0, 1000));
        ASSERT_EQ(op->transferRemoteToLocal(remote(site, "big.bin", 5000), RemoteToLocal2), TYRetCode::Done)
            << op->errorString();
        EXPECT_EQ(readFile(at("big.bin")), data);
        std::string log = scriptedLog(logPath);
        EXPECT_NE(log.find("REST 1000"), std::string::npos) << log;
        EXPECT_EQ(count(log, "RETR big.bin"), ignored ? 2u : 1u) << log;

        // Upload: 1000 bytes there of 5000 here.
        writeFile(at("up.bin"), data);
        writeFile(server->Root() + "/up.bin", data.substr(0, 1000));
        op->targetDir("/");
        ASSERT_EQ(op->transferLocalToRemote(localRep("up.bin"), LocalToRemote2, -1, 0), TYRetCode::Done)
            << op->errorString();
        EXPECT_EQ(readFile(server->Root() + "/up.bin"), data);
        log = scriptedLog(logPath);
        EXPECT_EQ(count(log, "REST 1000"), 2u) << log;
        EXPECT_EQ(count(log, "STOR up.bin"), ignored ? 2u : 1u) << log;
    }
}

// A property list in binary form: NULs, other control bytes and CR LF
// pairs, 220 bytes.
std::string binaryPlist() {
    std::string s = "bplist00";
    for (std::size_t i = 0; s.size() < 220; ++i)
        s += i % 9 == 0 ? std::string("\r\n") : std::string(1, static_cast<char>(i % 40));
    return s.substr(0, 220);
}
// Text lines with CR LF, and the same with LF.
std::string crlfLines(std::size_t lines) {
    std::string s;
    for (std::size_t i = 0; i < lines; ++i) s += "123456789\r\n";
    return s;
}
std::string lfLines(std::size_t lines) {
    std::string s;
    for (std::size_t i = 0; i < lines; ++i) s += "123456789\n";
    return s;
}

// "By kind" chooses text mode by the name; only content that is text in the
// site's encoding is converted, the rest moves byte for byte. A transfer the
// user set to text is converted whatever it holds.
TEST_F(TransferTest, ByKindConvertsOnlyTextContent) {
    REQUIRE_VSFTPD();
    REQUIRE_SCRIPTED();
    platform::Dictionary table = *services->typeTable;
    table["plist"] = platform::Value(platform::Array{
        platform::Value(std::string("TEXT")), platform::Value(std::string("ttxt")), platform::Value(std::string("A"))});
    services->typeTable = table;
    const std::string lateNul = crlfLines(20000) + std::string("\0\r\n", 3);   // past the first blocks
    struct Case {
        const char* what;
        std::string name, remote;
        platform::StringEncoding encoding;
        TYFTPTransferType type;
        std::string local;   // what the download must leave
    } downloads[] = {
        {"binary plist", "info.plist", binaryPlist(), 0, TYFTPTransferType::FTPTransferByKind, binaryPlist()},
        {"a NUL after many blocks of text", "late.txt", lateNul, 0, TYFTPTransferType::FTPTransferByKind, lateNul},
        {"Latin-1 bytes on a UTF-8 site", "cafe.txt", "caf\xe9\r\n", platform::TextEncoding::UTF8,
         TYFTPTransferType::FTPTransferByKind, "caf\xe9\r\n"},
        {"Latin-1 bytes on a Latin-1 site", "cafe.txt", "caf\xe9\r\n", platform::TextEncoding::ISOLatin1,
         TYFTPTransferType::FTPTransferByKind, "caf\xe9\n"},
        {"UTF-8 text", "gruss.txt", "gr\xc3\xbc\xc3\x9f\r\nzwei\r\n", 0, TYFTPTransferType::FTPTransferByKind,
         "gr\xc3\xbc\xc3\x9f\nzwei\n"},
        {"text chosen by the user", "info.plist", std::string("bp\0\r\n", 5), 0, TYFTPTransferType::FTPTransferText,
         std::string("bp\0\n", 4)},
    };
    struct UpCase {
        const char* what;
        std::string name, local;
        platform::StringEncoding encoding;
        std::string remote;   // what the server must hold
    } uploads[] = {
        {"binary plist", "info.plist", binaryPlist(), 0, binaryPlist()},
        {"UTF-16 text", "wide.txt", std::string("\xff\xfeh\0i\0\n\0", 8), 0, std::string("\xff\xfeh\0i\0\n\0", 8)},
        {"Latin-1 bytes on a UTF-8 site", "cafe.txt", "caf\xe9\n", 0, "caf\xe9\n"},
        {"Latin-1 bytes on a Latin-1 site", "cafe.txt", "caf\xe9\n", platform::TextEncoding::ISOLatin1, "caf\xe9\r\n"},
        {"UTF-8 text", "gruss.txt", "gr\xc3\xbc\xc3\x9f\nzwei\n", 0, "gr\xc3\xbc\xc3\x9f\r\nzwei\r\n"},
    };
    for (const bool scripted : {false, true}) {
        SCOPED_TRACE(scripted ? "scripted server" : "vsftpd");
        auto server = scripted ? brimfile::Scripted("") : brimfile::Vsftpd();
        ASSERT_TRUE(server);
        auto site = ftpSite(*server);
        site->isPassive(1);
        auto op = transferOp(site);
        for (const auto& c : downloads) {
            SCOPED_TRACE(c.what);
            // The scripted server also puts a CR before every lone LF in text mode.
            writeFile(server->Root() + "/" + c.name, c.remote);
            std::filesystem::remove(at(c.name));
            site->characterEncoding(c.encoding);
            site->ftpTransferType(c.type);
            op->errorString("");
            ASSERT_EQ(
                op->transferRemoteToLocal(remote(site, c.name, static_cast<double>(c.remote.size())), RemoteToLocal),
                TYRetCode::Done)
                << op->errorString();
            EXPECT_EQ(readFile(at(c.name)), c.local);
            EXPECT_FALSE(std::filesystem::exists(at(c.name) + ".typart"));
        }
        site->ftpTransferType(TYFTPTransferType::FTPTransferByKind);
        for (const auto& c : uploads) {
            SCOPED_TRACE(std::string("upload: ") + c.what);
            writeFile(at(c.name), c.local);
            site->characterEncoding(c.encoding);
            op->errorString("");
            ASSERT_EQ(op->transferLocalToRemote(localRep(c.name), LocalToRemote, -1, 0), TYRetCode::Done)
                << op->errorString();
            std::string expected = c.remote;
            if (scripted && c.remote != c.local) expected = c.local;   // the server takes CR LF back to LF
            EXPECT_EQ(readFile(server->Root() + "/" + c.name), expected);
        }
        site->characterEncoding(0);
    }
}

// A file that moves in text mode is never continued from a byte offset:
// its local copy is shorter than the server's by its line ends.
TEST_F(TransferTest, TextFilesAreNeverResumedByOffset) {
    REQUIRE_VSFTPD();
    auto server = brimfile::Vsftpd();
    ASSERT_TRUE(server);
    auto site = ftpSite(*server);
    site->isPassive(1);
    site->ftpTransferType(TYFTPTransferType::FTPTransferByKind);
    auto op = transferOp(site);

    // The engine does not offer to resume it.
    EXPECT_EQ(op->canResumeFile(remote(site, "notes.txt", 11000)), 0);
    EXPECT_EQ(op->canResumeFile(remote(site, "data.bin", 11000)), 1);
    writeFile(at("notes.txt"), lfLines(1000));
    EXPECT_EQ(op->canResumeFile(localRep("notes.txt")), 0);
    op->useMacBinary(1);
    EXPECT_EQ(op->canResumeFile(remote(site, "notes.txt", 11000)), 1);
    op->useMacBinary(0);
    site->ftpTransferType(TYFTPTransferType::FTPTransferBinary);
    EXPECT_EQ(op->canResumeFile(remote(site, "notes.txt", 11000)), 1);
    site->ftpTransferType(TYFTPTransferType::FTPTransferByKind);

    // Asked to resume all the same, the download fetches it whole.
    writeFile(server->Root() + "/notes.txt", crlfLines(1000));
    writeFile(at("notes.txt"), lfLines(1000));
    ASSERT_EQ(op->transferRemoteToLocal(remote(site, "notes.txt", 11000), RemoteToLocal2), TYRetCode::Done)
        << op->errorString();
    EXPECT_EQ(readFile(at("notes.txt")), lfLines(1000));

    // And the upload sends it whole, converted.
    writeFile(server->Root() + "/notes.txt", crlfLines(500));
    ASSERT_EQ(op->transferLocalToRemote(localRep("notes.txt"), LocalToRemote2, -1, 0), TYRetCode::Done)
        << op->errorString();
    EXPECT_EQ(readFile(server->Root() + "/notes.txt"), crlfLines(1000));
}

TEST_F(TransferTest, ShortDownloadFailsWithBothCounts) {
    REQUIRE_SCRIPTED();
    auto server = brimfile::Scripted(R"("retr_limit": 1000)");
    ASSERT_TRUE(server);
    writeFile(server->Root() + "/cut.bin", binaryContents(5000));
    for (bool sizeKnown : {true, false}) {
        SCOPED_TRACE(sizeKnown ? "size from SIZE" : "size from the listing");
        auto site = ftpSite(*server);
        site->isPassive(1);
        if (!sizeKnown) site->hasSizeCommand(2);
        auto op = transferOp(site);
        std::filesystem::remove(at("cut.bin.typart"));
        EXPECT_EQ(op->transferRemoteToLocal(remote(site, "cut.bin", 5000), RemoteToLocal), TYRetCode::Failed);
        EXPECT_NE(op->errorString().find("1000"), std::string::npos) << op->errorString();
        EXPECT_NE(op->errorString().find("5000"), std::string::npos) << op->errorString();
        // Nothing under the real name; what came is kept to be continued.
        EXPECT_FALSE(std::filesystem::exists(at("cut.bin")));
        EXPECT_EQ(readFile(at("cut.bin.typart")), binaryContents(5000).substr(0, 1000));
    }
}

// A server that goes on sending after the announced size: the download
// stops soon after, whatever the transfer type, says so, and leaves no
// file behind. Line ends may double a text file on the wire, so text mode
// stops only past twice the size and a margin.
TEST_F(TransferTest, DownloadsStopWhenTheServerSendsMoreThanAnnounced) {
    REQUIRE_SCRIPTED();
    struct Case {
        const char* what;
        TYFTPTransferType type;
    } cases[] = {
        {"text by the name", TYFTPTransferType::FTPTransferByKind},
        {"text chosen by the user", TYFTPTransferType::FTPTransferText},
        {"binary", TYFTPTransferType::FTPTransferBinary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto server = brimfile::Scripted(R"("retr_endless": true)");
        ASSERT_TRUE(server);
        writeFile(server->Root() + "/notes.txt", "0123456789");
        auto site = ftpSite(*server);
        site->isPassive(1);
        site->ftpTransferType(c.type);
        auto op = transferOp(site);
        const std::string partial = at("notes.txt.typart");
        RunawayGuard guard(
            [&] {
                std::error_code error;
                const auto size = std::filesystem::file_size(partial, error);
                return error ? std::uint64_t{0} : static_cast<std::uint64_t>(size);
            },
            std::uint64_t{64} << 20, *server);
        const TYRetCode result = op->transferRemoteToLocal(remote(site, "notes.txt", 10), RemoteToLocal);
        guard.stop();
        // The file lives for a moment only: the watch may not see it at its largest.
        std::printf("[ %s ] largest partial file seen: %llu bytes; bytes read in text mode: %llu\n", c.what,
                    static_cast<unsigned long long>(guard.peak()), static_cast<unsigned long long>(op->wireCount()));
        EXPECT_FALSE(guard.tripped()) << "the partial file grew past 64 MiB";
        EXPECT_EQ(result, TYRetCode::Failed);
        EXPECT_NE(op->errorString().find("notes.txt: the server sent more than 10 bytes"), std::string::npos)
            << op->errorString();
        EXPECT_LE(guard.peak(), 2 * 10 + 128 * 1024u);
        if (c.type != TYFTPTransferType::FTPTransferBinary) {
            EXPECT_LE(op->wireCount(), 2 * 10 + 128 * 1024u);
        }
        EXPECT_FALSE(std::filesystem::exists(at("notes.txt")));
        EXPECT_FALSE(std::filesystem::exists(partial));
    }
}

// A listed size is an exact count from the listing to the check after the
// download and the text that reports it.
TEST_F(TransferTest, ListedSizesStayExact) {
    REQUIRE_SCRIPTED();
    auto server = brimfile::Scripted(R"("replies": {"SIZE": "500 Unknown command."})");
    ASSERT_TRUE(server);
    writeFile(server->Root() + "/huge.bin", "small");
    auto site = ftpSite(*server);
    site->isPassive(1);
    auto op = transferOp(site);
    for (const std::uint64_t listed : {std::numeric_limits<std::uint64_t>::max(), std::uint64_t{9007199254740993ULL}}) {
        SCOPED_TRACE(listed);
        // What the listing makes of "... 18446744073709551615 Jan  1  2020 huge.bin".
        auto entry = TYFileRep::newWithType<TYFTPFileRep>(TYFileType::PlainFile, "huge.bin", site);
        entry->fSize(static_cast<double>(listed));
        entry->listedBytes(listed);
        op->errorString("");
        EXPECT_EQ(op->transferRemoteToLocal(entry, RemoteToLocal), TYRetCode::Failed);
        EXPECT_NE(op->errorString().find("received 5 of " + std::to_string(listed) + " bytes"), std::string::npos)
            << op->errorString();
    }
}

TEST_F(TransferTest, DateModeAndChmodFromTheServer) {
    REQUIRE_SCRIPTED();
    const std::string logPath = (local / "server.log").string();
    auto server = brimfile::Scripted(R"("log": ")" + logPath + R"(")");
    ASSERT_TRUE(server);
    auto site = ftpSite(*server);
    site->isPassive(1);
    auto op = transferOp(site);

    // 15 January 2002, 10:30:00 GMT.
    const std::string remotePath = server->Root() + "/dated.bin";
    writeFile(remotePath, "dated");
    const std::time_t when = 1011090600;
    timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, remotePath.c_str(), times, 0), 0);
    // Listed with set-user-ID: only the permission bits reach the local file.
    ASSERT_EQ(op->transferRemoteToLocal(remote(site, "dated.bin", 5, 04755), RemoteToLocal), TYRetCode::Done)
        << op->errorString();
    struct stat status {};
    ASSERT_EQ(::stat(at("dated.bin").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, when);
    EXPECT_EQ(status.st_mode & 07777, 0755u);
    EXPECT_EQ(site->hasMDTMCommand(), 1);

    auto entry = remote(site, "dated.bin", -1);
    EXPECT_EQ(op->fillDateAndSizeForRep(entry), 1);
    EXPECT_EQ(entry->fSize(), 5);
    ASSERT_TRUE(entry->modifyDate());
    EXPECT_EQ(entry->modifyDate()->unixTime(), static_cast<double>(when));

    // SITE CHMOD after an upload, with the local mode.
    writeFile(at("mode.bin"), "mode");
    ASSERT_EQ(::chmod(at("mode.bin").c_str(), 0644), 0);
    ASSERT_EQ(op->transferLocalToRemote(localRep("mode.bin"), LocalToRemote, -1, 0), TYRetCode::Done)
        << op->errorString();
    EXPECT_NE(scriptedLog(logPath).find("SITE CHMOD 644 mode.bin"), std::string::npos) << scriptedLog(logPath);
}

// A saved-back file keeps the mode of the server file it replaces (the
// upload makes a new file under a partial name, and the editing copy has no
// execute bits); without a listed mode, and for other uploads, the local
// mode goes up.
TEST_F(TransferTest, ASavedBackFileKeepsTheModeOfTheServerFile) {
    REQUIRE_SCRIPTED();
    auto server = brimfile::Scripted("");
    ASSERT_TRUE(server);
    auto site = ftpSite(*server);
    site->isPassive(1);
    auto op = transferOp(site);
    auto folder = site->directoryForPath("/");   // the server's home
    ASSERT_TRUE(folder);
    op->targetRep(folder);
    struct Case {
        const char* name;
        int listed;   // 0: not listed
        TYOpCode code;
        mode_t expected;
    } cases[] = {
        {"script.sh", 0755, SaveBack, 0755},
        {"other.sh", 0751, SaveBack, 0751},
        {"unlisted.sh", 0, SaveBack, 0640},
        {"upload.sh", 0755, LocalToRemote, 0640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string onServer = server->Root() + "/" + c.name;
        writeFile(onServer, "#!/bin/sh\n");
        if (c.listed) {
            ASSERT_EQ(::chmod(onServer.c_str(), static_cast<mode_t>(c.listed)), 0);
            auto listed = remote(site, c.name, 10, c.listed);
            folder->addFileRep(listed);
            listed->parent(folder);
        }
        writeFile(at(c.name), "#!/bin/sh\necho edited\n");
        ASSERT_EQ(::chmod(at(c.name).c_str(), 0640), 0);
        ASSERT_EQ(op->transferLocalToRemote(localRep(c.name), c.code, -1, 0), TYRetCode::Done) << op->errorString();
        EXPECT_EQ(readFile(onServer), "#!/bin/sh\necho edited\n");
        struct stat status {};
        ASSERT_EQ(::stat(onServer.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.expected);
    }
}

// A downloaded file takes the listed permission bits less the umask, never
// set-user-ID, set-group-ID or sticky; a copy made for editing never keeps
// an execute bit.
TEST_F(TransferTest, DownloadedModesDropSpecialBitsAndFollowTheUmask) {
    REQUIRE_VSFTPD();
    auto server = brimfile::Vsftpd();
    ASSERT_TRUE(server);
    writeFile(server->Root() + "/mode.bin", "mode");
    auto site = ftpSite(*server);
    site->isPassive(1);
    auto op = transferOp(site);
    struct Case {
        int listed;
        TYOpCode code;
        mode_t expected;
    } cases[] = {
        {0777, RemoteToLocal, 0750},  {04755, RemoteToLocal, 0750}, {02775, RemoteToLocal, 0750},
        {01777, RemoteToLocal, 0750}, {0644, RemoteToLocal, 0640},  {0600, RemoteToLocal, 0600},
        {0755, OpenDocument, 0640},   {06777, OpenDocument, 0640},
    };
    const mode_t saved = ::umask(027);
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::format("%o, op %d", c.listed, static_cast<int>(c.code)));
        std::filesystem::remove(at("mode.bin"));
        EXPECT_EQ(op->transferRemoteToLocal(remote(site, "mode.bin", 4, c.listed), c.code), TYRetCode::Done)
            << op->errorString();
        struct stat status {};
        ASSERT_EQ(::stat(at("mode.bin").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.expected);
    }
    ::umask(saved);
}

TEST_F(TransferTest, SizeRefusedWith500IsNotAskedAgain) {
    REQUIRE_SCRIPTED();
    const std::string logPath = (local / "server.log").string();
    auto server = brimfile::Scripted(R"("log": ")" + logPath + R"(", "replies": {"SIZE": "500 Unknown command."})");
    ASSERT_TRUE(server);
    writeFile(server->Root() + "/a.bin", "aaaa");
    writeFile(server->Root() + "/b.bin", "bbbbbb");
    auto site = ftpSite(*server);
    site->isPassive(1);
    auto op = transferOp(site);
    ASSERT_EQ(op->transferRemoteToLocal(remote(site, "a.bin", 4), RemoteToLocal), TYRetCode::Done) << op->errorString();
    ASSERT_EQ(op->transferRemoteToLocal(remote(site, "b.bin", 6), RemoteToLocal), TYRetCode::Done) << op->errorString();
    EXPECT_EQ(site->hasSizeCommand(), 2);
    EXPECT_EQ(count(scriptedLog(logPath), "SIZE "), 1u) << scriptedLog(logPath);
    EXPECT_EQ(readFile(at("b.bin")), "bbbbbb");
}

// A connection's transfer type is sent only when it changes, and a command
// the server does not know (MACB on a server that is no Mac server after
// all) is not sent again on that connection.
TEST_F(TransferTest, TypeOnlyWhenItChangesAndAnUnknownCommandOnce) {
    REQUIRE_SCRIPTED();
    const std::string logPath = (local / "server.log").string();
    auto server = brimfile::Scripted(R"("log": ")" + logPath + R"(", "replies": {"MACB": "500 Unknown command."})");
    ASSERT_TRUE(server);
    for (const char* name : {"a.bin", "b.bin", "c.bin", "d.bin"}) writeFile(server->Root() + "/" + name, name);
    writeFile(server->Root() + "/t.txt", "line\n");
    auto site = ftpSite(*server);
    site->isPassive(1);
    site->macBinaryMode(TYMacBinaryMode::MacBinaryNever);
    auto op = transferOp(site);
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
        ASSERT_EQ(op->transferRemoteToLocal(remote(site, name, 5), RemoteToLocal), TYRetCode::Done)
            << op->errorString();
    site->ftpTransferType(TYFTPTransferType::FTPTransferText);
    ASSERT_EQ(op->transferRemoteToLocal(remote(site, "t.txt", 5), RemoteToLocal), TYRetCode::Done) << op->errorString();
    site->ftpTransferType(TYFTPTransferType::FTPTransferBinary);
    ASSERT_EQ(op->transferRemoteToLocal(remote(site, "d.bin", 5), RemoteToLocal), TYRetCode::Done) << op->errorString();

    const std::string log = scriptedLog(logPath);
    EXPECT_EQ(count(log, "TYPE I"), 2u) << log;   // before a.bin, and again after the text file
    EXPECT_EQ(count(log, "TYPE A"), 1u) << log;
    EXPECT_EQ(count(log, "MACB"), 1u) << log;
    EXPECT_EQ(count(log, "RETR "), 5u) << log;
    EXPECT_EQ(readFile(at("c.bin")), "c.bin");
    EXPECT_EQ(readFile(at("t.txt")), "line\n");
    EXPECT_EQ(readFile(at("d.bin")), "d.bin");
}

TEST_F(TransferTest, LocalFilesStayInTheFolderAndAreReplacedWhole) {
    REQUIRE_VSFTPD();
    auto server = brimfile::Vsftpd();
    ASSERT_TRUE(server);
    writeFile(server->Root() + "/short.bin", "new");
    auto site = ftpSite(*server);
    site->isPassive(1);
    auto op = transferOp(site);

    // A longer file already there is truncated, not appended to.
    writeFile(at("short.bin"), "older and longer");
    ASSERT_EQ(op->transferRemoteToLocal(remote(site, "short.bin", 3), RemoteToLocal), TYRetCode::Done)
        << op->errorString();
    EXPECT_EQ(readFile(at("short.bin")), "new");

    // A link in the way is not written through.
    const auto outside = local / "outside";
    writeFile(outside.string(), "keep");
    std::filesystem::remove(at("short.bin"));
    std::filesystem::create_symlink(outside, at("short.bin"));
    EXPECT_EQ(op->transferRemoteToLocal(remote(site, "short.bin", 3), RemoteToLocal), TYRetCode::Failed);
    EXPECT_EQ(readFile(outside.string()), "keep");

    // Names that are no plain component never become local files.
    for (const std::string name : {"", ".", "..", "../escape", "a/b"}) {
        SCOPED_TRACE(name);
        op->errorString("");
        EXPECT_EQ(op->transferRemoteToLocal(remote(site, name, 3), RemoteToLocal), TYRetCode::Failed);
        EXPECT_FALSE(op->errorString().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(local.parent_path() / "escape"));
}

TEST_F(TransferTest, FailedUploadIsReported) {
    REQUIRE_SCRIPTED();
    auto server = brimfile::Scripted(R"("stor_reset_after": 65536)");
    ASSERT_TRUE(server);
    auto site = ftpSite(*server);
    site->isPassive(1);
    auto op = transferOp(site);
    writeFile(at("large.bin"), binaryContents(4 << 20));
    EXPECT_EQ(op->transferLocalToRemote(localRep("large.bin"), LocalToRemote, -1, 0), TYRetCode::Failed);
    EXPECT_FALSE(op->errorString().empty());
}

// An upload stands under its real name only when whole: one that fails or
// is stopped leaves an earlier file of that name as it was, and a server
// that cannot rename gets the file under its own name.
TEST_F(TransferTest, UploadsTakeTheirNameOnlyWhenWhole) {
    REQUIRE_VSFTPD();
    REQUIRE_SCRIPTED();
    const std::string data = binaryContents(8 << 20);
    writeFile(at("large.bin"), data);
    struct Case {
        const char* what;
        const char* script;   // empty: vsftpd
        bool stop;
        TYRetCode result;
        const char* remains;   // the real name's contents afterwards ("" = the new data)
    } cases[] = {
        {"whole, over an earlier file", "", false, TYRetCode::Done, ""},
        {"the data connection is reset", R"("stor_reset_after": 65536)", false, TYRetCode::Failed, "old"},
        {"stopped with the kill button", R"("stor_stall_after": 65536)", true, TYRetCode::Cancelled, "old"},
        {"the server cannot rename", R"("replies": {"RNFR": "502 Command not implemented."})", false, TYRetCode::Done,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto server = *c.script ? brimfile::Scripted(c.script) : brimfile::Vsftpd();
        ASSERT_TRUE(server);
        writeFile(server->Root() + "/large.bin", "old");
        auto site = ftpSite(*server);
        site->isPassive(1);
        auto op = transferOp(site);
        TYRetCode result = TYRetCode::Failed;
        std::thread worker([&] { result = op->transferLocalToRemote(localRep("large.bin"), LocalToRemote, -1, 0); });
        if (c.stop) {
            // Stopped once the server holds part of it.
            const std::string partial = server->Root() + "/large.bin.typart";
            EXPECT_TRUE(testsupport::waitUntil(
                [&] {
                    std::error_code error;
                    return std::filesystem::file_size(partial, error) >= 65536 && !error;
                },
                "part of the upload to arrive"));
            op->deallocateHandle();
        }
        worker.join();
        EXPECT_EQ(result, c.result) << op->errorString();
        EXPECT_EQ(readFile(server->Root() + "/large.bin"), *c.remains ? std::string(c.remains) : data);
        if (c.result == TYRetCode::Failed) {
            EXPECT_FALSE(op->errorString().empty());
        }
        // Only a stop may leave the partial file (its connection is gone).
        if (!c.stop) {
            EXPECT_FALSE(std::filesystem::exists(server->Root() + "/large.bin.typart"));
        }
    }
}

// Against a server that stops reading, the sender's socket fills with bytes
// the server does not have: the upload's progress never counts them, so the
// file is never shown further on (or done) than the server is.
TEST_F(TransferTest, UploadProgressFollowsWhatTheServerHas) {
    REQUIRE_SCRIPTED();
    const std::string data = binaryContents(8 << 20);
    writeFile(at("large.bin"), data);
    auto server = brimfile::Scripted(R"("stor_stall_after": 65536)");
    ASSERT_TRUE(server);
    auto site = ftpSite(*server);
    site->isPassive(1);
    auto op = transferOp(site);
    double *fileSize = nullptr, *fileBytes = nullptr;
    op->addresses(&fileSize, nullptr, &fileBytes, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr);
    auto counted = [&] {
        std::lock_guard guard(tyGlobals().threadLock);
        return *fileBytes;
    };
    TYRetCode result = TYRetCode::Failed;
    std::thread worker([&] { result = op->transferLocalToRemote(localRep("large.bin"), LocalToRemote, -1, 0); });
    // What the server's side may hold beyond what it wrote: its socket's
    // queue while it had read little, and a written block not yet flushed.
    constexpr double kServerSlack = 512 << 10;
    const std::string partial = server->Root() + "/large.bin.typart";
    auto held = [&] {
        std::error_code error;
        const auto size = std::filesystem::file_size(partial, error);
        return error ? 0.0 : static_cast<double>(size);
    };
    // Once the server has stopped reading and our socket holds megabytes it
    // does not, the count is still within what the server's side holds.
    double beyond = 0;   // the most the count went beyond it
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            beyond = std::max(beyond, counted() - held() - kServerSlack);
            return held() >= 65536 && testsupport::ownUnsentBytes() >= 2 * kServerSlack;
        },
        "the upload's socket to fill"));
    const double count = counted();
    beyond = std::max(beyond, count - held() - kServerSlack);
    EXPECT_LE(beyond, 0);
    EXPECT_LT(count, static_cast<double>(data.size()));
    op->deallocateHandle();
    worker.join();
    EXPECT_EQ(result, TYRetCode::Cancelled);
}

// A whole upload counts every byte once the server has said it has the file.
TEST_F(TransferTest, UploadProgressIsWholeAfterTheFinalReply) {
    REQUIRE_VSFTPD();
    auto server = brimfile::Vsftpd();
    ASSERT_TRUE(server);
    const std::string data = binaryContents(3 << 20);
    writeFile(at("whole.bin"), data);
    auto site = ftpSite(*server);
    site->isPassive(1);
    auto op = transferOp(site);
    double* totalBytes = nullptr;
    op->addresses(nullptr, nullptr, nullptr, &totalBytes, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr);
    op->setTotalTransferSize(static_cast<double>(data.size()));
    ASSERT_EQ(op->transferLocalToRemote(localRep("whole.bin"), LocalToRemote, -1, 0), TYRetCode::Done)
        << op->errorString();
    EXPECT_EQ(*totalBytes, static_cast<double>(data.size()));
}

TEST_F(TransferTest, MacBinaryUploadCarriesHeaderAndPadding) {
    REQUIRE_VSFTPD();
    auto server = brimfile::Vsftpd();
    ASSERT_TRUE(server);
    platform::Bundle::setUpMain("tessaray");
    auto site = ftpSite(*server);
    site->isPassive(1);
    auto op = transferOp(site);
    op->useMacBinary(1);
    writeFile(at("doc.qqq"), std::string(300, 'z'));
    ASSERT_EQ(op->transferLocalToRemote(localRep("doc.qqq"), LocalToRemote, -1, 0), TYRetCode::Done)
        << op->errorString();
    const std::string sent = readFile(server->Root() + "/doc.qqq");
    ASSERT_EQ(sent.size(), 128u + 300u + 84u);
    EXPECT_EQ(sent.substr(2, 7), "doc.qqq");
    EXPECT_EQ(sent.substr(65, 8), "TEXTR*ch");
    EXPECT_EQ(sent.substr(128, 300), std::string(300, 'z'));
    EXPECT_EQ(sent.substr(428), std::string(84, '\0'));
}

TEST_F(TransferTest, MacBinaryQuestionFromAWorker) {
    auto site = platform::make<TYFTPFileSystemRep>();
    ASSERT_TRUE(site->init());
    struct Case {
        TYOpCode op;
        TYMacBinaryMode mode;
        std::vector<int> answers;   // the alert's answers (none: no alert)
        int useMacBinary;
        TYMacBinaryMode modeAfter;
    } cases[] = {
        {RemoteToLocalPrepare, TYMacBinaryMode::MacBinaryAsk, {1}, 1, TYMacBinaryMode::MacBinaryAsk},
        {LocalToRemotePrepare, TYMacBinaryMode::MacBinaryAsk, {0}, 0, TYMacBinaryMode::MacBinaryAsk},
        {RemoteToLocal2Prepare, TYMacBinaryMode::MacBinaryAsk, {-1}, 1, TYMacBinaryMode::MacBinaryAlways},
        {LocalToRemote2Prepare, TYMacBinaryMode::MacBinaryAlways, {}, 1, TYMacBinaryMode::MacBinaryAlways},
        {RemoteToRemotePrepare, TYMacBinaryMode::MacBinaryNever, {}, 0, TYMacBinaryMode::MacBinaryNever},
        {RemoteToLocalPrepare, TYMacBinaryMode::MacBinaryNotApplicable, {}, 0, TYMacBinaryMode::MacBinaryNotApplicable},
        {OpenDocumentPrepare, TYMacBinaryMode::MacBinaryAlways, {}, 0, TYMacBinaryMode::MacBinaryAlways},
    };
    // "Always" tells a preference pane, on the main thread.
    std::vector<platform::Object*> changed;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        TYFTPFileSystemRep::kMacBinaryModeChanged,
        [&](const platform::Notification& note) { changed.push_back(note.object.get()); });
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.op));
        site->macBinaryMode(c.mode);
        auto op = platform::make<TYFTPOperation>();
        op->connectionObject(site);
        op->op(c.op);
        op->useMacBinary(c.useMacBinary ? 0 : 1);
        app->alerts.clear();
        app->answers = c.answers;
        int result = 0;
        std::atomic<bool> done{false};
        // The worker's question is shown on the main thread, whose loop runs meanwhile.
        std::thread worker([&] {
            result = op->preTransferFinished();
            done = true;
            platform::RunLoop::main().post([] {});   // wakes the loop to see it
        });
        EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return done.load(); })) << "the question was answered";
        worker.join();
        EXPECT_EQ(result, 1);
        EXPECT_EQ(op->useMacBinary(), c.useMacBinary);
        EXPECT_EQ(site->macBinaryMode(), c.modeAfter);
        ASSERT_EQ(app->alerts.size(), c.answers.size());
        if (!c.answers.empty()) {
            const auto& alert = app->alerts.front();
            EXPECT_EQ(alert.title, "Protocol Error");
            EXPECT_EQ(alert.defaultButton, "Yes");
            EXPECT_EQ(alert.alternateButton, "No");
            EXPECT_EQ(alert.otherButton, "Always");
            EXPECT_NE(alert.message.find("MacBinary format"), std::string::npos) << alert.message;
        }
    }
    clock->advance(0.1);
    platform::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(changed, std::vector<platform::Object*>{site.get()});
    // After "Always" the site is not asked again.
    auto op = platform::make<TYFTPOperation>();
    op->connectionObject(site);
    op->op(RemoteToLocalPrepare);
    site->macBinaryMode(TYMacBinaryMode::MacBinaryAlways);
    app->alerts.clear();
    EXPECT_EQ(op->preTransferFinished(), 1);
    EXPECT_TRUE(app->alerts.empty());
    EXPECT_EQ(op->useMacBinary(), 1);
    site->unload();
}

// A copy into a folder that was never opened asks about the name it holds,
// as it does once the folder was listed: the folder is read first, on an
// FTP server as on the local disk, for a copy of one item or of a
// selection, and for the plan of an upload.
TEST_F(TransferTest, ReplacingAsksAlsoInFoldersNeverListed) {
    REQUIRE_VSFTPD();
    auto server = brimfile::Vsftpd();
    ASSERT_TRUE(server);
    ::mkdir((server->Root() + "/tree").c_str(), 0755);
    writeFile(server->Root() + "/tree/big.bin", "theirs");
    writeFile(at("big.bin"), "ours, longer");
    for (const char* folder : {"tree", "tree2"}) {
        std::filesystem::create_directories(local / folder);
        writeFile(at(folder) + "/big.bin", "theirs");
    }
    app->supportFolder = at("support");
    std::filesystem::create_directories(app->supportFolder);
    platform::UserDefaults::standard().set("TYOverwriteWarning", platform::Value(true));

    auto localSite = platform::make<TYLocalFileSystemRep>();
    ASSERT_TRUE(localSite->init());
    ASSERT_EQ(localSite->loadHomeDirectory(nullptr), 1);
    auto opened = [&](const Ref<TYFTPFileSystemRep>& site) {
        site->isPassive(1);
        std::string error;
        EXPECT_EQ(site->loadHomeDirectory(&error), TYRetCode::Done) << error;
        const std::string home = site->homePath();
        return site->directoryForPath((home == "/" ? std::string() : home) + "/tree");
    };
    // Our file as the local viewer shows it, beside the folder never opened.
    auto here = localSite->directoryForPath(local.string());
    ASSERT_TRUE(here);
    here->reloadSelf();
    auto ours = here->fileWithName("big.bin");
    ASSERT_TRUE(ours);
    struct Target {
        const char* what;
        Ref<TYFileRep> folder;
        Ref<TYFileRep> source;
    } targets[] = {
        {"an FTP folder, one item", opened(ftpSite(*server)), ours},
        {"an FTP folder, a selection", opened(ftpSite(*server)),
         TYMultipleRep::newWithReps<TYLocalMultipleRep>({ours}, localSite)},
        {"a local folder, one item", localSite->directoryForPath(at("tree")), ours},
        {"a local folder, a selection", localSite->directoryForPath(at("tree2")),
         TYMultipleRep::newWithReps<TYLocalMultipleRep>({ours}, localSite)},
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(t.what);
        ASSERT_TRUE(t.folder && t.source);
        ASSERT_FALSE(t.folder->fileWithName("big.bin")) << "the folder was listed before";
        app->alerts.clear();
        app->answers = {1};
        TYFileRep::RepArray replaced;
        const auto taken = t.source->assembleFilesForOp(Copy, t.folder, &replaced, "k1");
        EXPECT_EQ(app->alerts.size(), 1u);
        if (app->alerts.empty()) continue;
        EXPECT_EQ(app->alerts[0].defaultButton, "Replace");
        EXPECT_NE(app->alerts[0].message.find(t.folder->fullPath() + "/big.bin"), std::string::npos)
            << app->alerts[0].message;
        ASSERT_TRUE(taken);
        EXPECT_EQ(*taken, TYFileRep::RepArray{ours});
        ASSERT_EQ(replaced.size(), 1u);
        EXPECT_EQ(replaced[0], t.folder->fileWithName("big.bin"));
    }

    // The upload's plan asks before the server's file is replaced.
    auto tree = opened(ftpSite(*server));
    ASSERT_TRUE(tree);
    auto upload = platform::make<TYFTPOperation>();
    upload->connectionObject(tree->fsRep());
    upload->targetRep(tree);
    upload->connectionKey("k2");
    upload->op(LocalToRemote);
    upload->transferObjects({TYFileTransfer::newWithRep(ours)});
    app->alerts.clear();
    app->answers = {0};
    EXPECT_EQ(upload->assembleFinalTransferObjects(LocalToRemote), TYRetCode::AbortAll);
    EXPECT_EQ(app->alerts.size(), 1u);
    if (!app->alerts.empty()) {
        EXPECT_EQ(app->alerts[0].defaultButton, "Replace");
    }
    EXPECT_EQ(readFile(server->Root() + "/tree/big.bin"), "theirs");
    localSite->unload();
}

TEST(TransferReplies, SizeAndDateParsing) {
    EXPECT_EQ(_getSizeFromReturn("213 5000"), 5000);
    EXPECT_EQ(_getSizeFromReturn("213 0\r\n"), 0);
    EXPECT_EQ(_getSizeFromReturn("213"), -1);
    // Sizes are read exactly, to the last of 64 bits.
    const std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(_getExactSizeFromReturn("213 18446744073709551615\r\n"), largest);
    EXPECT_EQ(_getExactSizeFromReturn("213 9007199254740993"), 9007199254740993ULL);
    EXPECT_EQ(_getExactSizeFromReturn("213 18446744073709551616"), std::nullopt);
    EXPECT_EQ(_getExactSizeFromReturn("213 -5"), std::nullopt);
    EXPECT_EQ(_getExactSizeFrom150("150 Opening BINARY mode data connection for x (18446744073709551615 bytes)."),
              largest);
    EXPECT_EQ(_getExactSizeFrom150("150 Opening (9007199254740993 bytes)"), 9007199254740993ULL);
    EXPECT_EQ(_getExactSizeFrom150("150 Opening (18446744073709551616 bytes)"), std::nullopt);
    EXPECT_EQ(_getExactSizeFrom150("150 Opening data connection."), std::nullopt);
    const auto date = _getMDateFromReturn("213 20020115103000");
    ASSERT_TRUE(date);
    EXPECT_EQ(date->unixTime(), 1011090600.0);
    EXPECT_EQ(_getMDateFromReturn("213 20020115103000.123")->unixTime(), 1011090600.0);
    EXPECT_FALSE(_getMDateFromReturn("213 2002011510"));
    EXPECT_FALSE(_getMDateFromReturn("213 20021315103000"));
    EXPECT_FALSE(_getMDateFromReturn("550 No such file."));
}

}   // namespace
}   // namespace ftpconntest
