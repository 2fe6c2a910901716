// One file moving between the local disk and an FTP site, in phases:
//
//   Prepare  the transfer mode, the local file and the names (the file moves
//            under a partial name and takes its own name only when whole);
//   Probe    what the other side holds: sizes, dates, names in the way;
//   Decide   resume from the bytes already there, or replace from the start;
//   Open     the data connection and the transfer command (REST first when
//            resuming);
//   Copy     the bytes;
//   Finish   the whole file takes its name, date and mode;
//   Undo     what a failed transfer leaves goes, or stays to be resumed.
//
// Open and Copy may run again within one transfer: a server that ignored
// REST gets the file in full, a text download whose content is not text is
// fetched again in binary, an upload to a server that cannot rename goes up
// again under its own name.
//
// TYFTPFileUpload and TYFTPFileDownload give each direction's steps; what
// both do the same (progress, the data connection's end, the time-out, the
// final reply, the result) is here. An object lives for one file, on the
// stack of the operation that runs it.
#pragma once

#include "tessaray/remote/ftp/TYFTPDataCopy.h"
#include "tessaray/remote/ftp/TYFTPOperation.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tessaray {

class TYFTPFileTransfer {
public:
    using RepRef = platform::Ref<TYFileRep>;
    enum class Phase { Prepare, Probe, Decide, Open, Copy, Finish, Undo, Done };

    virtual ~TYFTPFileTransfer() = default;
    TYFTPFileTransfer(const TYFTPFileTransfer&) = delete;
    TYFTPFileTransfer& operator=(const TYFTPFileTransfer&) = delete;

    // Runs the phases: Done, Failed (the reason in the operation's error
    // text), Cancelled when the operation was stopped, or what the data
    // connection's set-up answered.
    TYRetCode run();
    Phase phase() const { return phase_; }

    // How the byte-copy loops of an operation stop, report progress and time
    // out (no byte moving for the network time-out).
    static TYDataCopyOptions copyOptions(TYFTPOperation* op);
    // The modification date of the named file by MDTM, unless the server is
    // known to lack the command; a server that gives no date is marked as
    // lacking it, one that gives one as having it.
    static std::optional<platform::CalendarDate> probeModifyDate(TYFTPOperation& op, TYFTPFileSystemRep& site,
                                                                 const std::string& name);
    // The size of the named file by SIZE, unless the server is known to lack
    // the command; nothing when it is not told. A positive reply marks the
    // server as having the command, a 500 as lacking it.
    static std::optional<std::uint64_t> probeSize(TYFTPOperation& op, TYFTPFileSystemRep& site,
                                                  const std::string& name);
    // The exact size of a listed entry: the listing's own number where it
    // read one (and the entry's size still is that number); none when unknown.
    static std::optional<std::uint64_t> exactSizeOf(const TYFileRep& rep);

protected:
    // A local file's descriptor, closed on every way out.
    struct LocalFile {
        int fd = -1;
        LocalFile() = default;
        LocalFile(const LocalFile&) = delete;
        LocalFile& operator=(const LocalFile&) = delete;
        ~LocalFile() { close(); }
        void close();
    };

    // Closes the data connection of an attempt on every way out of it.
    struct DataScope {
        TYFTPFileTransfer& transfer;
        explicit DataScope(TYFTPFileTransfer& owner) : transfer(owner) {}
        DataScope(const DataScope&) = delete;
        DataScope& operator=(const DataScope&) = delete;
        ~DataScope() { transfer.closeData(); }
    };

    TYFTPFileTransfer(TYFTPOperation& op, const RepRef& rep, TYOpCode code);

    // The name and size the progress display shows for the file.
    virtual std::string progressName() const = 0;
    virtual double progressSize() const = 0;
    // Prepare and Probe: false fails the transfer at once, with nothing to undo.
    virtual bool prepare() = 0;
    virtual bool probe() = 0;
    virtual void decide() = 0;
    // Open and Copy, with the attempts the direction makes again: 1 done, 2
    // failed, or initConn's result + 10.
    virtual int move() = 0;
    // After a move that ended whole: 1, or 2 failed.
    virtual int finish() = 0;
    // After a transfer that did not end whole (with move's or finish's result).
    virtual void undo(int result) = 0;

    void enter(Phase phase) { phase_ = phase; }
    bool running() const { return op_.connStatus() == TYConnStatus::Running; }
    // The progress of this attempt starts over, with size bytes to move (-1: unknown).
    void startProgress(double size);
    void fileSizeKnown(double size);
    // Each attempt starts with no data time-out seen.
    void clearDataTimeout() { op_.dataTimedOut_ = false; }
    void noteDataTimeout() { op_.dataTimedOut_ = true; }
    // The data connection of the attempt under way, opened for the transfer
    // command (REST first when restart > 0): 0 when open, else what the
    // transfer answers (2, or initConn's result + 10).
    int openData(long long restart, const std::string& transferCommand, const char* mode);
    // Closes the attempt's data connection and the pending data socket.
    void closeData();
    // The end of an attempt's data: the data connection closes; a stop ends
    // the attempt (2), and so does a data time-out, which appends
    // timedOutFormat (the host, the time-out and the file's name) and closes
    // the control connection: its final reply may never come. Otherwise the
    // final reply is read into the operation's buffer and code: 0.
    int endData(const std::string& timedOutFormat, const std::string& name);
    // Reads the server's final reply into the operation's buffer and code.
    void readFinalReply();
    // The urgent abort of the transfer under way; with needReply its reply is read.
    void abortTransfer(int needReply = 1) { op_.abortCommand("ABOR", handle_, needReply); }
    // The operation's reply buffer, set back to an earlier text.
    void restoreReply(const std::string& text);
    // The result of the transfer's steps as the operation answers it.
    TYRetCode outcome(int result) const;

    // The operation runs the transfer on its own stack: it outlives this object.
    TYFTPOperation& op_;
    const RepRef rep_;
    const TYOpCode opCode_;
    const platform::Ref<TYFTPFileSystemRep> site_;
    const platform::Ref<TYFTPFileHandle> handle_;
    TYSocketStreamPtr stream_{};
    // The file moves in text mode (its line ends converted); such a file is
    // never continued from a byte offset.
    bool textMode_ = false;
    // The operation continues a file that is there in part.
    bool resumes_ = false;

private:
    Phase phase_ = Phase::Prepare;
};

}   // namespace tessaray
