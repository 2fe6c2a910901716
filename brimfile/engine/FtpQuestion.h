// Questions and notices of a running FTP command, and the window's answers.
// The worker posts a Question and waits; the window reads it
// (CFtpClient::WaitingQuestion), shows it, and answers with an Answer
// (CFtpClient::AnswerQuestion), which lets the worker go on.
#pragma once

#include "brimfile/engine/BrimfileError.h"
#include "brimfile/engine/CFileInfoList.h"
#include "brimfile/engine/MacFSTypes.h"
#include "brimfile/engine/YString.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace brimfile {

// The buttons a question offers (a bit set), and the answer (one bit).
enum EQuestionButtons : std::uint32_t {
    kBtnNone = 0,   // no answer kept for a code yet
    kBtnOK = 1,     // OK or Yes
    kBtnCancel = 2,
    kBtnYesToAll = 4,
    kBtnNo = 8,   // No (skip)
    kBtnNoToAll = 16,
    kBtnBrowse = 32,   // the window's own dialogs
    kBtnNotChosen = 255,
};

// What is known of one of the two files an existing-file question is about.
struct FileFacts {
    std::optional<std::uint64_t> size;   // in bytes; none when unknown
    UTCDateTime modTime;                 // all zero: unknown

    bool Known() const { return size.has_value() || !(modTime == UTCDateTime{}); }
};

struct Question {
    // What is asked: an error code of a failed item, FtpFileExistErr, a
    // log-in prompt (FtpUserNameErr, FtpUserPassErr, FtpUserAcctErr), or a
    // notice (FtpFileFound, FtpSetSize, FtpBBEReady).
    BrimfileError code = FtpNoErr;
    // The EQuestionButtons offered (a bit set).
    std::uint32_t buttons = kBtnNotChosen;
    // The name or reply concerned; "L", "D" or "F" and the path
    // for FtpFileFound; for FtpCdMakeErr the whole message, shown as it is
    // (never read as a format), with the window's continue text going in at
    // continueAt; empty for the log-in prompts and the two notices below.
    YString text;
    // FtpCdMakeErr: the byte offset in text where the continue text goes
    // (npos: none).
    std::size_t continueAt = static_cast<std::size_t>(-1);
    // FtpFileFound: the file's size when its listing gives it in bytes.
    std::optional<std::uint64_t> size;
    // FtpSetSize: the transfer list, the sizes of its folders filled in.
    CFileInfoList list;
    // FtpBBEReady: the downloaded file.
    FSSpec file;
    // FtpFileExistErr: the file on this computer and the server's, so that
    // a copy cut short shows by its size and date.
    FileFacts local;
    FileFacts remote;
    // A local file that could not be made or written: the system's reason
    // ("No space left on device"); empty when it gave none.
    YString reason;

    bool IsLoginPrompt() const { return code == FtpUserNameErr || code == FtpUserPassErr || code == FtpUserAcctErr; }
};

struct Answer {
    // Cancel; a button alone; a log-in prompt's text (with OK).
    Answer() = default;
    Answer(EQuestionButtons pressed) : button(pressed) {}
    Answer(EQuestionButtons pressed, YString entered) : button(pressed), text(std::move(entered)) {}

    // The pressed button. For a log-in prompt Cancel (or no button)
    // cancels the log-in and any other button gives the text.
    EQuestionButtons button = kBtnCancel;
    // The text entered at a log-in prompt.
    YString text;
};

}   // namespace brimfile
