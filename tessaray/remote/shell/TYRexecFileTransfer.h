// One file moved by a shell operation, in phases: its names are prepared,
// the target is looked at, an empty file is made at once or a stream is
// opened, the data flows, the target is checked, and the file is put in
// place under its real name, or what was left of it is removed.
//
// Upload (local disk to a shell site) and copy (one shell site to another)
// write into a scratch file on the host that a finishing template moves
// into place with its mode and date; a download writes into a local file
// under its partial name that is renamed once it is whole. The object lives
// on the transfer thread for one file; it is not shared.
#pragma once

#include "tessaray/operations/TYConnection.h"
#include "tessaray/remote/shell/TYTemplateRun.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace tessaray {

class TYRexecOperation;
class TYRexecFileSystemRep;
class TYRemoteFileHandle;

class TYRexecFileTransfer {
public:
    enum class Direction {
        Upload,         // local disk to the operation's site
        Download,       // the operation's site to the local target folder
        BetweenSites,   // the source site to the target site, through a pump thread
    };
    // The phases in the order a file goes through them:
    //   upload, between sites: PrepareNames, ProbeTarget, then MakeEmpty
    //     alone, or OpenStream, CopyData, VerifyTarget, PlaceFile, EndStream,
    //     then CollectErrors or (stopped) Undo;
    //   download: PrepareNames, ProbeTarget, then MakeEmpty alone, or
    //     OpenStream, CopyData, VerifyTarget, EndStream, then CollectErrors
    //     and PlaceFile, or (stopped) Undo.
    // A failure skips ahead to EndStream once a stream is open, else to Done.
    enum class Phase {
        PrepareNames,    // names, refusals, compression
        ProbeTarget,     // what the target holds already; empty or streamed
        MakeEmpty,       // an empty file is made without a stream
        OpenStream,      // the local file or tool and the remote ends started
        CopyData,        // the data streams until the remote decoder answers
        VerifyTarget,    // the target holds what was sent
        PlaceFile,       // the file takes its real name, mode and date
        EndStream,       // the writer or pump has ended; tools released
        Undo,            // after a stop: scratch, partial and error files go
        CollectErrors,   // what the remote tools complained of counts
        Done,
    };

    TYRexecFileTransfer(TYRexecOperation& op, platform::Ref<TYFileRep> rep, Direction direction);
    ~TYRexecFileTransfer();
    TYRexecFileTransfer(const TYRexecFileTransfer&) = delete;
    TYRexecFileTransfer& operator=(const TYRexecFileTransfer&) = delete;

    // An upload of a new empty file: made by "newfile" alone.
    void newEmpty(bool flag) { newEmpty_ = flag; }
    // The operation's op of a download (a copy made for editing has no
    // execute bits).
    void fileOp(TYOpCode op) { fileOp_ = op; }

    // Runs the phases from the first to the last.
    TYRetCode run();

    // Reads of the session replies and of the pump.
    static constexpr int kReadSize = 32767;
    // Ends the remote decoder's here-document.
    static constexpr std::string_view kHereDocumentEnd = "\nDDDendDDD\n";
    // When the session's peer stayed silent past the network time-out (the
    // session is closed then), says so in the operation's error text.
    static bool reportTimeOut(TYConnection& op, const platform::Ref<ZNFileHandle>& session,
                              const platform::Ref<TYFileSystemRep>& site);

private:
    class LocalTool;
    class StreamTimeout;

    Phase step(Phase phase);
    Phase prepareNames();
    Phase prepareBetweenSites();
    Phase probeTarget();
    Phase makeEmpty();
    Phase openStream();
    Phase openUpload();
    Phase startLocalSource();
    Phase openDownload();
    Phase openBetweenSites();
    Phase copyData();
    Phase verifyTarget();
    Phase verifyDownload();
    Phase placeFile();
    Phase endStream();
    Phase undo();
    Phase collectErrors();

    // Download: creates the partial file; false (with the message) when it
    // cannot be made or is not a plain file.
    bool openPartial();
    // Download: the listed mode and date on the open local file.
    bool setLocalAttributes();
    // Download: the partial file takes the real name when the result is
    // Done; else it goes.
    void placeLocalFile();
    // Upload and copy: the scratch file moved into place on the host.
    void placeRemoteFile();
    // The flag that is 1 while the writer (upload) or the pump (copy) runs,
    // and the wait for it to drop.
    std::atomic<int>& streamFlag();
    void waitForStream();
    // The local compressor (upload) let go.
    void releaseCompressor();

    TYRexecOperation& op_;
    platform::Ref<TYFileRep> rep_;
    const Direction direction_;
    Phase phase_ = Phase::PrepareNames;
    int result_ = TYRetCode::Done;
    bool reported_ = false;   // setCurrentFile was called: fileTransferFinished follows
    bool newEmpty_ = false;
    TYOpCode fileOp_{};

    platform::Ref<TYRexecFileSystemRep> site_;     // the target site (the operation's)
    platform::Ref<TYRexecFileSystemRep> source_;   // copy: the source site
    std::string name_;
    double size_ = 0;
    bool compress_ = false;
    char separator_ = '/';
    std::string scratch_;
    std::string errorFile_;
    std::string sourceErrors_;
    platform::Ref<TYRemoteFileHandle> session_;
    platform::Ref<TYRemoteFileHandle> sourceSession_;
    TYTemplateRun last_;
    std::unique_ptr<LocalTool> tool_;
    std::unique_ptr<StreamTimeout> streamTimeout_;
    std::thread worker_;   // the writer of an upload, the pump of a copy

    // Upload.
    std::string localPath_;
    int localFD_ = -1;
    std::optional<long long> localSize_;
    // Download.
    int mode_ = 0;
    TYFileRep::Date date_;
    std::string folder_;
    std::string partial_;
    int fd_ = -1;
    int sink_ = -1;
    bool localFailure_ = false;   // stopped by a local failure, not a cancel: its text stays
    std::optional<std::string> decodeError_;
};

}   // namespace tessaray
