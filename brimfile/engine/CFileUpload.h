// The upload of one local file (cmd::PUT, cmd::PUTBBE) into the current
// remote folder. The file goes up under a partial name and takes its own
// name (RNFR, RNTO) only once it is whole, so that an older file of that
// name is replaced only then; a server without RNFR gets it under its own
// name, and so do the later files. A transfer that is cut removes what
// arrived. Whether a file of that name is there already, and whether it is
// replaced, the engine decides before, against the folder's listing.
//
//   CFileUpload upload(client, file, localName, remoteName);
//   bool ok = upload.Run();
#pragma once

#include "brimfile/engine/CFileTransfer.h"
#include "brimfile/engine/MacFSTypes.h"

#include <string>

namespace brimfile {

class CFileUpload : public CFileTransfer {
public:
    CFileUpload(CFtpClient& client, const FSSpec& file, const char* localName, const char* remoteName);
    ~CFileUpload();

    // Sends the file: true when it is whole under its name on the server;
    // false with the engine's error set otherwise.
    bool Run();

private:
    // One transfer of the file under the name given.
    bool SendAs(const char* storedName);
    bool OpenData(const char* storedName);
    void Copy();
    // The end of the data waited for while the socket still holds it.
    void Drain();
    bool Finish(const char* storedName);
    // ABOR for a stop that came after the whole file was handed over.
    void AbortSentFile();
    // The partial remote file goes; false (the transfer's error stays).
    bool Undo(const char* storedName);
    // The whole file takes its name from the partial one; a server that
    // does not know RNFR has it sent again under its own name.
    enum class Named { kTaken, kFailed, kSendAgain };
    Named TakeName(const std::string& partial);
    void ShowBytes(double unsent);

    FSSpec fFile;
    std::string fLocalName;
    std::string fRemoteName;
    int fFd = -1;
    // Progress counts the file's bytes the server has acknowledged, not
    // those the socket took (its send buffer holds megabytes).
    double fDoneBefore = 0;
    double fHanded = 0;   // file bytes sent
    double fWire = 0;     // bytes sent (more than handed where text gets CRs)
    double fTold = 0;
    bool fReadFailed = false, fSendFailed = false, fStopped = false;
};

}   // namespace brimfile
