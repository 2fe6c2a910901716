/*
 * Carries the common part of one operation on a site: borrowing a connection from the site's pool,
 * counting progress, gathering error text and being stopped from another thread. A worker calls
 * allocateHandle to fill targetHandle_, reports its files and bytes as it goes, and releaseHandle
 * hands the connections back. A stop closes the handle, shuts down the registered descriptor and
 * sets the status to Stopped, which the worker meets at its next status test. The global
 * threadLock guards the progress numbers and texts, handleLock_ the handles and the descriptor,
 * and fieldLock_ the other fields behind the accessors.
 */
#include "tessaray/operations/TYConnection.h"

#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/foundation/TYThreadChecks.h"
#include "tessaray/framework/TYRevolvingObjectOwnerProtocol.h"
#include "tessaray/model/TYOpInfo.h"
#include "tessaray/model/TYProcessCellBase.h"
#include "tessaray/model/TYProcessPanelManagerBase.h"
#include "tessaray/model/TYRemoteFileSystemRep.h"
#include "tessaray/operations/TYHandleSource.h"
#include "tessaray/operations/TYProgressPanel.h"
#include "tessaray/model/TYGlobals.h"
#include "platform/core/Bundle.h"
#include "platform/core/FileManager.h"
#include "platform/core/Format.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Sleeper.h"
#include "platform/core/TextEncoding.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/ValueObject.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>

namespace tessaray {

namespace {

// The pause in allocateHandle between two tries when the site had no connection to lend.
constexpr double kPoolRetryInterval = 2.0;

// A double as an int, truncated and held within the int range.
int toInt(double value) {
    // NaN fails both comparisons below, so it has to be caught first. Casting NaN or a value
    // outside the int range is undefined behaviour, which is why the cast comes last.
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

// Both times are unsigned, so a start later than now would wrap: 5 - 8 would give 4294967293
// seconds instead of 0.
std::uint32_t elapsed(std::uint32_t now, std::uint32_t start) {
    // No start yet (or a clock behind it): nothing has elapsed.
    return (start == 0 || now < start) ? 0 : now - start;
}

// Percent of the bytes in the size, held within 0..100. A size of 0 is
// complete; an unknown size keeps the percent as it was.
int percentOf(double bytes, double size, int current) {
    // A negative size means unknown. deallocateHandle sets the sizes to -1, so the percent it
    // leaves behind survives later byte reports until a new size is set.
    if (size < 0) return current;
    if (size == 0) return 100;
    // 50 of 200 bytes give 25. A file that grew while it was sent, say 300 of 200 bytes, gives 150
    // and is held at 100.
    const int percent = toInt(bytes * 100.0 / size);
    return percent < 0 ? 0 : (percent > 100 ? 100 : percent);
}

// Bytes per second; 0 until a whole second has elapsed.
int rateOf(double bytes, std::uint32_t seconds) { return seconds == 0 ? 0 : toInt(bytes / seconds); }

// Seconds left at the average rate, plus one; 0 (unknown) until a whole
// second has elapsed with some bytes done.
int timeLeft(double rest, double bytes, std::uint32_t seconds) {
    // Also keeps both divisions below away from zero: with bytes and seconds above 0 the rate is
    // above 0.
    if (seconds == 0 || bytes <= 0) return 0;
    // With 100 bytes done in 10 seconds and 300 to go the rate is 10, so 30 + 1 = 31 seconds are
    // left. An unknown or exceeded size makes the rest negative and the result can fall to 0 or
    // below, which timeText shows as no text.
    const double rate = bytes / seconds;
    const int left = toInt(rest / rate);
    // Adding one to INT_MAX would overflow, so the clamped value is returned as it is.
    return left == INT_MAX ? INT_MAX : left + 1;
}

// Zero and negative times give an empty text; the test also keeps a negative number from turning
// into a huge unsigned one.
std::string timeText(int seconds) { return seconds > 0 ? timeString(static_cast<unsigned>(seconds)) : std::string(); }

// Characters (code points) of UTF-8 text, counting at most two.
int atMostTwoCharacters(const std::string& text) {
    int count = 0;
    for (unsigned char c : text) {
        // Bytes of the form 10xxxxxx continue a character and are not counted: "é" is the two
        // bytes C3 A9 and counts once. The loop ends at the second character, so long texts cost
        // no more than short ones.
        if ((c & 0xC0) != 0x80 && ++count == 2) break;
    }
    return count;
}

// Ends the traffic without closing, so the number stays taken until its owner closes it. -1 stands
// for no descriptor.
void shutDown(int fd) {
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

}   // namespace

TYConnection::TYConnection() = default;

// Besides returning the connections, this clears the wait policies that point at this object's
// connStatus_; a handle living on in the pool would otherwise hold a dangling pointer.
TYConnection::~TYConnection() { releaseHandle(); }

int TYConnection::downloadPostAction() {
    // Zero and negative settings count as 1, so callers get a positive action.
    const auto action = platform::UserDefaults::standard().integer("TYURLADownloadAction");
    return action <= 0 ? 1 : static_cast<int>(action);
}

std::mutex& TYConnection::opLock() {
    // Allocated once and never deleted, so the mutex can still be used while static objects are
    // destroyed at exit.
    static auto* lock = new std::mutex;
    return *lock;
}

// The key, context and site are set even when there is no process panel manager or no row with
// this key; only the link from the row back to this object is then left out.
void TYConnection::attachToRow(const std::string& key, const SiteRef& site) {
    connectionKey(key);
    context(TYOperationContext::ofProgram(key));
    connectionObject(site);
    if (!tyGlobals().processPanelManager) return;
    if (auto cell = tyGlobals().processPanelManager->processCellWithKey(key))
        cell->opObject(std::dynamic_pointer_cast<OpObjectProtocol>(self()));
}

std::uint32_t TYConnection::now() {
    // Whole seconds from the main run loop's clock, whichever thread asks, so start and report
    // times can be compared. 0 doubles as "not started" in elapsed.
    const double seconds = platform::RunLoop::main().now();
    return seconds <= 0 ? 0 : static_cast<std::uint32_t>(seconds);
}

// --- progress ------------------------------------------------------------------------

void TYConnection::setTotalTransferSize(double size) {
    // The byte counts restart together with the size, so that the next percent is not worked out
    // from bytes of earlier work.
    std::lock_guard guard(tyGlobals().threadLock);
    _totalTransferSize = size;
    _fileBytesTransferred = 0;
    _totalBytesTransferred = 0;
    _fileTransferAvg = 0;
    _totalTransferAvg = 0;
}

double TYConnection::totalTransferSize() const {
    std::lock_guard guard(tyGlobals().threadLock);
    return _totalTransferSize;
}

void TYConnection::setCurrentFile(const std::string& name, double size) {
    {
        std::lock_guard guard(tyGlobals().threadLock);
        _curFileName.assign(name);
        _fileTransferSize = size;
        _fileBytesTransferred = 0;
        _fileTransferStart = now();
        // The total clock starts with the first file and later files leave it running, so the
        // total average covers the whole operation, while the file clock restarts here each time.
        if (_totalTransferStart == 0) _totalTransferStart = _fileTransferStart;
    }
    // One refresh of this operation at a time waits on the main thread,
    // however many files start meanwhile.
    if (!refreshPending_.exchange(true)) {
        // Held weakly, so a refresh still waiting on the main thread does not keep a finished
        // operation alive.
        platform::Weak<Object> weak = self();
        platform::performOnMainThread([weak] {
            // Cleared before the panel is updated: a file that starts during the update can then
            // post another refresh and its name is not missed.
            if (auto me = std::dynamic_pointer_cast<TYConnection>(weak.lock())) me->refreshPending_.store(false);
            if (auto* panel = TYProgressPanel::shared()) panel->updateProgress();
        });
    }
}

// Adds n bytes to the file and the total and derives every shown number from them. With a file of
// 200 bytes in a total of 1000, 100 bytes after 10 seconds give 50 and 10 percent, an average of
// 10 for both, and 11 and 91 seconds left.
void TYConnection::addToBytesTransferred(double n) {
    std::lock_guard guard(tyGlobals().threadLock);
    _fileBytesTransferred += n;
    _totalBytesTransferred += n;
    const double fileRest = _fileTransferSize - _fileBytesTransferred;
    const double totalRest = _totalTransferSize - _totalBytesTransferred;

    // The clock is read once, so the file and total figures of one report belong to the same
    // moment.
    const std::uint32_t t = now();
    _lastReportTime = t;
    _totalTimeLapsed = elapsed(t, _totalTransferStart);
    _fileTimeLapsed = elapsed(t, _fileTransferStart);

    _fileTransferPercent = percentOf(_fileBytesTransferred, _fileTransferSize, _fileTransferPercent);
    _totalTransferPercent = percentOf(_totalBytesTransferred, _totalTransferSize, _totalTransferPercent);
    _totalTransferAvg = rateOf(_totalBytesTransferred, _totalTimeLapsed);
    _fileTransferAvg = rateOf(_fileBytesTransferred, _fileTimeLapsed);
    _totalETA = timeLeft(totalRest, _totalBytesTransferred, _totalTimeLapsed);
    _fileETA = timeLeft(fileRest, _fileBytesTransferred, _fileTimeLapsed);
    _tetaString.assign(timeText(_totalETA));
    _fetaString.assign(timeText(_fileETA));
}

// Brings the file's figures to their end state even when fewer bytes were counted than its size,
// as when the size was only an estimate.
void TYConnection::fileTransferFinished() {
    std::lock_guard guard(tyGlobals().threadLock);
    _fileBytesTransferred = _fileTransferSize;
    // A percent of 101 is kept as it stands. percentOf yields at most 100 from a known size, so
    // this value has to be stored directly, for example through reportProgress.
    if (_fileTransferPercent != 101) _fileTransferPercent = 100;
    _fileETA = 0;
    _fileTransferAvg = 0;
    _fetaString.clear();
}

void TYConnection::totalTransferFinished() {
    std::lock_guard guard(tyGlobals().threadLock);
    // This takes threadLock again while it is held here, so threadLock has to be a recursive lock.
    fileTransferFinished();
    _totalBytesTransferred = _totalTransferSize;
    if (_totalTransferPercent != 101) _totalTransferPercent = 100;
    _totalETA = 0;
    _totalTransferAvg = 0;
    _tetaString.clear();
    _curFileName.clear();
    _stringArg.clear();
}

// A negative percent leaves both percents alone and an absent message leaves the text alone. A
// message that is present but empty clears the text.
void TYConnection::reportProgress(int percent, const std::optional<std::string>& message) {
    std::lock_guard guard(tyGlobals().threadLock);
    if (percent >= 0) {
        _fileTransferPercent = percent;
        _totalTransferPercent = percent;
    }
    if (message) _stringArg.assign(*message);
}

// Hands out pointers to the live fields; a null argument skips that field. No lock is taken here,
// so whoever reads through the pointers has to hold threadLock against the worker's updates and
// must not use them after this object is gone.
void TYConnection::addresses(double** fileSize, double** totalSize, double** fileBytes, double** totalBytes,
                             int** filePercent, int** totalPercent, int** fileAverage, int** totalAverage,
                             std::uint32_t** lastReportTime, std::uint32_t** transferStart, std::string** message,
                             std::string** totalTimeLeft, std::string** fileTimeLeft, std::string** currentFileName) {
    if (fileSize) *fileSize = &_fileTransferSize;
    if (totalSize) *totalSize = &_totalTransferSize;
    if (fileBytes) *fileBytes = &_fileBytesTransferred;
    if (totalBytes) *totalBytes = &_totalBytesTransferred;
    if (filePercent) *filePercent = &_fileTransferPercent;
    if (totalPercent) *totalPercent = &_totalTransferPercent;
    if (fileAverage) *fileAverage = &_fileTransferAvg;
    if (totalAverage) *totalAverage = &_totalTransferAvg;
    if (lastReportTime) *lastReportTime = &_lastReportTime;
    if (transferStart) *transferStart = &_totalTransferStart;
    if (message) *message = &_stringArg;
    if (totalTimeLeft) *totalTimeLeft = &_tetaString;
    if (fileTimeLeft) *fileTimeLeft = &_fetaString;
    if (currentFileName) *currentFileName = &_curFileName;
}

// --- error text ------------------------------------------------------------------------

std::uint32_t TYConnection::encoding() const {
    auto site = connectionObject();
    // Without a site, or with an encoding the platform does not offer, the text is treated as
    // UTF-8.
    const std::uint32_t enc = site ? site->characterEncoding() : 0;
    return platform::TextEncoding::isAvailable(enc) ? enc : platform::TextEncoding::UTF8;
}

// Returns 2 when the text holds a message or starts with a zero byte, and 1 when there is nothing
// to add. "No such file\nrest" adds "\nNo such file" and returns 2; the same text without a line
// break adds nothing and returns 1.
int TYConnection::appendErrorStringWithString(const std::string& text) {
    if (atMostTwoCharacters(text) <= 1) return 1;
    const std::uint32_t enc = encoding();
    const platform::Data bytes = platform::TextEncoding::encodeLossy(text, enc);
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (raw.starts_with("0\n") || raw.starts_with("1\n")) return 1;
    // Has to come before raw[0], which must not be read from an empty view.
    if (raw.empty()) return 1;
    if (raw[0] == '\0') return 2;
    // Only what stands before the last line break is kept; the unfinished line after it is
    // dropped.
    const auto lastBreak = raw.rfind('\n');
    if (lastBreak == std::string_view::npos) return 1;
    // Taken as a C string: it ends at a zero byte.
    std::string_view line = raw.substr(0, lastBreak);
    line = line.substr(0, line.find('\0'));
    auto decoded = platform::TextEncoding::decode(line, enc);
    // A line that is not valid in the site's encoding gets a second try in the default one; if
    // that fails too, only the line break is added.
    if (!decoded) decoded = platform::TextEncoding::decode(line, platform::TextEncoding::defaultCStringEncoding());
    addToErrorString("\n" + decoded.value_or(std::string()));
    return 2;
}

// Turns the object into text for appendErrorStringWithString and passes on its result. Data that
// neither encoding can decode becomes an empty text, which adds nothing and returns 1.
int TYConnection::appendErrorStringWithData(const platform::Ref<platform::Object>& object) {
    if (!object) return 1;
    const platform::Value& value = platform::unbox(object);
    if (value.isData()) {
        const std::uint32_t enc = encoding();
        auto text = platform::TextEncoding::decode(value.dataValue(), enc);
        if (!text)
            text = platform::TextEncoding::decode(value.dataValue(), platform::TextEncoding::defaultCStringEncoding());
        return appendErrorStringWithString(text.value_or(std::string()));
    }
    if (value.isString()) return appendErrorStringWithString(value.asString());
    return appendErrorStringWithString(object->description());
}

void TYConnection::updateErrorString() {}

void TYConnection::addToErrorString(const std::string& text) {
    // The append is a single step under the lock, so texts added by two threads at once both
    // survive.
    std::lock_guard guard(fieldLock_);
    errorString_ += text;
}

// --- connections -------------------------------------------------------------------------

TYRetCode TYConnection::allocateHandle() {
    // Each round either ends with a usable handle, a cancel or an error text, or finds the pool
    // full and waits. Done means that targetHandle holds a connection; an open one from earlier is
    // kept and no second one is borrowed.
    while (connStatus() != TYConnStatus::Stopped) {
        const SiteRef site = connectionObject();
        if (!site || site->hasTerminated()) return TYRetCode::Cancelled;
        {
            const HandleRef current = targetHandle();
            if (current && current->isValidObject()) return TYRetCode::Done;
        }
        const std::string host = site->remoteHostName();
        reportProgress(host.empty() ? std::string("Connecting...") : platform::format("Connecting to %@ ", host));
        if (connStatus() == TYConnStatus::Stopped) return TYRetCode::Cancelled;

        auto* source = dynamic_cast<TYHandleSource*>(site.get());
        if (!source) return TYRetCode::Cancelled;   // a site without a pool lends nothing

        // A closed connection left from before goes back (its pool drops it).
        if (HandleRef stale = targetHandle()) {
            // The field is emptied before the handle goes back, so no one can pick up from here a
            // connection the pool may already have lent again.
            targetHandle(nullptr);
            giveBack(stale, site);
        }
        std::string error = errorString();
        // The site appends its reason to the text it is given, so growth tells a failure from a
        // full pool: 12 bytes before and 30 after end in ErrorText, 12 and 12 lead to another try.
        const std::size_t before = error.size();
        const HandleRef handle = source->getFileHandle(&error, self());
        errorString(error);
        // Stored before the status is tested, so a stop from here on finds the handle in
        // stopConnections. On a cancel it stays in the field until releaseHandle gives it back.
        targetHandle(handle);
        if (connStatus() == TYConnStatus::Stopped) return TYRetCode::Cancelled;
        // The site could not connect and said why. (Text left from earlier
        // work does not turn a full pool into a failure.)
        if (!handle && error.size() > before) return TYRetCode::ErrorText;

        if (handle) {
            auto* judge = dynamic_cast<TYRevolvingObjectOwnerProtocol*>(site.get());
            if (judge && !judge->acceptObjectForOwner(handle, self())) {
                // Failed the live probe: closed, and dropped by its pool.
                targetHandle(nullptr);
                handle->closeFile();
                giveBack(handle, site);
                // Asks for another connection at once; the pause below is only for a pool with
                // nothing to lend.
                continue;
            }
            // Drops a descriptor number left from earlier work, which a stop could otherwise shut
            // down after the system has reused it.
            registerDescriptor(-1);
            return TYRetCode::Done;
        }

        reportProgress(platform::format("Waiting for connection, (max connections:%d) ", source->maxConnections()));
        // Stricter than the loop's own test: any status other than Running ends the wait, not just
        // Stopped.
        if (connStatus() != TYConnStatus::Running) return TYRetCode::Cancelled;
        platform::Sleeper::shared().sleep(kPoolRetryInterval, connStatus_);
    }
    return TYRetCode::Cancelled;
}

// Swaps the handle in one of the two fields. The replaced handle only loses its tie to this
// operation's status; giving it back to the pool remains the caller's job.
void TYConnection::adoptHandle(HandleRef& field, const HandleRef& value) {
    HandleRef old;
    {
        std::lock_guard guard(handleLock_);
        old = field;
        field = value;
    }
    if (old && old != value) forgetHandle(old);
    // The handle's waits end with this operation's stop or after the
    // network time-out of silence.
    if (value) value->waitPolicy(ZNWaitPolicy{&connStatus_, handleWaitTimeout()});
}

double TYConnection::handleWaitTimeout() const { return TYRemoteFileSystemRep::networkTimeout(); }

void TYConnection::forgetHandle(const HandleRef& handle) {
    // Clears the policy only while it still points at this operation. A handle that has since been
    // taken over by another operation keeps that one's policy.
    if (handle && handle->waitPolicy().runFlag == &connStatus_) handle->waitPolicy(ZNWaitPolicy{});
}

void TYConnection::giveBack(const HandleRef& handle, const SiteRef& site) {
    if (!handle) return;
    // Must come before releaseHandle: once the handle is back, another operation may set its own
    // policy on it.
    forgetHandle(handle);
    if (site && site->hasTerminated()) {
        // Not back into the pool of a closing site: detached and dropped.
        handle->parentRevolvingObject(nullptr);
        return;
    }
    handle->releaseHandle();
}

// The fields are emptied under the lock and the handles given back after it, each to its own site.
// A second call finds both empty and does nothing, so the destructor may follow an earlier
// release.
void TYConnection::releaseHandle() {
    HandleRef src;
    HandleRef target;
    {
        std::lock_guard guard(handleLock_);
        src = std::move(srcHandle_);
        target = std::move(targetHandle_);
        srcHandle_.reset();
        targetHandle_.reset();
    }
    giveBack(src, srcConnectionObject());
    giveBack(target, connectionObject());
}

// The worker registers a descriptor before it blocks in it and -1 before closing it; closing first
// would let a stop hit a number that already belongs to something else.
void TYConnection::registerDescriptor(int fd) {
    std::lock_guard guard(handleLock_);
    _currentFD = fd;
}

int TYConnection::currentDescriptor() const {
    std::lock_guard guard(handleLock_);
    return _currentFD;
}

// --- cancelling ----------------------------------------------------------------------------

void TYConnection::stopConnections() {
    HandleRef target;
    {
        std::lock_guard guard(handleLock_);
        // Shut down only: the worker that registered it closes it, after
        // registering -1 under this same lock.
        shutDown(_currentFD);
        // A second stop then does not shut the same number down again.
        _currentFD = -1;
        // The copy keeps the handle alive after the lock is dropped, even if the worker releases
        // it meanwhile.
        target = targetHandle_;
    }
    // Wakes a worker blocked in it; the handle closes its descriptors once
    // no call of the worker is using them.
    if (target) target->closeFile();
}

void TYConnection::deallocateHandle() {
    assertMainThread("TYConnection::deallocateHandle");
    // stopConnections takes handleLock_ while threadLock is held here. Code that holds handleLock_
    // must therefore not wait for threadLock, or the two threads could block each other.
    std::lock_guard guard(tyGlobals().threadLock);
    stopConnections();
    _fileTransferPercent = -1;
    _fileTransferSize = -1.0;
    _totalTransferSize = -1.0;
    connStatus(TYConnStatus::Stopped);
}

void TYConnection::opCancelled(const platform::Ref<platform::Object>& sender) {
    assertMainThread("TYConnection::opCancelled");
    // Only passes the cancel on to the site; the status and connections of this operation are not
    // touched here.
    if (auto site = connectionObject()) site->opCancelled(sender);
}

void TYConnection::reallyDeallocateHandle() {
    assertMainThread("TYConnection::reallyDeallocateHandle");
    // The status is set first, so a worker that stores a new handle just after stopConnections has
    // looked still finds Stopped at its next test.
    connStatus(TYConnStatus::Stopped);
    stopConnections();
}

// --- other operations -----------------------------------------------------------------------

int TYConnection::isLocalTarget() const { return opInfo(op()).localTarget ? 1 : 0; }

int TYConnection::isSingleFileOp() const {
    // An operation without a source rep counts as a single file.
    const RepRef rep = srcRep();
    return (rep && rep->isMultiple()) ? 0 : 1;
}

std::string TYConnection::promptSequence() const {
    auto site = connectionObject();
    return site ? site->promptSequence() : std::string();
}

TYRetCode TYConnection::executeThreadCommand(const std::string& /*key*/, TYOpCode /*op*/,
                                             const platform::Ref<platform::Object>& /*arg*/,
                                             platform::Ref<platform::Object>* /*returnObject*/) {
    // The base does no work of its own: it reports success and leaves the return object untouched.
    return TYRetCode::Done;
}

// Knows one operation only, finding what a link points to; any other code fails at once, before a
// connection is borrowed. A cancelled wait for a connection is also reported as ErrorText, with
// whatever text has been gathered.
TYRetCode TYConnection::runCommand(TYOpCode op, platform::Ref<platform::Object>* returnObject) {
    if (op != TYOpCode::LoadLinkTarget) return TYRetCode::Failed;
    if (allocateHandle() != TYRetCode::Done) {
        if (returnObject) *returnObject = platform::box(errorString());
        return TYRetCode::ErrorText;
    }
    const RepRef source = srcRep();
    // Nothing to resolve is a success: there is no rep, or its link is already known.
    if (!source || !source->isUnknownLink()) return TYRetCode::Done;
    const RepRef target = loadLinkTargetFor(source);
    if (!target) return TYRetCode::Failed;
    // The target's type and status are copied onto the link's own rep; the target rep itself is
    // not kept here.
    source->fileType(target->fileType());
    source->repStatus(target->repStatus());
    return TYRetCode::Done;
}

// Returns a descriptor the caller must close, or -1 with the reason in *error when error is not
// null.
int TYConnection::openForUpload(const std::string& path, std::string* error) {
    auto refuse = [&](const std::string& why) {
        if (error) *error = why;
        return -1;
    };
    // Non-blocking, so that opening a FIFO never waits for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refuse(platform::format(platform::localizedString("%@ is not readable\n"), path));
    struct stat info {};
    // The check looks at the opened descriptor and not at the path, so it holds for the very file
    // that will be read even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return refuse(platform::format(platform::localizedString("%@ is not a regular file; it was not sent\n"), path));
    }
    // Only the open needed the non-blocking mode. The other flags are read first and written back
    // unchanged.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// Adds up the sizes of the entries below the rep's path and of the path itself. The rep gets its
// size only at the very end, so a stop or an unreadable path leaves the old value in place, while
// a single unreadable entry is noted in the error text and skipped.
void TYConnection::getLocalSizeFor(const RepRef& rep) {
    if (!rep || connStatus() == TYConnStatus::Stopped) return;
    const std::string path = rep->fullPath();
    const auto entries = platform::FileManager::subpaths(path);
    if (!entries) return;
    double sum = 0;
    for (const auto& entry : *entries) {
        if (connStatus() == TYConnStatus::Stopped) return;
        // Avoids a double slash: "/" and "etc" give "/etc", "/a" and "b" give "/a/b".
        const std::string full = path.ends_with('/') ? path + entry : path + "/" + entry;
        if (auto attributes = platform::FileManager::attributes(full, false))
            sum += static_cast<double>(attributes->size);
        else
            addToErrorString(platform::format("\nCannot read %@", full));
    }
    if (connStatus() == TYConnStatus::Stopped) return;
    if (auto own = platform::FileManager::attributes(path, false)) sum += static_cast<double>(own->size);
    rep->fSize(sum);
}

// --- accessors ---------------------------------------------------------------------------------

#define TY_LOCKED_ACCESSORS(Type, name, field, lock)                                                                   \
    Type TYConnection::name() const {                                                                                  \
        std::lock_guard guard(lock);                                                                                   \
        return field;                                                                                                  \
    }                                                                                                                  \
    void TYConnection::name(const Type& value) {                                                                       \
        std::lock_guard guard(lock);                                                                                   \
        field = value;                                                                                                 \
    }

// The getters return a copy made under the lock, so changing the result does not change the field;
// it has to be set again.
TY_LOCKED_ACCESSORS(std::string, connectionKey, connectionKey_, fieldLock_)

TYOperationContext TYConnection::context() const {
    std::unique_lock guard(fieldLock_);
    const std::string key = connectionKey_;
    if (!context_) {
        // Unlocked first, so that fieldLock_ is not held while the default context is built.
        guard.unlock();
        return TYOperationContext::ofProgram(key);
    }
    TYOperationContext given = *context_;
    // The present key wins over the one stored with the context, so a later change of
    // connectionKey is seen here too.
    given.key = key;
    return given;
}

void TYConnection::context(TYOperationContext context) {
    std::lock_guard guard(fieldLock_);
    context_ = std::move(context);
}
TYConnection::HandleRef TYConnection::srcHandle() const {
    std::lock_guard guard(handleLock_);
    return srcHandle_;
}
// Both handle setters go through adoptHandle, so a stored handle always waits under this
// operation's status and a replaced one no longer does.
void TYConnection::srcHandle(const HandleRef& value) { adoptHandle(srcHandle_, value); }
TYConnection::HandleRef TYConnection::targetHandle() const {
    std::lock_guard guard(handleLock_);
    return targetHandle_;
}
void TYConnection::targetHandle(const HandleRef& value) { adoptHandle(targetHandle_, value); }
TY_LOCKED_ACCESSORS(std::string, srcDir, srcDir_, fieldLock_)
TY_LOCKED_ACCESSORS(std::string, srcList, srcList_, fieldLock_)
TY_LOCKED_ACCESSORS(std::string, targetDir, targetDir_, fieldLock_)
TY_LOCKED_ACCESSORS(std::vector<TYConnection::RepRef>, srcFileReps, srcFileReps_, fieldLock_)
TY_LOCKED_ACCESSORS(TYConnection::RepRef, srcRep, srcRep_, fieldLock_)
TY_LOCKED_ACCESSORS(TYConnection::RepRef, targetRep, targetRep_, fieldLock_)
TY_LOCKED_ACCESSORS(std::string, groupName, groupName_, fieldLock_)
TY_LOCKED_ACCESSORS(std::string, ownerName, ownerName_, fieldLock_)
TY_LOCKED_ACCESSORS(std::string, errorString, errorString_, fieldLock_)
TY_LOCKED_ACCESSORS(std::vector<platform::Ref<TYFileTransfer>>, transferObjects, transferObjects_, fieldLock_)
TY_LOCKED_ACCESSORS(TYConnection::SiteRef, connectionObject, connectionObject_, fieldLock_)
TY_LOCKED_ACCESSORS(TYConnection::SiteRef, srcConnectionObject, srcConnectionObject_, fieldLock_)
TY_LOCKED_ACCESSORS(std::string, newName, newName_, fieldLock_)
TY_LOCKED_ACCESSORS(std::string, downloadURL, downloadURL_, fieldLock_)

#undef TY_LOCKED_ACCESSORS

platform::Ref<TYFileTransfer> TYConnection::currentTransfer() const {
    std::lock_guard guard(fieldLock_);
    // The node is held weakly: the result is null when none was set or the transfer is already
    // gone, so callers have to test it.
    return currentTransfer_.lock();
}

void TYConnection::currentTransfer(const platform::Ref<TYFileTransfer>& node) {
    std::lock_guard guard(fieldLock_);
    currentTransfer_ = node;
}

}   // namespace tessaray
