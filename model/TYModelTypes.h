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

// Operation code of a row, a worker record and an operation object (names
// in TYGenericRep::opName).
using TYOpCode = int;

// Result code of an operation: 1 done, 2 failed, 4 cancelled or no
// connection, 5 fatal session error, 6 failed with an error text, 7 aborted.
using TYRetCode = int;
// The result codes by name.
enum : TYRetCode {
    TYRetDone = 1,            // done
    TYRetFailed = 2,          // failed
    TYRetThreadEnded = 3,     // auxiliary thread ended (no row)
    TYRetCancelled = 4,       // cancelled, site closed, or no connection to be had
    TYRetFatal = 5,           // fatal session error
    TYRetErrorText = 6,       // failed; the returned object is the error text
    TYRetAbortAll = 7,        // the user aborted, or nothing is left to transfer
};

// Load state of a rep:
//   1 valid (a folder's listing is current; files are always 1 unless deleted)
//  -1 not loaded, or must be loaded again
//   2 loaded, but the last operation on it ended with an error text
//   9 volume information being fetched (TYFSInfo only)
//  -2 unreadable (permission denied, or the folder cannot be entered)
//  -4 the listing failed for another reason
//  -5 deleted, or does not exist
//   0, 3 never written here; left alone by invalidateStatus
using TYRepStatus = int;

// Kind of entry: below 0 special entries, 1 to 99 folders, 100 and above files.
//   1 folder, 2 home folder, 3 computer (root of the local site), 4 link to a
//   folder, 6 unreadable folder, 12 removable volume, 13 fixed volume, 14
//   unmountable volume; 100 plain file, 107 executable, 108 script, 111 link
//   to a non-folder, 112-116 documents, 117 unknown type, 118 application,
//   119 file with its own icon, 200 several reps selected together;
//  -1 link whose target kind is not known yet, -5 socket, -6 unknown kind,
//  -8 device, -9 link to ".".
using TYFileType = int;

// Package state of a folder: 0 not a package, 1 shown and handled as one
// file, 2 a package the user chose to open as a folder.
using TYFilePackageKind = int;

// The info dictionary of an operations-panel row: data carried from the
// action that starts an operation to its completion. Values are objects:
// reps, or texts and numbers boxed with platform::box(). Keys are texts such
// as the operation code in decimal, "TargetRep", "saveBackNewSize".
using TYInfoDictionary = std::map<std::string, platform::Ref<platform::Object>>;

} // namespace tessaray
