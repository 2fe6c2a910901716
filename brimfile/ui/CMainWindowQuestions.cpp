// The window's side of the worker's questions and notices: existing items,
// local and remote failures of a transfer, the log-in prompts, search hits,
// folder sizes and a file ready for the outside editor.
#include "brimfile/ui/CMainWindow.h"

#include "brimfile/engine/CMacFS.h"
#include "brimfile/ui/CBrowser.h"
#include "brimfile/ui/CCopyAsWnd.h"
#include "brimfile/ui/CFindWnd.h"
#include "brimfile/ui/CQuestionWnd.h"
#include "brimfile/ui/LocalizedText.h"

#include "platform/core/Bundle.h"

#include <cstdio>

namespace brimfile {

namespace {

const char* QuestionKey(BrimfileError code) {
    switch (code) {
    case FtpFileCreateErr: return "MsgCrErr";
    case FtpFileWriteErr: return "MsgWrErr";
    case FtpFileReadErr: return "MsgRdErr";
    case FtpDirCreateErr: return "MsgLDCrErr";
    case FtpCdListErr: return "MsgListErr";
    case FtpDirExistErr: return "MsgDExistErr";
    case FtpFileExistErr: return "MsgFExistErr";
    case FtpReplyErr: return "MsgReplyErr";
    case FtpDirOverErr: return "MsgDOverErr";
    case FtpDirOpenErr: return "MsgDOpenErr";
    default: return nullptr;
    }
}

// The questions whose message also gets the continue text.
bool TakesContinueText(BrimfileError code) {
    return code == FtpFileCreateErr || code == FtpFileWriteErr || code == FtpDirCreateErr || code == FtpCdListErr;
}

// "302,114 bytes, 12/18/26 14:05": the size to the byte (a copy cut short
// differs from a whole one by a few bytes only) and the modification date.
std::string DescribeFile(const FileFacts& facts) {
    std::string text;
    if (facts.size) {
        std::string digits = std::to_string(*facts.size);
        for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
        text = FillKey("FileBytes", {digits});
    } else {
        text = Localized("FileSizeUnknown");
    }
    if (CMacFS::UTCDateTimeOK(facts.modTime)) {
        char date[64] = {}, time[32] = {};
        CMacFS::UTCDateToString(facts.modTime, date, sizeof date, CMacFS::kShortDate);
        CMacFS::UTCTimeToString(facts.modTime, time, sizeof time, false);
        text += ", " + std::string(date) + " " + time;
    }
    return text;
}

}   // namespace

std::string CMainWindow::QuestionText(const Question& question) const {
    // One blank after a question with OK alone, else the text telling that
    // the command can go on.
    const std::string cont = question.buttons == kBtnOK ? std::string(" ") : Localized("ContOther");
    if (question.code == FtpCdMakeErr) {
        // The worker's message is shown as it is; the continue text goes at its place.
        const std::string whole = question.text.c_str();
        std::string text;
        if (question.continueAt != std::string::npos && question.continueAt <= whole.size()) {
            text = YString(whole.substr(0, question.continueAt).c_str()).UTF8() + cont +
                   YString(whole.substr(question.continueAt).c_str()).UTF8();
        } else {
            text = question.text.UTF8();
        }
        if (text.size() > kMaxMessage) text.resize(kMaxMessage);
        return text;
    }
    const char* key = QuestionKey(question.code);
    if (!key) return {};
    const std::string payload = question.text.UTF8();
    // A local file that could not be made or written: the system's reason too.
    if ((question.code == FtpFileCreateErr || question.code == FtpFileWriteErr) && !question.reason.IsEmpty())
        return FillKey(std::string(key) + "Why", {payload, question.reason.UTF8(), cont});
    if (question.code == FtpFileExistErr && (question.local.Known() || question.remote.Known())) {
        // Both files, so that the user can tell a copy cut short from a whole one.
        std::string text = FillKey(key, {payload});
        text += "\n" + FillKey("MsgFExistHere", {DescribeFile(question.local)});
        text += "\n" + FillKey("MsgFExistThere", {DescribeFile(question.remote)});
        if (text.size() > kMaxMessage) text.resize(kMaxMessage);
        return text;
    }
    return TakesContinueText(question.code) ? FillKey(key, {payload, cont}) : FillKey(key, {payload});
}

bool CMainWindow::ShowFtpClientMessage(const Question& question) {
    struct Asking {
        bool& flag;
        explicit Asking(bool& f) : flag(f) { flag = true; }
        ~Asking() { flag = false; }
    } asking(fInQuestion);
    auto answer = [this](std::uint32_t button) {
        fLastAnswer = Answer(static_cast<EQuestionButtons>(button));
        fFtpClient->AnswerQuestion(*fLastAnswer);
        return true;
    };
    // A stop was asked for: whatever the question, the command ends.
    if (fFtpClient->Aborting()) return answer(kBtnCancel);
    const BrimfileError code = question.code;
    // An upload for the outside editor always overwrites.
    if (fEditorUpload && (code == FtpDirExistErr || code == FtpFileExistErr)) return answer(kBtnOK);

    switch (code) {
    case FtpNoErr: return answer(kBtnOK);
    case FtpFileCreateErr:
    case FtpFileWriteErr:
    case FtpFileReadErr:
    case FtpDirCreateErr:
    case FtpCdListErr:
    case FtpCdMakeErr:
    case FtpDirExistErr:
    case FtpFileExistErr:
    case FtpReplyErr:
    case FtpDirOverErr:
    case FtpDirOpenErr: {
        if ((code == FtpDirExistErr || code == FtpFileExistErr) && !fAskOnExist) return answer(kBtnYesToAll);
        if (code == FtpFileExistErr) CQuestionWnd::SetButtonsTextTemp("BtnOver", "BtnSkip", "BtnOverAll", "BtnSkipAll");
        fToldUser = true;
        std::uint32_t pressed =
            CQuestionWnd::ShowQuestion(QuestionText(question), question.buttons, fAskOnExist ? -1 : 0);
        answer(pressed);
        // The editor keeps its file to save it again.
        if (RunningCommand() == cmdPUTBBE && fEditorUpload) {
            const FSSpec file = fEditorUpload->file;
            EditInBBEdit(file);
        }
        return true;
    }
    case FtpUserNameErr:
    case FtpUserPassErr:
    case FtpUserAcctErr: {
        const char* key = code == FtpUserNameErr ? "MsgUser" : code == FtpUserPassErr ? "MsgPass" : "MsgAcct";
        YString prompt, title;
        prompt.SetUTF8(Localized(key).c_str());
        title.SetUTF8(Localized("TitLogging").c_str());
        YString entered;
        bool ok = false;
        {
            CCopyAsWnd input;
            if (input.Create("", prompt.c_str(), title.c_str(), code == FtpUserPassErr, nullptr, nullptr)) {
                input.RunModal();
                ok = input.Button() == 1;
                entered = input.fResultName;
            }
        }
        if (!ok) return answer(kBtnCancel);
        fLastAnswer = Answer(kBtnOK, entered);
        fFtpClient->AnswerQuestion(*fLastAnswer);
        return true;
    }
    case FtpFileFound:
        // Without a find window the hit waits: a stop or a disconnect ends it.
        if (!fFindWnd) return false;
        return answer(fFindWnd->AddFoundFile(question.text, question.size) ? kBtnOK : kBtnCancel);
    case FtpSetSize:
        // A folder row keeps what its listing showed: the bytes a download
        // counted are the transfer's, not the folder's size.
        return answer(kBtnOK);
    case FtpBBEReady: {
        // The file is the worker's: a copy is taken before the answer.
        FSSpec file = question.file;
        answer(kBtnOK);
        if (!file.path.empty()) EditInBBEdit(file);
        return true;
    }
    default:
        // Errors the window does not ask about, and codes above the last.
        return answer(kBtnCancel);
    }
}

}   // namespace brimfile
