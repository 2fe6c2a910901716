// Error and question codes of the FTP engine. The key of each code's
// localized text is the code's own name; codes above the last use
// "FtpUnknownErr".
#pragma once

#include <cstdint>

namespace brimfile {

enum BrimfileError : std::uint32_t {
    FtpNoErr = 0,
    FtpMemErr = 1,
    FtpSockErr = 2,
    FtpSendErr = 3,
    FtpRecvErr = 4,
    FtpConnErr = 5,
    FtpSendDataErr = 6,
    FtpRecvDataErr = 7,
    FtpLogErr = 8,
    FtpListErr = 9,
    FtpInitErr = 10,
    FtpUserErr = 11,
    FtpClosedErr = 12,
    FtpDiscErr = 13,
    FtpListLineErr = 14,
    FtpFileCreateErr = 15,
    FtpFileWriteErr = 16,
    FtpFileReadErr = 17,
    FtpDirCreateErr = 18,
    FtpCdListErr = 19,
    FtpCdMakeErr = 20,
    FtpDirExistErr = 21,
    FtpFileExistErr = 22,
    FtpReplyErr = 23,
    FtpDirOverErr = 24,
    FtpDirOpenErr = 25,
    FtpTimeoutErr = 26,
    FtpUserNameErr = 27,
    FtpUserPassErr = 28,
    FtpUserAcctErr = 29,
    FtpSrvErr = 30,
    FtpFileFound = 31,
    FtpSetSize = 32,
    FtpCmdTooLong = 33,
    FtpBBEReady = 34,
    FtpDirDepthErr = 35,       // remote folders nest deeper than a walk goes
    FtpListLongLineErr = 36,   // a listing line is longer than the engine reads
    FtpListTooLongErr = 37,    // a listing holds more than the engine keeps
};

constexpr std::uint32_t kBrimfileErrorCount = 38;

// The text key of a code: its name, or "FtpUnknownErr" above the last.
const char* BrimfileErrorKey(std::uint32_t code);

}   // namespace brimfile
