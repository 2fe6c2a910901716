// Downloads (cmd::GET, cmd::GETBBE): files and folders of a list into a local
// folder, or files into the local files the window made for the editor.
// Every local path built from a server's name goes through MakeChildSpec,
// so a name can never leave the target folder.
#include "brimfile/engine/CFtpClient.h"

#include "brimfile/engine/CFileDownload.h"
#include "brimfile/engine/CMacFS.h"

#include "platform/core/CreationMask.h"
#include "platform/core/ErrorText.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brimfile {

namespace {
// While a transfer is suspended, GetFiles waits in steps of a tenth of a second, so a resume or a
// stop is noticed about that soon.
constexpr unsigned long kSuspendStep = 100000;   // microseconds

// A server path made absolute against `here` and without "." and ".."
// steps; empty when a relative path has nothing to start from.
std::string NormalPath(const std::string& path, const std::string& here) {
    std::string whole = path;
    if (whole.empty() || whole[0] != '/') {
        if (here.empty() || here[0] != '/') return std::string();
        whole = here + "/" + path;
    }
    std::vector<std::string> steps;
    std::size_t start = 0;
    while (start <= whole.size()) {
        std::size_t end = whole.find('/', start);
        if (end == std::string::npos) end = whole.size();
        std::string step = whole.substr(start, end - start);
        if (step == "..") {
            if (!steps.empty()) steps.pop_back();
        } else if (!step.empty() && step != ".") {
            steps.push_back(step);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& step : steps) out += "/" + step;
    return out.empty() ? "/" : out;
}

// Whether `folder` is `path` itself or a folder above it.
bool Contains(const std::string& folder, const std::string& path) {
    // The root needs its own case, because the test below wants a slash right after the folder's
    // text. That test keeps /pub from containing /public while it does contain /pub/a. Both paths
    // must already be in NormalPath's form.
    if (folder == "/") return true;
    return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}
}   // namespace

// Decides whether a walk goes through a link below the chosen items. For a link to a folder,
// resolved receives the absolute target, which the callers hold as a FollowedLink while they are
// inside. For a link to a file it stays empty.
bool CFtpClient::FollowsLink(const FileInfoClass& link, const LinkTargets& targets, const YString& here, bool count,
                             std::string& resolved) {
    resolved.clear();
    bool follows = fShowAlias && fResolveLinks;
    if (follows && link.IsFolder()) {
        // A folder is entered through a link only when it is not one the
        // walk is in already (a link to a parent would send it round).
        auto target = targets.find(&link);
        std::string herePath = NormalPath(here.c_str(), std::string());
        resolved = target == targets.end() ? std::string() : NormalPath(target->second, herePath);
        // Standing in /pub/a, a link to .. resolves to /pub, which holds the walk itself, and is
        // left out; a link to /data is followed. An unknown target, or a relative one with no
        // known folder to start from, is left out too.
        follows = !resolved.empty() && !Contains(resolved, herePath);
        for (const auto& walked : fFollowedLinks)
            if (follows && Contains(resolved, walked)) follows = false;
    }
    // The sizing walk passes count as false and the transfer passes true, so a link left out by
    // both is counted once.
    if (!follows && count) ++fLinksLeftOut;
    return follows;
}

bool CFtpClient::BeginTransferList(const CFileInfoList& list, FileInfoRef& head) {
    fProgress.SetNotNewValue(TransferProgress{});
    fRate.SetNotNewValue(0);
    fBytes.SetNotNewValue(TransferBytes{});
    fCurrentFile.SetNotNewValue(YString());
    // Entry 0 is the head, from which GetFiles takes the local folder and the new name. The files
    // to transfer start at index 1.
    int index = 0;
    return list.Get(head, index);
}

bool CFtpClient::SelectTransferType(ETransferType transferType) {
    if (transferType != kTransferAuto && transferType != kTransferBinary && transferType != kTransferASCII)
        return false;
    fTransferType = transferType;
    // In automatic mode no TYPE goes out here; only the name templates are made ready. A fixed
    // type is sent to the server at once.
    if (transferType == kTransferAuto) {
        PrepareFileNameTemplates();
        return true;
    }
    return SetTransferType(transferType);
}

const char* CFtpClient::TypeArgument(ETransferType transferType) { return transferType == kTransferASCII ? "A" : "I"; }

// --- name templates ----------------------------------------------------------

void CFtpClient::PrepareFileNameTemplates() {
    // The setting is a list parted by spaces, commas or semicolons. In "*.txt, *.c" the comma and
    // the space leave an empty piece between them, which is skipped, so two patterns remain. A
    // piece that SplitFileName refuses is left out.
    fNameTemplates.clear();
    std::string text = fDownAsTxt.c_str();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(" ,;", start);
        if (end == std::string::npos) end = text.size();
        if (end > start) {
            CDir pattern;
            if (pattern.SplitFileName(text.substr(start, end - start).c_str())) fNameTemplates.push_back(pattern);
        }
        start = end + 1;
    }
}

bool CFtpClient::MatchFileNameTemplates(const char* name) const {
    // With no templates no name matches.
    for (const auto& pattern : fNameTemplates)
        if (pattern.SearchingFileMatch(name)) return true;
    return false;
}

bool CFtpClient::SetTransferType(ETransferType transferType) {
    if (SendCmd("TYPE", TypeArgument(transferType)) <= 0) return false;
    if (GetCommandReply() <= 0) return false;
    if (fReply.fClass > kReplyCompletion) {
        fError = FtpReplyErr;
        return false;
    }
    return fReply.fClass == kReplyCompletion;
}

// Looks for the last opening bracket, so a name with brackets of its own does no harm: "copy
// (2).txt (1234 bytes)" gives 1234. Without digits and the word bytes after it the result is false
// and size keeps its value.
bool CFtpClient::AnnouncedSize(const char* message, std::uint64_t& size) {
    // "... (1234 bytes)." in the reply that opens the transfer.
    const char* open = message ? std::strrchr(message, '(') : nullptr;
    if (!open || !std::isdigit(static_cast<unsigned char>(open[1]))) return false;
    char* end = nullptr;
    unsigned long long value = std::strtoull(open + 1, &end, 10);
    while (end && *end == ' ') ++end;
    if (!end || ::strncasecmp(end, "bytes", 5) != 0) return false;
    size = value;
    return true;
}

unsigned CFtpClient::GetPermModeT(const char* permission) const {
    // A listing's permission text is a type letter and nine mode letters, so anything under ten
    // characters cannot be read and gets the default mode.
    if (fDefPerm || !permission || std::strlen(permission) <= 9) return 0644;
    static const char kLetters[] = "rwxrwxrwx";
    unsigned mode = 0;
    // Each letter found in its own place sets its bit, counted down from 0400. For -rw-r-----
    // these are 0400, 0200 and 0040, together 0640. An s or t in place of an x matches nothing, so
    // -rwsr-xr-x gives 0655.
    for (int i = 0; i < 9; ++i)
        if (std::tolower(static_cast<unsigned char>(permission[i + 1])) == kLetters[i]) mode |= 0400u >> i;
    // Set-id and sticky letters never give their bits.
    return mode & 0777;
}

// Packs the block in place, which works because out never gets ahead of i. Every carriage return
// goes, not just one before a line feed, and the new length is returned.
long CFtpClient::RemoveCR(char* block, long count) {
    long out = 0;
    for (long i = 0; i < count; ++i)
        if (block[i] != '\r') block[out++] = block[i];
    return out;
}

long CFtpClient::ConvertBufferFromText(long count) {
    long out = RemoveCR(fDataBuffer, count);
    // When there was no carriage return to drop, this byte lies just behind the data, so count
    // must be smaller than the size of fDataBuffer.
    fDataBuffer[out] = '\0';
    return out;
}

void CFtpClient::SetCreatorAndType(const FSSpec& file, const char* permission, bool ascii) {
    // Only a plain file takes a mode from a listing (never a device or a link).
    if (!CMacFS::IsPlainFile(file)) return;
    // The process's umask takes its bits away, as from any file it makes.
    if (permission) CMacFS::SetAttr(FSRef(file.path), GetPermModeT(permission) & 0777 & ~platform::creationMask());
    std::uint32_t creator = ascii ? fTxtCre : fBinCre;
    // A creator of zero means that none is set, and then the file type is left alone as well.
    if (creator == 0) return;
    CMacFS::SetTypeCreator(file, ascii ? fTxtTyp : fBinTyp, creator);
}

// --- the command -------------------------------------------------------------

bool CFtpClient::GetFiles(CFileInfoList& list, ETransferType type) {
    FileInfoRef head;
    if (!BeginTransferList(list, head)) return false;

    bool sized = true;
    fFilesFound = 0;
    fFoldersFound = 0;
    // Makes the sizing walk follow the same links as the transfer will, so that the totals shown
    // agree with what is fetched.
    fDownloadWalk = true;
    fTotalBytes = static_cast<double>(GetTotalFilesSize(list, 1, &sized));
    fDownloadWalk = false;
    fTotalFiles = fFilesFound;
    if (!sized || ConnectionLost() || UserStopRequest()) {
        if (fError == FtpNoErr && UserStopRequest()) fError = DisconnectRequested() ? FtpDiscErr : FtpUserErr;
        return false;
    }
    fDoneBytes = 0;
    Question sizes;
    // The list is handed over after the sizing walk because that walk writes each folder's total
    // into its entry.
    sizes.list = list;
    Notify(FtpSetSize, std::move(sizes));
    // A folder that could not be sized only counts as empty; its error must not be taken for one
    // of the transfer.
    fError = FtpNoErr;

    if (!SelectTransferType(type)) return false;

    StartProgress();
    while (Suspended() && !UserStopRequest()) ShortWait(kSuspendStep);

    // The name points into the head entry, which therefore has to stay alive until the transfer is
    // over.
    const char* newName = (!head->IsFolder() && !head->name.IsEmpty()) ? head->name.c_str() : nullptr;
    FSRef target;
    const FSRef* targetRef = nullptr;
    // A head with a place on disk names the target folder, which must exist already. Without one,
    // targetRef stays null and each file goes to the place its own entry gives.
    if (head->Spec()) {
        if (!CMacFS::MakeFSRef(*head->Spec(), target) || !CMacFS::IsFolder(*head->Spec())) {
            fError = FtpFileCreateErr;
            RemoveFileNameTemplates();
            return false;
        }
        targetRef = &target;
    }
    bool ok = RetriveFilesFromList(list, targetRef, true, newName);
    RemoveFileNameTemplates();
    fTransferBuffer.reset();
    return ok;
}

// Adds up bytes, counts files and folders, and writes each listed folder's sum into its entry. A
// start of 1 means the chosen list, whose head is skipped; inner lists start at 0. It enters
// folders on the server and must come back out of each, and ok turns false when the walk is too
// deep or cannot return.
std::uint64_t CFtpClient::GetTotalFilesSize(CFileInfoList& list, int start, bool* ok, const LinkTargets* targets) {
    const LinkTargets none;
    if (!targets) targets = &none;
    if (fError == FtpSendErr || fError == FtpRecvErr) return 0;
    WalkLevel level(*this);
    if (level.TooDeep()) {
        if (ok) *ok = false;
        return 0;
    }
    YString remembered;
    if (!Pwd(&remembered)) remembered = "";
    std::uint64_t total = 0;
    FileInfoRef entry;
    for (int index = start; list.Get(entry, index);) {
        if (UserStopRequest()) return 0;
        // A chosen link is transferred as what it leads to; links further
        // down as the options say.
        std::string linked;
        // Outside a download walk, links below the chosen items are left out altogether.
        if (entry->IsLink() && start != 1 &&
            (!fDownloadWalk || !FollowsLink(*entry, *targets, remembered, false, linked)))
            continue;
        std::optional<FollowedLink> through;
        if (!linked.empty()) through.emplace(*this, linked);
        if (entry->IsLink() && !entry->IsFolder()) {
            std::uint64_t size = 0;
            ++fFilesFound;
            // A listing gives only the link's own size, so the server is asked. Without an answer
            // the file is still counted, with no bytes added.
            if (GetLinkSize(entry->name.c_str(), size)) total += size;
        } else if (!entry->IsFolder()) {
            ++fFilesFound;
            total += entry->size;
        } else if (entry->name != "..") {
            ++fFoldersFound;
            if (Cwd(entry->name.c_str())) {
                CFileInfoList inside;
                LinkTargets insideTargets;
                if (fDownloadWalk ? ListForWalk(inside, insideTargets) : ListWith(inside, false)) {
                    std::uint64_t size = GetTotalFilesSize(inside, 0, ok, &insideTargets);
                    entry->size = size;
                    total += size;
                }
                // Standing in another folder than the walk believes would
                // send every later name to the wrong place.
                if (!GoBack(remembered)) {
                    if (ok) *ok = false;
                    return total;
                }
                // A failure further down ends the loops above it as well, so the sum returned is
                // only a part.
                if (ok && !*ok) return total;
            } else if (fError == FtpSendErr || fError == FtpRecvErr || fError == FtpClosedErr) {
                return 0;
            }
        }
    }
    return total;
}

// Returns false only when the whole transfer has to end. A file or folder that failed, but which
// the user chose to pass over, still counts as true.
bool CFtpClient::RetriveFilesFromList(CFileInfoList& list, const FSRef* target, bool topLevel, const char* newName,
                                      const LinkTargets* targets) {
    const LinkTargets none;
    if (!targets) targets = &none;
    WalkLevel level(*this);
    if (level.TooDeep()) return false;
    YString remembered;
    if (!Pwd(&remembered)) remembered = "";
    FileInfoRef item;
    for (int index = topLevel ? 1 : 0; list.Get(item, index);) {
        // Below the top level this is simply true, since entries may still follow further up. It
        // decides whether the questions offer cancel and yes to all.
        bool moreItems = topLevel ? list.AreMoreFiles(index) : true;
        if (item->name == "..") continue;
        std::string linked;
        if (!topLevel && item->IsLink() && !FollowsLink(*item, *targets, remembered, true, linked)) continue;
        // Lives for one turn of the loop, so a target is held as followed only while its own entry
        // is being worked on.
        std::optional<FollowedLink> through;
        if (!linked.empty()) through.emplace(*this, linked);

        if (item->IsFolder()) {
            if (!RetriveFolder(*item, target, newName, moreItems, remembered)) return false;
            continue;
        }
        if (!RetriveListedFile(*item, target, newName, moreItems)) return false;
        FileDone();
        if (UserStopRequest()) return false;
    }
    return true;
}

// Enters and lists the server's folder before making the local one, so a folder that cannot be
// read leaves no empty copy behind.
bool CFtpClient::RetriveFolder(const FileInfoClass& item, const FSRef* target, const char* newName, bool moreItems,
                               const YString& remembered) {
    bool entered = Cwd(item.name.c_str());
    CFileInfoList inside;
    LinkTargets insideTargets;
    bool listed = entered && ListForWalk(inside, insideTargets);
    if (listed) {
        if (!target) {
            // The editor's download takes single files only.
            GoBack(remembered);
            return true;
        }
        FSRef folder;
        const char* folderName = newName ? newName : item.name.c_str();
        FolderMade made = MakeLocalFolder(*target, folder, folderName, moreItems);
        if (made == FolderMade::kStop) return false;
        if (made == FolderMade::kReady && !RetriveFilesFromList(inside, &folder, false, nullptr, &insideTargets))
            return false;
    }
    // Names are sent relative to the server's current folder, so the walk cannot go on with the
    // next entry unless it is back where it started.
    if (entered && !GoBack(remembered)) return false;
    if (!listed) {
        if (DisconnectRequested() || UserStopRequest()) return false;
        // A bare refusal would not tell the user what failed, so it is turned into the error for
        // entering or listing a folder.
        if (fError == FtpReplyErr) fError = FtpCdListErr;
        if (Ask(fError, moreItems ? (kBtnOK | kBtnCancel | kBtnYesToAll) : kBtnOK, item.name.c_str()) == kBtnCancel)
            return false;
        fError = FtpNoErr;
    }
    return true;
}

bool CFtpClient::RetriveListedFile(const FileInfoClass& item, const FSRef* target, const char* newName,
                                   bool moreItems) {
    FSSpec localTarget;
    const char* localName = nullptr;
    if (target) {
        // With a target folder the file is given as folder and name. For the editor localName
        // stays null, and localTarget is the finished file itself.
        localTarget = FSSpec(target->path);
        localName = newName ? newName : item.name.c_str();
    } else if (item.Spec()) {
        localTarget = *item.Spec();
    }
    // A listing of these formats gives a file's size in bytes (a VMS
    // listing gives blocks, and a link's size is the link's own).
    bool listedExactly = !item.IsLink() && (fServerType == kServerUNIX || fServerType == kServerDOS);
    if (RetriveFile(item.name.c_str(), localName, localTarget, item.permission.c_str(), item.size, listedExactly,
                    moreItems, item.IsLink() ? UTCDateTime{} : item.modTime)) {
        if (!target && item.Spec()) {
            Question ready;
            ready.file = *item.Spec();
            Notify(FtpBBEReady, std::move(ready));
            fError = FtpNoErr;
        }
        return true;
    }
    if (fError != FtpFileExistErr && !fFileKept)
        fFailedFile = CFileTransfer::LocalForm(localName ? localName : item.name.c_str(), fUnicode).c_str();
    if (DisconnectRequested() || UserStopRequest()) return false;
    // This error ends the whole list without a further question and stays in fError for the
    // caller.
    if (fError == FtpFileExistErr) return false;
    EQuestionButtons answer;
    // A refusal is asked about each time, with the server's own words. Other errors honour an
    // earlier yes to all, and the code is checked against the size of fAnswers before it is used
    // as an index.
    if (fError == FtpReplyErr) {
        answer = Ask(FtpReplyErr, kBtnOK | kBtnCancel, fReply.Message());
    } else if (fError < kBrimfileErrorCount && fAnswers[fError] == kBtnYesToAll) {
        answer = kBtnYesToAll;
    } else {
        std::uint32_t buttons = moreItems ? fButtons : kBtnOK;
        answer = Ask(fError, buttons, localName ? localName : item.name.c_str());
    }
    if (answer == kBtnCancel) return false;
    fError = FtpNoErr;
    return true;
}

// Uses a folder that is already there or makes a new one. kReady fills in folder, kSkip passes
// over this folder and its contents, and kStop ends the transfer.
CFtpClient::FolderMade CFtpClient::MakeLocalFolder(const FSRef& parent, FSRef& folder, const char* name,
                                                   bool moreItems) {
    std::string localName = CFileTransfer::LocalForm(name, fUnicode);
    FSSpec spec;
    bool isFolder = false;
    bool ready = false;
    if (CMacFS::MakeChildSpec(FSSpec(parent.path), localName.c_str(), spec)) {
        if (CMacFS::Exists(spec, &isFolder))
            ready = isFolder;   // a file or a link of that name is not used
        else
            ready = CMacFS::CreateFolder(spec);
    }
    if (ready && CMacFS::MakeFSRef(spec, folder)) return FolderMade::kReady;
    fError = FtpDirCreateErr;
    fButtons = moreItems ? (kBtnOK | kBtnCancel | kBtnYesToAll) : kBtnOK;
    // An earlier yes to all for this error skips the question and goes straight on to kSkip.
    if (fAnswers[FtpDirCreateErr] != kBtnYesToAll && Ask(FtpDirCreateErr, fButtons, localName.c_str()) == kBtnCancel)
        return FolderMade::kStop;
    fError = FtpNoErr;
    return FolderMade::kSkip;
}

bool CFtpClient::RemoteFileSize(const char* name, std::uint64_t& size) {
    if (fSizeUnsupported) return false;
    // A 550 for a single file leaves the flag clear, so SIZE is still tried for the next one.
    if (GetLinkSize(name, size)) return true;
    // A server that does not know the command is not asked again.
    if (fReply.fCode == 500 || fReply.fCode == 502) fSizeUnsupported = true;
    return false;
}

bool CFtpClient::RemoteFileTime(const char* name, std::int64_t& seconds) {
    if (fTimeUnsupported) return false;
    if (SendCmd("MDTM", name) <= 0) return false;
    if (!FinishControlCommand()) {
        // A server without MDTM (or a name it does not know) is no error.
        if (fError == FtpReplyErr) {
            fError = FtpNoErr;
            if (fReply.fCode == 500 || fReply.fCode == 502) fTimeUnsupported = true;
        }
        return false;
    }
    // "YYYYMMDDHHMMSS", perhaps with fractions of a second, in UTC.
    const char* m = fReply.Message();
    while (*m == ' ') ++m;
    int part[6] = {};
    const int widths[6] = {4, 2, 2, 2, 2, 2};
    for (int i = 0; i < 6; ++i) {
        for (int d = 0; d < widths[i]; ++d, ++m) {
            // The closing zero byte is no digit either, so a reply that is too short stops here
            // before anything is read past its end.
            if (!std::isdigit(static_cast<unsigned char>(*m))) return false;
            part[i] = part[i] * 10 + (*m - '0');
        }
    }
    // A second of 60 is let through for leap seconds and counts as the first second of the next
    // minute.
    if (part[1] < 1 || part[1] > 12 || part[2] < 1 || part[2] > 31 || part[3] > 23 || part[4] > 59 || part[5] > 60)
        return false;
    // Days since 1970-01-01 of the civil date (proleptic Gregorian).
    const int y = part[1] <= 2 ? part[0] - 1 : part[0];
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int mp = (part[1] + 9) % 12;
    // Gives the days before the month without a table: April has mp 1, and (153 + 2) / 5 = 31 is
    // the length of March.
    const int doy = (153 * mp + 2) / 5 + part[2] - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
    seconds = days * 86400 + part[3] * 3600 + part[4] * 60 + part[5];
    return true;
}

// Gathers size and time of both files so that the user can compare them. Values from the listing
// are preferred because they cost no command; SIZE and MDTM are sent only for what the listing
// lacks. A size or remote time that cannot be found stays unset.
Question CFtpClient::ExistQuestion(const char* shownName, const FSSpec& localFile, const char* remoteName,
                                   std::optional<std::uint64_t> listedSize, const UTCDateTime& listedTime) {
    Question question;
    question.text = shownName;
    std::uint64_t bytes = 0;
    if (CMacFS::GetSize(localFile, bytes)) question.local.size = bytes;
    CMacFS::GetModificationTime(localFile, question.local.modTime);
    if (listedSize) {
        question.remote.size = listedSize;
    } else if (RemoteFileSize(remoteName, bytes)) {
        question.remote.size = bytes;
    }
    std::int64_t seconds = 0;
    if (CMacFS::UTCDateTimeOK(listedTime))
        question.remote.modTime = listedTime;
    else if (RemoteFileTime(remoteName, seconds))
        question.remote.modTime = CMacFS::UTCFromUnixTime(seconds);
    return question;
}

bool CFtpClient::RetriveFile(const char* remoteName, const char* localName, const FSSpec& target,
                             const char* permission, std::uint64_t size, bool listedExactly, bool moreItems,
                             const UTCDateTime& listedTime) {
    fFileKept = false;
    CFileDownload::Item item;
    item.remoteName = remoteName;
    item.localName = localName;
    item.target = target;
    item.permission = permission;
    item.size = size;
    item.listedExactly = listedExactly;
    item.moreItems = moreItems;
    item.listedTime = listedTime;
    CFileDownload download(*this, item);
    const bool ok = download.Run();
    // The download object ends with this method, so its answer is saved for RetriveListedFile,
    // which does not record a kept file as failed.
    fFileKept = download.Kept();
    return ok;
}

}   // namespace brimfile
