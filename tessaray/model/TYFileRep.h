// One node of a site's file tree: a file, a folder, a link, a special file,
// a mounted volume, the computer or the home folder.
//
// A folder owns its children in a dictionary keyed by file name; a new
// listing is merged into it so that the reps of names that stay keep their
// identity (viewers hold on to them). Each child holds a reference to its
// parent, so a folder and its children keep each other alive until unload()
// of the folder drops its child dictionary (and so its subtree's cycles).
//
// Every setter of a field that viewers show moves the change counter; the
// bookkeeping flags, the site and the child dictionary do not. A text that
// is not known is the empty text.
//
// Threads: see TYGenericRep. Every accessor takes the tree lock for the
// moment it reads or writes; nothing calls out to the site's viewers, the
// operations panel or the application while holding it.
#pragma once

#include "tessaray/foundation/NSObjectAdditions.h"
#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/model/TYEntryPool.h"
#include "tessaray/model/TYGenericRep.h"
#include "tessaray/model/TYProcessCellBase.h"
#include "platform/core/CalendarDate.h"
#include "platform/core/Value.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaray {

// The class side of a rep class, as far as others make reps of it: the
// constructor newWithType(type, name, site) of that class.
using TYFileRepClass = std::function<platform::Ref<TYFileRep>(TYFileType type, const std::string& filename,
                                                              const platform::Ref<TYFileSystemRep>& site)>;

class TYFileRep : public TYGenericRep, public TYLongDescribing {
public:
    // The children by name. While a listing is read, its nodes come from
    // the same blocks as its entries (TYEntryPool).
    using FileDict = std::map<std::string, platform::Ref<TYFileRep>, std::less<>,
                              TYEntryPool::NodeAllocator<std::pair<const std::string, platform::Ref<TYFileRep>>>>;
    using RepArray = std::vector<platform::Ref<TYFileRep>>;
    using Date = std::optional<platform::CalendarDate>;

    // Status Created, type Unset, no name, size 0, no permission bits.
    TYFileRep();
    // Sends deleteSelf to the children it still lists, then strip().
    ~TYFileRep() override;

    // --- creation -----------------------------------------------------------
    // Status Valid and the type; a folder type gets an empty child dictionary and
    // an empty owner list. For freshly made reps only.
    void initWithFileType(TYFileType type);
    // A new rep of class T: initWithFileType(type), the name and the site,
    // size -1 (unknown), then repStatus(NotLoaded) (which files turn into
    // Valid). Made in the entry pool of a listing being read on this thread
    // (TYEntryPool), else on the heap.
    template <class T = TYFileRep>
    static platform::Ref<T> newWithType(TYFileType type, const std::string& filename,
                                        const platform::Ref<TYFileSystemRep>& site) {
        auto rep = TYEntryPool::make<T>();
        rep->setUpNew(type, filename, site);
        return rep;
    }
    // The constructor of class T as a value.
    template <class T = TYFileRep> static TYFileRepClass repClass() {
        return [](TYFileType type, const std::string& filename, const platform::Ref<TYFileSystemRep>& site) {
            return platform::Ref<TYFileRep>(newWithType<T>(type, filename, site));
        };
    }

    // --- class side -----------------------------------------------------------
    // Word lists for classifying error texts; subclasses may answer others.
    const StringArray* nonexistStrings() const override;     // "no such file", "not found"
    virtual const StringArray* cdErrorStrings() const;       // "cd:", "can't", "couldn't"
    const StringArray* unreadableStrings() const override;   // "unreadable", "denied"
    // The success sound: loaded on first use from the file named by the user
    // default TYSuccessSoundPath (through the sound loader), then kept; null
    // when there is none.
    static platform::Ref<platform::Object> beepSound();
    // Writes the path to TYSuccessSoundPath and drops the kept sound.
    static void setBeepSoundUsingFile(const std::string& path);
    // How a sound object is made from a file (the program sets the
    // platform's); without one there is no sound.
    using SoundLoader = std::function<platform::Ref<platform::Object>(const std::string& path)>;
    static void setSoundLoader(SoundLoader loader);
    // Every rep's opfilename, in order.
    static StringArray nameArrayForFiles(const RepArray& reps);

    // --- fields -----------------------------------------------------------------
    platform::Ref<TYFileRep> parent() const;
    // Refuses this rep itself (logs "Setting parent to self:%@"); otherwise
    // stores it and passes the change to the whole subtree.
    void parent(const platform::Ref<TYFileRep>& rep);
    std::string filename() const;
    // A new name (a different text) passes the change to the whole subtree,
    // so every full path below is computed again.
    void filename(const std::string& name);
    std::optional<StringArray> ownersArray() const;
    void ownersArray(std::optional<StringArray> owners);

    // A selection answers the value its members share.
    virtual std::string fileOwner() const;
    void fileOwner(const std::string& owner);
    virtual std::string fileGroup() const;
    void fileGroup(const std::string& group);
    std::string linkTo() const;
    void linkTo(const std::string& target);
    std::string aliasTo() const;
    void aliasTo(const std::string& target);
    // The kind text; a rep that reads it lazily does so here.
    virtual std::string kindString() const;
    void kindString(const std::string& kind);
    std::string typeString() const;
    void typeString(const std::string& type);
    std::string creatorString() const;
    void creatorString(const std::string& creator);
    Date backupDate() const;
    void backupDate(const Date& date);
    // The creation date; a rep that reads it lazily does so here.
    virtual Date creationDate() const;
    void creationDate(const Date& date);
    Date modifyDate() const;
    void modifyDate(const Date& date);
    platform::Ref<TYFSInfo> fsInfo() const;
    void fsInfo(const platform::Ref<TYFSInfo>& info);

    TYFileType fileType() const { return fileType_.load(); }
    // Ignored while the type is HomeFolder or Computer.
    void fileType(TYFileType type);
    TYFilePackageKind filePackage() const { return filePackage_.load(); }
    void filePackage(TYFilePackageKind kind);
    int permissions() const { return permissions_.load(); }
    void permissions(int mode);
    double fSize() const { return fSize_.load(); }
    void fSize(double size);

    // Bookkeeping flags: the counter does not move.
    int isUpperAscii() const { return isUpperAscii_.load(); }
    void isUpperAscii(int flag) { isUpperAscii_.store(static_cast<std::int8_t>(flag)); }
    int isLoading() const { return isLoading_.load(); }
    void isLoading(int flag) { isLoading_.store(static_cast<std::int8_t>(flag)); }
    int isHomePath() const { return isHomePath_.load(); }
    void isHomePath(int flag) { isHomePath_.store(static_cast<std::int8_t>(flag)); }
    // Whether the rep is an alias; a rep that reads its kind lazily reads it first.
    virtual int isAlias() const { return isAlias_.load(); }
    void isAlias(int flag) { isAlias_.store(static_cast<std::int8_t>(flag)); }

    // Drops the cached full path; with the flag, the whole subtree does the
    // same and moves its counters; then the counter moves.
    std::uint32_t updateCurrentVersion(bool flag) override;

    // --- children -------------------------------------------------------------
    // Stores the rep under its name (replacing a child of that name); a rep
    // without a name is not added ("Trying to add file without a name!").
    // Does not set the child's parent.
    void addFileRep(const platform::Ref<TYFileRep>& rep);
    // Removes the entry under the rep's current name.
    void removeRep(const platform::Ref<TYFileRep>& rep);
    // Installs a new listing: an empty one on an ancestor of home that has
    // children changes nothing; a smaller one sends deleteSelf to every old
    // child whose name it lacks; then it replaces the old dictionary.
    void fileDict(FileDict newDict);
    // A copy of the children by name; none for a rep without a dictionary.
    std::optional<FileDict> fileDict() const;
    // Whether that very object is one of the children.
    bool hasFileRep(const platform::Ref<TYFileRep>& rep) const;
    // The children, in dictionary order.
    RepArray fileArray() const;
    std::size_t childCount() const;
    // Visits, under the tree lock and in dictionary order, at most `count`
    // of the children whose names follow `cursor` (every child from the
    // first when it holds none), and leaves in it the name of the last one
    // visited; answers whether children follow that one. A large folder is
    // so walked in steps, one per pass of the run loop. The visit must stay
    // inside the model (it runs under the lock).
    using ChildVisit = std::function<void(const platform::Ref<TYFileRep>& child)>;
    bool visitChildren(std::optional<std::string>& cursor, std::size_t count, const ChildVisit& visit) const;
    // The child of exactly that name.
    platform::Ref<TYFileRep> fileWithCSName(const std::string& name) const;
    // The child of that name; letter case is ignored unless the rep's volume
    // is case-sensitive (then it is the exact look-up). Null for "".
    virtual platform::Ref<TYFileRep> fileWithName(const std::string& name) const;

    // --- status -----------------------------------------------------------------
    // Below -1 becomes 1 on the home folder and its ancestors; anything but
    // -5 becomes 1 on a rep that is neither a folder nor a link.
    void repStatus(TYRepStatus status) override;
    using TYGenericRep::repStatus;
    // Child folders get the same; other children only -5; then, unless 0,
    // this rep.
    void recursiveStatus(TYRepStatus status);
    // Sends the subtree back to NotLoaded for statuses -4 to 4 other than
    // Created and Reserved.
    virtual void invalidateStatus();
    // -5 for a text naming a missing file, -2 for one naming an unreadable
    // folder, 0 otherwise (case-insensitive; the rep's own class's lists).
    TYRepStatus errorStatusForString(const std::string& text) const;
    // Records a failed listing or change of folder (see the .cpp).
    void setFailureStatus(const std::string& text);
    virtual bool isDeleted() const { return repStatus() == TYRepStatus::Deleted; }
    bool isValid() const { return !isDeleted() && repStatus() > TYRepStatus::Unreadable; }
    bool isValidAndLoaded() const;
    bool isLoadable() const;

    // --- loading, sizes, packages (the parts the tree needs) --------------------
    // 1 when the rep needs no loading, 0 when a load was started or is under
    // way or could not be started, -1 when the site does not load it.
    virtual int validateRep();
    // The size text: "--" when unknown, else stringForSize of it; a folder
    // of unknown size takes the sum of its loaded contents when known.
    virtual std::string sizeString();
    // The same text with `sum` (what _recursiveSize answered) taken as the
    // summed size of a folder of unknown size.
    std::string sizeStringWithSum(double sum);
    // The summed size of a loaded folder's contents, or -1.
    double _recursiveSize(int blockSize);
    // Recomputes filePackage from the extension (a known package extension
    // gives 1, keeping 2; else 0).
    virtual void resetFilePackage();
    // Starts the permission change (op 8) and hands it to the site; 1, or 0
    // when no row could be added.
    virtual int setPerms(int mode, int recursive, int changedFlag, int directories, int files);
    // Starts the size operation (op 11) of a folder; nothing for a file.
    virtual void getSizeInfo();
    // The size of a folder from its loaded subtree, stored; fSize otherwise.
    virtual double collectRecursiveSize();

    // --- child lists (hidden children only while TYShowHiddenFiles is on) --------
    RepArray foldersOnlyArray() const;
    RepArray filesOnlyArray() const;
    RepArray executablesOnlyArray() const;
    RepArray hiddenOnlyArray() const;
    // The children of the filter (1 all, or those of the extension; 2
    // folders, 3 files, 4 executables, 5 hidden; others as 1), sorted by the
    // key (none for 0 or less; folders and files apart by TYDirectorySortType
    // for filter 1).
    RepArray filteredFiles(int filter, const std::string& extension, int sortKey) const;
    // The distinct extensions of the children (none empty or with a blank), sorted.
    StringArray filenameExtensionArray() const;
    // Every child back to no package, then its own decision.
    void resetFilePackages();
    // The image to draw for the rep (through the file-type services).
    virtual platform::Ref<platform::Object> fileIcon();

    // The rep and everything below are gone (status Deleted, the site's viewers
    // forget the path); nothing for the home folder and its ancestors.
    virtual void deleteSelf();
    // Reads the folder that holds the rep again (the rep itself when it is a
    // folder): it and its subtree go back to NotLoaded and it is loaded again.
    // The local disk's folders read it at once.
    virtual void reloadSelf();

    // --- completion (main thread) -------------------------------------------------
    // Applies the result of the operation of the row with the key to the
    // tree: the failure sheet, the per-operation update, the switch of a
    // two-phase transfer to its transfer pass, the after-download actions,
    // the success sound; then the generic completion ends the row.
    void operationFinished(const std::string& key, const platform::Ref<platform::Object>& data,
                           TYRetCode retCode) override;
    using TYGenericRep::operationFinished;
    // The rename of the row took effect: the rep takes the new name stored in
    // the row's info dictionary under "10", re-filed under it in its parent.
    void changeNameFinished(const platform::Ref<TYProcessCellBase>& cell);
    // The rep's volume information is fetched again (status NotLoaded).
    void invalidateFSInfo();
    // The nearest of the rep and its ancestors that carries volume
    // information; null at the top.
    platform::Ref<TYFileRep> mountRootRep() const;

    // --- kind of entry ----------------------------------------------------------
    bool isFile() const { return fileType() >= TYFileType::PlainFile; }
    virtual bool isDirectory() const { return fileType() >= TYFileType::Folder && fileType() < TYFileType::PlainFile; }
    bool isSpecial() const { return fileType() < 0; }
    virtual bool isMultiple() const { return false; }
    bool isHomeDirectory() const { return fileType() == TYFileType::HomeFolder; }
    // The rep is its site's root rep.
    bool isRoot() const;
    bool isUnknownLink() const;
    bool isLink() const;
    bool hasLinks() const;
    bool isUnknownType() const { return fileType() == TYFileType::UnknownTypeFile; }
    bool isFilePackage() const { return filePackage() > TYFilePackageKind::NotPackage; }
    bool shouldDisplayAsFile() const { return !isDirectory() || filePackage() == TYFilePackageKind::Package; }
    bool isDotFile() const;
    bool isHidden() const { return isDotFile(); }
    virtual bool isApplication() const;
    bool isClaimedType() const;
    bool isCompressed() const;
    bool isTextType() const;
    bool isExecutable() const;
    // The extension of the name; a dot file loses its leading dot first.
    std::string filenameExtension() const;

    // --- access -------------------------------------------------------------------
    virtual bool isReadable() const;
    virtual bool isWritable() const;
    virtual bool isOpenable();

    // --- volume ---------------------------------------------------------------------
    platform::Ref<TYFileRep> mountPoint() const;
    bool isOnSameVolumeAs(const platform::Ref<TYFileRep>& rep) const;
    bool isHFS() const;
    bool isReadOnly() const;
    // The volume's free-space text; none at the top.
    std::optional<std::string> availSpace() const;
    virtual bool isCaseSensitive() const;
    bool isRemovableMountPoint() const;
    bool isRemovable() const;
    bool isUnMountable() const;

    // --- position in the tree ---------------------------------------------------------
    // The path from the site's root (cached until the next counter move);
    // "" when the parent has no path.
    virtual std::string fullPath() const;
    bool isAncestorOf(const platform::Ref<TYFileRep>& rep) const;
    platform::Ref<TYFileRep> directoryAncestor() const;
    platform::Ref<TYFileRep> undeletedAncestor() const;
    int pathElementCount() const;
    RepArray pathElements() const;
    // Path of a descendant relative to this rep, prefixed by this rep's name
    // (wantsRoot) or by the separator; "" when the rep is not a descendant.
    std::string relativePathOf(const platform::Ref<TYFileRep>& rep, bool wantsRoot) const;
    // The path relative to the home folder with a leading separator; "" for
    // a rep outside the home folder.
    std::string homeOnlyFullPath() const;

    // --- links ------------------------------------------------------------------------
    // The rep the link points at within the loaded tree, or null; the out
    // path gets its fullPath ("" for none) unless linkTo is empty.
    virtual platform::Ref<TYFileRep> linkTargetPath(std::string* outFullPath) const;
    // The type to show, with the name and path that go with it.
    virtual TYFileType typeName(std::string* outName, std::string* outPath) const;
    // linkTo expanded against a base path ("" when linkTo is empty).
    std::string fullLinkPath(const std::string& basePath) const;

    // --- names and paths handed to operations --------------------------------------------
    virtual std::string opfilename() const { return filename(); }
    virtual std::string assembleFileNames() const { return opfilename(); }
    std::string assembleFileNames(const StringArray& /*ignored*/) const { return assembleFileNames(); }
    virtual StringArray fileNameArray() const { return {opfilename()}; }
    virtual std::string fileNameList() const { return opfilename(); }
    virtual RepArray selectedArray();
    virtual StringArray filePathArray() const { return {fullPath()}; }
    virtual std::string filePathList() const { return fullPath(); }
    virtual int numberOfReps() const { return 1; }

    // The reps an operation works on: the receiver here (a multiple rep
    // answers its members). The op form asks the user about names that exist
    // in the target and answers null when the user stopped; filesToReplace,
    // when given, gets the target's reps that will be replaced.
    virtual RepArray assembleFiles();
    virtual std::optional<RepArray> assembleFilesForOp(TYOpCode op, const platform::Ref<TYFileRep>& target,
                                                       RepArray* filesToReplace, const std::string& key);
    std::optional<RepArray> assembleFilesForOp(TYOpCode op, const platform::Ref<TYFileRep>& target,
                                               const std::string& key) {
        return assembleFilesForOp(op, target, nullptr, key);
    }
    virtual int fileCount() const { return 1; }
    // The names of the reps assembleFilesForOp answers, joined by blanks;
    // none when there are none or the user stopped.
    std::optional<std::string> assembleFileNamesForOp(TYOpCode op, const platform::Ref<TYFileRep>& target,
                                                      const std::string& key);

    // --- the user's file actions (main thread) ------------------------------------------
    // The constructor of the rep's own class (placeholders of a duplicate
    // are made with it).
    virtual TYFileRepClass ownRepClass() const { return repClass<TYFileRep>(); }
    // Starts an operation on the rep (the target folder of a drop, or the
    // rep a menu command acts on) with the source: the home-folder and delete
    // questions, the row with its info dictionary, a placeholder for a new or
    // duplicated item, then the site's fileOp. A refused start ends the row.
    virtual void fileOp(TYOpCode op, const platform::Ref<TYFileRep>& source);
    // The target handed to the site: none for deleting and the Trash, a
    // placeholder for duplicate, new folder and new file, else the rep.
    virtual platform::Ref<TYFileRep> setupForFileOp(TYOpCode op, const platform::Ref<TYFileRep>& source,
                                                    const platform::Ref<TYInfoDictionary>& info);
    // The first of base, base1, base2, ... that the folder has no child of
    // (letter case ignored where the volume ignores it).
    static std::string newNameForBase(const std::string& base, const platform::Ref<TYFileRep>& dir);
    // The source was dropped onto this folder (mode: a TYDropMode,
    // TYOpCode::Download for a download, or the code given to copyLocalPath).
    void remoteFileDropped(const platform::Ref<TYFileRep>& source, int mode);
    // Local paths (dropped from the file manager, or a document saved back
    // with TYOpCode::SaveBackPrepare) copied into this rep (op: a TYDropMode
    // or an operation code, as for remoteFileDropped).
    void copyLocalPath(const StringArray& paths, int op);
    // Downloads the rep into the download folder (TYDownloadDirectory, else
    // the user's downloads folder); false after an error alert.
    bool download();
    // The download folder: TYDownloadDirectory, else the user's downloads
    // folder (XDG_DOWNLOAD_DIR of user-dirs.dirs, else ~/Downloads).
    static std::string downloadDirectory();
    // Refuses (alert, 0) a name that a sibling has exactly; else the
    // generic rename.
    int changeNameTo(const std::string& newName) override;
    // A name not among the names: "base word.ext", then "base 2.ext" up to
    // "base 50.ext" ("base 1.ext" first without a word); "" (and a beep)
    // when all are taken.
    std::string duplicateName(const StringArray& names, const std::string& word) const;
    // The same rule for a name, without the beep: the namer of the
    // workspace's Duplicate (any thread).
    static std::string duplicateNameFor(const std::string& name, const StringArray& names, const std::string& word);
    static std::string duplicateNameFor(const std::string& name, const StringArray& names);
    // The free duplicate name among the parent's children ("" without a parent).
    std::string duplicateName() const;
    // The name and its duplicate name.
    virtual StringArray duplicateNameList() const;
    // The text of the replace question for the existing rep (the receiver
    // being the incoming one).
    std::string fileComparisonMessageWithRep(const platform::Ref<TYFileRep>& existing) const;
    // Whether this folder takes the dragged rep; isSameVolume, when given,
    // tells whether both are on one volume.
    bool canAcceptFileDrop(const platform::Ref<TYFileRep>& dragged, bool isLinkDrop, bool* isSameVolume);
    // The same for items dropped from the file manager (local paths).
    bool canAcceptExternalPaths(const StringArray& paths, bool* isSameVolume);
    // The distinct non-empty owners of the children, then of the rep.
    StringArray ownerNames() const;
    // Start op 20 (55) on the rep with the group (owner) name.
    void setGroup(const std::string& name, int recursive);
    void setOwner(const std::string& name, int recursive);

    // --- opening in applications (main thread) -------------------------------------------
    // The path the rep is opened under: its own, or the target's for a link
    // whose target is known.
    virtual std::string localOpenPath() const;
    // The applications that may open the rep (dictionaries with
    // TYIconEntryAppPath and TYIconEntryAppName), best first; none for a rep
    // without a name.
    std::optional<platform::Array> appsToOpen();
    // The path of the first of appsToOpen ("" when none).
    std::string defaultAppToOpen();
    // Opens the rep in the application ("" for the default one): 2 when it
    // cannot be opened, 0 when the user cancelled, else the document
    // monitor's answer.
    virtual int openDocumentInApp(const std::string& application);

    // --- texts ------------------------------------------------------------------------
    std::string description() const override { return filename(); }
    std::string longDescription() const override;
    virtual std::string longDataString();
    // The same text with the size text of sizeStringWithSum.
    std::string longDataStringWithSum(double sum);
    virtual std::string errorMessage() const { return ""; }

    // --- hooks with fixed answers here ----------------------------------------------
    virtual int willLoad() { return 1; }
    virtual int isLocal() const { return 0; }
    virtual int validateExistence() { return 0; }
    virtual int validateLink() { return 1; }
    virtual int hasRecursiveSizeCommand() const { return 0; }
    virtual std::uint32_t stringToOSType(const std::string& /*text*/) const { return 0; }
    virtual int setTypeCode(const std::string& /*code*/) { return 0; }
    virtual int setCreatorCode(const std::string& /*code*/) { return 0; }
    virtual std::string creatorCode() const { return ""; }
    virtual std::string typeCode() const { return ""; }

    // --- life cycle ---------------------------------------------------------------------
    // Unloads the children and the volume information, clears the site, the
    // owner and the date, drops the child dictionary and the owner list.
    void unload() override;
    // Drops everything the rep holds (children, values, parent) without
    // moving the counter.
    void strip();
    // A rep that has left the tree drops the children below it, so that the
    // references between its children and itself do not keep the subtree alive.
    void releaseSubtree();

private:
    // Asks the home-folder question when a short name exists; whether to go on.
    static bool confirmHomeFolderOperation(TYOpCode op);
    // A placeholder for a new item in the folder.
    platform::Ref<TYFileRep> newItemPlaceholder(const platform::Ref<TYFileRep>& folder, TYFileType type,
                                                const std::string& base, int mode);

    // The failure sheet of a completion.
    void showFailureSheet(const std::string& key, const platform::Ref<platform::Object>& data, TYOpCode op);
    // The end of a preparing pass: true when the transfer pass was started
    // (the completion stops there), false when the row ends.
    bool finishPreparingPass(const platform::Ref<TYProcessCellBase>& cell, TYOpCode op, TYRetCode retCode);
    // An operation's end as the completion sees it.
    struct OpEnding;
    // The part of a completion that belongs to one op (or one family of
    // ops); whether the rep the op table names is loaded again.
    bool finishOp(const OpEnding& end);
    bool permissionsFinished(const OpEnding& end);
    bool mountPointInfoFinished(const OpEnding& end);
    bool renameFinished(const OpEnding& end);
    bool sizeFinished(const OpEnding& end);
    bool moveFinished(const OpEnding& end);
    bool removalFinished(const OpEnding& end);
    bool newItemFinished(const OpEnding& end);
    bool ownerFinished(const OpEnding& end);
    bool downloadPassFinished(const OpEnding& end);
    bool documentOpened(const OpEnding& end);
    bool savedBack(const OpEnding& end);
    bool downloadFinished(const OpEnding& end);
    // The end common to every op: the table's reload, the volume information,
    // the sound.
    void reloadAfter(const OpEnding& end, bool beepAfter);
    // What a finished download (op 40) does with its items.
    void afterDownload(const platform::Ref<TYProcessCellBase>& cell, const platform::Ref<TYFileRep>& target);
    // postAction 1 shows the rep in the local viewer, 2 reveals it.
    static void showDownloaded(int postAction, const platform::Ref<TYFileRep>& rep);

    // A strong reference to this rep.
    platform::Ref<TYFileRep> me() const;
    void setUpNew(TYFileType type, const std::string& filename, const platform::Ref<TYFileSystemRep>& site);
    // A text held by one pointer (null when empty), for the fields that
    // most entries of a large folder share or leave empty. A shared text
    // (owner and group names) is kept once in the process while any entry
    // holds it; any other text is the entry's own. Guarded by the tree lock
    // of the entry that holds it.
    class Text {
    public:
        Text() = default;
        ~Text() { clear(); }
        Text(const Text&) = delete;
        Text& operator=(const Text&) = delete;
        std::string_view view() const;
        bool empty() const { return block_ == nullptr; }
        // Holds the text (shared: the process's one copy of it).
        void assign(std::string_view text, bool shared);
        void clear();

    private:
        struct Block;
        Block* block_ = nullptr;
    };
    // Stores a shown text field: nothing for an equal text, else store and
    // move the counter.
    void setShownText(Text TYFileRep::*field, const std::string& value, bool shared);
    // The modification date as stored (only while hasModifyDate_), and its
    // change (under the tree lock).
    const platform::CalendarDate& storedModifyDate() const;
    void storeModifyDate(const Date& value);
    struct Extras;
    // The same for the values kept in the extras (made only for a value
    // that differs from none).
    void setExtraString(std::string Extras::*field, const std::string& value);
    void setExtraDate(Date Extras::*field, const Date& value);
    // The walk up for the volume questions; logs "Parent==self:%@" and
    // answers null when the rep is its own parent.
    platform::Ref<TYFileRep> volumeParent() const;

    // Values few entries of a listing ever get (the Mac file information,
    // the other dates, a volume's information): kept apart, made on the
    // first value given, so that a large folder's entries stay small.
    struct Extras {
        std::string aliasTo;
        std::string kindString;
        std::string typeString;
        std::string creatorString;
        Date backupDate;
        Date creationDate;
        platform::Ref<TYFSInfo> fsInfo;
    };
    // The extras to write into, made when missing (under the tree lock).
    Extras& extras();

    // Guarded by the tree lock.
    platform::Ref<TYFileRep> parent_;
    // The owners of a folder's entries (folders only; null for none).
    std::unique_ptr<StringArray> ownersArray_;
    std::unique_ptr<FileDict> fileDict_;
    std::unique_ptr<Extras> extras_;
    std::string filename_;
    Text fileOwner_;
    Text fileGroup_;
    Text linkTo_;
    // Made when first asked for, dropped when the counter moves.
    mutable Text fullPathCache_;
    // The modification date, made in place while hasModifyDate_ (no
    // optional around it: its flag would cost a large folder's every entry
    // eight bytes).
    alignas(platform::CalendarDate) unsigned char modifyDate_[sizeof(platform::CalendarDate)];

    std::atomic<double> fSize_{0};
    std::atomic<TYFileType> fileType_{TYFileType::Unset};
    std::atomic<TYFilePackageKind> filePackage_{TYFilePackageKind::NotPackage};
    std::atomic<int> permissions_{0};
    // The bookkeeping flags hold 0 or 1 (a byte each).
    std::atomic<std::int8_t> isUpperAscii_{0};
    std::atomic<std::int8_t> isLoading_{0};
    std::atomic<std::int8_t> isHomePath_{0};
    std::atomic<std::int8_t> isAlias_{0};
    bool hasModifyDate_ = false;   // guarded by the tree lock
};

}   // namespace tessaray
