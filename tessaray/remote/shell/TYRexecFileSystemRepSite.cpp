// The shell site itself: its settings and their site-document keys, opening
// the site, the settings check (op 58) and the volume list.
#include "tessaray/remote/shell/TYRexecFileSystemRep.h"

#include "tessaray/framework/ZNUtil.h"
#include "tessaray/model/TYProcessPanelManagerBase.h"
#include "tessaray/operations/TYThreadArgument.h"
#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/ValueObject.h"
#include "tessaray/remote/shell/CommandParser.h"
#include "tessaray/remote/shell/TYRexecFSInfo.h"
#include "tessaray/remote/shell/TYRexecFileRep.h"
#include "tessaray/remote/shell/TYShellTrace.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace tessaray {

namespace {

// Runs a site reached through a remote shell by sending commands over one borrowed session, held
// in handle(), and reading their replies as text. Settings start out unprobed in init, may be
// filled from a dictionary by loadDictValues, and are written back by stateDict. Opening the site
// runs remoteTest first and looks for the home directory afterwards, while the settings check runs
// the same test from an operation thread. Both then give the session up through
// releaseProbeSession. A loadStatus of 0 means the site was cancelled or is not loaded, so the
// longer paths test it again between steps.
std::string localized(const char* key) { return platform::localizedString(key); }

// A missing key and a null value both come back as nullptr, so callers leave the setting as it
// was. The pointer refers into dict and is good only while that entry exists.
const platform::Value* entry(const platform::Dictionary& dict, const char* key) {
    auto it = dict.find(key);
    return it == dict.end() || it->second.isNull() ? nullptr : &it->second;
}

// A text setting: read when not empty.
void readText(const platform::Dictionary& dict, const char* key, const std::function<void(const std::string&)>& set) {
    if (const platform::Value* v = entry(dict, key)) {
        const std::string text = v->stringValue();
        // Empty text is skipped, so loading a dictionary can set or replace a text but not clear
        // one. This matches stateDict, which leaves empty texts out.
        if (!text.empty()) set(text);
    }
}

// stateDict writes numbers as text, for example "-1", so strings have to be parsed; other values
// are asked for their integer directly.
int readNumber(const platform::Value& v) { return v.isString() ? intValue(v.asString()) : v.intValue(); }

// Built on first use and kept for the life of the program, so the returned reference stays valid.
const platform::Selector& shutdownSelector() {
    static const platform::Selector selector =
        platform::Selector::method<ZNFileHandle>("shutdownConnection", &ZNFileHandle::shutdownConnection);
    return selector;
}

// The volume types asked for with the type flag, in the order their mount
// points are taken.
struct VolumeType {
    // Sent to the remote df command after the type flag, so it must be spelled as that command
    // expects.
    const char* name;
    TYFileSystemType type;
};
// Each row costs one more run of the df command in allocateFileSystems.
constexpr VolumeType kVolumeTypes[] = {
    {"hfs", TYFileSystemType::HFS},   {"ufs", TYFileSystemType::UFS},       {"nfs", TYFileSystemType::NFS},
    {"ext2", TYFileSystemType::Ext2}, {"webdav", TYFileSystemType::WebDAV}, {"msdos", TYFileSystemType::MSDOS},
    {"vfat", TYFileSystemType::VFAT}, {"ntfs", TYFileSystemType::NTFS},
};

}   // namespace

// The value -1 marks a setting as not probed yet, which differs from a known no (0). The separator
// has to be set here because the volume list uses it to recognise mount points.
bool TYRexecFileSystemRep::init() {
    if (!TYRemoteFileSystemRep::init()) return false;
    typeWorks(-1);
    eightBitClean(-1);
    usesCompress(-1);
    usesLongDF(-1);
    modifyDateIndex(-1);
    ownerNameLength(-1);
    separatorString("/");
    // Zero means no encoding has been chosen; one already set by the base class is kept.
    if (characterEncoding() == 0) characterEncoding(defaultRemoteEncoding());
    return true;
}

// Folders and files share one class. loadHomeDirectory also uses this to make the root.
TYFileRepClass TYRexecFileSystemRep::directoryRepClass() const { return TYFileRep::repClass<TYRexecFileRep>(); }

TYFileRepClass TYRexecFileSystemRep::fileRepClass() const { return TYFileRep::repClass<TYRexecFileRep>(); }

StringArray TYRexecFileSystemRep::namedGroups() {
    StringArray names;
    for (const auto& group : groups()) names.push_back(group.stringValue());
    return names;
}

// ---- the site document -----------------------------------------------------------------------------------

std::optional<platform::Dictionary> TYRexecFileSystemRep::stateDict() {
    // The base class's entries come first and this class adds to them. If the base has none, an
    // empty dictionary takes its place, so the result is always present.
    auto dict = TYRemoteFileSystemRep::stateDict();
    if (!dict) dict = platform::Dictionary{};
    auto& d = *dict;
    const std::pair<const char*, std::string> texts[] = {
        {"TYRemoteShell", remoteShell()},
        {"TYRemoteUuencodePath", uuencodePath()},
        {"TYRemoteUudecodePath", uudecodePath()},
        {"TYRemoteCpPath", cpPath()},
        {"TYRemoteCPFlags", cpFlags()},
        {"TYRemoteLsPath", lsPath()},
        {"TYRemoteLsFlags", lsFlags()},
        {"TYRemoteChgrpPath", chgrpPath()},
        {"TYRemoteChownPath", chownPath()},
        {"TYRemoteChmodPath", chmodPath()},
        {"TYRemoteDFCommand", dfCommand()},
        {"TYRemoteDFTypeFlag", dfTypeFlag()},
        {"TYRemoteShellSearchPath", shellSearchPath()},
    };
    for (const auto& [key, value] : texts)
        if (!value.empty()) d[key] = value;
    // An unprobed length (-1) is left out, so loading the document later does not touch the value
    // init has set.
    if (ownerNameLength() > 0) d["TYRemoteOwnerNameLength"] = std::to_string(ownerNameLength());
    // Not probed (-1) counts as yes.
    const auto yesNo = [](int value) { return std::string(value != 0 ? "YES" : "NO"); };
    // Once saved, an unprobed -1 reads "YES" and can no longer be told from a probed yes.
    d["TYRemoteTypeWorks"] = yesNo(typeWorks());
    d["TYRemoteEightBit"] = yesNo(eightBitClean());
    d["TYRemoteUsesCompress"] = yesNo(usesCompress());
    d["TYRemoteUsesLongDF"] = yesNo(usesLongDF());
    // Unlike the owner name length, this is written even when it is -1.
    d["TYRemoteModifyDateIndex"] = std::to_string(modifyDateIndex());
    return dict;
}

void TYRexecFileSystemRep::loadDictValues(const platform::Dictionary& dict) {
    readText(dict, "TYRemoteShell", [this](const std::string& v) { remoteShell(v); });
    readText(dict, "TYRemoteUuencodePath", [this](const std::string& v) { uuencodePath(v); });
    readText(dict, "TYRemoteUudecodePath", [this](const std::string& v) { uudecodePath(v); });
    readText(dict, "TYRemoteCpPath", [this](const std::string& v) { cpPath(v); });
    readText(dict, "TYRemoteCPFlags", [this](const std::string& v) { cpFlags(v); });
    readText(dict, "TYRemoteLsPath", [this](const std::string& v) { lsPath(v); });
    readText(dict, "TYRemoteLsFlags", [this](const std::string& v) { lsFlags(v); });
    readText(dict, "TYRemoteChgrpPath", [this](const std::string& v) { chgrpPath(v); });
    readText(dict, "TYRemoteChownPath", [this](const std::string& v) { chownPath(v); });
    readText(dict, "TYRemoteChmodPath", [this](const std::string& v) { chmodPath(v); });
    readText(dict, "TYRemoteDFCommand", [this](const std::string& v) { dfCommand(v); });
    readText(dict, "TYRemoteDFTypeFlag", [this](const std::string& v) { dfTypeFlag(v); });
    readText(dict, "TYRemoteShellSearchPath", [this](const std::string& v) { shellSearchPath(v); });
    if (const platform::Value* v = entry(dict, "TYRemoteOwnerNameLength")) ownerNameLength(readNumber(*v));
    if (const platform::Value* v = entry(dict, "TYRemoteTypeWorks")) typeWorks(truthValue(*v));
    if (const platform::Value* v = entry(dict, "TYRemoteEightBit")) eightBitClean(truthValue(*v));
    if (const platform::Value* v = entry(dict, "TYRemoteUsesCompress")) usesCompress(truthValue(*v));
    if (const platform::Value* v = entry(dict, "TYRemoteUsesLongDF")) usesLongDF(truthValue(*v));
    if (const platform::Value* v = entry(dict, "TYRemoteModifyDateIndex")) modifyDateIndex(readNumber(*v));
    // The base class loads before the encoding is tested below, so the default only fills in when
    // neither the site nor the base has set one.
    TYRemoteFileSystemRep::loadDictValues(dict);
    // A site without an encoding of its own speaks the default one.
    if (characterEncoding() == 0) characterEncoding(defaultRemoteEncoding());
}

// ---- opening and the settings check --------------------------------------------------------------------------

int TYRexecFileSystemRep::loadHomeDirectory(std::string* error) {
    // Callers may pass no error string; the scratch one lets every path below write its message
    // without a check.
    std::string scratch;
    std::string& errorText = error ? *error : scratch;
    // Ends a cancelled opening: the session is terminated rather than handed back for reuse, and
    // the caller gets Cancelled instead of a failure.
    const auto cancelled = [&]() -> int {
        releaseProbeSession(true);
        errorText = localized("Connection aborted!");
        return TYRetCode::Cancelled;
    };
    if (loadStatus() == 0) return cancelled();
    if (debuglevel() > 1) {
        const std::string version =
            platform::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue();
        TYTrace(1, platform::format("TYVersion:%s\n", version));
    }
    // The root is made before the test and named after the remote host. If no class is available
    // rootRep is left alone, and the check after the test catches a missing root.
    if (auto makeFolder = directoryRepClass())
        rootRep(makeFolder(TYFileType::Folder, remoteHostName(), selfAs<TYFileSystemRep>()));

    const TYRetCode result = remoteTest(&errorText, 0);
    if (result != TYRetCode::Done) {
        // A cancel during the test can show up as an ordinary failure, so the status is looked at
        // before the result is passed on.
        if (loadStatus() == 0) return cancelled();
        return result;
    }
    auto root = rootRep();
    if (!root) {
        errorText = localized("Cannot allocate rootRep, aborting...");
        releaseProbeSession(true);
        return TYRetCode::Fatal;
    }
    if (loadStatus() == 0) return cancelled();
    // The root is the top of the tree: it has no parent, is never shown as a package, and starts
    // with an empty file dictionary.
    root->filePackage(TYFilePackageKind::NotPackage);
    root->parent(nullptr);
    root->fileDict(TYFileRep::FileDict{});
    reportProgress(localized("Finding home directory..."));
    const std::string home = homePath();
    if (home.empty()) {
        errorText = localized("Cannot find home directory, aborting...");
        releaseProbeSession(true);
        return TYRetCode::Fatal;
    }
    homeDirectoryRep(directoryForPath(home));
    // The session is given back still open, and only now, after the home directory has been set.
    // The status becomes 1 only on this successful path.
    releaseProbeSession(false);
    loadStatus(1);
    reportProgress(localized("Remote test..."));
    return TYRetCode::Done;
}

TYRetCode TYRexecFileSystemRep::executeThreadCommand(const std::string& key, TYOpCode op,
                                                     const platform::Ref<platform::Object>& arg,
                                                     platform::Ref<platform::Object>* returnObject) {
    if (op != TYOpCode::VerifySettings) return TYRemoteFileSystemRep::executeThreadCommand(key, op, arg, returnObject);
    // A site that is no longer loaded has nothing to check, so the operation ends quietly as Done.
    if (loadStatus() == 0) return TYRetCode::Done;
    reportProgress(std::string());
    if (auto panel = tyGlobals().processPanelManager)
        if (auto cell = panel->processCellWithKey(key))
            cell->opObject(std::dynamic_pointer_cast<OpObjectProtocol>(self()));
    std::string error;
    const TYRetCode result = remoteTest(&error, 1);
    // The probe session goes back to the pool, so that it does not hold a
    // place of the site's operations.
    releaseProbeSession(false);
    if (result == TYRetCode::Done) return result;
    // If the site was cancelled while the test ran, its error is dropped and the operation counts
    // as Done. Only a real failure hands its text to returnObject.
    if (loadStatus() == 0) return TYRetCode::Done;
    if (returnObject) *returnObject = platform::box(error);
    return result;
}

// Queues the settings check in the process panel and starts its thread with the same key, by which
// executeThreadCommand finds the panel cell. An empty key means no operation was added, so no
// thread is started.
void TYRexecFileSystemRep::verifyInitLoad() {
    if (loadStatus() == 0 || hasTerminated()) return;
    auto panel = tyGlobals().processPanelManager;
    if (!panel) return;
    const std::string key = panel->addOp(TYOpCode::VerifySettings, nullptr, self(), nullptr, 1, 1);
    if (key.empty()) return;
    TYThreadArgument::newThreadForOp(TYOpCode::VerifySettings, self(), nullptr, key);
}

void TYRexecFileSystemRep::reinitFileSystem() {
    // Outside the probe the site holds no session of its own: one is
    // borrowed for the volume list.
    const bool borrowed = !handle();
    if (borrowed) {
        std::string error;
        // Without a session the volumes already known stay as they are.
        if (!takeProbeSession(&error)) return;
    }
    allocateFileSystems();
    // A session that was already held belongs to a running probe, which gives it back itself.
    if (borrowed) releaseProbeSession(false);
}

// The file is closed while the session is still reachable through handle(); the base class cleans
// up after that.
void TYRexecFileSystemRep::deallocateHandle() {
    if (auto session = handle()) session->closeFile();
    handle(nullptr);
    TYRemoteFileSystemRep::deallocateHandle();
}

void TYRexecFileSystemRep::updateViewers() {
    // New sessions start afresh (a changed shell); one at work is closed when
    // its operation gives it back, not cut off in the middle of it.
    if (auto pool = fileHandles()) pool->retireObjects(shutdownSelector());
    TYRemoteFileSystemRep::updateViewers();
}

void TYRexecFileSystemRep::unload() {
    platform::log(4, className(), "unload", description());
    // A set ls path serves as the sign that there are settings to forget. Clearing it below makes
    // a second unload skip this block, while the base class's unload runs every time.
    if (!lsPath().empty()) {
        handle(nullptr);
        remoteShell("");
        for (std::string* field : {&uuencodePath_, &uudecodePath_, &cpPath_, &cpFlags_, &lsPath_, &lsFlags_,
                                   &chgrpPath_, &chownPath_, &chmodPath_, &dfCommand_, &dfTypeFlag_, &shellSearchPath_})
            text(*field, "");
    }
    TYRemoteFileSystemRep::unload();
}

// ---- the probe session -------------------------------------------------------------------------------------------

platform::Ref<TYRemoteFileHandle> TYRexecFileSystemRep::takeProbeSession(std::string* error) {
    // The result is stored even when it is null, so handle() and the return value always agree.
    auto session = std::dynamic_pointer_cast<TYRemoteFileHandle>(getFileHandle(error, self()));
    handle(session);
    return session;
}

// Does nothing when no session is held, so exit paths can call it without checking. With close
// set, the session is terminated before it is released; otherwise it goes back in working order.
void TYRexecFileSystemRep::releaseProbeSession(bool close) {
    auto session = handle();
    if (!session) return;
    if (close) session->terminate();
    session->releaseHandle();
    handle(nullptr);
}

// ---- the volume list -----------------------------------------------------------------------------------------------

std::optional<StringArray> TYRexecFileSystemRep::getFileSystemsOfType(const std::optional<std::string>& type) {
    // No value means the question could not be asked or answered; an empty list means df answered
    // but named no mount points. allocateFileSystems relies on the difference.
    const std::string command = dfCommand();
    if (command.empty()) return std::nullopt;
    platform::Value reply;
    // The type arrives with its flag, so "-t nfs" becomes the suffix " -t nfs" after the df
    // command.
    const std::string suffix = type ? platform::format(" %@", *type) : std::string();
    run("filesystemlist", &reply, {TYPlainText(command), TYPlainText(suffix)});
    if (!reply.isString()) return std::nullopt;
    const StringArray lines = lineArray(reply.asString());
    StringArray points;
    const std::string separator = separatorString();
    // Counting starts at 1 to skip the df heading.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const StringArray words = wordArray(lines[i]);
        if (words.empty()) continue;
        const std::string& last = words.back();
        // The last word of a row is taken as the mount point if it begins with the separator:
        // "/dev/sda1 100 40 60 40% /home" gives "/home". Repeated points are kept once.
        if (!separator.empty() && last.rfind(separator, 0) == 0 &&
            std::find(points.begin(), points.end(), last) == points.end())
            points.push_back(last);
    }
    return points;
}

void TYRexecFileSystemRep::allocateFileSystems() {
    const std::optional<StringArray> all = getFileSystemsOfType(std::nullopt);
    // Only the first character counts: "0" means the flag was accepted, while "1", an empty reply
    // or one that is not text means it was not.
    const auto beginsWithZero = [](const platform::Value& reply) {
        return reply.isString() && !reply.asString().empty() && reply.asString().front() == '0';
    };
    platform::Value reply;
    run("dftypeflagt", &reply);
    if (beginsWithZero(reply)) {
        dfTypeFlag("-t");
    } else {
        // "-F" is tried only after "-t" has failed. If both fail, a flag set earlier, such as one
        // from the site document, stays in use.
        platform::Value other;
        run("dftypeflagF", &other);
        if (beginsWithZero(other)) dfTypeFlag("-F");
    }
    const std::string flag = dfTypeFlag();
    const char separator = separatorChar();
    StringArray typed;
    const auto addVolume = [&](const std::string& point, TYFileSystemType type) {
        // The empty test must come first, since front() on an empty string is undefined.
        if (point.empty() || point.front() != separator) return;
        auto rep = directoryForPath(point);
        if (!rep) return;
        // The volume's info and its directory are tied both ways: the info is made from the
        // directory, and the directory is then given the info.
        auto info = TYFSInfo::newWithSourceRep<TYRexecFSInfo>(rep);
        info->fileSystemType(type);
        info->fsRep(selfAs<TYFileSystemRep>());
        rep->fsInfo(info);
        addFSInfo(info);
        rep->fileType(TYFileType::FixedVolume);
    };
    // With no type flag the typed queries are skipped, and every volume ends up as OtherFileSystem
    // below.
    if (!flag.empty()) {
        for (const VolumeType& volume : kVolumeTypes) {
            const auto points = getFileSystemsOfType(flag + " " + volume.name);
            if (!points) continue;
            for (const std::string& point : *points) {
                addVolume(point, volume.type);
                // Noted even if addVolume turned the point down, so the last loop does not try it
                // again as another type.
                typed.push_back(point);
            }
        }
    }
    if (!all) return;
    // What no typed query claimed is added here: with "/", "/home" and "/proc" listed and "/home"
    // typed, "/" and "/proc" become OtherFileSystem.
    for (const std::string& point : *all)
        if (std::find(typed.begin(), typed.end(), point) == typed.end())
            addVolume(point, TYFileSystemType::OtherFileSystem);
}

}   // namespace tessaray
