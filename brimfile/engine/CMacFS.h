// The engine's local file-system helpers: names, paths, sizes, permissions,
// volumes, dates and a few file primitives, all static.
//
// Items are named by POSIX paths (FSSpec / FSRef). Names handed to the
// engine and the window are the file system's bytes (UTF-8, composed, on
// Linux), kept as they are. A volume is a mount point
// that holds user files; the root volume is named "/".
//
// Walks never follow symbolic links: a link is handled as the link itself.
#pragma once

#include "brimfile/engine/CFileInfoList.h"
#include "brimfile/engine/MacFSTypes.h"
#include "brimfile/engine/YString.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace brimfile {

class CMacFS {
public:
    static constexpr int kMaxLevels = 256;
    static constexpr std::size_t kNameSize = 256;   // 255 bytes and a NUL

    // One level of MakeSplitPath: the name and, on request, the
    // level's location. Readers take over (move out) what they keep.
    struct PathLevel {
        YString name;
        std::unique_ptr<FSSpec> spec;
    };
    // Filled by MakeSplitPath, which only the main thread calls.
    static PathLevel sPathInfo[kMaxLevels];

    // One item of a folder, as ReadFolder and ReadItemsAt give it.
    struct CatalogItem {
        std::string fileName;     // the file system's bytes
        FSSpec spec;              // empty when no folder path was given
        bool known = false;       // whether its attributes could be read
        bool isFolder = false;    // a real folder (a link to one is not)
        bool isLink = false;      // a symbolic link
        bool isRegular = false;   // a regular file (no device, pipe or socket)
        std::uint64_t size = 0;   // data size of a regular file, else 0
        mode_t mode = 0;
        dev_t device = 0;
    };

    enum EFolderKind { kPreferencesFolder, kTemporaryItemsFolder, kTrashFolder };
    enum EDateForm { kShortDate = 0, kLongDate = 1, kAbbrevDate = 2 };

    // --- attributes and sizes ---
    static bool IsFolder(const FSSpec& spec);
    // Attributes (0x4 folder; 0x80 link, plus 0x4 when it leads to a folder),
    // the name and the data size. False when the item can't be read.
    static bool GetAttrNameSize(const FSSpec& spec, std::uint32_t& attributes, char* name, std::size_t nameSize,
                                std::uint64_t& size);
    static bool GetSize(const FSSpec& spec, std::uint64_t& size);
    // The modification time of the item (through a link).
    static bool GetModificationTime(const FSSpec& spec, UTCDateTime& time);
    // Gives the item the permission bits of mode (owner and group stay).
    static bool SetAttr(const FSRef& ref, mode_t mode);
    // Whether the item (a link as the link itself) carries the file
    // system's immutable flag; false where the flag can't be read.
    static bool IsLocked(const FSSpec& spec);

    // --- names and paths ---
    static bool GetName(const FSSpec& spec, char* name, std::size_t nameSize = kNameSize);
    static bool GetParent(const FSSpec& spec, FSSpec& parent);
    static bool GetRealPath(const FSRef& ref, char* buffer, std::size_t size);
    // The item's name as the file system's decomposed UTF-8 form.
    static bool GetRealFileName(const FSSpec& spec, char* name, std::size_t nameSize = kNameSize);
    // "Volume:folder/sub/item"; names that no longer fit are left out.
    static bool MakePath(const FSSpec& spec, char* buffer, std::size_t size);
    static bool MakePath(const FSRef& ref, char* buffer, std::size_t size);
    // Fills sPathInfo from the item (level 0) up to its volume's root.
    static bool MakeSplitPath(const FSRef& ref, int& count, bool namesOnly);
    // "Volume::name", the volume alone for its root; -1 gives the text of
    // "MsgDisksView", -2 the empty text. False for no location.
    static bool MakeMacPath(const FSSpec* spec, YString& out);

    // --- Unicode and text ---
    static bool UniStr255ToC(const HFSUniStr255& name, char* out, std::size_t outSize = kNameSize);
    static bool CToUniStr255(const char* text, HFSUniStr255& out);
    static bool PasToUniStr255(const unsigned char* pascalText, HFSUniStr255& out);
    // A remote UTF-8 name in its composed form (accents that come as
    // combining marks after their letters joined with them); a name that
    // is no UTF-8 is copied as it is. False when it does not fit.
    static bool GetUniFileName(const char* remoteName, char* out, std::size_t outSize = kNameSize);

    // --- dates (zero means unknown) ---
    static UTCDateTime FTimeToUTC(const FTIME_T& time);
    static std::int64_t UTCToLocSec(const UTCDateTime& time);
    static bool UTCDateTimeOK(const UTCDateTime& time);
    static UTCDateTime UTCFromUnixTime(std::int64_t seconds);
    static std::int64_t UnixTimeFromUTC(const UTCDateTime& time);
    // The local date; eight spaces when unknown. Answers 0 or an error code.
    static int UTCDateToString(const UTCDateTime& time, char* out, std::size_t outSize, int form);
    // The local time of day; eight (with seconds) or five spaces when unknown.
    static int UTCTimeToString(const UTCDateTime& time, char* out, std::size_t outSize, bool withSeconds);

    // --- files ---
    // Writes every byte; true only when all were written.
    static bool FSWrite(int fileRef, long count, const void* buffer, long* written = nullptr);
    // Empties the folder: deletes every item (folders first emptied), or
    // moves every item into target. The first item that can't be deleted is
    // stored in failed. A folder that can't be read (no target) is deleted
    // itself, and the result says whether that worked.
    static bool RemoveDirectory(const FSSpec& folder, FSSpec* failed = nullptr, const FSRef* target = nullptr);
    // One entry per mounted volume: the root's location, the name,
    // attributes folder and volume, the modification date.
    static bool GetAllMountedVolumes(CFileInfoList& list);
    // The mount table the volume list reads: the system's (empty path), or
    // a copy a test names, whose volumes are taken as they are (the root
    // is not added). Set it while no worker reads the volume list.
    static void SetMountTable(const std::string& mountInfoPath);
    // The mount point of the volume that holds the path ("/" at least).
    static std::string VolumeOf(const std::string& path);

    // --- primitives for the transfers ---
    // The location of a name inside a folder. Refuses names that could
    // leave the folder: empty, ".", "..", or holding "/".
    static bool MakeChildSpec(const FSSpec& folder, const char* fileName, FSSpec& out);
    static bool IsSafeName(const char* name);
    // Whether the item exists (a link counts as the link itself).
    static bool Exists(const FSSpec& spec, bool* isFolder = nullptr);
    // Whether the item is a regular file (a link counts as the link itself).
    static bool IsPlainFile(const FSSpec& spec);
    static bool MakeFSRef(const FSSpec& spec, FSRef& out);
    // Creates an empty file (never through a link); false when it exists.
    static bool CreateFile(const FSSpec& spec);
    static bool CreateFolder(const FSSpec& spec);
    // Opens a regular file (or a device such as /dev/null) for writing,
    // emptied, never through a link; -1 on failure. A FIFO or a socket is
    // refused at once (errno EINVAL or ENXIO), without waiting for anything.
    static int OpenForWriting(const FSSpec& spec);
    // Opens a regular file (through links) for reading; -1 on failure. A
    // FIFO, a device or a socket is refused at once (errno EINVAL), without
    // waiting for anything.
    static int OpenForReading(const FSSpec& spec);
    // Reads up to count bytes; the count read, 0 at the end, -1 on failure.
    static long FSRead(int fileRef, long count, void* buffer);
    static void CloseFile(int fileRef);
    // Deletes a file, a link or an empty folder.
    static bool DeleteItem(const FSSpec& spec);
    // Makes a new empty file for the bytes of a download of the file, in
    // the file's folder under a hidden name that shows it is partial
    // ("." + name + ".part", numbered when taken); false when none can be made.
    static bool CreatePartialFile(const FSSpec& file, FSSpec& out);
    // Moves an item to another name of the same volume, replacing a file of
    // that name in one step.
    static bool ReplaceItem(const FSSpec& from, const FSSpec& to);
    // Sets the modification time (seconds since 1970, UTC) of the item
    // itself (never through a link).
    static bool SetModificationTime(const FSSpec& spec, std::int64_t seconds);

    // --- the window's local operations ---
    // Result codes: done, a name that exists, access denied, any other failure.
    static constexpr int kNoErr = 0;
    static constexpr int kDupNameErr = -48;
    static constexpr int kAccessErr = -5000;
    static constexpr int kOtherErr = -36;
    // Whether a new name (the file system's bytes) names an item of the
    // folder itself: not empty, ".", "..", and without "/" or NUL.
    static bool IsSafeFileName(const std::string& fileName);
    // Renames the item inside its folder; an existing item of the new name
    // is never replaced (kDupNameErr). An unsafe name is kOtherErr.
    static int RenameItem(const FSSpec& spec, const std::string& newFileName, FSSpec* renamed = nullptr);
    // Makes a folder of that name in the folder (kDupNameErr when the name
    // exists). An unsafe name is kOtherErr.
    static int MakeFolder(const FSSpec& folder, const std::string& fileName, FSSpec* made = nullptr);
    // Resolves a symbolic link (fully); false when it is dangling or no link.
    static bool ResolveAlias(const FSSpec& spec, FSSpec& target, bool* isFolder = nullptr);
    // The names in the folder behind dirfd, without "." and "..", in
    // directory order from its start, at most limit of them. The descriptor
    // stays open and keeps its place.
    static bool ReadNamesAt(int dirfd, std::vector<std::string>& names, std::size_t limit = SIZE_MAX);
    // The items of a folder, without "." and "..", in directory order.
    static bool ReadFolder(const FSSpec& folder, std::vector<CatalogItem>& items);

    // --- walks by open folders (CMacFSFinder) ---
    // Opens the folder a walk starts in (a link to a folder is followed);
    // -1 on failure. Closed with CloseFile.
    static int OpenFolder(const FSSpec& folder);
    // Opens a sub-folder of an open folder, never through a link; -1 on failure.
    static int OpenFolderAt(int dirfd, const std::string& fileName);
    // The items of the open folder, each with its own attributes (links not
    // followed), in directory order; their locations lie in folderPath when
    // one is given. The descriptor stays open.
    static bool ReadItemsAt(int dirfd, std::vector<CatalogItem>& items, const std::string& folderPath = {});
    // Permission bits of an item of an open folder (links followed, as the
    // walk never hands one over), and of the open folder itself.
    static bool SetModeAt(int dirfd, const std::string& fileName, mode_t mode);
    static bool SetFolderMode(int dirfd, mode_t mode);
    // The device of an open folder; 0 when it can't be read.
    static dev_t DeviceOf(int dirfd);
    // Finder type and creator of a file (0 when none).
    static bool SetTypeCreator(const FSSpec& spec, std::uint32_t type, std::uint32_t creator);
    static bool GetTypeCreator(const FSSpec& spec, std::uint32_t& type, std::uint32_t& creator);
    // The user's folders: the XDG config folder, the Trash, and for
    // temporary items the program's private folder ("Brimfile" in
    // $XDG_RUNTIME_DIR, else in $XDG_CACHE_HOME), which must be a real folder
    // owned by us and is given mode 0700; no folder when it is anything else.
    static bool FindFolder(EFolderKind kind, bool create, FSSpec& out);
};

}   // namespace brimfile
