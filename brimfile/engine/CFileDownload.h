// The download of one file (cmd::GET, cmd::GETBBE) into a local folder, or
// into a local file the window made for it. The bytes go into a partial
// file of their own beside the file, which takes the file's name only once
// the file is whole: a failed or stopped download never leaves a broken
// file under the real name, nor harms the file that was there before. A
// device (such as /dev/null) given as the file is written in place.
//
//   CFileDownload download(client, item);
//   bool ok = download.Run();   // download.Kept(): the file is whole on disk
#pragma once

#include "brimfile/engine/CFileTransfer.h"
#include "brimfile/engine/MacFSTypes.h"

#include <cstdint>
#include <string>

namespace brimfile {

class CFileDownload : public CFileTransfer {
public:
    struct Item {
        const char* remoteName = nullptr;
        // The name in the target folder; null when the target is the file.
        const char* localName = nullptr;
        FSSpec target;
        const char* permission = nullptr;   // the listing's; null: none
        std::uint64_t size = 0;             // the listing's
        // The listing's size is the file's in bytes: the transfer is
        // checked against it, unless the server states a size of its own.
        bool listedExactly = false;
        bool moreItems = false;   // more items follow (the questions offer "to all")
        UTCDateTime listedTime;   // the listing's time; all zero when none
    };

    CFileDownload(CFtpClient& client, const Item& item);
    ~CFileDownload();

    // Moves the file: true when it is whole under its name, or was skipped;
    // false with the engine's error set otherwise.
    bool Run();
    // Whether the file is whole under its name (also when the server did
    // not call a binary file of the known size done).
    bool Kept() const { return fKept; }

private:
    enum class Decision { kReplace, kSkip, kStop };
    bool PrepareNames();
    // False when the target can't be written; `exists` when a file of
    // that name is there to ask about.
    bool ProbeTarget(bool& exists);
    Decision Decide();
    bool OpenData();
    bool OpenLocal();
    void Copy();
    bool Finish();
    // The whole file takes its name, with its mode, type and time.
    bool TakeName(bool finished);
    // What the transfer made goes; the file of that name is never touched.
    void Undo();
    void CloseLocal();
    bool CreateFailed(int systemError = 0);

    Item fItem;
    std::string fName;      // the local name
    FSSpec fFile;           // the file the download is for
    FSSpec fPart;           // the partial file the bytes go to
    bool fDirect = false;   // written in place
    int fFd = -1;
    // What the server holds: the size stated when the transfer opens, else
    // the answer to SIZE (binary only), else the listing's.
    std::uint64_t fExpected = 0;
    bool fSizeKnown = false;
    std::uint64_t fReceived = 0;
    bool fWriteFailed = false, fReceiveFailed = false, fWrongSize = false, fStopped = false;
    bool fKept = false;
};

}   // namespace brimfile
