/*
 * Holds one fixed row of properties per operation code and finds rows by code. The rows are
 * constants built at compile time and kept in code order, so lookups need no setup and threads can
 * share them freely. opInfo hands out a reference to the matching row, or to one shared row of
 * defaults when a code has no entry, and opInfoTable exposes the rows for walking. Operations with
 * a direction come as two rows, a preparing pass and a transfer pass, which name each other as
 * partner and agree on direction, document and localTarget.
 */
#include "model/TYOpInfo.h"

#include <algorithm>
#include <array>

namespace tessaray {

namespace {

using enum codes::TYOpCode;
using Pass = TYOpPass;
using Dir = TYOpDirection;
using Reload = TYOpReload;
using Overwrite = TYOverwriteCheck;
using Progress = TYProgressSite;

// Title of all seven Pass::Preparing rows. None of them sets a reload rule: where a pair has one,
// it stands on the transfer row, so a change to what is loaded again after a transfer belongs
// there and not in both halves.
constexpr const char* kPreparing = "Preparing for File Transfer";
// Title of four transfer rows: the two plain downloads and the two plain uploads. OpenDocument and
// SaveBack carry titles of their own. RemoteToRemote sets none and keeps the default from
// TYOpInfo, although its preparing row has a title.
constexpr const char* kTransferring = "Transferring Files";
// Short title of eleven rows: the seven preparing ones and the four that use kTransferring. Both
// halves of those four pairs therefore show the same short title. OpenDocument, SaveBack and
// RemoteToRemote leave theirs at the default while their preparing rows set it, so code that shows
// a short title must not expect the same text from both passes.
constexpr const char* kTransfer = "Transfer";

// Sorted by code. Codes 1, 2, 4 to 6, 12, 21, 25, 28, 33, 34 have no entry.
constexpr std::array kTable{
    TYOpInfo{.code = None, .identifier = "None"},
    TYOpInfo{.code = ListFolder, .identifier = "ListFolder", .title = "Loading Directory", .loads = true,
             .failsQuietly = true},
    TYOpInfo{.code = VolumeInfo, .identifier = "VolumeInfo", .title = "Loading Filesystem Info"},
    TYOpInfo{.code = SetPermissions, .identifier = "SetPermissions", .title = "Setting Permissions",
             .shortTitle = "Set Permissions on", .reload = Reload::Parent},
    TYOpInfo{.code = MountPointInfo, .identifier = "MountPointInfo", .title = "Loading Filesystem Info"},
    TYOpInfo{.code = Rename, .identifier = "Rename", .title = "Renaming", .shortTitle = "Rename",
             .reload = Reload::Parent},
    TYOpInfo{.code = Size, .identifier = "Size", .title = "Sizing"},
    TYOpInfo{.code = Move, .identifier = "Move", .title = "Moving", .shortTitle = "Move", .reload = Reload::Self,
             .copiesEntries = true, .overwrite = Overwrite::Always},
    TYOpInfo{.code = Copy, .identifier = "Copy", .title = "Copying", .shortTitle = "Copy",
             .reload = Reload::DirectoryAncestor, .changesVolume = true, .copiesEntries = true,
             .overwrite = Overwrite::Always},
    TYOpInfo{.code = DropLink, .identifier = "DropLink", .title = "Linking", .reload = Reload::DirectoryAncestor,
             .changesVolume = true, .overwrite = Overwrite::OutsideOwnParent},
    TYOpInfo{.code = Delete, .identifier = "Delete", .title = "Deleting", .shortTitle = "Delete",
             .reload = Reload::Parent, .changesVolume = true, .removal = true},
    TYOpInfo{.code = Compress, .identifier = "Compress", .title = "Compressing", .shortTitle = "Compress",
             .reload = Reload::Parent, .changesVolume = true, .archives = true},
    TYOpInfo{.code = Duplicate, .identifier = "Duplicate", .title = "Duplicating", .shortTitle = "Duplicate",
             .reload = Reload::Parent, .changesVolume = true, .copiesEntries = true},
    // A new folder or file loads its folder again only when it failed.
    TYOpInfo{.code = NewFolder, .identifier = "NewFolder", .reload = Reload::Self, .createsItem = true},
    TYOpInfo{.code = SetGroup, .identifier = "SetGroup", .title = "Setting File Group",
             .shortTitle = "Set File Group on", .reload = Reload::Parent},
    TYOpInfo{.code = Unstarted22, .identifier = "Unstarted22", .overwrite = Overwrite::Always},
    TYOpInfo{.code = Unstarted23, .identifier = "Unstarted23", .reload = Reload::Self,
             .overwrite = Overwrite::Always},
    TYOpInfo{.code = Unstarted24, .identifier = "Unstarted24", .localTarget = true},
    TYOpInfo{.code = Unstarted26, .identifier = "Unstarted26", .reload = Reload::Target, .beepsOnSuccess = true,
             .copiesEntries = true},
    TYOpInfo{.code = Unstarted27, .identifier = "Unstarted27", .localTarget = true},
    TYOpInfo{.code = Decompress, .identifier = "Decompress", .title = "Decompressing", .shortTitle = "Decompress",
             .reload = Reload::Parent, .changesVolume = true, .archives = true},
    TYOpInfo{.code = InitSite, .identifier = "InitSite", .title = "Initializing File System",
             .progressSite = Progress::None},
    TYOpInfo{.code = ShellWriter, .identifier = "ShellWriter"},
    TYOpInfo{.code = ShellPump, .identifier = "ShellPump"},
    TYOpInfo{.code = LoadLinkTarget, .identifier = "LoadLinkTarget", .title = "Loading Link Target", .loads = true},
    TYOpInfo{.code = NewFile, .identifier = "NewFile", .reload = Reload::Self, .createsItem = true},
    TYOpInfo{.code = FTPServerTest, .identifier = "FTPServerTest"},
    TYOpInfo{.code = FTPNoOp, .identifier = "FTPNoOp"},
    TYOpInfo{.code = RemoteToLocalPrepare, .identifier = "RemoteToLocalPrepare", .title = kPreparing,
             .shortTitle = kTransfer, .pass = Pass::Preparing, .partner = RemoteToLocal, .direction = Dir::Download,
             .localTarget = true, .progressSite = Progress::Source, .relistsSource = true, .recordsFolders = true},
    TYOpInfo{.code = RemoteToLocal, .identifier = "RemoteToLocal", .title = kTransferring, .shortTitle = kTransfer,
             .pass = Pass::Transfer, .partner = RemoteToLocalPrepare, .direction = Dir::Download,
             .localTarget = true, .progressSite = Progress::Source, .reload = Reload::Target,
             .beepsOnSuccess = true, .ordersPanelFront = true, .checksExisting = true},
    TYOpInfo{.code = LocalToRemotePrepare, .identifier = "LocalToRemotePrepare", .title = kPreparing,
             .shortTitle = kTransfer, .pass = Pass::Preparing, .partner = LocalToRemote, .direction = Dir::Upload,
             .recordsFolders = true},
    TYOpInfo{.code = LocalToRemote, .identifier = "LocalToRemote", .title = kTransferring, .shortTitle = kTransfer,
             .pass = Pass::Transfer, .partner = LocalToRemotePrepare, .direction = Dir::Upload,
             .reload = Reload::Target, .beepsOnSuccess = true, .ordersPanelFront = true, .checksExisting = true,
             .writesLocalErrors = true},
    TYOpInfo{.code = SkipMark, .identifier = "SkipMark"},
    TYOpInfo{.code = OpenDocumentPrepare, .identifier = "OpenDocumentPrepare", .title = kPreparing,
             .shortTitle = kTransfer, .pass = Pass::Preparing, .partner = OpenDocument, .direction = Dir::Download,
             .document = true, .localTarget = true, .recordsFolders = true},
    TYOpInfo{.code = OpenDocument, .identifier = "OpenDocument", .title = "Opening Document",
             .pass = Pass::Transfer, .partner = OpenDocumentPrepare, .direction = Dir::Download, .document = true,
             .localTarget = true, .ordersPanelFront = true, .writesLocalErrors = true},
    TYOpInfo{.code = SaveBackPrepare, .identifier = "SaveBackPrepare", .title = kPreparing, .shortTitle = kTransfer,
             .pass = Pass::Preparing, .partner = SaveBack, .direction = Dir::Upload, .document = true,
             .recordsFolders = true},
    // A save back loads the document again when it is a package.
    TYOpInfo{.code = SaveBack, .identifier = "SaveBack", .title = "Saving back", .pass = Pass::Transfer,
             .partner = SaveBackPrepare, .direction = Dir::Upload, .document = true, .reload = Reload::Self,
             .writesLocalErrors = true},
    TYOpInfo{.code = RemoteToRemotePrepare, .identifier = "RemoteToRemotePrepare", .title = kPreparing,
             .shortTitle = kTransfer, .pass = Pass::Preparing, .partner = RemoteToRemote,
             .direction = Dir::ServerToServer, .relistsSource = true, .recordsFolders = true},
    TYOpInfo{.code = RemoteToRemote, .identifier = "RemoteToRemote", .pass = Pass::Transfer,
             .partner = RemoteToRemotePrepare, .direction = Dir::ServerToServer, .reload = Reload::Target,
             .beepsOnSuccess = true, .checksExisting = true, .writesLocalErrors = true},
    TYOpInfo{.code = RemoteToLocal2Prepare, .identifier = "RemoteToLocal2Prepare", .title = kPreparing,
             .shortTitle = kTransfer, .pass = Pass::Preparing, .partner = RemoteToLocal2, .direction = Dir::Download,
             .localTarget = true, .progressSite = Progress::Source, .relistsSource = true, .recordsFolders = true},
    TYOpInfo{.code = RemoteToLocal2, .identifier = "RemoteToLocal2", .title = kTransferring,
             .shortTitle = kTransfer, .pass = Pass::Transfer, .partner = RemoteToLocal2Prepare,
             .direction = Dir::Download, .localTarget = true, .progressSite = Progress::Source,
             .reload = Reload::Target, .beepsOnSuccess = true, .ordersPanelFront = true, .resumes = true},
    // The second upload pair plans no folders of its own.
    TYOpInfo{.code = LocalToRemote2Prepare, .identifier = "LocalToRemote2Prepare", .title = kPreparing,
             .shortTitle = kTransfer, .pass = Pass::Preparing, .partner = LocalToRemote2, .direction = Dir::Upload},
    TYOpInfo{.code = LocalToRemote2, .identifier = "LocalToRemote2", .title = kTransferring,
             .shortTitle = kTransfer, .pass = Pass::Transfer, .partner = LocalToRemote2Prepare,
             .direction = Dir::Upload, .reload = Reload::Target, .beepsOnSuccess = true, .ordersPanelFront = true,
             .writesLocalErrors = true, .resumes = true},
    TYOpInfo{.code = MoveToTrash, .identifier = "MoveToTrash", .title = "Moving to Trash",
             .shortTitle = "Move to Trash", .reload = Reload::Parent, .changesVolume = true, .removal = true},
    TYOpInfo{.code = SetOwner, .identifier = "SetOwner", .title = "Setting File Owner",
             .shortTitle = "Set File Owner on", .reload = Reload::Parent},
    TYOpInfo{.code = ResolveLinks, .identifier = "ResolveLinks", .title = "Resolving Links", .loads = true},
    TYOpInfo{.code = MenuLink, .identifier = "MenuLink", .title = "Linking", .reload = Reload::Parent,
             .overwrite = Overwrite::OutsideOwnParent},
    TYOpInfo{.code = VerifySettings, .identifier = "VerifySettings", .title = "Verifying Settings",
             .progressSite = Progress::None},
    TYOpInfo{.code = Download, .identifier = "Download", .reload = Reload::Target},
};

// The binary search in opInfo is correct only on sorted rows, so a misplaced row stops the build
// here. Moving the Rename row below Size, for example, puts a smaller code after a larger one and
// fails the check. Only the order is tested: two rows with equal codes would pass, and opInfo
// would return the first. That partners name each other, and that checksExisting and resumes are
// not set on the same row, is not checked and has to be kept by hand when rows are added.
static_assert(std::is_sorted(kTable.begin(), kTable.end(),
                             [](const TYOpInfo& a, const TYOpInfo& b) { return a.code < b.code; }));

// Every field has its default here, the same value a table row gets for a field it leaves out. A
// changed default in TYOpInfo therefore affects this row and all rows that do not name the field.
// It is kept outside the table, so walking opInfoTable does not meet it.
constexpr TYOpInfo kUnnamed{};

} // namespace

// Never fails: a code without a row gets kUnnamed, so callers can read the flags without a null
// check. The reference points to a constant that lives as long as the program and may be kept. A
// caller that must know whether a row exists cannot tell from a null value and has to look at the
// row's contents.
const TYOpInfo& opInfo(TYOpCode op) {
    // Finds the first row whose code is not below op. The comparison takes a row on the left and a
    // bare code on the right, so no dummy row has to be built for the search.
    auto it = std::lower_bound(kTable.begin(), kTable.end(), op,
                               [](const TYOpInfo& entry, TYOpCode code) { return entry.code < code; });
    // The search gives a position even when the code is missing, so the row found must be compared
    // with op. For code 12, which has no entry, it stops at the first row with a larger code, the
    // comparison fails and kUnnamed is returned. A code above the last row gives end, which must
    // be tested first because it cannot be read.
    if (it == kTable.end() || it->code != op) return kUnnamed;
    return *it;
}

// A view of the table, not a copy: it stays valid for the whole run, its rows cannot be changed
// through it, and they come in ascending order of code.
std::span<const TYOpInfo> opInfoTable() { return kTable; }

} // namespace tessaray
