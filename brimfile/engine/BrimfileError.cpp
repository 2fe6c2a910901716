/*
 * Maps an engine code to the key of its localized text by indexing a static table, so the returned
 * pointer stays valid for the whole run.
 */
#include "brimfile/engine/BrimfileError.h"

namespace brimfile {

const char* BrimfileErrorKey(std::uint32_t code) {
    // Entries follow the enum's order: FtpConnErr (5) picks the sixth. If the count grows without
    // a new name here, the last slot is null.
    static const char* const kKeys[kBrimfileErrorCount] = {
        "FtpNoErr",         "FtpMemErr",          "FtpSockErr",        "FtpSendErr",      "FtpRecvErr",
        "FtpConnErr",       "FtpSendDataErr",     "FtpRecvDataErr",    "FtpLogErr",       "FtpListErr",
        "FtpInitErr",       "FtpUserErr",         "FtpClosedErr",      "FtpDiscErr",      "FtpListLineErr",
        "FtpFileCreateErr", "FtpFileWriteErr",    "FtpFileReadErr",    "FtpDirCreateErr", "FtpCdListErr",
        "FtpCdMakeErr",     "FtpDirExistErr",     "FtpFileExistErr",   "FtpReplyErr",     "FtpDirOverErr",
        "FtpDirOpenErr",    "FtpTimeoutErr",      "FtpUserNameErr",    "FtpUserPassErr",  "FtpUserAcctErr",
        "FtpSrvErr",        "FtpFileFound",       "FtpSetSize",        "FtpCmdTooLong",   "FtpBBEReady",
        "FtpDirDepthErr",   "FtpListLongLineErr", "FtpListTooLongErr",
    };
    return code < kBrimfileErrorCount ? kKeys[code] : "FtpUnknownErr";
}

}   // namespace brimfile
