// The transfer planning and the recursive engine of the operation object:
// the assembly of a plan before its transfer pass (main thread), the walk
// over a source that turns a family's single-item primitives into
// whole-tree operations, link resolution, and the transfer pass with its
// backups of replaced local items and its recreated links (worker thread).
//
// Names that come from a remote listing are joined to local paths only when
// they are one plain path component; local targets are entered and written
// without following a symbolic link that the transfer did not create.
#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYOpInfo.h"
#include "tessaray/operations/TYConnection.h"
#include "tessaray/operations/TYFileTransfer.h"
#include "tessaray/operations/TYHandleSource.h"
#include "tessaray/model/TYGlobals.h"
#include "tessaray/operations/TYThreadArgument.h"
#include "platform/core/Bundle.h"
#include "platform/core/CreationMask.h"
#include "platform/core/FileManager.h"
#include "platform/core/Format.h"
#include "platform/core/ShownText.h"
#include "platform/core/Sleeper.h"
#include "platform/core/UserDefaults.h"

#include <algorithm>
#include <atomic>
#include <string_view>
#include <vector>

namespace tessaray {

namespace {

using enum codes::TYOpCode;
using NodeRef = platform::Ref<TYFileTransfer>;
using platform::FileManager;

constexpr double kLoadingWait = 2.0;
constexpr int kMaxLoadingWaits = 20;
constexpr int kMaxErrors = 5;   // the sixth failure stops the work

std::string L(const std::string& english) { return platform::mainBundle().localizedString(english, "", ""); }

// A name that can be joined to a local path as one component.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The name as it can be shown: a zero byte written out.
std::string shownName(const std::string& name) {
    std::string shown;
    for (char c : name) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    return shown;
}

// After a file's transfer failed: the text it added to the error text names
// the file, with the reason given (a server's reply, a local error).
void nameFailedFile(TYConnection& op, const std::string& name, std::size_t before) {
    std::string text = op.errorString();
    if (text.size() < before) return;
    const std::string added = text.substr(before);
    if (added.find(name) != std::string::npos) return;
    const auto first = added.find_first_not_of('\n');
    const auto last = added.find_last_not_of('\n');
    const std::string reason = first == std::string::npos ? std::string() : added.substr(first, last - first + 1);
    text.resize(before);
    const std::string shown = platform::shownText(name);
    text += "\n" + (reason.empty() ? platform::format(L("Could not transfer %@"), shown)
                                   : platform::format(L("Could not transfer %@: %@"), shown, reason));
    op.errorString(text);
}

std::string joinLocal(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.ends_with('/')) return folder + name;
    return folder + "/" + name;
}

// The item itself at the path, a link not followed.
std::optional<platform::FileAttributes> itemAt(const std::string& path) { return FileManager::attributes(path, false); }

// A name in the process-wide list that whole-tree operations pass over.
bool isIgnoredName(const std::string& name) {
    return std::find(tyGlobals().ignoreFiles.begin(), tyGlobals().ignoreFiles.end(), name) !=
           tyGlobals().ignoreFiles.end();
}

// Whether a link made `levels` folders below the top folder of a download
// would point out of the downloaded tree: an absolute content, more ".."
// than there are levels, or a ".." after a name (that name may itself be a
// link to anywhere, even to the tree's own top).
bool leavesDownloadedTree(const std::string& content, int levels) {
    if (content.empty() || content.front() == '/') return true;
    int ups = 0;
    bool named = false;
    std::string::size_type start = 0;
    while (start <= content.size()) {
        const auto end = content.find('/', start);
        const std::string part = content.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..") {
            if (named || ++ups > levels) return true;
        } else if (!part.empty() && part != ".") {
            named = true;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// The folder levels between the top of a download (the first folder below
// `target`) and `folder`, which lies in it: 0 for the target and for that
// top folder alike, since a link at either may not climb at all.
int levelsInDownload(const std::string& folder, const std::string& target) {
    if (target.empty() || !folder.starts_with(target)) return 0;
    if (folder.size() > target.size() && target.back() != '/' && folder[target.size()] != '/') return 0;
    int components = 0;
    bool inName = false;
    for (char c : std::string_view(folder).substr(target.size())) {
        if (c == '/') {
            inName = false;
        } else if (!inName) {
            inName = true;
            ++components;
        }
    }
    return components > 0 ? components - 1 : 0;
}

// Marks the links of a download's plan that would point out of the
// downloaded tree to be skipped, naming each in the operation's error text.
void skipLinksLeavingTheTree(TYConnection& op, const std::vector<NodeRef>& nodes, int depth) {
    for (const auto& node : nodes) {
        const auto rep = node ? node->fileRep() : nullptr;
        if (!rep) continue;
        if (node->opNeeded() == DropLink && leavesDownloadedTree(rep->linkTo(), depth > 0 ? depth - 1 : 0)) {
            node->opNeeded(SkipMark);
            op.addToErrorString(
                platform::format(L("\n%@ is a link to %@, outside the downloaded folder; it is skipped"),
                                 rep->fullPath(), rep->linkTo()));
        }
        skipLinksLeavingTheTree(op, node->transferObjects(), depth + 1);
    }
}

}   // namespace

// --- the walk's depth ---------------------------------------------------------------------

namespace {
std::atomic<int> gMaxFolderDepth{TYConnection::kMaxFolderDepth};
}

int TYConnection::maxFolderDepth() { return gMaxFolderDepth.load(); }

void TYConnection::maxFolderDepth(int levels) { gMaxFolderDepth.store(levels > 0 ? levels : kMaxFolderDepth); }

// --- transfer planning (main thread) --------------------------------------------------

TYRetCode TYConnection::assembleFinalTransferObjects(TYOpCode op) {
    enum Remembered { None, Replace, Skip, Resume };
    const bool warn = platform::UserDefaults::standard().boolean("TYOverwriteWarning");
    std::vector<NodeRef> skipped;
    Remembered remembered = None;

    // Existing items are looked up in the loaded tree: a local folder is
    // read again, a remote folder never listed is listed now (the transfer
    // pass takes its own connection on its worker).
    const RepRef target = targetRep();
    if (target && target->isLocal() && target->isDirectory())
        target->reloadSelf();
    else if (target && opInfo(op).checksExisting)
        if (auto site = target->fsRep()) site->knowNamesIn(target);

    {
        std::lock_guard guard(tyGlobals().threadLock);
        _fileTransferSize = 0;
    }
    std::vector<NodeRef> plan = transferObjects();
    const bool many = plan.size() > 1;
    const TYOperationContext operation = context();
    auto ask = [&](const std::string& d, const std::string& a, const std::string& o, int* repeat,
                   const std::string& message) {
        TYUserQuestion question{"", L("File Transfer"), d, a, o, message, repeat != nullptr, repeat ? *repeat : 0};
        const int answer = operation.ask(question, 1);
        if (repeat) *repeat = question.repeat;
        return answer;
    };

    TYRetCode result = TYRetCode::Done;
    for (auto it = plan.rbegin(); it != plan.rend(); ++it) {
        const NodeRef& node = *it;
        if (connStatus() != TYConnStatus::Running) return TYRetCode::AbortAll;
        if (!opInfo(op).checksExisting) continue;
        const RepRef rep = node->fileRep();
        if (!rep) continue;
        const RepRef existing = target ? target->fileWithName(rep->filename()) : nullptr;
        const bool larger =
            existing && !rep->isDirectory() && rep->fSize() > existing->fSize() && canResumeFile(rep) != 0;
        bool check = true;
        if (existing && (larger || warn)) {
            if (connStatus() != TYConnStatus::Running) return TYRetCode::AbortAll;
            if (remembered == Skip) {
                skipped.push_back(node);
                continue;
            }
            if (remembered == Resume && larger) {
                node->resumeTransfer(1);
            } else if (remembered == None || remembered == Resume) {
                const std::string message = rep->fileComparisonMessageWithRep(existing);
                int box = 0;
                int* repeat = many ? &box : nullptr;
                if (!warn && larger) {
                    const int answer = ask(L("Resume Transfer"), many ? L("Abort All") : L("Abort"),
                                           many ? L("Skip this file") : std::string(), repeat, message);
                    if (answer == 1) {
                        node->resumeTransfer(1);
                        if (box) remembered = Resume;
                        check = false;
                    } else if (answer == -1 && many) {
                        skipped.push_back(node);
                        if (box) remembered = Skip;
                        continue;
                    } else {
                        return TYRetCode::AbortAll;
                    }
                } else {
                    const std::string other = !many    ? std::string()
                                              : larger ? L("Resume Transfer")
                                                       : L("Skip this file");
                    const int answer = ask(L("Replace"), L("Abort"), other, repeat, message);
                    if (answer == 1) {
                        if (box) remembered = Replace;
                    } else if (answer == -1 && many && larger) {
                        node->resumeTransfer(1);
                        if (box) remembered = Resume;
                        check = false;
                    } else if (answer == -1 && many) {
                        skipped.push_back(node);
                        if (box) remembered = Skip;
                        continue;
                    } else {
                        return TYRetCode::AbortAll;
                    }
                }
            }
        }
        if (!check) continue;
        result = checkFileAttribs(node);
        if (result == TYRetCode::AbortAll) return TYRetCode::AbortAll;
    }
    // A link is recreated on the local disk only when it points inside what is downloaded.
    if (isDownloadPass(op)) skipLinksLeavingTheTree(*this, plan, 0);

    const std::string errors = errorString();
    if (errors.size() > 1) {
        if (ask(L("Continue"), L("Abort"), std::string(), nullptr, errors) != 1) return TYRetCode::AbortAll;
    }
    if (!skipped.empty()) {
        std::erase_if(plan, [&](const NodeRef& node) {
            return std::find(skipped.begin(), skipped.end(), node) != skipped.end();
        });
        transferObjects(plan);
    }
    if (plan.empty()) return TYRetCode::AbortAll;
    return result;
}

TYRetCode TYConnection::checkFileAttribs(const NodeRef& node) {
    if (!node) return TYRetCode::Done;
    for (const auto& child : node->transferObjects())
        if (checkFileAttribs(child) == TYRetCode::AbortAll) return TYRetCode::AbortAll;

    const RepRef rep = node->fileRep();
    if (!rep) return TYRetCode::Done;
    const auto repSite = rep->fsRep();
    if (!(repSite && repSite->isRoot()) && !rep->isReadable()) {
        const int remembered = _repeatUnrOp.load();
        if (remembered == Copy) {
            node->opNeeded(Copy);
        } else if (remembered == SkipMark) {
            node->opNeeded(SkipMark);
            return TYRetCode::Done;
        } else {
            TYUserQuestion question{
                "",
                L("File Transfer"),
                L("Abort all"),
                L("Skip this file"),
                L("Try anyway"),
                platform::format(L("%@ is not readable. Copying is likely to fail"), rep->fullPath()),
                true,
                0};
            const int answer = context().ask(question, 1);
            const int box = question.repeat;
            if (answer == 0) {
                node->opNeeded(SkipMark);
                if (box) _repeatUnrOp.store(SkipMark);
                return TYRetCode::Done;
            }
            if (answer != -1) return TYRetCode::AbortAll;
            node->opNeeded(Copy);
            if (box) _repeatUnrOp.store(Copy);
        }
    }

    // The link rule.
    if (!rep->isLink()) {
        // Unknown sizes (below 0) are not summed.
        if (!rep->isDirectory() && rep->fSize() > 0) {
            std::lock_guard guard(tyGlobals().threadLock);
            _fileTransferSize += rep->fSize();
        }
        return TYRetCode::Done;
    }
    node->opNeeded(DropLink);
    const SiteRef site = connectionObject();
    if (!isLocalTarget() && !(site && site->hasSymbolicLinks()) && !_hasSeenLinkWarning.exchange(1)) {
        addToErrorString(platform::format(L("\n%@ (and all other links) has been skipped, reason: %@ does not "
                                            "support symbolic links"),
                                          rep->fullPath(), site ? site->protocolName() : std::string()));
    }
    return TYRetCode::Done;
}

// --- the walk (worker thread) ------------------------------------------------------------

int TYConnection::needRecursionForRep(const RepRef& rep) const { return rep && rep->isDirectory() ? 1 : 0; }

TYRetCode TYConnection::recursiveOp(TYOpCode op, const HandleRef& handle) {
    if (connStatus() == TYConnStatus::Stopped) return TYRetCode::Cancelled;
    const RepRef source = srcRep();
    if (!source) return TYRetCode::Failed;
    if (isPreparingPass(op) && readsRemote(op)) {
        if (!srcHandle()) {
            const SiteRef site = srcConnectionObject();
            if (auto* lender = dynamic_cast<TYHandleSource*>(site.get())) {
                std::string error = errorString();
                const HandleRef lent = lender->getFileHandle(&error, self());
                errorString(error);
                srcHandle(lent);
                if (!lent && !error.empty()) return TYRetCode::ErrorText;
            }
        }
        const TYRetCode listed = synchronousValidate(source->parent());
        if (listed != TYRetCode::Done) return listed;
    }
    if (!source->isMultiple()) return recursiveOp(op, source, newName(), handle);

    TYRetCode result = TYRetCode::Done;
    for (const auto& member : source->selectedArray()) {
        const TYRetCode r = recursiveOp(op, member, std::string(), handle);
        if (connStatus() == TYConnStatus::Stopped) return TYRetCode::Cancelled;
        if (r == TYRetCode::AbortAll) return r;
        if (r != TYRetCode::Done) result = r;
    }
    return result;
}

TYRetCode TYConnection::recursiveOp(TYOpCode op, const RepRef& rep, const std::string& name, const HandleRef& handle) {
    if (!rep) return TYRetCode::Failed;
    bool descend = needRecursionForRep(rep) != 0;
    if (connStatus() == TYConnStatus::Stopped) return TYRetCode::Cancelled;
    if (errorCount() > kMaxErrors) return TYRetCode::Failed;
    if (op == SetPermissions && !recursiveFlag()) descend = false;
    if (isRemoval(op) && rep->isLink()) descend = false;
    const bool plans = opInfo(op).recordsFolders;
    // A transfer recreates a link as a link: what it leads to is never walked.
    if (plans && rep->isLink()) descend = false;

    if (descend && walkDepth_ >= maxFolderDepth()) {
        // A tree deeper than this is taken for one without end (a server
        // that lists a folder inside every folder, a link to a parent).
        addToErrorString(platform::format(L("\nThe folder %@ lies more than %d folders deep; the work stops there"),
                                          rep->filename(), maxFolderDepth()));
        walkTooDeep_ = true;
        return TYRetCode::Failed;
    }
    struct Level {
        int& depth;
        bool entered;
        Level(int& d, bool e) : depth(d), entered(e) {
            if (entered) ++depth;
        }
        ~Level() {
            if (entered) --depth;
        }
    } level(walkDepth_, descend);
    if (descend) {
        // Load the folder.
        if (rep->isLocal()) {
            if (!rep->isLink() && rep->validateRep() != 1) return TYRetCode::Failed;
        } else if (rep->repStatus() != TYRepStatus::Valid || opInfo(op).relistsSource) {
            const TYRetCode loaded = synchronousValidate(rep);
            if (loaded != TYRetCode::Done) return loaded;
        }
        if (op == Size) {
            for (const auto& child : rep->fileArray()) {
                const TYRetCode r = recursiveOp(op, child, std::string(), handle);
                if (r == TYRetCode::Failed || r == TYRetCode::AbortAll || r == TYRetCode::Cancelled) return r;
            }
            return TYRetCode::Done;
        }

        const SiteRef site = connectionObject();
        const char sep = site ? site->separatorChar() : '/';
        const std::string savedTarget = targetDir();
        const std::string savedSource = srcDir();
        const NodeRef savedNode = currentTransfer();
        NodeRef folderNode;   // keeps the folder's node alive while it is current
        targetDir(stringByAppendingPathComponent(savedTarget, name.empty() ? rep->filename() : name, sep));
        srcDir(stringByAppendingPathComponent(savedSource, rep->filename(), sep));
        TYRetCode changed = TYRetCode::Done;
        const std::size_t errorsBefore = errorString().size();
        if (plans) {
            reportProgress(platform::format(L("Checking %@"), rep->filename()));
            folderNode = TYFileTransfer::newWithRep(rep);
            if (savedNode) {
                savedNode->addTransferObject(folderNode);
            } else {
                auto plan = transferObjects();
                plan.push_back(folderNode);
                transferObjects(plan);
            }
            currentTransfer(folderNode);
        } else if (op == SetPermissions || isRemoval(op)) {
            changed = cdToDir(srcDir(), handle);
        } else if (opInfo(op).copiesEntries) {
            changed = cdToDir(srcDir(), srcHandle());
            if (changed == TYRetCode::Done) changed = cdToDir(savedTarget, targetHandle());
            if (changed == TYRetCode::Done) {
                makeRemoteDirectory(name.empty() ? targetDir() : name);   // the walk goes on when it fails
                changed = cdToDir(targetDir(), targetHandle());
            }
        }
        if (changed != TYRetCode::Done) {
            updateErrorString();
            if (opInfo(op).copiesEntries) {
                // A folder that cannot be entered on either side is skipped:
                // both connections go back to the parents, where the walk goes on.
                nameFailedFile(*this, shownName(rep->filename()), errorsBefore);
                currentTransfer(savedNode);
                targetDir(savedTarget);
                srcDir(savedSource);
                cdToDir(savedSource, srcHandle());
                cdToDir(savedTarget, targetHandle());
                errorCount(errorCount() + 1);
            }
            return TYRetCode::Failed;
        }

        TYRetCode childrenResult = TYRetCode::Done;
        for (const auto& child : rep->fileArray()) {
            if (op != Delete && isIgnoredName(child->filename())) continue;
            const TYRetCode r = recursiveOp(op, child, std::string(), handle);
            // A copy goes on past an entry that failed (it was reported, and
            // the folder counts as failed, so a move keeps its source);
            // a cancel ends the walk here too: nothing more is removed or copied.
            if (r == TYRetCode::Failed && opInfo(op).copiesEntries && connStatus() == TYConnStatus::Running &&
                errorCount() <= kMaxErrors) {
                childrenResult = r;
                continue;
            }
            if (r == TYRetCode::Failed || r == TYRetCode::AbortAll || r == TYRetCode::Cancelled) return r;
        }

        currentTransfer(savedNode);
        targetDir(savedTarget);
        srcDir(savedSource);
        if (op == SetPermissions || isRemoval(op)) {
            changed = cdToDir(srcDir(), handle);
        } else if (opInfo(op).copiesEntries) {
            changed = cdToDir(srcDir(), srcHandle());
            if (changed == TYRetCode::Done) changed = cdToDir(savedTarget, targetHandle());
        }
        if (changed != TYRetCode::Done) {
            updateErrorString();
            return TYRetCode::Failed;
        }
        if (childrenResult != TYRetCode::Done) return childrenResult;
    }

    // The rep itself.
    if (isPreparingPass(op)) {
        if ((!rep->isDirectory() || (plans && rep->isLink())) && !isIgnoredName(rep->filename())) {
            auto node = TYFileTransfer::newWithRep(rep);
            if (auto current = currentTransfer()) {
                current->addTransferObject(node);
            } else {
                auto plan = transferObjects();
                plan.push_back(node);
                transferObjects(plan);
            }
        }
    } else if (op == SetPermissions) {
        return setPermissions(perms(), rep);
    } else if (isRemoval(op)) {
        const TYRetCode r = removeRep(rep, handle);
        if (r == TYRetCode::Failed) errorCount(errorCount() + 1);
        return r;
    } else if (opInfo(op).copiesEntries && !rep->isDirectory()) {
        const std::size_t errorsBefore = errorString().size();
        const TYRetCode r = copyRep(rep, name);
        if (r == TYRetCode::Failed) {
            errorCount(errorCount() + 1);
            nameFailedFile(*this, shownName(rep->filename()), errorsBefore);
        }
        return r;
    }
    return TYRetCode::Done;
}

// --- links ------------------------------------------------------------------------------

TYConnection::RepRef TYConnection::loadLinkTargetFor(const RepRef& rep) {
    if (!rep) return nullptr;
    const std::string path = rep->linkTo();
    if (path.empty()) return nullptr;
    // A rep known as a folder (a download's source, a folder being walked)
    // stays one whatever its link leads to; only a link of a kind not yet
    // settled is marked as leading nowhere when it cannot be listed.
    const bool folder = rep->isDirectory() && rep->fileType() != TYFileType::FolderLink;
    if (rep->fileType() == TYFileType::FolderLink) rep->fileType(TYFileType::Folder);
    if (rep->isDirectory() && rep->repStatus() != TYRepStatus::Valid) {
        synchronousValidate(rep);
        if (rep->repStatus() != TYRepStatus::Valid) {
            if (!folder) rep->fileType(TYFileType::UnknownLink);
            return nullptr;
        }
    }

    std::vector<std::string> components;
    std::string::size_type start = 0;
    while (start <= path.size()) {
        const auto end = path.find('/', start);
        const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty()) components.push_back(part);
        if (end == std::string::npos) break;
        start = end + 1;
    }

    RepRef current;
    if (path.starts_with('/')) {
        const auto site = rep->fsRep();
        current = site ? site->rootRep() : nullptr;
    } else {
        current = rep->parent();
    }
    if (!current) return nullptr;

    int waits = 0;
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (connStatus() != TYConnStatus::Running) return nullptr;
        if (current->isDirectory()) {
            if (TYThreadArgument::usesThreads()) {
                // Another operation is loading the folder: it is left alone until loaded.
                while (current->isLoading()) {
                    if (connStatus() != TYConnStatus::Running) return nullptr;
                    if (++waits > kMaxLoadingWaits) return nullptr;
                    platform::Sleeper::shared().sleep(kLoadingWait, *statusAddress());
                }
                if (connStatus() != TYConnStatus::Running) return nullptr;
            }
            if (current->repStatus() != TYRepStatus::Valid) synchronousValidate(current);
        }
        const std::string& part = components[i];
        if (part == "..") {
            current = current->parent();
        } else if (part != ".") {
            current = current->fileWithName(part);
        }
        if (!current) return nullptr;
        if (current->isDirectory()) continue;
        return i + 1 == components.size() ? current : nullptr;
    }
    return current;
}

int TYConnection::getDocumentRep() {
    const RepRef source = srcRep();
    if (source && source->isLink() && !source->linkTo().empty())
        if (const RepRef target = loadLinkTargetFor(source)) srcRep(target);
    return 1;
}

// --- the transfer pass (worker thread) -----------------------------------------------------

TYRetCode TYConnection::executeFileTransfer() {
    errorCount(0);
    const TYOpCode pass = op();
    const RepRef source = srcRep();
    const RepRef sourceFolder = source ? source->parent() : nullptr;
    srcDir(sourceFolder ? sourceFolder->fullPath() : std::string());
    const RepRef target = targetRep();
    const std::string passTarget = target ? target->fullPath() : std::string();
    targetDir(passTarget);

    TYRetCode changed = TYRetCode::Done;
    if (isDownloadPass(pass)) {
        changed = cdToDir(srcDir(), targetHandle());
    } else if (isServerToServerPass(pass)) {
        changed = cdToDir(srcDir(), srcHandle());
        if (changed == TYRetCode::Done) changed = cdToDir(targetDir(), targetHandle());
    } else if (isUploadPass(pass)) {
        changed = cdToDir(targetDir(), targetHandle());
    }
    if (changed != TYRetCode::Done) {
        if (errorString().empty())
            errorString(platform::format(L("FileTransfer %@%@ failed"), target ? std::string("to ") : std::string(),
                                         passTarget));
        return changed;
    }

    TYRetCode first = TYRetCode::Done;
    for (const auto& node : transferObjects()) {
        if (!node->resumeTransfer()) node->backupName(backupFileTransfer(node));
        const TYRetCode r = recursiveFileTransfer(node);
        // A pass that ended inside a folder may leave the folders below; the
        // backups are taken and put back in the pass's own target folder.
        targetDir(passTarget);
        const std::string backup = node->backupName().value_or(std::string());
        if (r != TYRetCode::Done) {
            if (first == TYRetCode::Done) first = r;
            if (!node->resumeTransfer()) {
                // Only what the pass replaced is put back: where nothing
                // was, the files that arrived whole stay with their folders,
                // and a file cut short stays under its partial name.
                restoreBackup(backup, node->fileRep());
                return first;
            }
            if (connStatus() == TYConnStatus::Stopped) return first;
            continue;
        }
        removeBackupFile(backup);
    }
    return first;
}

TYRetCode TYConnection::recursiveFileTransfer(const NodeRef& node) {
    if (connStatus() == TYConnStatus::Stopped) return TYRetCode::Cancelled;
    const RepRef rep = node ? node->fileRep() : nullptr;
    if (!rep) return TYRetCode::Failed;
    const TYOpCode needed = node->opNeeded();
    if (needed == DropLink || needed == MenuLink) return createSymbolicLinkFor(rep);
    if (needed == SkipMark) return TYRetCode::Done;

    const TYOpCode pass = op();
    const bool toLocal = isDownloadPass(pass);
    const std::string name = rep->filename();
    if (toLocal && !isPlainName(name)) {
        addToErrorString(platform::format(L("\n\"%@\" cannot be used as a local file name; it was not transferred"),
                                          shownName(name)));
        return TYRetCode::Failed;
    }
    if (toLocal) {
        // A connection lost on an earlier item is replaced first; when that
        // fails, the item is named with the reason.
        const std::size_t errorsBefore = errorString().size();
        const TYRetCode renewed = renewLostConnection();
        if (renewed == TYRetCode::Cancelled || connStatus() == TYConnStatus::Stopped) return TYRetCode::Cancelled;
        if (renewed != TYRetCode::Done) {
            nameFailedFile(*this, shownName(name), errorsBefore);
            return TYRetCode::Failed;
        }
    }
    reportProgress(platform::format(L("Transferring %@"), name));

    if (rep->isDirectory()) {
        const std::string savedSource = srcDir();
        const std::string savedTarget = targetDir();
        srcDir(rep->fullPath());
        targetDir(savedTarget + "/" + name);
        // The folders are set back on every way out.
        struct Restore {
            TYConnection* me;
            std::string source, target;
            ~Restore() {
                me->srcDir(source);
                me->targetDir(target);
            }
        } restore{this, savedSource, savedTarget};

        TYRetCode made = TYRetCode::Done;
        TYRetCode changed = TYRetCode::Done;
        if (toLocal) {
            changed = cdToDir(srcDir(), targetHandle());
            if (changed != TYRetCode::Done) {
                updateErrorString();
                return changed;
            }
            const std::string local = targetDir();
            const auto there = itemAt(local);
            if (there && there->isSymbolicLink()) {
                addToErrorString(platform::format(L("\n%@ is a symbolic link; it was not entered"), local));
                return TYRetCode::Failed;
            }
            if (!(there && there->isDirectory()) && !FileManager::createDirectory(local)) {
                addToErrorString(platform::format(L("Could not create %@, aborting..."), local));
                connStatus(TYConnStatus::Stopped);
                return TYRetCode::Failed;
            }
        } else if (isServerToServerPass(pass) || isUploadPass(pass)) {
            if (isServerToServerPass(pass)) {
                changed = cdToDir(srcDir(), srcHandle());
                if (changed != TYRetCode::Done) return changed;
            }
            const std::size_t errorsBefore = errorString().size();
            made = makeRemoteDirectory(targetDir());
            changed = cdToDir(targetDir(), targetHandle());
            if (changed != TYRetCode::Done) {
                updateErrorString();
                nameFailedFile(*this, shownName(name), errorsBefore);
                // A folder the target refused is skipped: the source goes
                // back to the parent, where the walk goes on.
                if (isServerToServerPass(pass)) cdToDir(savedSource, srcHandle());
                return changed;
            }
        }

        const auto children = node->transferObjects();
        TYRetCode result = children.empty() && !toLocal ? made : TYRetCode::Done;
        for (const auto& child : children) {
            const TYRetCode r = recursiveFileTransfer(child);
            if (r == TYRetCode::Done) continue;
            if (result == TYRetCode::Done) result = r;
            errorCount(errorCount() + 1);
            if (errorCount() > kMaxErrors || r == TYRetCode::Cancelled) return result;
        }

        if (toLocal) {
            const std::string local = targetDir();
            bool reset = true;
            if (const auto date = rep->modifyDate()) reset = FileManager::setModificationDate(local, date->date());
            const SiteRef site = connectionObject();
            const int mode = localModeForDownload(rep->permissions(), false);
            if (site && site->hasPermissions() && mode >= 0)
                reset = FileManager::setPermissions(local, static_cast<mode_t>(mode)) && reset;
            if (!reset) addToErrorString(platform::format(L("Cannot reset attributes for %@\n"), local));
        }

        srcDir(savedSource);
        targetDir(savedTarget);
        if (toLocal) {
            changed = cdToDir(srcDir(), targetHandle());
        } else if (isServerToServerPass(pass)) {
            changed = cdToDir(srcDir(), srcHandle());
            if (changed != TYRetCode::Done) return changed;
            changed = cdToDir(targetDir(), targetHandle());
        } else if (isUploadPass(pass)) {
            changed = cdToDir(targetDir(), targetHandle());
        }
        if (changed != TYRetCode::Done && result == TYRetCode::Done) {
            updateErrorString();
            result = changed;
        }
        return connStatus() == TYConnStatus::Stopped && result == TYRetCode::Done ? TYRetCode::Cancelled : result;
    }

    TYRetCode result = TYRetCode::Done;
    const std::size_t errorsBefore = errorString().size();
    if (toLocal) {
        // Whatever stood here was moved aside into the backup, unless the
        // node continues it; a link is never written through.
        const std::string local = joinLocal(targetDir(), name);
        const auto there = itemAt(local);
        if (there && there->isSymbolicLink()) {
            addToErrorString(platform::format(L("\n%@ is a symbolic link; it was not replaced"), local));
            return TYRetCode::Failed;
        }
        if (there && !there->isRegular()) {
            addToErrorString(platform::format(L("\n%@ is not a regular file; it was not replaced"), local));
            return TYRetCode::Failed;
        }
        const TYOpCode fileOp = pass == OpenDocument ? OpenDocument : node->resumeTransfer() ? RemoteToLocal2 : pass;
        result = transferRemoteToLocal(rep, fileOp);
    } else if (isServerToServerPass(pass)) {
        result = transferRemoteToRemote(rep, pass);
    } else if (isUploadPass(pass)) {
        const TYOpCode fileOp = pass == SaveBack ? SaveBack : node->resumeTransfer() ? LocalToRemote2 : pass;
        const std::string path = rep->fullPath();
        if (!FileManager::isReadable(path)) {
            addToErrorString(platform::format(L("\n%@ is not readable"), path));
            return TYRetCode::Failed;
        }
        result = transferLocalToRemote(rep, fileOp, -1.0, 0);
    }
    if (connStatus() == TYConnStatus::Stopped) return TYRetCode::Cancelled;
    if (result != TYRetCode::Done) nameFailedFile(*this, shownName(name), errorsBefore);
    return result;
}

int TYConnection::localModeForDownload(int listedMode, bool editCopy) {
    int mode = listedMode & 0777;
    if (listedMode <= 0) return -1;
    if (editCopy) mode &= ~0111;
    return mode & ~static_cast<int>(platform::creationMask());
}

// --- backups and links of local targets -------------------------------------------------------

std::optional<std::string> TYConnection::backupFileTransfer(const NodeRef& node) {
    if (!isDownloadPass(op()) || !node) return std::nullopt;
    const RepRef rep = node->fileRep();
    if (!rep || !isPlainName(rep->filename())) return std::nullopt;
    const std::string target = joinLocal(targetDir(), rep->filename());
    const auto there = itemAt(target);
    // Nothing there: a failure removes what the pass made in its place.
    if (!there) return std::string();
    // A FIFO or device is never opened nor replaced, and a folder never
    // takes the place of a link: the transfer refuses them and says so.
    if (!there->isRegular() && !there->isDirectory() && !there->isSymbolicLink()) return std::nullopt;
    if (there->isSymbolicLink() && rep->isDirectory() && node->opNeeded() == Copy) return std::nullopt;
    // A link is removed, never written: its folder decides.
    if (!there->isSymbolicLink() && !FileManager::isWritable(target)) {
        addToErrorString(platform::format(L("Could not remove %@\n"), target));
        return std::nullopt;
    }
    const std::string backup = target + ".tybbackup";
    if (itemAt(backup) && !FileManager::remove(backup))
        addToErrorString(platform::format(L("Could not remove %@\n"), backup));
    if (!FileManager::copy(target, backup, nullptr, {}, FileManager::CopyMode::Preserving)) {
        addToErrorString(platform::format(L("Could not remove %@\n"), target));
        return std::nullopt;
    }
    if (op() != RemoteToLocal2 && !FileManager::remove(target)) {
        addToErrorString(platform::format(L("Could not remove %@\n"), target));
        FileManager::remove(backup);   // the item stays where it was: no copy of it is needed
        return std::nullopt;
    }
    return backup;
}

TYRetCode TYConnection::removeBackupFile(const std::string& path) {
    if (!isDownloadPass(op()) || path.empty()) return TYRetCode::Done;
    if (!FileManager::remove(path)) {
        addToErrorString(platform::format(L("Could not remove %@\n"), path));
        return TYRetCode::Failed;
    }
    return TYRetCode::Done;
}

TYRetCode TYConnection::restoreBackup(const std::string& path, const RepRef& rep) {
    if (!isDownloadPass(op()) || path.empty()) return TYRetCode::Done;
    if (!rep || !isPlainName(rep->filename())) return TYRetCode::Failed;
    const std::string target = joinLocal(targetDir(), rep->filename());
    if (itemAt(target) && !FileManager::remove(target)) {
        addToErrorString(platform::format(L("Could not remove %@\n"), target));
        return TYRetCode::Failed;
    }
    if (!FileManager::move(path, target)) {
        addToErrorString(platform::format(L("Could not restore %@ from %@\n"), target, path));
        return TYRetCode::Failed;
    }
    return TYRetCode::Done;
}

TYRetCode TYConnection::createSymbolicLinkFor(const RepRef& rep) {
    if (!isDownloadPass(op()) || !rep) return TYRetCode::Done;
    const std::string content = rep->linkTo();
    if (content.empty()) return TYRetCode::Done;
    const std::string name = rep->filename();
    if (!isPlainName(name)) {
        addToErrorString(platform::format(L("\n\"%@\" cannot be used as a local file name; it was not transferred"),
                                          shownName(name)));
        return TYRetCode::Failed;
    }
    const std::string path = joinLocal(targetDir(), name);
    const RepRef target = targetRep();
    if (leavesDownloadedTree(content, levelsInDownload(targetDir(), target ? target->fullPath() : std::string()))) {
        addToErrorString(platform::format(L("\n%@ is a link to %@, outside the downloaded folder; it is skipped"),
                                          rep->fullPath(), content));
        return TYRetCode::Done;
    }
    // Whatever is there stays: what the user agreed to replace was set aside before the pass.
    if (const auto there = itemAt(path)) {
        if (there->isSymbolicLink() && there->linkTarget == content) return TYRetCode::Done;
        addToErrorString(platform::format(L("\n%@ already exists; the link was not made"), path));
        return TYRetCode::Failed;
    }
    if (!FileManager::createSymbolicLink(path, content)) {
        addToErrorString(platform::format(L("Could not create symbolic link %@ -> %@\n"), path, content));
        return TYRetCode::Failed;
    }
    return TYRetCode::Done;
}

}   // namespace tessaray
