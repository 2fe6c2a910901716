// The facts of each operation code in one table: its display names, whether
// it is the preparing or the transfer pass of a two-pass transfer (and the
// other pass), which way it moves data, which site's row gets the progress,
// what is loaded again when it ends, which sites start and run it, its menu
// item, whether its row opens and closes the operations panel, and the
// smaller traits the walkers and the sites ask about. A new
// operation code is described here; the code that runs it reads these facts
// instead of listing codes.
#pragma once

#include "tessaray/model/TYModelTypes.h"

#include <span>

namespace tessaray {

// Which pass of a two-pass transfer a code is.
enum class TYOpPass {
    Single,      // not part of a transfer
    Preparing,   // walks the source and plans the transfer
    Transfer,    // moves the planned files
};

// Which way a transfer moves data.
enum class TYOpDirection {
    None,
    Download,         // remote site to local disk
    Upload,           // local disk to remote site
    ServerToServer,   // remote site to remote site
};

// What a rep loads again when its operation ends.
enum class TYOpReload {
    None,
    Parent,              // the rep's parent folder
    Self,                // the rep itself
    DirectoryAncestor,   // the rep if it is a folder, else its folder
    Target,              // the row's target (a transfer's destination)
};

// Whether an op asks before replacing an entry of the same name in its target.
enum class TYOverwriteCheck {
    Never,
    Always,
    OutsideOwnParent,   // unless the target is the entry's own folder
};

// Whose site shows the progress of a row.
enum class TYProgressSite {
    Target,   // the target's site, else the source's
    Source,   // the source's site, else the target's
    None,     // no site shows it (site set-up rows)
};

// What a file operation does with the entries it is given: the shape in
// which a site's fileOp hands it to its worker.
enum class TYFileOpKind {
    None,        // not started through a site's fileOp
    Move,        // the entries into the target folder
    Copy,        // copies of them into the target folder
    Duplicate,   // a copy beside each entry, under a new name
    Link,        // a link to each entry in the target folder
    Delete,      // the entries removed
    Trash,       // the entries moved to the Trash
    Archive,     // each entry compressed or expanded
    NewItem,     // a new, empty folder or file in the target folder
};

// How the local site runs an op its fileOp is given.
enum class TYLocalRoad {
    Worker,      // the site's worker walks the entries
    Workspace,   // one file operation of the desktop's workspace (the op's kind)
    Trash,       // the entries go to the desktop's Trash at once
};

// A set of remote site kinds.
struct TYRemoteSites {
    bool shell = false;   // rexec shell sites
    bool ftp = false;     // FTP sites
};

// The kinds of site whose answers the table tells apart.
enum class TYSiteKind {
    Local,   // the local disk
    Shell,   // a rexec shell site; the sites' base answers as one
    FTP,     // an FTP site
};

// The site kinds that offer an op to the user: its menu items, its drops,
// its controls in the inspector (the sites' capability questions).
struct TYOfferingSites {
    bool local = true;
    bool shell = true;
    bool ftp = true;
};

// What an op's menu item is judged on.
enum class TYMenuTarget {
    None,              // the op has no menu item
    Selection,         // the clicked entry, else the key viewer's visible selection, and its site
    ViewerSelection,   // the current viewer's visible selection and site, from the context menu too
    ViewerFolder,      // the key viewer's current entry and site, selected or not, from the context menu too
    LinkTarget,        // only whether the key viewer has something to link to
};

// Which single entry an archive item takes; several entries, or the user
// default TYAlwaysEnableArchiveMenus, take both items.
enum class TYMenuArchiveState {
    Any,
    Plain,        // an entry that is not compressed
    Compressed,   // a compressed entry
};

// When an op's menu item is enabled: a target entry and site (as the target
// says) that offers the op, and what the flags ask of them.
struct TYMenuRule {
    TYMenuTarget target = TYMenuTarget::None;
    bool writable = false;   // the entry is not read-only
    bool named = false;      // the site is not anonymous
    TYMenuArchiveState archive = TYMenuArchiveState::Any;
};

struct TYOpInfo {
    TYOpCode code = TYOpCode::None;
    const char* identifier = "";            // the code's name in the sources
    const char* title = "File Operation";   // the row's operation name
    const char* shortTitle = nullptr;       // the verb of confirmation questions; nullptr: none
    TYOpPass pass = TYOpPass::Single;
    TYOpCode partner = TYOpCode::None;   // the other pass of a two-pass transfer
    TYOpDirection direction = TYOpDirection::None;
    bool document = false;      // opens or saves back an edited document
    bool localTarget = false;   // the destination is the local disk
    TYProgressSite progressSite = TYProgressSite::Target;
    TYOpReload reload = TYOpReload::None;
    bool changesVolume = false;      // the site's volume information is read again
    bool beepsOnSuccess = false;     // the "done" sound plays when it succeeds
    bool ordersPanelFront = false;   // the transfer pass brings the operations panel forward
    bool loads = false;              // a load: the rep's loading state ends with it
    bool failsQuietly = false;       // a failure shows no alert (the viewer shows it)
    bool copiesEntries = false;      // the walker copies each file it meets
    TYOverwriteCheck overwrite = TYOverwriteCheck::Never;
    bool relistsSource = false;       // the preparing walk lists remote folders again
    bool recordsFolders = false;      // the preparing walk plans folders too
    bool checksExisting = false;      // the transfer pass asks about files already there
    bool writesLocalErrors = false;   // a shell transfer keeps a local error file
    bool resumes = false;             // continues partial files, always in binary
    TYFileOpKind kind = TYFileOpKind::None;
    TYLocalRoad localRoad = TYLocalRoad::Worker;
    TYRemoteSites startsOn = {};        // the remote sites whose fileOp starts it (the others refuse it)
    TYRemoteSites runsOn = {};          // the remote sites whose worker runs it besides the passes of a transfer
    TYOfferingSites offeredOn = {};     // the site kinds that offer it to the user
    int menuTag = 0;                    // the tag of its item in the Files menu and the context menu; 0: none
    const char* menuAction = nullptr;   // the action of its item in the Files menu
    TYMenuRule menu = {};               // when its items are enabled
    bool keepsSourceHandle = false;     // a cancel leaves the source handle open: it is not the operation's own
    bool opensPanel = false;    // its row brings the operations panel forward, even with progress bars turned off
    bool closesPanel = false;   // its row's end closes the operations panel, other rows or not (unless opened by hand)
};

// The facts of a code; a code without an entry of its own gets the facts of
// "File Operation" (no pass, nothing reloaded).
const TYOpInfo& opInfo(TYOpCode op);

// Every code with an entry, in increasing order.
std::span<const TYOpInfo> opInfoTable();

// The op of a menu item's tag; None for a tag that starts no op.
TYOpCode opForMenuTag(int tag);

// Whether a site of that kind offers the op to the user.
bool isOfferedOn(TYOpCode op, TYSiteKind site);

inline bool isPreparingPass(TYOpCode op) { return opInfo(op).pass == TYOpPass::Preparing; }
inline bool isTransferPass(TYOpCode op) { return opInfo(op).pass == TYOpPass::Transfer; }
inline bool isDownloadOp(TYOpCode op) { return opInfo(op).direction == TYOpDirection::Download; }
inline bool isUploadOp(TYOpCode op) { return opInfo(op).direction == TYOpDirection::Upload; }
inline bool isServerToServerOp(TYOpCode op) { return opInfo(op).direction == TYOpDirection::ServerToServer; }
// The source of the transfer is a remote site.
inline bool readsRemote(TYOpCode op) { return isDownloadOp(op) || isServerToServerOp(op); }
// The destination of the transfer is a remote site.
inline bool writesRemote(TYOpCode op) { return isUploadOp(op) || isServerToServerOp(op); }
inline bool isDownloadPass(TYOpCode op) { return isTransferPass(op) && isDownloadOp(op); }
inline bool isUploadPass(TYOpCode op) { return isTransferPass(op) && isUploadOp(op); }
inline bool isServerToServerPass(TYOpCode op) { return isTransferPass(op) && isServerToServerOp(op); }
// Deletes or moves to the Trash.
inline bool isRemoval(TYOpCode op) {
    const TYFileOpKind kind = opInfo(op).kind;
    return kind == TYFileOpKind::Delete || kind == TYFileOpKind::Trash;
}
// Compresses or expands.
inline bool isArchiveOp(TYOpCode op) { return opInfo(op).kind == TYFileOpKind::Archive; }
// Makes a new, empty folder or file.
inline bool createsItem(TYOpCode op) { return opInfo(op).kind == TYFileOpKind::NewItem; }
inline bool startsOnShell(TYOpCode op) { return opInfo(op).startsOn.shell; }
inline bool startsOnFTP(TYOpCode op) { return opInfo(op).startsOn.ftp; }
// Whether the op asks before it replaces an entry of the same name in the
// target folder (intoOwnParent: the target is the entry's own folder).
inline bool asksBeforeReplacing(TYOpCode op, bool intoOwnParent) {
    const TYOverwriteCheck check = opInfo(op).overwrite;
    return check == TYOverwriteCheck::Always || (check == TYOverwriteCheck::OutsideOwnParent && !intoOwnParent);
}
// Uploads an edited document back to its site (either pass).
inline bool isSaveBack(TYOpCode op) { return opInfo(op).document && isUploadOp(op); }
// A preparing pass that leaves its connection to the transfer pass.
inline bool handsOverConnection(TYOpCode op) { return isPreparingPass(op) && isServerToServerOp(op); }
// The code a preparing pass hands its row to (None for any other code).
inline TYOpCode transferCodeFor(TYOpCode op) { return isPreparingPass(op) ? opInfo(op).partner : TYOpCode::None; }

}   // namespace tessaray
