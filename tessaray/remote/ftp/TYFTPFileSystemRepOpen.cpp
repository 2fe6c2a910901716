// Opening an FTP site (op 30): the root rep, the log-in and server test on
// the site's first operation object, the home rep.
#include "tessaray/remote/ftp/TYFTPFileSystemRep.h"

#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "platform/core/ValueObject.h"
#include "tessaray/remote/ftp/TYFTPFileRep.h"
#include "tessaray/remote/ftp/TYFTPOperation.h"
#include "tessaray/remote/shell/TYShellTrace.h"

namespace tessaray {

namespace {

std::string localized(const char* key) { return platform::localizedString(key); }

}   // namespace

// The result code and the error text are set together: a stop gives Cancelled, a missing root or
// home path gives Fatal, and a failed server test passes on its own code. A load status of 0 means
// stopped, and it is polled at the start, after the server test and before success is recorded.
int TYFTPFileSystemRep::loadHomeDirectory(std::string* error) {
    std::string scratch;
    std::string& errorText = error ? *error : scratch;
    // Assigns rather than appends, so the abort message replaces any text gathered so far.
    const auto cancelled = [&]() -> int {
        errorText = localized("Connection aborted!");
        return TYRetCode::Cancelled;
    };
    if (loadStatus() == 0) return cancelled();
    if (debuglevel() > 1) {
        const std::string version =
            platform::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue();
        TYTrace(1, platform::format("TYVersion:%s\n", version));
    }
    const std::string host = remoteHostName();
    auto root = TYFileRep::newWithType<TYFTPFileRep>(TYFileType::Folder, host, selfAs<TYFileSystemRep>());
    if (!root) {
        errorText = localized("Cannot allocate rootRep, aborting...");
        return TYRetCode::Fatal;
    }
    rootRep(root);

    reportProgress(platform::format(localized("Opening connection to %@"), host));
    auto op = TYConnection::newConnectionForKey<TYFTPOperation>("", selfAs<TYFileSystemRep>());
    initOp(op);
    // Later messages are appended, and the home path check takes any text as a failure, so what
    // the caller left in the string must go first.
    errorText.clear();
    platform::Ref<platform::Object> out;
    const TYRetCode result = op->executeThreadCommand("", TYOpCode::FTPServerTest, nullptr, &out);
    // Tested before the result, so that a command that failed because of a stop is reported as
    // cancelled, not as a failed connection.
    if (loadStatus() == 0) return cancelled();
    const std::string outText = out ? platform::unbox(out).stringValue() : std::string();
    // Text that comes with Done is not an error and is ignored here.
    if (result != TYRetCode::Done && !outText.empty()) {
        errorText += platform::format(localized("Failed to connect to %@:\n%@"), host, outText);
        return result;
    }
    const std::string home = homePath();
    if (home.empty()) {
        if (!errorText.empty()) return TYRetCode::Fatal;
        errorText += platform::format(localized("Failed to find home directory on %@, exiting..."), host);
        return TYRetCode::Fatal;
    }
    reportProgress(localized("Remote test successful"));
    root->filePackage(TYFilePackageKind::NotPackage);
    root->parent(nullptr);
    auto homeRep = directoryForPath(home);
    // Without a rep for the home path, the site opens at its root.
    homeDirectoryRep(homeRep ? homeRep : platform::Ref<TYFileRep>(root));
    // Last look at the status, since setting it to 1 below would overwrite a stop's 0.
    if (loadStatus() == 0) return cancelled();
    loadStatus(1);
    return TYRetCode::Done;
}

// Same operation type as the server test uses, but under the caller's key instead of an empty one.
platform::Ref<TYRexecOperation> TYFTPFileSystemRep::newOperation(const std::string& key,
                                                                 const platform::Ref<TYFileSystemRep>& site) {
    return TYConnection::newConnectionForKey<TYFTPOperation>(key, site);
}

}   // namespace tessaray
