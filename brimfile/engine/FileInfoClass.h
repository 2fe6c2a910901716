// One entry of a local or remote listing. Entries are shared between lists
// and the window's rows by counted references (FileInfoRef).
#pragma once

#include "brimfile/engine/MacFSTypes.h"
#include "brimfile/engine/YString.h"

#include <cstdint>
#include <memory>

namespace brimfile {

enum EFileAttributes : std::uint32_t {
    kAttrFolder = 0x4,            // folder (also a link whose target is a folder)
    kAttrVolume = 0x40,           // volume
    kAttrLink = 0x80,             // alias (local) or symbolic link (remote)
    kAttrLinkUnchecked = 0x100,   // remote link whose target was not examined
};

// The transfer type of a transfer command (FtpCommand.h).
enum ETransferType : std::uint32_t {
    kTransferAuto = 1,
    kTransferBinary = 2,
    kTransferASCII = 3,
};

class FileInfoClass {
public:
    // An empty entry: no file location, owner and group " ".
    FileInfoClass();
    // A remote item; null texts and time take their defaults.
    FileInfoClass(const char* name, std::uint64_t size, std::uint32_t attributes, const UTCDateTime* time,
                  const char* owner = nullptr, const char* group = nullptr, const char* permission = nullptr);
    // A remote item with a listing's broken-down time.
    FileInfoClass(const char* name, std::uint64_t size, std::uint32_t attributes, const FTIME_T& time,
                  const char* owner = nullptr, const char* group = nullptr, const char* permission = nullptr);
    // A local item; its location is copied (null: none).
    FileInfoClass(const FSSpec* spec, const char* name, std::uint64_t size, std::uint32_t attributes,
                  const UTCDateTime* time);
    FileInfoClass(const FileInfoClass& other);
    FileInfoClass& operator=(const FileInfoClass& other);
    ~FileInfoClass() = default;

    // Replaces the owned file location with a copy (null: none).
    void SetInfo(const FSSpec* spec);
    void SetTime(const FTIME_T& time);

    const FSSpec* Spec() const { return spec.get(); }
    bool IsFolder() const { return (attributes & kAttrFolder) != 0; }
    bool IsLink() const { return (attributes & kAttrLink) != 0; }

    // Reserved for the window side (its list row); the engine never reads it.
    void* rowLink = nullptr;
    std::unique_ptr<FSSpec> spec;
    YString name;
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;   // bytes
    UTCDateTime modTime;      // all zero: unknown
    YString owner;
    YString group;
    YString permission;   // the listing's permission column, or empty
};

using FileInfoRef = std::shared_ptr<FileInfoClass>;

}   // namespace brimfile
