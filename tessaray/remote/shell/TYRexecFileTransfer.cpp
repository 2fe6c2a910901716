// The phases of one file moved by a shell operation. Upload and copy share
// the remote half (the decoder started, the scratch file tested, moved into
// place, removed after a failure); the download writes a local file under its
// partial name.

#include "tessaray/remote/shell/TYRexecFileTransfer.h"

#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/model/TYOpInfo.h"
#include "tessaray/model/TYRemoteFileSystemRep.h"
#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/Sleeper.h"
#include "platform/core/ValueObject.h"
#include "tessaray/remote/shell/CommandParser.h"
#include "tessaray/remote/shell/TYRexecFileSystemRep.h"
#include "tessaray/remote/shell/TYRexecOperation.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tessaray {

namespace {

using Run = TYTemplateRun;
using Phase = TYRexecFileTransfer::Phase;
using Direction = TYRexecFileTransfer::Direction;

std::string L(const std::string& english) { return platform::mainBundle().localizedString(english, "", ""); }

// The transfer thread looks at the writer and the pump this often.
constexpr double kPollPause = 2.0;
// What the local encoder is told to name the file it sends; the name is not used.
const char* const kEncodedName = "f-o_++_o-f";

// The listed mode of the host file an upload replaces in the target folder
// (0: not listed, or not a plain file).
int listedModeOf(const platform::Ref<TYFileRep>& target, const std::string& name) {
    if (!target || !target->isDirectory()) return 0;
    // A link's listed mode is not that of a file.
    const platform::Ref<TYFileRep> there = target->fileWithName(name);
    return there && !there->isLink() && !there->isDirectory() && there->permissions() > 0 ? there->permissions() & 0777
                                                                                          : 0;
}

bool compressibleName(const std::string& extension) { return extension != "Z" && extension != "gz"; }

std::string joinRemote(const std::string& folder, const std::string& name, char separator) {
    if (folder.empty()) return name;
    if (folder.back() == separator) return folder + name;
    return folder + separator + name;
}

std::string lastComponent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The date argument of the finishing templates for the form the site takes,
// or none.
std::optional<std::string> dateArgument(const TYFileRep::Date& date, int index) {
    const char* form = index == 1   ? "-t %Y%m%d%H%M.%S"
                       : index == 2 ? "-t %Y%m%d%H%M"
                       : index == 3 ? "%Y%m%d%H%M"
                                    : nullptr;
    if (!form || !date) return std::nullopt;
    const std::time_t seconds = static_cast<std::time_t>(date->unixTime());
    std::tm parts{};
    if (!::localtime_r(&seconds, &parts)) return std::nullopt;
    char text[64];
    if (std::strftime(text, sizeof text, form, &parts) == 0) return std::nullopt;
    return std::string(text);
}

// A file name as a command's argument: "-" alone would make uuencode, gzip,
// cat and touch use the session's own input or output.
std::string fileArgument(const std::string& name) { return name == "-" ? "./-" : name; }

// The scratch name without its extension.
std::string withoutExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// A name whose command lines would not reach the host as they are: its
// transfer is refused before anything is opened or sent.
bool refusedName(TYConnection& op, const std::string& name) {
    const std::string refusal = CommandParser::unsendableArgument(name);
    if (refusal.empty()) return false;
    op.addToErrorString("\n" + refusal);
    return true;
}

// The local name a remote entry may take: one plain component.
bool isLocalName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Waits, a pause at a time, while the flag is 1 and the operation runs.
void waitWhile(const std::atomic<int>& flag, TYConnection& op) {
    while (flag.load() == 1 && op.connStatus() == TYConnStatus::Running)
        platform::Sleeper::shared().sleep(kPollPause, *op.statusAddress());
}

// Moves the scratch file into place as the named file with its mode and, when
// known, its date; uncompressed on the way when the data came compressed.
// The reply holds what the template printed (a refused target, a failed move).
Run finishFile(const platform::Ref<TYFileSystemRep>& site, const platform::Ref<ZNFileHandle>& session, bool compressed,
               const std::string& scratch, const std::string& name, const std::string& errorFile, int mode,
               const std::optional<std::string>& date) {
    const BourneWord t = bourneString(scratch);
    const BourneWord tb = bourneString(withoutExtension(scratch));
    const BourneWord n = bourneString(fileArgument(name));
    const TYPlainText p(getPermChangeString(mode & 07777, 0));
    const TYPlainText e(errorFile);
    const TYPlainText u(site ? site->uncompressPath() : std::string());
    if (compressed && date)
        return runOnSession(site, session, "remote_to_remote_uncompress_moddate",
                            {t, u, t, e, tb, n, tb, p, n, TYPlainText(*date), n});
    if (date) return runOnSession(site, session, "remote_to_remote_moddate", {t, t, n, t, p, n, TYPlainText(*date), n});
    if (compressed) return runOnSession(site, session, "remote_to_remote_uncompress", {t, u, t, e, tb, n, tb, p, n});
    return runOnSession(site, session, "remote_to_remote_end", {t, t, n, t, p, n});
}

// After a stop: the scratch and error files go. A session that was stopped
// in the middle of a stream is in an unknown state, so it is closed and the
// command runs on another session of the site.
void cleanUpRemote(TYConnection& op, const platform::Ref<TYFileSystemRep>& site,
                   const platform::Ref<ZNFileHandle>& session, const std::string& errorFile,
                   const std::string& scratchPath) {
    if (session) session->closeFile();
    auto remote = std::dynamic_pointer_cast<TYRemoteFileSystemRep>(site);
    if (!remote || site->hasTerminated()) return;
    std::string error;
    const platform::Ref<ZNFileHandle> fresh = remote->getFileHandle(&error, op.self());
    if (!fresh) return;
    std::string command = "rm -rf " + errorFile;
    if (!scratchPath.empty()) command += " " + bourneString(scratchPath).text();
    // The operation is stopped already: the command waits no longer than
    // the network time-out, and another stop ends it through the
    // descriptor (leased while registered, so its number is not reused).
    const ZNWaitPolicy saved = fresh->waitPolicy();
    fresh->waitPolicy(ZNWaitPolicy{nullptr, TYRemoteFileSystemRep::networkTimeout()});
    {
        const ZNFileHandle::Lease lease = fresh->leaseReadFD();
        op.registerDescriptor(lease.fd());
        runOnSession(site, fresh, "custom_string", {TYPlainText(command)});
        op.registerDescriptor(-1);
    }
    fresh->waitPolicy(saved);
    fresh->delegate(nullptr);
    fresh->releaseHandle();
}

// After a failed upload: the scratch file (and the error file) go, on the
// session when it is still in step, else as after a stop.
void removeScratch(TYConnection& op, const platform::Ref<TYFileSystemRep>& site,
                   const platform::Ref<ZNFileHandle>& session, const std::string& errorFile,
                   const std::string& scratch) {
    const std::string command = "rm -f " + errorFile + " " + bourneString(scratch).text();
    if (session && session->isValidObject()) {
        runOnSession(site, session, "custom_string", {TYPlainText(command)});
        return;
    }
    cleanUpRemote(op, site, session, errorFile, scratch);
}

// Whether the scratch file on the host has the size of what was sent. A
// site whose templates cannot tell counts as whole; *held is the size found.
bool wholeOnHost(const platform::Ref<TYFileSystemRep>& site, const platform::Ref<ZNFileHandle>& session,
                 const std::string& scratch, long long size, std::string* held) {
    const platform::Value format = site->valueForCommandKey("command_format", "filesize");
    if (!format.isString() || format.asString().empty()) return true;
    const Run run = runOnSession(site, session, "filesize", {bourneString(scratch)});
    const platform::Value& value = run.reply;
    if (run.result == kCommandOK && value.isNumber() && static_cast<long long>(value.integerValue()) == size)
        return true;
    *held = run.result == kCommandOK && value.isNumber()
                ? platform::format("%lld", static_cast<long long>(value.integerValue()))
                : std::string("?");
    return false;
}

bool running(const TYConnection& op) { return op.connStatus() == TYConnStatus::Running; }

}   // namespace

// While a file's data streams, its sessions wait for the host no longer
// than the network time-out; outside streams a command may work long in
// silence.
class TYRexecFileTransfer::StreamTimeout {
public:
    explicit StreamTimeout(std::initializer_list<platform::Ref<ZNFileHandle>> sessions) : sessions_(sessions) {
        const double limit = TYRemoteFileSystemRep::networkTimeout();
        for (const auto& session : sessions_) {
            if (!session) continue;
            ZNWaitPolicy policy = session->waitPolicy();
            policy.timeout = limit;
            session->waitPolicy(policy);
        }
    }
    ~StreamTimeout() {
        for (const auto& session : sessions_) {
            if (!session) continue;
            ZNWaitPolicy policy = session->waitPolicy();
            policy.timeout = 0;
            session->waitPolicy(policy);
        }
    }
    StreamTimeout(const StreamTimeout&) = delete;
    StreamTimeout& operator=(const StreamTimeout&) = delete;

private:
    std::vector<platform::Ref<ZNFileHandle>> sessions_;
};

// A local compressor or uncompressor; stopped and reaped when it goes.
class TYRexecFileTransfer::LocalTool {
public:
    ~LocalTool() { stop(); }
    // Starts the program; false with the reason in *error.
    bool start(platform::Process::Options options, std::string* error) {
        std::lock_guard guard(TYRexecOperation::forkLock());
        process_ = std::make_shared<platform::Process>(std::move(options));
        if (!process_->start()) {
            *error = process_->errorText();
            process_.reset();
            return false;
        }
        return true;
    }
    const std::shared_ptr<platform::Process>& process() const { return process_; }
    // Waits for a normal end; true when it exited with 0.
    bool finish() {
        if (!process_) return true;
        const auto status = process_->wait();
        process_.reset();
        return status.success();
    }
    // Ends it when it still runs.
    void stop() {
        if (!process_) return;
        platform::Process::Status status;
        if (!process_->tryWait(status)) {
            process_->kill(SIGTERM);
            process_->wait();
        }
        process_.reset();
    }

private:
    std::shared_ptr<platform::Process> process_;
};

bool TYRexecFileTransfer::reportTimeOut(TYConnection& op, const platform::Ref<ZNFileHandle>& session,
                                        const platform::Ref<TYFileSystemRep>& site) {
    if (!session || !session->waitTimedOut()) return false;
    op.addToErrorString(platform::format(L("\nNo reply from %@ within %@ seconds"),
                                         site ? site->remoteHostName() : std::string(),
                                         TYRemoteFileSystemRep::timeoutText(TYRemoteFileSystemRep::networkTimeout())));
    return true;
}

TYRexecFileTransfer::TYRexecFileTransfer(TYRexecOperation& op, platform::Ref<TYFileRep> rep, Direction direction)
    : op_(op), rep_(std::move(rep)), direction_(direction), tool_(std::make_unique<LocalTool>()) {}

TYRexecFileTransfer::~TYRexecFileTransfer() {
    if (worker_.joinable()) worker_.join();
    if (localFD_ >= 0) ::close(localFD_);
    if (fd_ >= 0) ::close(fd_);
}

TYRetCode TYRexecFileTransfer::run() {
    while (phase_ != Phase::Done) phase_ = step(phase_);
    if (reported_) op_.fileTransferFinished();
    return static_cast<TYRetCode>(result_);
}

Phase TYRexecFileTransfer::step(Phase phase) {
    switch (phase) {
    case Phase::PrepareNames: return direction_ == Direction::BetweenSites ? prepareBetweenSites() : prepareNames();
    case Phase::ProbeTarget: return probeTarget();
    case Phase::MakeEmpty: return makeEmpty();
    case Phase::OpenStream: return openStream();
    case Phase::CopyData: return copyData();
    case Phase::VerifyTarget: return direction_ == Direction::Download ? verifyDownload() : verifyTarget();
    case Phase::PlaceFile: return placeFile();
    case Phase::EndStream: return endStream();
    case Phase::Undo: return undo();
    case Phase::CollectErrors: return collectErrors();
    case Phase::Done: break;
    }
    return Phase::Done;
}

// --- names and the target -----------------------------------------------------

// Upload and download: the site is the operation's; the name and size are
// shown before anything is refused.
Phase TYRexecFileTransfer::prepareNames() {
    result_ = TYRetCode::Failed;
    if (!rep_) return Phase::Done;
    site_ = std::dynamic_pointer_cast<TYRexecFileSystemRep>(op_.connectionObject());
    if (!site_) return Phase::Done;
    name_ = rep_->filename();
    size_ = rep_->fSize();
    if (direction_ == Direction::Upload) localPath_ = rep_->fullPath();
    op_.setCurrentFile(name_, size_);
    reported_ = true;
    compress_ = site_->usesCompress() && compressibleName(rep_->filenameExtension());
    errorFile_ = op_.targetErrorFile();
    if (direction_ == Direction::Upload) {
        if (refusedName(op_, name_)) return Phase::Done;
        separator_ = site_->separatorChar() ? site_->separatorChar() : '/';
        scratch_ = op_.tmpFile();
        result_ = TYRetCode::Done;
        return Phase::ProbeTarget;
    }
    // The listed permission bits less the umask: never set-uid, set-gid or
    // sticky, and no execute bit on a copy made for editing.
    mode_ = TYConnection::localModeForDownload(rep_->permissions(), opInfo(fileOp_).document);
    date_ = rep_->modifyDate();
    folder_ = op_.targetDir();
    if (refusedName(op_, name_)) return Phase::Done;
    // The name comes from the remote side: one plain component, nothing else.
    if (!isLocalName(name_)) {
        op_.addToErrorString(
            platform::format(L("\n\"%@\" cannot be used as a local file name; it was not transferred"), name_));
        return Phase::Done;
    }
    localPath_ = folder_.empty() ? name_ : (folder_.back() == '/' ? folder_ + name_ : folder_ + "/" + name_);
    // The file arrives under the partial name and takes its real name only
    // once it is whole; whatever is under the real name stays until then.
    partial_ = TYConnection::partialPathFor(localPath_);
    result_ = TYRetCode::Done;
    return Phase::ProbeTarget;
}

// Copy: a target session is taken first; the source session is the
// operation's own.
Phase TYRexecFileTransfer::prepareBetweenSites() {
    result_ = TYRetCode::Failed;
    if (!rep_) return Phase::Done;
    result_ = TYRetCode::Done;
    if (op_.connStatus() != TYConnStatus::Running) return Phase::Done;
    result_ = TYRetCode::ErrorText;
    if (op_.allocateHandle() != TYRetCode::Done) return Phase::Done;
    result_ = TYRetCode::Failed;
    site_ = std::dynamic_pointer_cast<TYRexecFileSystemRep>(op_.connectionObject());
    source_ = std::dynamic_pointer_cast<TYRexecFileSystemRep>(op_.srcConnectionObject());
    if (!site_ || !source_ || !op_.srcHandle()) return Phase::Done;
    name_ = rep_->filename();
    size_ = rep_->fSize();
    op_.setCurrentFile(name_, size_);
    reported_ = true;
    if (refusedName(op_, name_)) return Phase::Done;
    separator_ = site_->separatorChar() ? site_->separatorChar() : '/';
    if (op_.srcErrorFile().empty()) {
        op_.srcErrorFile(
            bourneString(joinRemote(source_->tmpDir(), platform::format("TY__%dERR__TY", op_.identityNumber()),
                                    source_->separatorChar() ? source_->separatorChar() : '/'))
                .text());
    }
    sourceErrors_ = op_.srcErrorFile();
    errorFile_ = op_.targetErrorFile();
    scratch_ = op_.tmpFile();
    session_ = sessionOf(op_.targetHandle());
    sourceSession_ = sessionOf(op_.srcHandle());
    result_ = TYRetCode::Done;
    return Phase::ProbeTarget;
}

// A download replaces only a regular file. An empty file is made without a
// stream: by "newfile" on a host, locally without any remote command.
Phase TYRexecFileTransfer::probeTarget() {
    switch (direction_) {
    case Direction::Upload: return newEmpty_ ? Phase::MakeEmpty : Phase::OpenStream;
    case Direction::BetweenSites: return size_ <= 0 ? Phase::MakeEmpty : Phase::OpenStream;
    case Direction::Download: break;
    }
    struct stat there {};
    if (::lstat(localPath_.c_str(), &there) == 0 && !S_ISREG(there.st_mode)) {
        op_.addToErrorString(platform::format(L("Cannot create file %@\n"), localPath_));
        result_ = TYRetCode::Failed;
        return Phase::Done;
    }
    return size_ <= 0 ? Phase::MakeEmpty : Phase::OpenStream;
}

Phase TYRexecFileTransfer::makeEmpty() {
    if (direction_ == Direction::Download) {
        if (!openPartial()) {
            result_ = TYRetCode::Failed;
            return Phase::Done;
        }
        if (!setLocalAttributes()) {
            op_.addToErrorString(platform::format(L("Cannot reset attributes for %@\n"), localPath_));
            op_.connStatus(TYConnStatus::Stopped);
            result_ = TYRetCode::Failed;
        }
        ::close(std::exchange(fd_, -1));
        placeLocalFile();
        return Phase::Done;
    }
    last_ = runOnSession(site_, op_.targetHandle(), "newfile",
                         {bourneString(joinRemote(op_.targetDir(), name_, separator_))});
    const std::string text = last_.text();
    if (last_.result == kCommandOK && text.empty()) return Phase::Done;
    result_ = TYRetCode::Failed;
    if (direction_ == Direction::BetweenSites) {
        op_.appendErrorStringWithData(last_.object());
        if (!text.empty() && op_.errorString().empty()) op_.addToErrorString("\n" + text);
        return Phase::Done;
    }
    if (platform::logEnabled(1))
        platform::log(1, op_.className(), "transferLocalToRemote", "REMOTE ERRORS:|" + text + "|\n");
    if (!text.empty()) op_.addToErrorString("\n" + text);
    return Phase::Done;
}

// --- opening the stream -----------------------------------------------------------

Phase TYRexecFileTransfer::openStream() {
    switch (direction_) {
    case Direction::Upload: return openUpload();
    case Direction::Download: return openDownload();
    case Direction::BetweenSites: return openBetweenSites();
    }
    return Phase::Done;
}

// Only a regular file is sent, and opening it never waits (a FIFO). The
// remote decoder is started and told the scratch name.
Phase TYRexecFileTransfer::openUpload() {
    std::string why;
    localFD_ = TYConnection::openForUpload(localPath_, &why);
    if (localFD_ < 0) {
        op_.addToErrorString("\n" + why);
        result_ = TYRetCode::Failed;
        return Phase::Done;
    }
    if (compress_) {
        // The compressor opens it by its path.
        ::close(std::exchange(localFD_, -1));
    } else {
        // The size the remote file must have: what is sent when the data
        // goes uncompressed.
        struct stat info {};
        if (::fstat(localFD_, &info) == 0) localSize_ = static_cast<long long>(info.st_size);
    }
    session_ = sessionOf(op_.targetHandle());
    runOnSession(site_, session_, "local_to_remote_start", {TYPlainText(site_->uudecodePath())});
    if (op_.connStatus() == TYConnStatus::Stopped || !session_) return Phase::EndStream;
    const std::string header = "begin 600 " + scratch_ + "\n";
    if (session_->writeBytes(header.data(), static_cast<unsigned>(header.size())) <= 0) {
        op_.addToErrorString(platform::format(L("\nCould not write to %@"), site_->remoteHostName()));
        op_.connStatus(TYConnStatus::Stopped);
        return Phase::EndStream;
    }
    streamTimeout_ = std::make_unique<StreamTimeout>(std::initializer_list<platform::Ref<ZNFileHandle>>{session_});
    return startLocalSource();
}

// The writer thread streams the local file, or the local compressor's
// output. When neither can be had, the remote decoder's here-document is
// ended with no data and the scratch name removed.
Phase TYRexecFileTransfer::startLocalSource() {
    try {
        platform::Ref<ZNFileHandle> source;
        if (compress_) {
            platform::Process::Options options;
            options.program = site_->localCompressPath();
            options.arguments = {"-fc", localPath_};
            options.output = platform::Process::Stream::pipe();
            options.input = platform::Process::Stream::null();
            if (const auto errors = op_.compressErrorHandle(); errors && errors->writeFD() >= 0)
                options.error = platform::Process::Stream::descriptor(errors->writeFD());
            std::string why;
            if (tool_->start(options, &why)) {
                op_.compressTask(tool_->process());
                const int fd = ::dup(tool_->process()->outputDescriptor());
                tool_->process()->closeOutput();
                if (fd >= 0) source = ZNFileHandle::newWithReadFD(fd, fd);
            } else {
                op_.addToErrorString(platform::format(L("\nCould not open %@, aborting..."), options.program) + " " +
                                     why);
            }
        } else {
            const int fd = std::exchange(localFD_, -1);
            if (fd >= 0)
                source = ZNFileHandle::newWithReadFD(fd, fd);
            else
                op_.addToErrorString(platform::format(L("\nCould not open %@, aborting..."), localPath_));
        }
        if (source) {
            op_._encoding.store(1);
            worker_ = std::thread([&op = op_, source] { op.encode(source); });
        } else {
            result_ = TYRetCode::Failed;
        }
    } catch (const std::exception& e) {
        op_.addToErrorString(platform::format("\n%@ - %@", std::string("exception"), std::string(e.what())));
        result_ = TYRetCode::Failed;
    }
    if (result_ == TYRetCode::Done) return Phase::CopyData;
    if (session_) {
        // No stream follows: the remote decoder's here-document is ended.
        session_->writeBytes(kHereDocumentEnd.data(), static_cast<unsigned>(kHereDocumentEnd.size()));
        const std::string kept = op_.errorString();
        op_.readDecodeReturn();
        op_.errorString(kept);
        runOnSession(site_, session_, "custom_string",
                     {TYPlainText("rm -rf " + errorFile_ + " " + bourneString(scratch_).text())});
    }
    return Phase::EndStream;
}

// The partial file is created (or emptied) without following a link at the
// name, and without waiting should a FIFO be there.
bool TYRexecFileTransfer::openPartial() {
    fd_ = ::open(partial_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat opened {};
    if (fd_ < 0 || ::fstat(fd_, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
        op_.addToErrorString(platform::format(L("Cannot create file %@\n"), partial_));
        return false;
    }
    return true;
}

// The remote encoder is started; the decoded data goes into the partial
// file, or into the local uncompressor that writes it.
Phase TYRexecFileTransfer::openDownload() {
    if (!openPartial()) {
        result_ = TYRetCode::Failed;
        return Phase::Done;
    }
    sink_ = fd_;
    session_ = sessionOf(op_.targetHandle());
    if (!compress_) {
        runOnSession(
            site_, session_, "cat_file_to_local_unc",
            {TYPlainText(site_->uuencodePath()), bourneString(fileArgument(name_)), TYPlainText(kEncodedName)});
        return Phase::CopyData;
    }
    runOnSession(site_, session_, "cat_file_to_local",
                 {TYPlainText(site_->compressPath()), TYPlainText(errorFile_), bourneString(fileArgument(name_)),
                  TYPlainText(site_->uuencodePath()), TYPlainText(kEncodedName)});
    platform::Process::Options options;
    options.program = site_->localUncompressPath();
    options.arguments = {"-cf"};
    options.input = platform::Process::Stream::pipe();
    options.output = platform::Process::Stream::descriptor(fd_);
    if (const auto errors = op_.compressErrorHandle(); errors && errors->writeFD() >= 0)
        options.error = platform::Process::Stream::descriptor(errors->writeFD());
    std::string why;
    if (tool_->start(options, &why)) {
        op_.compressTask(tool_->process());
        sink_ = tool_->process()->inputDescriptor();
    } else {
        op_.addToErrorString(platform::format(L("\nCould not open %@, aborting..."), options.program) + " " + why);
        op_.connStatus(TYConnStatus::Stopped);
        localFailure_ = true;
    }
    return Phase::CopyData;
}

// The target's decoder is started with this site's template; the source's
// encoder with this site's template too, the source's tools, and the
// scratch name as the begin name. Data compressed by the source is
// uncompressed by the target only when their compressors are the same.
Phase TYRexecFileTransfer::openBetweenSites() {
    compress_ = site_->usesCompress() && source_->usesCompress() && !site_->compressPath().empty() &&
                lastComponent(site_->compressPath()) == lastComponent(source_->compressPath());
    runOnSession(site_, session_, "local_to_remote_start", {TYPlainText(site_->uudecodePath())});
    if (op_.connStatus() == TYConnStatus::Stopped) return Phase::EndStream;
    if (compress_)
        runOnSession(site_, sourceSession_, "cat_file_to_local",
                     {TYPlainText(source_->compressPath()), TYPlainText(sourceErrors_),
                      bourneString(fileArgument(name_)), TYPlainText(source_->uuencodePath()), bourneString(scratch_)});
    else
        runOnSession(site_, sourceSession_, "cat_file_to_local_unc",
                     {TYPlainText(source_->uuencodePath()), bourneString(fileArgument(name_)), bourneString(scratch_)});
    if (op_.connStatus() == TYConnStatus::Stopped) return Phase::EndStream;
    streamTimeout_ =
        std::make_unique<StreamTimeout>(std::initializer_list<platform::Ref<ZNFileHandle>>{session_, sourceSession_});
    op_._writeLoop.store(1);
    worker_ = std::thread([&op = op_] { op.readWriteLoop(); });
    return Phase::CopyData;
}

// --- the data ---------------------------------------------------------------------

std::atomic<int>& TYRexecFileTransfer::streamFlag() {
    return direction_ == Direction::BetweenSites ? op_._writeLoop : op_._encoding;
}

void TYRexecFileTransfer::waitForStream() { waitWhile(streamFlag(), op_); }

// A download decodes on this thread. An upload's writer or a copy's pump
// streams on its own while this thread waits for the remote decoder's
// answer; a failed decode takes the scratch file away.
Phase TYRexecFileTransfer::copyData() {
    if (direction_ == Direction::Download) {
        if (op_.connStatus() != TYConnStatus::Stopped) {
            const StreamTimeout streaming{session_};
            decodeError_ = op_.decodeStream(session_, sink_, site_->promptSequence());
            if (decodeError_ && reportTimeOut(op_, session_, site_)) {
                decodeError_ = std::nullopt;
                result_ = TYRetCode::Failed;
            }
        }
        return Phase::VerifyTarget;
    }
    if (op_.readDecodeReturn() != 1) {
        result_ = TYRetCode::Failed;
        waitForStream();
        // (After a stop the clean-up removes it.)
        if (running(op_)) removeScratch(op_, site_, session_, errorFile_, scratch_);
        return Phase::EndStream;
    }
    return running(op_) ? Phase::VerifyTarget : Phase::EndStream;
}

// Upload and copy: the scratch file must be in place, and an upload's must
// hold every byte sent.
Phase TYRexecFileTransfer::verifyTarget() {
    last_ = runOnSession(site_, session_, "test", {bourneString(scratch_), bourneString(scratch_)});
    const std::string text = last_.text();
    if (last_.result != kCommandOK || text.empty() || text[0] != '0') {
        result_ = TYRetCode::Failed;
        if (direction_ == Direction::BetweenSites) {
            op_.addToErrorString(platform::format(L("\nCannot write to %@"), op_.targetDir()));
            return Phase::EndStream;
        }
        op_.addToErrorString(platform::format(L("Cannot write to %@\n"), op_.targetDir()));
        removeScratch(op_, site_, session_, errorFile_, scratch_);
        return Phase::EndStream;
    }
    waitForStream();
    std::string shortBy;
    if (running(op_) && localSize_ && !wholeOnHost(site_, session_, scratch_, *localSize_, &shortBy)) {
        op_.addToErrorString(platform::format(L("\n%@: the host holds %@ of %@ bytes"), name_, shortBy,
                                              platform::format("%lld", *localSize_)));
        result_ = TYRetCode::Failed;
        removeScratch(op_, site_, session_, errorFile_, scratch_);
        return Phase::EndStream;
    }
    return running(op_) ? Phase::PlaceFile : Phase::EndStream;
}

// Download: the local file is closed with its mode and date; nothing at all
// from a source that is not empty, or a size other than the listed one,
// fails.
Phase TYRexecFileTransfer::verifyDownload() {
    if (op_.connStatus() == TYConnStatus::Stopped) return Phase::EndStream;
    if (tool_->process()) {
        tool_->process()->closeInput();
        if (!tool_->finish() && !decodeError_) decodeError_ = L("Decode Error");
    }
    ::fsync(fd_);
    if (!setLocalAttributes()) {
        op_.addToErrorString(platform::format(L("Cannot reset attributes for %@\n"), localPath_));
        op_.connStatus(TYConnStatus::Stopped);
        localFailure_ = true;
        result_ = TYRetCode::Failed;
    }
    ::close(std::exchange(fd_, -1));
    if (compress_ && session_ && session_->isValidHandle())
        last_ =
            runOnSession(site_, session_, "get_remote_error_file", {TYPlainText(errorFile_), TYPlainText(errorFile_)});
    struct stat info {};
    if (::lstat(partial_.c_str(), &info) != 0 || info.st_size == 0) {
        // Nothing arrived from a source that is not empty: a failure.
        op_.addToErrorString(platform::format(L("Failed to transfer %@ to %@\n"), name_, folder_));
        op_.errorCount(op_.errorCount() + 1);
        result_ = TYRetCode::Failed;
    } else if (!rep_->isLink() && static_cast<double>(info.st_size) != size_ && !decodeError_) {
        // Not the file the listing showed: cut short, or more than it.
        op_.addToErrorString(platform::format(L("%@: received %@ of %@ bytes\n"), name_,
                                              platform::format("%lld", static_cast<long long>(info.st_size)),
                                              platform::format("%.0f", size_)));
        result_ = TYRetCode::Failed;
    }
    return Phase::EndStream;
}

// --- into place, or undone ----------------------------------------------------------

bool TYRexecFileTransfer::setLocalAttributes() {
    bool ok = mode_ < 0 || ::fchmod(fd_, static_cast<mode_t>(mode_)) == 0;
    if (date_) {
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(date_->unixTime());
        times[1].tv_nsec = 0;
        ok = ::futimens(fd_, times) == 0 && ok;
    }
    return ok;
}

// Only a whole file takes the real name; nothing is left of another.
void TYRexecFileTransfer::placeLocalFile() {
    if (result_ == TYRetCode::Done && ::rename(partial_.c_str(), localPath_.c_str()) != 0) {
        const int number = errno;
        op_.addToErrorString(platform::format(L("Could not rename %@ to %@ (%@)\n"), partial_, localPath_,
                                              std::string(std::strerror(number))));
        result_ = TYRetCode::Failed;
    }
    if (result_ != TYRetCode::Done) ::unlink(partial_.c_str());
}

// A saved-back file keeps the mode of the host file it replaces (the
// editing copy has no execute bits).
void TYRexecFileTransfer::placeRemoteFile() {
    const int kept = direction_ == Direction::Upload && isSaveBack(op_.op()) ? listedModeOf(op_.targetRep(), name_) : 0;
    last_ = finishFile(site_, session_, compress_, scratch_, name_, errorFile_, kept ? kept : rep_->permissions(),
                       dateArgument(rep_->modifyDate(), op_.modifyDateIndex()));
}

Phase TYRexecFileTransfer::placeFile() {
    if (direction_ == Direction::Download) {
        placeLocalFile();
        return Phase::Done;
    }
    placeRemoteFile();
    return Phase::EndStream;
}

// The writer or the pump ends (at once after a stop), and the session's
// time-out is lifted. A copy stopped mid-stream closes its source session:
// it is in the middle of its stream too.
Phase TYRexecFileTransfer::endStream() {
    switch (direction_) {
    case Direction::Upload:
        waitForStream();
        streamTimeout_.reset();
        if (worker_.joinable()) worker_.join();
        return running(op_) ? Phase::CollectErrors : Phase::Undo;
    case Direction::BetweenSites: {
        waitForStream();
        const bool stillRunning = running(op_);
        if (!stillRunning) {
            if (const auto src = op_.srcHandle()) src->closeFile();
        }
        if (worker_.joinable()) worker_.join();
        streamTimeout_.reset();
        return stillRunning ? Phase::CollectErrors : Phase::Undo;
    }
    case Direction::Download:
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
        tool_->stop();
        op_.compressTask(nullptr);
        return running(op_) ? Phase::CollectErrors : Phase::Undo;
    }
    return Phase::Done;
}

void TYRexecFileTransfer::releaseCompressor() {
    tool_->finish();
    op_.compressTask(nullptr);
}

// After a stop the partial file, or the scratch and error files on the host,
// go (from another session: this one is mid-stream), and the error text is
// cleared unless a local failure stopped the operation.
Phase TYRexecFileTransfer::undo() {
    switch (direction_) {
    case Direction::Upload:
        tool_->stop();
        cleanUpRemote(op_, site_, session_, errorFile_, joinRemote(op_.targetDir(), scratch_, separator_));
        op_.errorString("");
        releaseCompressor();
        break;
    case Direction::BetweenSites:
        cleanUpRemote(op_, site_, op_.targetHandle(), errorFile_, joinRemote(op_.targetDir(), scratch_, separator_));
        op_.errorString("");
        result_ = TYRetCode::Failed;
        break;
    case Direction::Download:
        ::unlink(partial_.c_str());
        // The remote compressor's error file goes too.
        if (compress_) cleanUpRemote(op_, site_, op_.targetHandle(), errorFile_, std::string());
        if (!localFailure_) op_.errorString("");
        result_ = TYRetCode::Failed;
        break;
    }
    return Phase::Done;
}

// What the finishing template printed (a target it refused) counts, and so
// do the remote tools' error files and a decoder's complaint.
Phase TYRexecFileTransfer::collectErrors() {
    const auto errorFileOn = [this](const platform::Ref<TYRemoteFileHandle>& session, const std::string& file) {
        return runOnSession(site_, session, "get_remote_error_file", {TYPlainText(file), TYPlainText(file)});
    };
    switch (direction_) {
    case Direction::Upload:
        if (compress_) {
            const Run errors = errorFileOn(session_, errorFile_);
            if (result_ == TYRetCode::Done && op_.appendErrorStringWithData(last_.object()) != 1)
                result_ = TYRetCode::Failed;
            last_ = errors;
        }
        if (result_ == TYRetCode::Done) result_ = op_.appendErrorStringWithData(last_.object());
        releaseCompressor();
        return Phase::Done;
    case Direction::BetweenSites: {
        if (result_ == TYRetCode::Done && op_.appendErrorStringWithData(last_.object()) != 1)
            result_ = TYRetCode::Failed;
        const Run sourceReply = errorFileOn(sourceSession_, sourceErrors_);
        if (op_.appendErrorStringWithData(sourceReply.object()) != 1) result_ = TYRetCode::Failed;
        const Run targetReply = errorFileOn(session_, errorFile_);
        if (op_.appendErrorStringWithData(targetReply.object()) != 1) result_ = TYRetCode::Failed;
        return Phase::Done;
    }
    case Direction::Download:
        if (op_.appendErrorStringWithData(last_.object()) != 1) result_ = TYRetCode::Failed;
        if (decodeError_ && decodeError_->size() > 1) {
            op_.addToErrorString(*decodeError_);
            result_ = TYRetCode::Failed;
        }
        return Phase::PlaceFile;
    }
    return Phase::Done;
}

}   // namespace tessaray
