// The per-file transfers of a shell operation: upload (a writer thread
// streams the local file, or a local compressor's output, uuencoded into the
// remote decoder), download (the remote encoder's output decoded into the
// local file, or into a local uncompressor), and the copy between two shell
// sites (a pump thread forwards the source's encoded stream to the target's
// decoder). The data lands in a scratch file on the target, which a
// finishing template moves into place with its mode and date.

#include "remote/shell/TYRexecOperation.h"

#include "foundation/NSStringAdditions.h"
#include "foundation/TYFunctions.h"
#include "model/TYRemoteFileSystemRep.h"
#include "model/TYGlobals.h"
#include "model/TYOpInfo.h"
#include "platform/core/Bundle.h"
#include "platform/core/FileManager.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/Sleeper.h"
#include "platform/core/ValueObject.h"
#include "remote/shell/CommandParser.h"
#include "remote/shell/TYRexecFileSystemRep.h"
#include "remote/shell/TYTemplateRun.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>
#include <unistd.h>

namespace tessaray {

namespace {

using enum codes::TYOpCode;

std::string L(const std::string& english) { return platform::mainBundle().localizedString(english, "", ""); }

// The transfer thread looks at the writer and the pump this often.
constexpr double kPollPause = 2.0;
// Reads of the session replies and of the pump.
constexpr int kReadSize = 32767;
// What the local encoder is told to name the file it sends; the name is not used.
const char* const kEncodedName = "f-o_++_o-f";
// Ends the remote decoder's here-document.
constexpr std::string_view kHereDocumentEnd = "\nDDDendDDD\n";

using Run = TYTemplateRun;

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

// The local name a remote entry may take: one plain component.
// A name whose command lines would not reach the host as they are: its
// transfer is refused before anything is opened or sent.
bool refusedName(TYConnection& op, const std::string& name) {
    const std::string refusal = CommandParser::unsendableArgument(name);
    if (refusal.empty()) return false;
    op.addToErrorString("\n" + refusal);
    return true;
}

bool isLocalName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Waits, a pause at a time, while the flag is 1 and the operation runs.
void waitWhile(const std::atomic<int>& flag, TYConnection& op) {
    while (flag.load() == 1 && op.connStatus() == TYConnStatus::Running)
        platform::Sleeper::shared().sleep(kPollPause, *op.statusAddress());
}

// When the session's peer stayed silent past the network time-out (the
// session is closed then), says so in the operation's error text.
bool reportTimeOut(TYConnection& op, const platform::Ref<ZNFileHandle>& session,
                   const platform::Ref<TYFileSystemRep>& site) {
    if (!session || !session->waitTimedOut()) return false;
    op.addToErrorString(platform::format(L("\nNo reply from %@ within %@ seconds"),
                                         site ? site->remoteHostName() : std::string(),
                                         TYRemoteFileSystemRep::timeoutText(TYRemoteFileSystemRep::networkTimeout())));
    return true;
}

// While a file's data streams, its sessions wait for the host no longer
// than the network time-out; outside streams a command may work long in
// silence.
class StreamTimeout {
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
class LocalTool {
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

}   // namespace

std::mutex& TYRexecOperation::forkLock() {
    static std::mutex lock;
    return lock;
}

// --- the remote decoder's reply -------------------------------------------------

int TYRexecOperation::readDecodeReturn() {
    const auto session = sessionOf(targetHandle());
    const std::string prompt = promptSequence();
    if (!session || prompt.empty()) {
        addToErrorString(L("\nDecode error"));
        return 2;
    }
    platform::Data received;
    TYReplyEnd end(prompt);
    std::size_t at = std::string::npos;
    while (connStatus() == TYConnStatus::Running) {
        const int n = session->appendData(&received, kReadSize);
        if (n < 0) {
            const std::string reason = std::strerror(errno);
            session->closeFile();
            if (reportTimeOut(*this, session, connectionObject())) return 2;
            addToErrorString(L("\nDecode error"));
            if (platform::logEnabled(1))
                platform::log(1, className(), "readDecodeReturn", "REMOTE ERROR:|" + reason + "|\n");
            return 2;
        }
        if (n == 0) break;
        at = end.find(std::string_view(reinterpret_cast<const char*>(received.data()), received.size()));
        if (at != std::string::npos) break;
        if (received.size() > CommandParser::replyLimit()) break;
    }
    if (at == std::string::npos) {
        // The session ended (or the operation stopped) before the decoder
        // finished: what it holds now answers no command.
        session->closeFile();
        if (connStatus() == TYConnStatus::Running) addToErrorString(L("\nDecode error"));
        return 2;
    }
    std::string before(reinterpret_cast<const char*>(received.data()), at);
    // The decoder's exit status is the reply's last line; what it printed
    // before is its reason.
    static constexpr std::string_view statusMark = "ty-status=";
    std::size_t mark = before.rfind(statusMark);
    if (mark != std::string::npos && (mark == 0 || before[mark - 1] == '\n')) {
        const std::string status = before.substr(mark + statusMark.size());
        before.erase(mark);
        while (!before.empty() && (before.back() == '\n' || before.back() == '\r')) before.pop_back();
        if (status.rfind("0\n", 0) == 0 || status == "0") return 1;
        const std::string complaint =
            before.empty() ? platform::format("exit status %@", status.substr(0, status.find('\n'))) : before;
        addToErrorString(platform::format(L("\nDecode error:%@"), complaint));
        if (platform::logEnabled(1))
            platform::log(1, className(), "readDecodeReturn", "REMOTE ERROR:|" + complaint + "|\n");
        return 2;
    }
    // Without the status line: with PS2 empty nothing but a complaint
    // prints ">" before the prompt.
    mark = before.find('>');
    if (mark == std::string::npos) return 1;
    const std::string complaint = before.substr(mark);
    addToErrorString(platform::format(L("\nDecode error:%@"), complaint));
    if (platform::logEnabled(1))
        platform::log(1, className(), "readDecodeReturn", "REMOTE ERROR:|" + complaint + "|\n");
    return 2;
}

// --- upload ------------------------------------------------------------------------

TYRetCode TYRexecOperation::transferLocalToRemote(const RepRef& rep, TYOpCode /*op*/, double /*size*/, int isNewEmpty) {
    if (!rep) return TYRetCode::Failed;
    auto site = std::dynamic_pointer_cast<TYRexecFileSystemRep>(connectionObject());
    if (!site) return TYRetCode::Failed;
    const std::string name = rep->filename();
    const std::string path = rep->fullPath();
    const double fileSize = rep->fSize();
    setCurrentFile(name, fileSize);
    if (refusedName(*this, name)) {
        fileTransferFinished();
        return TYRetCode::Failed;
    }
    const bool compress = site->usesCompress() && compressibleName(rep->filenameExtension());
    const char separator = site->separatorChar() ? site->separatorChar() : '/';
    const std::string scratch = tmpFile();
    const std::string errorFile = targetErrorFile();

    int result = TYRetCode::Done;
    Run last;
    LocalTool compressor;
    std::thread writer;
    auto stopWriter = [&] {
        if (writer.joinable()) writer.join();
    };

    if (isNewEmpty) {
        last = runOnSession(site, targetHandle(), "newfile", {bourneString(joinRemote(targetDir(), name, separator))});
        const std::string text = last.text();
        if (last.result != kCommandOK || !text.empty()) {
            result = TYRetCode::Failed;
            if (platform::logEnabled(1))
                platform::log(1, className(), "transferLocalToRemote", "REMOTE ERRORS:|" + text + "|\n");
            if (!text.empty()) addToErrorString("\n" + text);
        }
        fileTransferFinished();
        return static_cast<TYRetCode>(result);
    }

    // Only a regular file is sent, and opening it never waits (a FIFO).
    int localFD = -1;
    {
        std::string why;
        localFD = openForUpload(path, &why);
        if (localFD < 0) {
            addToErrorString("\n" + why);
            fileTransferFinished();
            return TYRetCode::Failed;
        }
        if (compress) {
            // The compressor opens it by its path.
            ::close(localFD);
            localFD = -1;
        }
    }
    struct CloseLocal {
        int& fd;
        ~CloseLocal() {
            if (fd >= 0) ::close(fd);
        }
    } closeLocal{localFD};
    // The size the remote file must have: what is sent when the data goes
    // uncompressed.
    std::optional<long long> localSize;
    if (!compress && localFD >= 0) {
        struct stat info {};
        if (::fstat(localFD, &info) == 0) localSize = static_cast<long long>(info.st_size);
    }

    const auto session = sessionOf(targetHandle());
    runOnSession(site, session, "local_to_remote_start", {TYPlainText(site->uudecodePath())});
    bool streaming = false;
    if (connStatus() != TYConnStatus::Stopped && session) {
        const std::string header = "begin 600 " + scratch + "\n";
        if (session->writeBytes(header.data(), static_cast<unsigned>(header.size())) <= 0) {
            addToErrorString(platform::format(L("\nCould not write to %@"), site->remoteHostName()));
            connStatus(TYConnStatus::Stopped);
        } else {
            streaming = true;
        }
    }

    std::optional<StreamTimeout> streamTimeout;
    if (streaming) streamTimeout.emplace(std::initializer_list<platform::Ref<ZNFileHandle>>{session});
    if (streaming) {
        try {
            platform::Ref<ZNFileHandle> source;
            if (compress) {
                platform::Process::Options options;
                options.program = site->localCompressPath();
                options.arguments = {"-fc", path};
                options.output = platform::Process::Stream::pipe();
                options.input = platform::Process::Stream::null();
                if (const auto errors = compressErrorHandle(); errors && errors->writeFD() >= 0)
                    options.error = platform::Process::Stream::descriptor(errors->writeFD());
                std::string why;
                if (compressor.start(options, &why)) {
                    compressTask(compressor.process());
                    const int fd = ::dup(compressor.process()->outputDescriptor());
                    compressor.process()->closeOutput();
                    if (fd >= 0) source = ZNFileHandle::newWithReadFD(fd, fd);
                } else {
                    addToErrorString(platform::format(L("\nCould not open %@, aborting..."), options.program) + " " +
                                     why);
                }
            } else {
                const int fd = std::exchange(localFD, -1);
                if (fd >= 0)
                    source = ZNFileHandle::newWithReadFD(fd, fd);
                else
                    addToErrorString(platform::format(L("\nCould not open %@, aborting..."), path));
            }
            if (source) {
                _encoding.store(1);
                writer = std::thread([this, source] { encode(source); });
            } else {
                result = TYRetCode::Failed;
            }
        } catch (const std::exception& e) {
            addToErrorString(platform::format("\n%@ - %@", std::string("exception"), std::string(e.what())));
            result = TYRetCode::Failed;
        }

        if (result == TYRetCode::Done) {
            if (readDecodeReturn() != 1) {
                result = TYRetCode::Failed;
                waitWhile(_encoding, *this);
                // (After a stop the clean-up below removes it.)
                if (connStatus() == TYConnStatus::Running) removeScratch(*this, site, session, errorFile, scratch);
            } else if (connStatus() == TYConnStatus::Running) {
                last = runOnSession(site, session, "test", {bourneString(scratch), bourneString(scratch)});
                const std::string text = last.text();
                if (last.result == kCommandOK && !text.empty() && text[0] == '0') {
                    waitWhile(_encoding, *this);
                    std::string shortBy;
                    if (connStatus() == TYConnStatus::Running && localSize &&
                        !wholeOnHost(site, session, scratch, *localSize, &shortBy)) {
                        addToErrorString(platform::format(L("\n%@: the host holds %@ of %@ bytes"), name, shortBy,
                                                          platform::format("%lld", *localSize)));
                        result = TYRetCode::Failed;
                        removeScratch(*this, site, session, errorFile, scratch);
                    } else if (connStatus() == TYConnStatus::Running) {
                        // A saved-back file keeps the mode of the host file it
                        // replaces (the editing copy has no execute bits).
                        const int kept = isSaveBack(op()) ? listedModeOf(targetRep(), name) : 0;
                        last = finishFile(site, session, compress, scratch, name, errorFile,
                                          kept ? kept : rep->permissions(),
                                          dateArgument(rep->modifyDate(), modifyDateIndex()));
                    }
                } else {
                    addToErrorString(platform::format(L("Cannot write to %@\n"), targetDir()));
                    result = TYRetCode::Failed;
                    removeScratch(*this, site, session, errorFile, scratch);
                }
            }
        } else if (session) {
            // No stream follows: the remote decoder's here-document is ended.
            session->writeBytes(kHereDocumentEnd.data(), static_cast<unsigned>(kHereDocumentEnd.size()));
            const std::string kept = errorString();
            readDecodeReturn();
            errorString(kept);
            runOnSession(site, session, "custom_string",
                         {TYPlainText("rm -rf " + errorFile + " " + bourneString(scratch).text())});
        }
    }
    waitWhile(_encoding, *this);
    streamTimeout.reset();
    if (connStatus() != TYConnStatus::Running) {
        // Stopped: the writer ends at once, and the scratch and error files
        // are removed (from another session: this one is mid-stream).
        stopWriter();
        compressor.stop();
        cleanUpRemote(*this, site, session, errorFile, joinRemote(targetDir(), scratch, separator));
        errorString("");
    } else {
        stopWriter();
        // What the finishing template printed (a target it refused) counts
        // as well as the remote uncompressor's errors.
        if (compress) {
            const Run errors =
                runOnSession(site, session, "get_remote_error_file", {TYPlainText(errorFile), TYPlainText(errorFile)});
            if (result == TYRetCode::Done && appendErrorStringWithData(last.object()) != 1) result = TYRetCode::Failed;
            last = errors;
        }
        if (result == TYRetCode::Done) result = appendErrorStringWithData(last.object());
    }
    compressor.finish();
    compressTask(nullptr);
    fileTransferFinished();
    return static_cast<TYRetCode>(result);
}

// --- download ---------------------------------------------------------------------

TYRetCode TYRexecOperation::transferRemoteToLocal(const RepRef& rep, TYOpCode op) {
    if (!rep) return TYRetCode::Failed;
    auto site = std::dynamic_pointer_cast<TYRexecFileSystemRep>(connectionObject());
    if (!site) return TYRetCode::Failed;
    const std::string name = rep->filename();
    const double fileSize = rep->fSize();
    setCurrentFile(name, fileSize);
    const bool compress = site->usesCompress() && compressibleName(rep->filenameExtension());
    // The listed permission bits less the umask: never set-uid, set-gid or
    // sticky, and no execute bit on a copy made for editing.
    const int mode = localModeForDownload(rep->permissions(), opInfo(op).document);
    const TYFileRep::Date date = rep->modifyDate();
    const std::string errorFile = targetErrorFile();
    const std::string folder = targetDir();

    if (refusedName(*this, name)) {
        fileTransferFinished();
        return TYRetCode::Failed;
    }
    // The name comes from the remote side: one plain component, nothing else.
    if (!isLocalName(name)) {
        addToErrorString(
            platform::format(L("\n\"%@\" cannot be used as a local file name; it was not transferred"), name));
        fileTransferFinished();
        return TYRetCode::Failed;
    }
    const std::string path = folder.empty() ? name : (folder.back() == '/' ? folder + name : folder + "/" + name);
    // The file arrives under the partial name and takes its real name only
    // once it is whole; whatever is under the real name stays until then.
    // Only a regular file is ever replaced.
    const std::string partial = partialPathFor(path);
    {
        struct stat there {};
        if (::lstat(path.c_str(), &there) == 0 && !S_ISREG(there.st_mode)) {
            addToErrorString(platform::format(L("Cannot create file %@\n"), path));
            fileTransferFinished();
            return TYRetCode::Failed;
        }
    }
    auto finishFileAt = [&](int result) {
        if (result == TYRetCode::Done && ::rename(partial.c_str(), path.c_str()) != 0) {
            const int number = errno;
            addToErrorString(platform::format(L("Could not rename %@ to %@ (%@)\n"), partial, path,
                                              std::string(std::strerror(number))));
            result = TYRetCode::Failed;
        }
        if (result != TYRetCode::Done) ::unlink(partial.c_str());
        return result;
    };

    auto setAttributes = [&](int fd) {
        bool ok = mode < 0 || ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
        if (date) {
            struct timespec times[2];
            times[0].tv_sec = 0;
            times[0].tv_nsec = UTIME_OMIT;
            times[1].tv_sec = static_cast<time_t>(date->unixTime());
            times[1].tv_nsec = 0;
            ok = ::futimens(fd, times) == 0 && ok;
        }
        return ok;
    };

    // Created (or emptied) without following a link at the name, and
    // without waiting should a FIFO be there.
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat opened {};
    if (fd < 0 || ::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        if (fd >= 0) ::close(fd);
        addToErrorString(platform::format(L("Cannot create file %@\n"), partial));
        fileTransferFinished();
        return TYRetCode::Failed;
    }
    if (fileSize <= 0) {
        int result = TYRetCode::Done;
        if (!setAttributes(fd)) {
            addToErrorString(platform::format(L("Cannot reset attributes for %@\n"), path));
            connStatus(TYConnStatus::Stopped);
            result = TYRetCode::Failed;
        }
        ::close(fd);
        result = finishFileAt(result);
        fileTransferFinished();
        return static_cast<TYRetCode>(result);
    }

    int result = TYRetCode::Done;
    bool localFailure = false;   // stopped by a local failure, not a cancel: its text stays
    Run last;
    LocalTool uncompressor;
    int sink = fd;
    bool fileOpen = true;
    std::optional<std::string> decodeError;
    const auto session = sessionOf(targetHandle());

    if (compress) {
        runOnSession(site, session, "cat_file_to_local",
                     {TYPlainText(site->compressPath()), TYPlainText(errorFile), bourneString(fileArgument(name)),
                      TYPlainText(site->uuencodePath()), TYPlainText(kEncodedName)});
        platform::Process::Options options;
        options.program = site->localUncompressPath();
        options.arguments = {"-cf"};
        options.input = platform::Process::Stream::pipe();
        options.output = platform::Process::Stream::descriptor(fd);
        if (const auto errors = compressErrorHandle(); errors && errors->writeFD() >= 0)
            options.error = platform::Process::Stream::descriptor(errors->writeFD());
        std::string why;
        if (uncompressor.start(options, &why)) {
            compressTask(uncompressor.process());
            sink = uncompressor.process()->inputDescriptor();
        } else {
            addToErrorString(platform::format(L("\nCould not open %@, aborting..."), options.program) + " " + why);
            connStatus(TYConnStatus::Stopped);
            localFailure = true;
        }
    } else {
        runOnSession(site, session, "cat_file_to_local_unc",
                     {TYPlainText(site->uuencodePath()), bourneString(fileArgument(name)), TYPlainText(kEncodedName)});
    }

    if (connStatus() != TYConnStatus::Stopped) {
        const StreamTimeout streaming{session};
        decodeError = decodeStream(session, sink, site->promptSequence());
        if (decodeError && reportTimeOut(*this, session, site)) {
            decodeError = std::nullopt;
            result = TYRetCode::Failed;
        }
    }
    if (connStatus() != TYConnStatus::Stopped) {
        if (uncompressor.process()) {
            uncompressor.process()->closeInput();
            if (!uncompressor.finish() && !decodeError) decodeError = L("Decode Error");
        }
        ::fsync(fd);
        if (!setAttributes(fd)) {
            addToErrorString(platform::format(L("Cannot reset attributes for %@\n"), path));
            connStatus(TYConnStatus::Stopped);
            localFailure = true;
            result = TYRetCode::Failed;
        }
        ::close(fd);
        fileOpen = false;
        if (compress && session && session->isValidHandle())
            last =
                runOnSession(site, session, "get_remote_error_file", {TYPlainText(errorFile), TYPlainText(errorFile)});
        struct stat info {};
        if (::lstat(partial.c_str(), &info) != 0 || info.st_size == 0) {
            // Nothing arrived from a source that is not empty: a failure.
            addToErrorString(platform::format(L("Failed to transfer %@ to %@\n"), name, folder));
            errorCount(errorCount() + 1);
            result = TYRetCode::Failed;
        } else if (!rep->isLink() && static_cast<double>(info.st_size) != fileSize && !decodeError) {
            // Not the file the listing showed: cut short, or more than it.
            addToErrorString(platform::format(L("%@: received %@ of %@ bytes\n"), name,
                                              platform::format("%lld", static_cast<long long>(info.st_size)),
                                              platform::format("%.0f", fileSize)));
            result = TYRetCode::Failed;
        }
    }
    if (fileOpen) ::close(fd);
    uncompressor.stop();
    compressTask(nullptr);
    if (connStatus() != TYConnStatus::Running) {
        ::unlink(partial.c_str());
        // The remote compressor's error file goes too.
        if (compress) cleanUpRemote(*this, site, targetHandle(), errorFile, std::string());
        if (!localFailure) errorString("");
        result = TYRetCode::Failed;
    } else {
        if (appendErrorStringWithData(last.object()) != 1) result = TYRetCode::Failed;
        if (decodeError && decodeError->size() > 1) {
            addToErrorString(*decodeError);
            result = TYRetCode::Failed;
        }
        // Only a whole file takes the real name; nothing is left of another.
        result = finishFileAt(result);
    }
    fileTransferFinished();
    return static_cast<TYRetCode>(result);
}

// --- remote to remote ----------------------------------------------------------------

void TYRexecOperation::readWriteLoop() {
    _writeLoop.store(1);
    const std::string endText = promptSequence();
    const auto source = srcHandle();
    const auto target = targetHandle();
    auto fileSize = [this] {
        std::lock_guard guard(tyGlobals().threadLock);
        return _fileTransferSize;
    };
    // The prompt ends the stream only at the start of a line: a data line
    // never begins with the prompt's first character, so a chance match
    // inside the data is passed on.
    const std::string needle = "\n" + endText;
    bool endSeen = false;
    bool atStart = true;
    platform::Data buffer;
    while (source && target && fileSize() > 0 && connStatus() == TYConnStatus::Running && !endSeen) {
        const std::size_t before = buffer.size();
        const int n = source->appendData(&buffer, kReadSize);
        if (n <= 0) break;
        const std::string_view text(reinterpret_cast<const char*>(buffer.data()), buffer.size());
        std::size_t ready = buffer.size();
        if (!endText.empty()) {
            const std::size_t from = before > needle.size() ? before - needle.size() : 0;
            const std::size_t at = text.find(needle, from);
            if (atStart && text.substr(0, std::min(text.size(), endText.size())) ==
                               endText.substr(0, std::min(text.size(), endText.size()))) {
                if (text.size() < endText.size()) continue;   // maybe the prompt alone: read on
                ready = 0;
                endSeen = true;
            } else if (at != std::string_view::npos) {
                ready = at + 1;
                endSeen = true;
            } else {
                // A tail that could begin the prompt waits for the next read.
                ready = buffer.size() - std::min(buffer.size(), needle.size() - 1);
            }
        }
        atStart = false;
        if (ready > 0 && connStatus() == TYConnStatus::Running) {
            if (target->writeBytes(buffer.data(), static_cast<unsigned>(ready)) <= 0) {
                connStatus(TYConnStatus::Stopped);
                break;
            }
            addToBytesTransferred(static_cast<double>(ready));
        }
        buffer.erase(buffer.begin(), endSeen ? buffer.end() : buffer.begin() + static_cast<std::ptrdiff_t>(ready));
    }
    if (target) target->writeBytes(kHereDocumentEnd.data(), static_cast<unsigned>(kHereDocumentEnd.size()));
    if (platform::logEnabled(4)) platform::log(4, className(), "readWriteLoop", "Write finished\n");
    _writeLoop.store(0);
}

TYRetCode TYRexecOperation::transferRemoteToRemote(const RepRef& rep, TYOpCode /*op*/) {
    if (!rep) return TYRetCode::Failed;
    int result = TYRetCode::Done;
    if (connStatus() != TYConnStatus::Running) return TYRetCode::Done;
    if (allocateHandle() != TYRetCode::Done) return TYRetCode::ErrorText;
    auto target = std::dynamic_pointer_cast<TYRexecFileSystemRep>(connectionObject());
    auto source = std::dynamic_pointer_cast<TYRexecFileSystemRep>(srcConnectionObject());
    if (!target || !source || !srcHandle()) return TYRetCode::Failed;
    const std::string name = rep->filename();
    const double fileSize = rep->fSize();
    setCurrentFile(name, fileSize);
    if (refusedName(*this, name)) {
        fileTransferFinished();
        return TYRetCode::Failed;
    }
    const char separator = target->separatorChar() ? target->separatorChar() : '/';
    if (srcErrorFile().empty()) {
        srcErrorFile(bourneString(joinRemote(source->tmpDir(), platform::format("TY__%dERR__TY", identityNumber()),
                                             source->separatorChar() ? source->separatorChar() : '/'))
                         .text());
    }
    const std::string sourceErrors = srcErrorFile();
    const std::string errorFile = targetErrorFile();
    const std::string scratch = tmpFile();
    const auto session = sessionOf(targetHandle());
    const auto sourceSession = sessionOf(srcHandle());

    if (fileSize <= 0) {
        const Run made =
            runOnSession(target, session, "newfile", {bourneString(joinRemote(targetDir(), name, separator))});
        if (made.result != kCommandOK || !made.text().empty()) {
            appendErrorStringWithData(made.object());
            if (!made.text().empty() && errorString().empty()) addToErrorString("\n" + made.text());
            result = TYRetCode::Failed;
        }
        fileTransferFinished();
        return static_cast<TYRetCode>(result);
    }

    const auto lastComponent = [](const std::string& path) {
        const auto slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    };
    const bool compress = target->usesCompress() && source->usesCompress() && !target->compressPath().empty() &&
                          lastComponent(target->compressPath()) == lastComponent(source->compressPath());

    bool stopped = false;
    runOnSession(target, session, "local_to_remote_start", {TYPlainText(target->uudecodePath())});
    if (connStatus() == TYConnStatus::Stopped) stopped = true;
    if (!stopped) {
        // The source's encoder is started with this site's template, the
        // source's tools, and the scratch name as the begin name.
        if (compress)
            runOnSession(target, sourceSession, "cat_file_to_local",
                         {TYPlainText(source->compressPath()), TYPlainText(sourceErrors),
                          bourneString(fileArgument(name)), TYPlainText(source->uuencodePath()),
                          bourneString(scratch)});
        else
            runOnSession(
                target, sourceSession, "cat_file_to_local_unc",
                {TYPlainText(source->uuencodePath()), bourneString(fileArgument(name)), bourneString(scratch)});
        if (connStatus() == TYConnStatus::Stopped) stopped = true;
    }
    Run last;
    std::thread pump;
    std::optional<StreamTimeout> streamTimeout;
    if (!stopped) streamTimeout.emplace(std::initializer_list<platform::Ref<ZNFileHandle>>{session, sourceSession});
    if (!stopped) {
        _writeLoop.store(1);
        pump = std::thread([this] { readWriteLoop(); });
        if (readDecodeReturn() != 1) {
            result = TYRetCode::Failed;
            waitWhile(_writeLoop, *this);
            if (connStatus() == TYConnStatus::Running) removeScratch(*this, target, session, errorFile, scratch);
        } else if (connStatus() == TYConnStatus::Running) {
            last = runOnSession(target, session, "test", {bourneString(scratch), bourneString(scratch)});
            const std::string text = last.text();
            if (last.result != kCommandOK || text.empty() || text[0] != '0') {
                addToErrorString(platform::format(L("\nCannot write to %@"), targetDir()));
                result = TYRetCode::Failed;
            } else {
                waitWhile(_writeLoop, *this);
                if (connStatus() == TYConnStatus::Running)
                    last = finishFile(target, session, compress, scratch, name, errorFile, rep->permissions(),
                                      dateArgument(rep->modifyDate(), modifyDateIndex()));
            }
        }
    }
    waitWhile(_writeLoop, *this);
    if (connStatus() == TYConnStatus::Running) {
        if (pump.joinable()) pump.join();
        streamTimeout.reset();
        if (result == TYRetCode::Done && appendErrorStringWithData(last.object()) != 1) result = TYRetCode::Failed;
        const Run sourceReply = runOnSession(target, sourceSession, "get_remote_error_file",
                                             {TYPlainText(sourceErrors), TYPlainText(sourceErrors)});
        if (appendErrorStringWithData(sourceReply.object()) != 1) result = TYRetCode::Failed;
        const Run targetReply =
            runOnSession(target, session, "get_remote_error_file", {TYPlainText(errorFile), TYPlainText(errorFile)});
        if (appendErrorStringWithData(targetReply.object()) != 1) result = TYRetCode::Failed;
    } else {
        // Stopped: the source session is in the middle of its stream too.
        if (const auto src = srcHandle()) src->closeFile();
        if (pump.joinable()) pump.join();
        streamTimeout.reset();
        cleanUpRemote(*this, target, targetHandle(), errorFile, joinRemote(targetDir(), scratch, separator));
        errorString("");
        result = TYRetCode::Failed;
    }
    fileTransferFinished();
    return static_cast<TYRetCode>(result);
}

}   // namespace tessaray
