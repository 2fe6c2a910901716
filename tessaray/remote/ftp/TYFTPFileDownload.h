// One file of the FTP site's current folder coming down into the operation's
// target folder.
//
// The file arrives under the partial name ("NAME.typart") and takes its own
// name only once it is whole; neither name may hold anything but a regular
// file. A download ends only when its byte count is the announced size: one
// that ends short fails, and a server that acknowledges REST but starts from
// the beginning is caught by the surplus of bytes, after which the file
// comes once in full. In text mode, whose line ends may grow on the wire, the
// download stops once the server sends more than twice the announced size
// and a margin. What arrived of a failed download stays under the partial
// name, with the remote file's date, when the site can continue it later.
#pragma once

#include "tessaray/remote/ftp/TYFTPFileTransfer.h"

#include <sys/stat.h>

namespace tessaray {

class TYFTPFileDownload final : public TYFTPFileTransfer {
public:
    TYFTPFileDownload(TYFTPOperation& op, const RepRef& rep, TYOpCode code);

private:
    std::string progressName() const override { return rep_->filename(); }
    double progressSize() const override { return rep_->isLink() ? -1 : rep_->fSize(); }
    bool prepare() override;
    bool probe() override;
    void decide() override;
    int move() override;
    int finish() override;
    void undo(int result) override;

    // Prepare's step: the transfer mode by the site's transfer type.
    void chooseMode();
    // Probe's step: false when a name holds anything but a regular file.
    bool namesFree();
    // The remote file's date in whole seconds.
    time_t dateSeconds() const;
    // One attempt from the restart position: 1 done (the partial file is
    // whole and still open), 2 failed, 3 the server ignored REST (the
    // partial file is emptied for a full attempt), 4 a text download chosen
    // by the name whose content is not text (the partial file is emptied for
    // an attempt in binary), or initConn's result + 10.
    int attempt(std::uint64_t from);
    int receiveFile(std::uint64_t from);
    // The partial file open for writing at the restart position.
    bool openPartial(std::uint64_t from);
    // Copy in text mode (receiveBinary's result) or in binary (receiveIntoFile's).
    int receiveText();
    int receiveData(std::uint64_t from);
    // A text download whose content is not text ends: 4, or 2.
    int endNotText();
    // More bytes came than the file has: 3 to start over from 0 after a
    // restart, else 2 (the control connection goes).
    int endSurplus(std::uint64_t from);
    // The final reply and the byte count: 1, or 2.
    int endReceived(int received);

    std::string name_;
    std::string path_;
    std::string partial_;
    bool textByName_ = false;
    // The local line end of a download in text mode (0: binary).
    char lineEnding_ = 0;
    // The bytes come as they are (a text download by name whose content is
    // not text goes on in binary).
    bool binary_ = false;
    bool resumable_ = false;
    // The size of the file: SIZE, else the 150 reply's "(N bytes)", else the
    // listing; none while none of them told it.
    std::optional<std::uint64_t> known_;
    bool sizedByServer_ = false;
    std::optional<platform::CalendarDate> date_;
    // A partial file kept from an earlier attempt carries the remote file's
    // date: it is continued only while the remote file still has that date.
    TYFileRep::Date remoteDate_;
    struct stat existing_ {};
    bool exists_ = false;
    struct stat kept_ {};
    bool partialExists_ = false;
    // The partial file is this download's.
    bool opened_ = false;
    bool surplus_ = false;
    LocalFile local_;
};

}   // namespace tessaray
