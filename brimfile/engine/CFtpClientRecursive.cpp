// The commands that walk a remote tree: remove, size, find and recursive
// permissions. They change into each folder, list it and come back, so
// every name they send is relative to the current remote folder.
#include "brimfile/engine/CFtpClient.h"

#include "brimfile/engine/TextFromResource.h"

#include "platform/core/Format.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <utility>

namespace brimfile {

// --- remove ------------------------------------------------------------------

bool CFtpClient::RemoveFiles(CFileInfoList& items) {
    if (RemoveFullDirectory(items)) return true;
    std::string prefix = platform::format(TextFromResource("MsgCantRmFD"));
    fReply.AppendToMessage(prefix.c_str(), true);
    return false;
}

// Works depth first: a folder is entered, listed and emptied by a recursive call, and only then
// removed from its parent. The first failure ends the whole walk with false, and whatever was
// deleted up to then stays deleted.
bool CFtpClient::RemoveFullDirectory(CFileInfoList& list) {
    WalkLevel level(*this);
    if (level.TooDeep()) return false;
    FileInfoRef item;
    // The loop has no step of its own: Get moves index on, so a continue cannot repeat an entry.
    for (int index = 0; list.Get(item, index);) {
        if (UserStopRequest()) {
            // An error set earlier is kept; otherwise a stop is recorded as either a disconnect or
            // the user's own.
            if (fError == FtpNoErr) fError = DisconnectRequested() ? FtpDiscErr : FtpUserErr;
            return false;
        }
        const char* name = item->name.c_str();
        // A link is removed as the link itself: its target, wherever it
        // lies, is never entered.
        if (item->IsFolder() && !item->IsLink()) {
            if (item->name == "..") continue;
            YString remembered;
            if (!Pwd(&remembered)) remembered = "";
            if (!Cwd(name)) return false;
            YString current;
            // The deletes below send bare names, so they hit whatever folder the server is really
            // in. After Cwd to "old", a Pwd of "/pub/old" passes, while "/srv/data" ends the
            // removal.
            if (!Pwd(&current) || !SameName(CDir::SubDirName(current).c_str(), name)) {
                // Not the folder the listing named: back, and nothing removed.
                BrimfileError kept = fError == FtpNoErr ? FtpReplyErr : fError;
                // The way back talks to the server and may change fError, so the reason is saved
                // first and restored after. A mismatch without an error of its own counts as
                // FtpReplyErr.
                GoBack(remembered);
                fError = kept;
                return false;
            }
            CFileInfoList inside;
            if (!ListWith(inside, true) || !RemoveFullDirectory(inside)) return false;
            // Rmd takes a name relative to the parent, so Cdup has to come first.
            if (!Cdup() || !Rmd(name)) return false;
        } else if (!Dele(name)) {
            return false;
        }
    }
    return true;
}

// --- size --------------------------------------------------------------------

bool CFtpClient::GetDirectorySize(const YString& folder) {
    CFileInfoList list;
    // The start folder goes in as the single entry of a list, the form GetTotalFilesSize takes.
    list.Add(std::make_shared<FileInfoClass>(folder.c_str(), 0, kAttrFolder, static_cast<const UTCDateTime*>(nullptr)));
    fFilesFound = 0;
    fFoldersFound = 0;
    bool sized = true;
    std::uint64_t total = GetTotalFilesSize(list, 0, &sized);
    if (fWalkTooDeep) return false;
    // A stop fails the call only when nothing was added up; with a total above zero, the figures
    // so far are still handed over.
    if (total == 0 && UserStopRequest()) {
        if (fError == FtpNoErr) fError = DisconnectRequested() ? FtpDiscErr : FtpUserErr;
        return false;
    }
    char text[80];
    // The count is unsigned, so zero is tested before one is taken off: 3 becomes 2, and 0 stays 0
    // instead of wrapping round.
    std::snprintf(text, sizeof text, "%llu %u %u", static_cast<unsigned long long>(total), fFilesFound,
                  fFoldersFound > 0 ? fFoldersFound - 1 : 0);
    // fCurrentDir carries the result here, not a path: bytes, files and folders, as in "2048 3 2".
    fCurrentDir = text;
    return true;
}

// --- find --------------------------------------------------------------------

bool CFtpClient::FindFile(const YString& pattern, const YString& folder, char mode) {
    YString remembered;
    if (!Pwd(&remembered) || !Cwd(folder.c_str())) return false;
    fFindPattern = std::make_unique<CDir>();
    fFindPattern->SplitFileName(pattern.c_str());
    // The hits, both counters and the pattern are shared by all levels of the search, so they are
    // set up here and not in the recursive method.
    fFoundList.RemoveAll();
    fFilesFound = 0;
    fFoldersFound = 0;
    bool found = RecursivelyFindFile(mode);
    // Back where the search started, also after a stop or a refused hit, so
    // that the window's folder and the server's agree.
    bool back = Cwd(remembered.c_str());
    // The result of a nested search is not passed up, so found can be true although a branch was
    // cut; fWalkTooDeep catches that.
    bool ok = found && back && !fWalkTooDeep;
    fFindPattern.reset();
    // The hits stand; a search cut at the depth limit says so.
    fError = fWalkTooDeep ? FtpDirDepthErr : FtpNoErr;
    char text[40];
    std::snprintf(text, sizeof text, "%u %u", fFilesFound, fFoldersFound);
    fCurrentDir = text;
    return ok;
}

// The mode letter says two things. Y in either case searches subfolders too; upper case collects
// hits in fFoundList, lower case reports each one and waits for an answer. So 'Y' collects from
// the whole tree, and 'n' asks about hits in one folder.
bool CFtpClient::RecursivelyFindFile(char mode) {
    WalkLevel level(*this);
    if (level.TooDeep()) return false;
    const bool recursive = mode == 'Y' || mode == 'y';
    const bool listMode = std::isupper(static_cast<unsigned char>(mode)) != 0;

    YString remembered;
    YString prefix;
    if (Pwd(&remembered)) {
        prefix = remembered;
        // The root already ends in a slash: "/" gives "/a.txt", while "/pub" gives "/pub/a.txt".
        if (!(prefix == "/")) prefix += "/";
    } else {
        remembered = "";
    }
    CFileInfoList list;
    if (!ListWith(list, true)) return false;

    // Reports one hit; false when the search is to end.
    auto report = [&](const FileInfoRef& entry, bool isFolder) -> bool {
        YString path = prefix + entry->name;
        if (listMode) {
            std::uint32_t attributes = isFolder ? entry->attributes : 0;
            if (!AddEntry(fFoundList, std::make_shared<FileInfoClass>(path.c_str(), 0, attributes,
                                                                      static_cast<const UTCDateTime*>(nullptr))))
                return false;
            return true;
        }
        Question hit;
        // The first character tells the receiver the kind of hit, with the path right behind it,
        // as in "D/pub/docs" or "F/pub/a.txt".
        hit.text = YString(isFolder ? (entry->IsLink() ? "L" : "D") : "F") + path;
        // These listings give a file's size in bytes; a link's is its own.
        const EServerType type = fServerType.load();
        if (!isFolder && !entry->IsLink() && (type == kServerUNIX || type == kServerDOS)) hit.size = entry->size;
        // fError holds FtpFileFound only while the question is out, and is cleared once the answer
        // is in.
        fError = FtpFileFound;
        ForwardMsgAndWait(std::move(hit));
        EQuestionButtons answer = TakeAnswer().button;
        fError = FtpNoErr;
        return answer != kBtnCancel;
    };

    FileInfoRef entry;
    for (int index = 0; list.Get(entry, index);) {
        if (UserStopRequest()) return false;
        if (entry->IsFolder()) {
            if (entry->name == "." || entry->name == "..") continue;
            if (fFindPattern->SearchingFileMatch(entry->name.c_str())) {
                ++fFoldersFound;
                if (!report(entry, true)) return false;
            }
            // A link to a folder can be a hit but is not entered, since it could lead back up the
            // tree and round again. A folder that refuses Cwd is passed over.
            if (recursive && !entry->IsLink() && Cwd(entry->name.c_str())) {
                RecursivelyFindFile(mode);
                // The remaining entries belong to this level's folder, so the search cannot go on
                // if the way back fails.
                if (!GoBack(remembered)) return false;
            }
        } else if (fFindPattern->SearchingFileMatch(entry->name.c_str())) {
            ++fFilesFound;
            if (!report(entry, false)) return false;
        }
    }
    return true;
}

// --- permissions -------------------------------------------------------------

bool CFtpClient::ChangePermRecursively(CFileInfoList& list, const char* mode) {
    WalkLevel level(*this);
    if (level.TooDeep()) return false;
    YString remembered;
    if (!Pwd(&remembered)) remembered = "";
    // A refused change is remembered and the walk carries on; a stop or a failed return ends it at
    // once.
    bool allChanged = true;
    FileInfoRef entry;
    for (int index = 0; list.Get(entry, index);) {
        if (UserStopRequest()) return false;
        // A mode change sent to a link would normally land on its target, which may lie outside
        // this tree.
        if (entry->IsLink()) continue;
        if (!entry->IsFolder()) {
            if (!ChangePerm(mode, entry->name.c_str())) allChanged = false;
            continue;
        }
        // The parent entry would take the change upwards, out of the chosen folder.
        if (entry->name == "..") continue;
        if (!ChangePerm(mode, entry->name.c_str())) allChanged = false;
        if (Cwd(entry->name.c_str())) {
            CFileInfoList inside;
            if (ListWith(inside, false) && !ChangePermRecursively(inside, mode)) allChanged = false;
            if (!GoBack(remembered)) return false;
        }
    }
    return allChanged;
}

}   // namespace brimfile
