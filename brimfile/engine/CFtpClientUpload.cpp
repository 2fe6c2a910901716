// Uploads (cmd::PUT, cmd::PUTBBE): local files and folders into the current
// remote folder or a sub-folder named in the head entry.
#include "brimfile/engine/CFtpClient.h"

#include "brimfile/engine/CFileUpload.h"
#include "brimfile/engine/CMacFS.h"
#include "brimfile/engine/TextFromResource.h"

#include "platform/core/Format.h"

#include <cstring>
#include <strings.h>
#include <string>

namespace brimfile {

bool CFtpClient::UserStopRequestOf(void* client) {
    return client && static_cast<CFtpClient*>(client)->UserStopRequest();
}

// Copies count bytes from fDataBuffer into fTextBuffer, puts a CR before each LF and returns the
// new length, which is the one to send. The 3 bytes a, LF, b come out as 4. Text made only of line
// ends doubles, so fTextBuffer needs room for twice count, and PutFiles must have allocated it
// first.
long CFtpClient::ConvertBufferIntoText(long count) {
    long out = 0;
    char* text = fTextBuffer.get();
    for (long i = 0; i < count; ++i) {
        if (fDataBuffer[i] == '\n') text[out++] = '\r';
        text[out++] = fDataBuffer[i];
    }
    return out;
}

// --- the command -------------------------------------------------------------

bool CFtpClient::PutFiles(CFileInfoList& list, ETransferType type) {
    FileInfoRef head;
    if (!BeginTransferList(list, head)) return false;

    // "sub/new name": the part before the first "/" (after the first
    // character) is a sub-folder of the current remote folder.
    YString subFolder;
    YString newName = head->name;
    int slash = head->name.Find('/');
    // With "docs/new.txt" the slash is at 4: subFolder becomes "docs" and newName "new.txt". A
    // slash in first place is no separator, so "/new" stays whole. "docs/" leaves newName empty,
    // and the files then keep their own names.
    if (slash > 0) {
        subFolder = head->name.Left(slash);
        newName = YString(head->name.c_str(), slash + 1);
    }

    // Counted before anything is sent, so that progress has a total to measure against. The count
    // itself can meet a stop request, which is why one is looked for right after it.
    fTotalBytes = static_cast<double>(GetTotalLocalFilesSize(list));
    if (UserStopRequest()) return false;
    fDoneBytes = 0;

    if (!subFolder.IsEmpty()) {
        YString current;
        if (!Cwd(subFolder.c_str()) || !Pwd(&current)) return false;
        // The change of folder may succeed and still end somewhere else, so the last part of the
        // path the server reports must match the name asked for before anything is sent.
        if (!SameName(CDir::SubDirName(current).c_str(), subFolder.c_str())) {
            fError = FtpCdMakeErr;
            return false;
        }
    }

    CFileInfoList remote;
    if (!ListWith(remote, true)) return false;

    if (!SelectTransferType(type)) return false;
    if (fTransferType != kTransferBinary) fTextBuffer = std::make_unique<char[]>(kTextBufferSize);

    StartProgress();
    bool ok = SendFilesFromList(list, remote, newName.IsEmpty() ? nullptr : newName.c_str());
    RemoveFileNameTemplates();
    fTextBuffer.reset();
    return ok;
}

// Returns the bytes to send and sets fTotalFiles on the way. An alias is counted by its target;
// one that can't be resolved counts as a single file with the size in its entry.
std::uint64_t CFtpClient::GetTotalLocalFilesSize(CFileInfoList& list) {
    std::uint64_t total = 0;
    fTotalFiles = 0;
    FileInfoRef item;
    for (int index = 1; list.Get(item, index);) {
        if (item->name == ".." || !item->Spec()) continue;
        FSSpec spec = *item->Spec();
        bool resolved = false;
        if (item->IsLink()) {
            FSSpec target;
            if (CMacFS::ResolveAlias(spec, target)) {
                spec = target;
                resolved = true;
            }
        }
        if (CMacFS::IsFolder(spec)) {
            fFinder.ResetFinder();
            total += fFinder.GetDirectorySize(spec, UserStopRequestOf, this);
            fTotalFiles += fFinder.fFileCount;
        } else if (item->IsLink() && !resolved) {
            ++fTotalFiles;
            total += item->size;
        } else {
            ++fTotalFiles;
            std::uint64_t size = 0;
            if (CMacFS::GetSize(spec, size)) total += size;
        }
    }
    return total;
}

// Sends the items in turn and gives up at the first SendItem that returns false. makeFirst is
// shared by the whole loop: once a folder turns out to exist remotely it stays false, and later
// folders are entered before making them is tried. A newName applies to each item sent.
bool CFtpClient::SendFilesFromList(CFileInfoList& list, CFileInfoList& remote, const char* newName) {
    bool makeFirst = true;
    FileInfoRef item;
    for (int index = 1; list.Get(item, index);) {
        if (!item->Spec()) continue;
        bool moreItems = list.AreMoreFiles(index);
        FSSpec local = *item->Spec();
        std::string localName = item->name.c_str();
        std::uint64_t size = item->size;
        bool isFolder = item->IsFolder();
        if (item->IsLink()) {
            // An alias uploads its target under the target's name.
            FSSpec target;
            bool targetIsFolder = false;
            char name[CMacFS::kNameSize];
            if (CMacFS::ResolveAlias(local, target, &targetIsFolder) && CMacFS::GetName(target, name)) {
                local = target;
                localName = name;
                isFolder = targetIsFolder;
                if (!isFolder) CMacFS::GetSize(local, size);
            }
        }
        if (!isFolder && CMacFS::IsFolder(local)) isFolder = true;
        if (localName == "." || localName == "..") continue;
        const char* remoteName = newName ? newName : localName.c_str();
        if (!SendItem(local, localName.c_str(), remoteName, isFolder, size, moreItems, remote, makeFirst)) return false;
    }
    return true;
}

// Sends one file or folder, first under remoteName and, if the server refuses that, perhaps once
// more under realName. True lets the caller go on to the next item, which includes a skipped file;
// false ends the upload. Sub-folders come back here through TryToSendDirectory and
// SendFullDirectory.
bool CFtpClient::SendItem(const FSSpec& local, const char* localName, const char* remoteName, bool isFolder,
                          std::uint64_t size, bool moreItems, CFileInfoList& remote, bool& makeFirst) {
    // However a file ends (sent, skipped or failed), it is done with.
    struct Done {
        // Null for a folder, whose files each report themselves in their own SendItem call.
        CFtpClient* client;
        ~Done() {
            if (client) client->FileDone();
        }
    } done{isFolder ? nullptr : this};
    std::string name = remoteName;
    // The name as a file system that decomposes accents spells it: a
    // second try when the server refuses the first and it is another name.
    char realName[CMacFS::kNameSize] = {};
    const bool otherForm = fUnicode && CMacFS::GetRealFileName(local, realName) && name != realName;
    bool secondAllowed = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        ExistenceCheck check = CheckFileDirExistence(remote, name.c_str(), isFolder, makeFirst, size, moreItems, local);
        if (check == ExistenceCheck::kStop) return false;
        if (check == ExistenceCheck::kSkip) return true;
        // A second round needs a name that was not in the remote list and a differing spelling.
        // The flag is also passed down as noQuestion, so that the first refusal comes back
        // silently instead of as a question to the user.
        secondAllowed = attempt == 0 && check == ExistenceCheck::kSend && otherForm;
        bool ok = isFolder ? TryToSendDirectory(local, name.c_str(), moreItems, makeFirst, secondAllowed)
                           : TryToSendFile(local, localName, name.c_str(), secondAllowed);
        if (ok) return true;
        if (!isFolder && fError != FtpFileExistErr && fError != FtpNoErr) fFailedFile = localName;
        // Only a refusal by the server is worth another spelling; other errors have nothing to do
        // with the name's form.
        if (!secondAllowed || fError != FtpReplyErr) return false;
        name = realName;
        fError = FtpNoErr;
    }
    return false;
}

// Decides what happens when the name is already in the remote list. An existing folder is merged
// into, and makeFirst is cleared so that CdOrMdAndCd enters it before trying to make it. For a
// file, a kept answer or a question decides between stopping, skipping and overwriting.
CFtpClient::ExistenceCheck CFtpClient::CheckFileDirExistence(CFileInfoList& remote, const char* name, bool isFolder,
                                                             bool& makeFirst, std::uint64_t size, bool moreItems,
                                                             const FSSpec& local) {
    if (!remote.FileExist(name)) return ExistenceCheck::kSend;
    if (isFolder) {
        makeFirst = false;
        return ExistenceCheck::kSend;
    }
    // A remote file shorter than the local one may be an upload that was
    // cut: a kept Skip All never passes it over unasked.
    bool shorter = false;
    FileInfoRef entry, listed;
    for (int index = 0; remote.Get(entry, index);)
        if (strcasecmp(entry->name.c_str(), name) == 0 && !entry->IsFolder() && !entry->IsLink()) {
            shorter = entry->size < size;
            listed = entry;
            break;
        }
    fError = FtpFileExistErr;
    EQuestionButtons answer = fAnswers[FtpFileExistErr];
    const bool skipAllKept = answer == kBtnNoToAll;
    // With Skip All kept, a remote file of 300 bytes against a local one of 1000 is asked about
    // again, while a remote one of 1000 or more is skipped without a question.
    if (skipAllKept && shorter) answer = kBtnNotChosen;
    if (answer != kBtnNoToAll && answer != kBtnYesToAll) {
        std::uint32_t buttons = kBtnOK | kBtnCancel | kBtnNo;
        if (moreItems) buttons |= kBtnYesToAll | kBtnNoToAll;
        char shown[CMacFS::kNameSize];
        const char* payload = fUnicode && CMacFS::GetUniFileName(name, shown, sizeof shown) ? shown : name;
        const bool exact = listed && (fServerType == kServerUNIX || fServerType == kServerDOS);
        Question question = ExistQuestion(payload, local, listed ? listed->name.c_str() : name,
                                          exact ? std::optional<std::uint64_t>(listed->size) : std::nullopt,
                                          listed ? listed->modTime : UTCDateTime{});
        question.local.size = size;
        answer = AskFor(FtpFileExistErr, buttons, std::move(question)).button;
        // An answer for this one file leaves Skip All kept for the others.
        if (skipAllKept && (answer == kBtnNo || answer == kBtnOK)) fAnswers[FtpFileExistErr] = kBtnNoToAll;
    }
    if (answer == kBtnCancel) return ExistenceCheck::kStop;
    if (answer == kBtnNo || answer == kBtnNoToAll) {
        fError = FtpNoErr;
        // The total was counted with this file in it, so its size counts as done although nothing
        // was sent; progress would otherwise stop short of the end.
        fDoneBytes += static_cast<double>(size);
        ReportProgress();
        return ExistenceCheck::kSkip;
    }
    fError = FtpNoErr;
    return ExistenceCheck::kOverwrite;
}

// --- folders -----------------------------------------------------------------

bool CFtpClient::TryToSendDirectory(const FSSpec& folder, const char* remoteName, bool moreItems, bool makeFirst,
                                    bool noQuestion) {
    YString errorText;
    // Where to come back to: the folder entered may be a link elsewhere.
    YString remembered;
    if (!Pwd(&remembered)) remembered = "";
    if (CdOrMdAndCd(makeFirst, remoteName, errorText)) {
        bool sent = SendFullDirectory(folder, remoteName, moreItems);
        // GoBack may change fError, so the result of the folder itself is kept around it. If
        // coming back fails the upload ends, as later items would land in the wrong folder.
        BrimfileError kept = fError;
        bool back = GoBack(remembered);
        if (!back) return false;
        fError = kept;
        return sent;
    }
    if (noQuestion || DisconnectRequested() || ConnectionLost()) return false;
    return ReportNoDirUploadError(moreItems, remoteName, errorText.c_str());
}

// Enters the folder, making it if need be. With makeFirst a failed Mkd falls back on Cwd, since
// the folder may exist already; otherwise Cwd comes first and Mkd follows only a refusal.
// errorText keeps the reply to the first refused command, not to the later tries. A fallback that
// works clears fError.
bool CFtpClient::CdOrMdAndCd(bool makeFirst, const char* name, YString& errorText) {
    YString made;
    bool justMade = false;
    if (makeFirst) {
        if (Mkd(name, false, &made)) {
            justMade = true;
        } else {
            if (ConnectionLost() || UserStop()) return false;
            errorText = fReply.Message();
            if (Cwd(name)) {
                fError = FtpNoErr;
                return true;
            }
            return false;
        }
    }
    const char* folder = justMade ? made.c_str() : name;
    if (Cwd(folder)) return true;
    if (ConnectionLost() || UserStop()) return false;
    errorText = fReply.Message();
    if (justMade) {
        if (Cwd(folder)) {
            fError = FtpNoErr;
            return true;
        }
        return false;
    }
    if (!Mkd(name, false, &made)) return false;
    if (Cwd(made.c_str())) {
        fError = FtpNoErr;
        return true;
    }
    return false;
}

// Returns true to leave this folder out and go on, false to stop. A server refusal is turned into
// FtpCdMakeErr first, so a Yes to All kept under that code covers later folders without a
// question.
bool CFtpClient::ReportNoDirUploadError(bool moreItems, const char* name, const char* errorText) {
    if (fError == FtpReplyErr || fError == FtpNoErr) fError = FtpCdMakeErr;
    BrimfileError code = fError;
    if (code < kBrimfileErrorCount && fAnswers[code] == kBtnYesToAll) {
        fError = FtpNoErr;
        return true;
    }
    std::uint32_t buttons = moreItems ? (kBtnOK | kBtnCancel | kBtnYesToAll) : kBtnOK;
    // The names go in as text. The window puts its continue text where the
    // third argument goes: that place is where the message with an empty
    // third argument and the one with a marker first differ.
    const char* format = TextFromResource("MsgDCrErr");
    const char* n = name ? name : "";
    const char* e = errorText ? errorText : "";
    // With a format such as "A %s B %s C %s D" and the names x and y, the two texts share their
    // first 10 characters, so continueAt becomes 10. A format without a third place gives equal
    // lengths, and continueAt is npos.
    std::string message = platform::format(format, n, e, "");
    std::string marked = platform::format(format, n, e, "\x01");
    std::size_t at = 0;
    while (at < message.size() && at < marked.size() && message[at] == marked[at]) ++at;
    Question question;
    question.continueAt = marked.size() > message.size() ? at : std::string::npos;
    if (message.size() > 511) message.resize(511);
    if (question.continueAt != std::string::npos && question.continueAt > message.size())
        question.continueAt = message.size();
    question.text = message.c_str();
    if (AskFor(code, buttons, std::move(question), true).button == kBtnCancel) return false;
    fError = FtpNoErr;
    return true;
}

// Works on the current remote folder, so TryToSendDirectory must have entered it before. Each
// level takes its own remote list, because the names to check against differ from folder to
// folder.
bool CFtpClient::SendFullDirectory(const FSSpec& folder, const char* remoteName, bool moreItems) {
    (void)remoteName;
    (void)moreItems;
    CFileInfoList remote;
    if (!ListWith(remote, false)) return false;
    std::vector<CMacFS::CatalogItem> items;
    // A local folder that can't be read does not end the upload: unless the user cancels, its
    // contents are left out and the result is true.
    if (!CMacFS::ReadFolder(folder, items)) {
        fError = FtpDirOpenErr;
        if (fAnswers[FtpDirOpenErr] != kBtnYesToAll) {
            char path[1024];
            if (!CMacFS::MakePath(folder, path, sizeof path)) std::strcpy(path, "?");
            if (Ask(FtpDirOpenErr, kBtnOK | kBtnCancel | kBtnYesToAll, path) == kBtnCancel) return false;
        }
        fError = FtpNoErr;
        return true;
    }
    bool makeFirst = true;
    for (const auto& item : items) {
        if (UserStopRequest()) return false;
        // Links are never followed inside a folder, and only files and
        // folders are sent (a pipe or a device would never end).
        if (item.isLink || (!item.isFolder && !item.isRegular)) {
            FileDone();   // counted among the files, never sent
            continue;
        }
        const std::string& name = item.fileName;
        if (!SendItem(item.spec, name.c_str(), name.c_str(), item.isFolder, item.size, true, remote, makeFirst))
            return false;
    }
    return true;
}

// --- files -------------------------------------------------------------------

bool CFtpClient::TryToSendFile(const FSSpec& file, const char* localName, const char* remoteName, bool noQuestion) {
    // True means go on with the next file, not that this one was sent: a failure the user accepts
    // also returns true, with fError cleared. On Cancel fError stays set, and SendItem uses it to
    // note the failed file.
    if (SendFile(file, localName, remoteName)) return true;
    if (DisconnectRequested() || UserStopRequest()) return false;
    EQuestionButtons answer;
    if (fError == FtpReplyErr) {
        if (noQuestion) return false;
        answer = Ask(FtpReplyErr, kBtnOK | kBtnCancel, fReply.Message());
    } else if (fError < kBrimfileErrorCount && fAnswers[fError] == kBtnYesToAll) {
        answer = kBtnYesToAll;
    } else {
        answer = Ask(fError, fButtons, remoteName);
    }
    if (answer == kBtnCancel) return false;
    fError = FtpNoErr;
    return true;
}

bool CFtpClient::SendFile(const FSSpec& file, const char* localName, const char* remoteName) {
    CFileUpload upload(*this, file, localName, remoteName);
    return upload.Run();
}

}   // namespace brimfile
