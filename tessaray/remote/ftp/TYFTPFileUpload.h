// One local file going up into the FTP site's current folder (or, for a new
// empty entry, the remote entry of that full path created empty).
//
// The file goes to a partial name ("NAME.typart") and is renamed when whole;
// a server that cannot rename gets the file under its own name. A resumed
// upload continues from the size the server holds; a server that
// acknowledges REST but writes from the start is caught by the remote size
// afterwards, and the file goes up once more in full.
#pragma once

#include "tessaray/remote/ftp/TYFTPFileTransfer.h"

namespace tessaray {

class TYFTPFileUpload final : public TYFTPFileTransfer {
public:
    TYFTPFileUpload(TYFTPOperation& op, const RepRef& rep, TYOpCode code, double size, int isNewEmpty);

private:
    std::string progressName() const override;
    double progressSize() const override { return size_; }
    bool prepare() override;
    bool probe() override;
    void decide() override;
    int move() override;
    int finish() override;
    void undo(int result) override;

    // Prepare's steps: the transfer mode by the site's transfer type, the
    // local file and the names (false when the file cannot be read).
    void chooseMode();
    bool openLocal();
    void nameTarget();
    // The size of the remote file: SIZE when the server has it, else the
    // reloaded listing of the target folder; none when unknown.
    std::optional<std::uint64_t> remoteSize();
    // One attempt from the restart position: 1 done, 2 failed, or initConn's result + 10.
    int attempt(std::uint64_t restart);
    // The local file from the restart position to the data connection: 1
    // when it went (*sendFailed tells whether the connection took it all),
    // 2 when the upload was aborted.
    int sendFile(std::uint64_t restart, TYSendTally* tally, bool* sendFailed);
    // The local file converted block by block (text line ends, or a
    // MacBinary text file's LFs): false when it could not be read.
    bool sendConverted(const TYDataCopyOptions& copy, bool* sendFailed);
    // Whether a copy's end means the data connection failed (a time-out is remembered).
    bool sendEnded(const TYDataCopyResult& moved);
    // The whole upload takes its name: 1, 2 failed, 3 the server cannot
    // rename (the partial file is gone).
    int takeName();
    // The partial file goes from the server (the server's reply that ended
    // the upload stays the one reported); a stop leaves it under its
    // partial name at most.
    void removePartial();
    // The mode the uploaded file takes on the server.
    void setRemoteMode();

    const double size_;
    const bool newEmpty_;
    std::string localPath_;
    bool textByName_ = false;
    char localLineEnd_ = '\n';
    LocalFile local_;
    std::string remoteName_;
    // The name the file is stored under: its partial name until it is whole.
    std::string stored_;
    double transferSize_ = 0;
    std::uint64_t localSize_ = 0;
    // What the server holds of a file to continue (0: none).
    std::uint64_t held_ = 0;
};

}   // namespace tessaray
