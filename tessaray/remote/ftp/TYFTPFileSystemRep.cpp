// The FTP site itself: its fields and the facts learned about the server,
// capability answers, site-document keys, unloading.
#include "tessaray/remote/ftp/TYFTPFileSystemRep.h"

#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/framework/ZNUtil.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/Resolver.h"
#include "tessaray/remote/ftp/TYFTPFileRep.h"
#include "tessaray/remote/ftp/TYFTPOperation.h"

namespace tessaray {

namespace {

// Keeps one FTP site's settings and the facts learned about its server, and answers the shared
// site code from them. init takes starting values from the user defaults, loadDictValues replaces
// those that a site document carries, and stateDict writes the FTP settings back. The listing
// style steers several answers: hasPermissions depends on it, and setting it can also change the
// MacBinary mode and connection limits. initOp is shared between threads under a lock;
// deallocateHandle cancels through it, while unload and operationFinished drop it.
platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

// A missing key and a stored null both give nullptr, so callers treat them alike. The pointer
// leads into the caller's dictionary and is good only while that entry exists.
const platform::Value* entry(const platform::Dictionary& dict, const char* key) {
    auto it = dict.find(key);
    return it == dict.end() || it->second.isNull() ? nullptr : &it->second;
}

// stateDict writes numbers as decimal text, so "2" must be read as 2; a real number is accepted as
// well.
int numberOf(const platform::Value& v) {
    return v.isString() ? intValue(v.asString()) : static_cast<int>(v.intValue());
}

// The class side of the FTP operation: its folders are FTP entries.
class TYFTPOperationClass : public TYOperationClass {
public:
    TYFileRepClass directoryRepClass() const override { return TYFileRep::repClass<TYFTPFileRep>(); }
};

}   // namespace

TYFTPFileSystemRep::TYFTPFileSystemRep() = default;

TYFTPFileSystemRep::~TYFTPFileSystemRep() = default;

bool TYFTPFileSystemRep::init() {
    // A failed inherited set-up ends here, before any FTP default is applied.
    if (!TYRexecFileSystemRep::init()) return false;
    separatorString("/");
    dirBlockSize(1);
    macBinaryMode(TYMacBinaryMode::MacBinaryAsk);
    ftpTransferType(static_cast<TYFTPTransferType>(defaults().integer("TYDefaultFTPTransferStyle")));
    useAFlag(defaults().boolean("TYFTPUseAFlag") ? 1 : 0);
    return true;
}

std::uint16_t TYFTPFileSystemRep::defaultProtocolPort() const {
    if (defaults().boolean("TYUseFirewallToolkit"))
        return static_cast<std::uint16_t>(defaults().integer("TYDefaultFTPFirewallPort"));
    const int port = platform::net::servicePort("ftp", "tcp", 21);
    // The result must fit 16 bits and not be 0; without this test the cast would wrap, turning
    // 70000 into 4464.
    if (port <= 0 || port > 0xFFFF) {
        platform::log(0, className(), "defaultProtocolPort", platform::format("Bad FTP port:%@", port));
        return 21;
    }
    return static_cast<std::uint16_t>(port);
}

platform::Ref<TYOperationClass> TYFTPFileSystemRep::operationClass() const {
    // Built on the first call, which C++ makes thread-safe for a local static, and shared by all
    // FTP sites; the class adds no state of its own.
    static const platform::Ref<TYOperationClass> shared = std::make_shared<TYFTPOperationClass>();
    return shared;
}

TYFileRepClass TYFTPFileSystemRep::directoryRepClass() const { return TYFileRep::repClass<TYFTPFileRep>(); }

TYFileRepClass TYFTPFileSystemRep::fileRepClass() const { return TYFileRep::repClass<TYFTPFileRep>(); }

// Until the style is known this is 0, and TYFTPFileRep then answers readable and writable without
// looking at modes.
int TYFTPFileSystemRep::hasPermissions() const {
    switch (ftpStyle()) {
    case TYFTPStyle::FTPStyleUnix:
    case TYFTPStyle::FTPStyleUnixDefaultPerms:
    case TYFTPStyle::FTPStyleWebTen:
    case TYFTPStyle::FTPStyleWebSTAR:
    case TYFTPStyle::FTPStyleUnixNoGroup: return 1;
    default: return 0;
    }
}

// The two range tests are independent. On a new site, style 2 sets the MacBinary mode to not
// applicable and both limits to 2, style 7 sets only the limits, and style 9 changes neither.
void TYFTPFileSystemRep::ftpStyle(TYFTPStyle style) {
    ftpStyle_.store(style);
    const int n = static_cast<int>(style);
    // Servers that are no Mac servers.
    if ((n >= 1 && n <= 6) || (n >= 12 && n <= 14)) macBinaryMode(TYMacBinaryMode::MacBinaryNotApplicable);
    // Servers that take few connections at once; a stored site keeps its own limits.
    if (((n >= 1 && n <= 8) || (n >= 11 && n <= 14)) && isNewConnection()) {
        maxPersistentConnections(2);
        maxConnections(2);
    }
}

// Returns a counted reference of its own, so the operation stays alive for the caller even if
// another thread drops initOp meanwhile.
platform::Ref<TYFTPOperation> TYFTPFileSystemRep::initOp() const {
    std::lock_guard guard(ftpFieldLock_);
    return initOp_;
}

void TYFTPFileSystemRep::initOp(const platform::Ref<TYFTPOperation>& op) {
    // Declared outside the locked block so that it outlives the guard. The mutex is not recursive:
    // a destructor that came back to a field accessor under the lock would block its own thread.
    platform::Ref<TYFTPOperation> old;
    {
        std::lock_guard guard(ftpFieldLock_);
        old = std::move(initOp_);
        initOp_ = op;
    }
    // The old operation is released outside the lock.
}

// ---- the site document -----------------------------------------------------------------------------------

std::optional<platform::Dictionary> TYFTPFileSystemRep::stateDict() {
    auto dict = TYRexecFileSystemRep::stateDict();
    // Having no inherited state is not a failure here; the FTP keys are then written into an empty
    // dictionary.
    if (!dict) dict = platform::Dictionary{};
    auto& d = *dict;
    d["TYFTPMacBinaryMode"] = std::to_string(static_cast<int>(macBinaryMode()));
    d["TYFTPFileTransferType"] = std::to_string(static_cast<int>(ftpTransferType()));
    const std::string account = ftpAccountName();
    if (!account.empty()) d["TYFTPAccount"] = account;
    d["TYFTPUseAFlag"] = std::string(useAFlag() ? "YES" : "NO");
    d["FTPPassiveConnection"] = std::string(isPassive() ? "YES" : "NO");
    // The anonymous password is an address, no secret; any other stays out.
    if (isAnonymous())
        d["TYRemotePassword"] = remotePassword();
    else
        d.erase("TYRemotePassword");
    return dict;
}

void TYFTPFileSystemRep::loadDictValues(const platform::Dictionary& dict) {
    // Must run before the user name is tested below, since the inherited keys are read here.
    TYRexecFileSystemRep::loadDictValues(dict);
    if (remoteUserName() == "anonymous") {
        isAnonymous(1);
        // Monitoring is turned off only if the document says nothing about it; a stored choice
        // stands.
        if (!entry(dict, "TYMonitoresDocs")) monitoresDocs(0);
    }
    // From here on an absent key leaves the current value, such as the one set by init, untouched.
    if (const platform::Value* v = entry(dict, "TYFTPUseAFlag")) useAFlag(truthValue(*v) ? 1 : 0);
    if (const platform::Value* v = entry(dict, "TYLoadHomeOnly")) homeOnly(truthValue(*v) ? 1 : 0);
    if (const platform::Value* v = entry(dict, "FTPPassiveConnection")) isPassive(truthValue(*v) ? 1 : 0);
    if (const platform::Value* v = entry(dict, "TYFTPAccount")) ftpAccountName(v->stringValue());
    if (const platform::Value* v = entry(dict, "TYFTPMacBinaryMode"))
        macBinaryMode(static_cast<TYMacBinaryMode>(numberOf(*v)));
    if (const platform::Value* v = entry(dict, "TYFTPFileTransferType"))
        ftpTransferType(static_cast<TYFTPTransferType>(numberOf(*v)));
}

// ---- closing ---------------------------------------------------------------------------------------------

void TYFTPFileSystemRep::deallocateHandle() {
    // The local reference keeps the operation alive through the cancel, even if its completion
    // clears initOp at the same time.
    if (auto op = initOp()) op->deallocateHandle();
    TYRexecFileSystemRep::deallocateHandle();
}

void TYFTPFileSystemRep::unload() {
    serverVendorName("");
    // Once cleared, the account is no longer added by stateDict, so a state that should hold it
    // has to be taken before unloading.
    ftpAccountName("");
    initOp(nullptr);
    TYRexecFileSystemRep::unload();
}

void TYFTPFileSystemRep::operationFinished(const std::string& key, const platform::Ref<platform::Object>& data,
                                           TYRetCode retCode) {
    TYRexecFileSystemRep::operationFinished(key, data, retCode);
    // Dropped last, so that code reached from the inherited completion can still get the operation
    // through initOp().
    initOp(nullptr);
}

}   // namespace tessaray
