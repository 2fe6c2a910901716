// One file's transfer, as the engine's transfer commands move it: the
// phases it goes through, and what downloads and uploads do alike in them
// (the automatic type of the file, the name shown while it moves, the
// clock of the data flow, how a stop and a failed file are told). The
// download (CFileDownload) and the upload (CFileUpload) of one file are
// each one object of this kind, made for the file and run once on the
// engine's worker.
#pragma once

#include "brimfile/engine/BrimfileError.h"

#include <string>

namespace brimfile {

class CFtpClient;

// The phases of one file's transfer, in their order. A transfer ends in
// kDone, or leaves the others early: a file that is skipped after kDecide,
// a failure before kCopy, or kUndo after a copy that did not come whole.
enum class ETransferPhase {
    kNames,      // the target's name and the name the bytes go to until the file is whole
    kProbe,      // what is there already under the target's name
    kDecide,     // replace the file there, skip it, or stop
    kOpenData,   // the type of the file, the local file and the data connection opened
    kCopy,       // the bytes moved
    kFinish,     // the server's last word on the file; the file takes its name
    kUndo,       // what came of a failed transfer removed; the file there before stays
    kDone,
};

class CFileTransfer {
public:
    CFileTransfer(const CFileTransfer&) = delete;
    CFileTransfer& operator=(const CFileTransfer&) = delete;

    ETransferPhase Phase() const { return fPhase; }
    // Whether the file went as text (CRs added or removed on the way).
    bool Ascii() const { return fAscii; }

    // The name a file has until its transfer is whole: hidden, and telling
    // what it is.
    static std::string PartialName(const char* name);
    // A server's name as this computer's files spell it: converted from
    // the decomposed UTF-8 form when the server names in UTF-8.
    static std::string LocalForm(const char* name, bool unicode);

protected:
    // The client outlives the transfer: it makes and runs it.
    explicit CFileTransfer(CFtpClient& client);
    ~CFileTransfer() = default;

    // The file's type: as the command's type, or, for the automatic type,
    // by the name templates, with the TYPE command sent for the file.
    // False when the server refused it or the connection failed (the data
    // connection is then closed).
    bool ChooseType(const char* nameForTemplates);
    // "<A> " or "<B> " and the file's name, as the window shows it.
    void ShowCurrentFile(const char* name);
    // The bytes start and stop flowing (the estimate of the time left
    // measures the data apart from the file's commands).
    void DataBegins();
    void DataEnds();
    // Whether the copy is to end at once (a stop or a disconnect asked for).
    bool StopAsked();
    // Whether the transfer was stopped; a stop that the engine has not yet
    // turned into an error becomes FtpUserErr (FtpDiscErr on a disconnect).
    bool TakeStop();
    // A failure of this file, for which the window offers OK, Cancel and
    // Yes to All.
    void FileFailed(BrimfileError code);

    CFtpClient& fClient;
    ETransferPhase fPhase = ETransferPhase::kNames;
    bool fAscii = false;
};

}   // namespace brimfile
