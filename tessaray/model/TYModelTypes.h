// Small types shared by the file model and the subsystems that talk to it:
// the operation codes, result codes, status, kind and package codes of reps,
// and the info dictionary that travels with an operations-panel row.
#pragma once

#include "platform/core/Object.h"

#include <map>
#include <string>

namespace tessaray {

class TYGenericRep;
class TYFileRep;
class TYFSInfo;
class TYFileSystemRep;

// The codes below are ints in the documents: sites, listings and documents
// carry them as numbers, and code compares them by range (folders are 1 to
// 99). Each is an enumeration with int as its underlying type, so that any
// number read from outside is a valid value (static_cast it at that
// boundary) and a code converts to int where ranges are compared or the code
// is written out. The enumerators live in the namespace `codes` and are
// written with their type, TYRepStatus::Deleted, so that they do not crowd
// the program's namespace.
namespace codes {

// Operation code of a row, a worker record and an operation object; the
// display names are TYGenericRep::opName and shortOpName, its other facts are
// in its entry of the op table (model/TYOpInfo.cpp). Any other value (1, 2,
// 4 to 6, 12, 21, 33, 34, negative, above 59) is a "File Operation" without
// a code of its own.
enum TYOpCode : int {
    None = 0,   // a site's own row
    ListFolder = 3,
    VolumeInfo = 7,   // never started
    SetPermissions = 8,
    MountPointInfo = 9,   // volume information of a mount point
    Rename = 10,
    Size = 11,   // a folder's size
    Move = 13,
    Copy = 14,
    DropLink = 15,   // a link made by dropping
    Delete = 16,
    Compress = 17,
    Duplicate = 18,
    NewFolder = 19,
    SetGroup = 20,
    Unstarted22 = 22,   // 22 to 28: codes with a role in the tables
    Unstarted23 = 23,   // (local targets, completions, handles)
    Unstarted24 = 24,   // that nothing starts
    Unstarted25 = 25,
    Unstarted26 = 26,
    Unstarted27 = 27,
    Unstarted28 = 28,
    Decompress = 29,
    InitSite = 30,      // connect and initialize a site (target: the site)
    ShellWriter = 31,   // auxiliary threads of a shell transfer (no row)
    ShellPump = 32,
    LoadLinkTarget = 35,
    NewFile = 36,
    FTPServerTest = 37,          // run inline at connection time, no row
    FTPNoOp = 38,                // never started
    RemoteToLocalPrepare = 39,   // two-phase transfers: preparing pass, then
    RemoteToLocal = 40,          // the transfer pass under the next code
    LocalToRemotePrepare = 41,
    LocalToRemote = 42,
    SkipMark = 43,   // skip mark of a transfer plan, never a row
    OpenDocumentPrepare = 44,
    OpenDocument = 45,
    SaveBackPrepare = 46,
    SaveBack = 47,
    RemoteToRemotePrepare = 48,
    RemoteToRemote = 49,
    RemoteToLocal2Prepare = 50,   // second pairs, handled like 39/40 and 41/42
    RemoteToLocal2 = 51,
    LocalToRemote2Prepare = 52,
    LocalToRemote2 = 53,
    MoveToTrash = 54,
    SetOwner = 55,
    ResolveLinks = 56,
    MenuLink = 57,         // a link made from the context menu
    VerifySettings = 58,   // of a shell site (target: the site)
    Download = 59,
};

// Result code of an operation.
enum TYRetCode : int {
    NoResult = 0,   // a worker record whose body has not ended yet
    Done = 1,
    Failed = 2,
    ThreadEnded = 3,   // an auxiliary thread ended (no row)
    Cancelled = 4,     // cancelled, site closed, or no connection to be had
    Fatal = 5,         // fatal session error; 5 and above fail a log-in
    ErrorText = 6,     // failed; the returned object is the error text
    AbortAll = 7,      // the user aborted, or nothing is left to transfer
};

// Load state of a rep. Viewers treat a status below -1 as an error state.
enum TYRepStatus : int {
    Created = 0,           // right after creation; never written afterwards
    Valid = 1,             // a folder's listing is current; files are always 1 unless deleted
    NotLoaded = -1,        // not loaded, or must be loaded again
    LoadedWithError = 2,   // loaded, but the last operation on it ended with an error text
    Reserved = 3,          // never written here; left alone by invalidateStatus, like 0
    FetchingInfo = 9,      // volume information being fetched (TYFSInfo only)
    Unreadable = -2,       // permission denied, or the folder cannot be entered
    ListingFailed = -4,    // the listing failed for another reason
    Deleted = -5,          // deleted, or does not exist
};

// Kind of entry: below 0 special entries, 1 to 99 folders (isDirectory),
// 100 and above files (isFile).
enum TYFileType : int {
    Unset = 0,   // a rep not yet given its type
    Folder = 1,
    HomeFolder = 2,   // never replaced once set
    Computer = 3,     // the root of the local site; never replaced
    FolderLink = 4,   // link to a folder (remote listings)
    BadFolder = 6,    // a folder that cannot be read
    RemovableVolume = 12,
    FixedVolume = 13,
    UnmountableVolume = 14,   // not removable, but can be unmounted
    PlainFile = 100,
    ExecutableFile = 107,
    ScriptFile = 108,
    FileLink = 111,        // link to something that is not a folder
    FirstDocument = 112,   // 112 to 116: documents
    LastDocument = 116,
    UnknownTypeFile = 117,
    Application = 118,
    OwnIconFile = 119,   // a file with a type (and icon) of its own
    Multiple = 200,      // several reps selected together
    UnknownLink = -1,    // link whose target kind is not known yet
    Socket = -5,
    UnknownKind = -6,
    Device = -8,
    DotLink = -9,   // link to "."
};

// Package state of a folder.
enum TYFilePackageKind : int {
    NotPackage = 0,
    Package = 1,          // shown and handled as one file
    OpenedAsFolder = 2,   // a package the user chose to open as a folder
};

}   // namespace codes

using TYOpCode = codes::TYOpCode;
using TYRetCode = codes::TYRetCode;
using TYRepStatus = codes::TYRepStatus;
using TYFileType = codes::TYFileType;
using TYFilePackageKind = codes::TYFilePackageKind;

// How a drop moves its items, as the viewers report it: the values of the
// copy, link and move drag operations. A drop hands it on in the same int
// as an operation code (Download, or the upload code of a drop from another
// program); the two never meet, as 1, 2 and 4 name no operation.
enum TYDropMode : int {
    TYDropModeCopy = 1,
    TYDropModeLink = 2,
    TYDropModeMove = 4,
};

// The info dictionary of an operations-panel row: data carried from the
// action that starts an operation to its completion. Values are objects:
// reps, or texts and numbers boxed with platform::box(). Keys are texts such
// as the operation code in decimal, "TargetRep", "saveBackNewSize".
using TYInfoDictionary = std::map<std::string, platform::Ref<platform::Object>>;

}   // namespace tessaray
