/*
 * Builds and copies listing entries so that each one owns its file location. The location sits
 * behind a unique_ptr, which cannot be copied, so the copy constructor and the assignment clone
 * the FSSpec and carry the other fields across one by one. A field added to the class has to be
 * added to both. A missing owner or group is stored as one space, while a missing name or
 * permission becomes the empty text.
 */
#include "brimfile/engine/FileInfoClass.h"

#include "brimfile/engine/CMacFS.h"

namespace brimfile {

FileInfoClass::FileInfoClass() : owner(" "), group(" ") {}

FileInfoClass::FileInfoClass(const char* n, std::uint64_t s, std::uint32_t a, const UTCDateTime* time, const char* o,
                             const char* g, const char* p)
    : name(n), attributes(a), size(s), owner(o ? o : " "), group(g ? g : " "), permission(p) {
    if (time) modTime = *time;
}

FileInfoClass::FileInfoClass(const char* n, std::uint64_t s, std::uint32_t a, const FTIME_T& time, const char* o,
                             const char* g, const char* p)
    : name(n), attributes(a), size(s), modTime(CMacFS::FTimeToUTC(time)), owner(o ? o : " "), group(g ? g : " "),
      permission(p) {}

FileInfoClass::FileInfoClass(const FSSpec* s, const char* n, std::uint64_t sz, std::uint32_t a, const UTCDateTime* time)
    : name(n), attributes(a), size(sz), owner(" "), group(" ") {
    SetInfo(s);
    if (time) modTime = *time;
}

FileInfoClass::FileInfoClass(const FileInfoClass& o)
    : rowLink(o.rowLink), spec(o.spec ? std::make_unique<FSSpec>(*o.spec) : nullptr), name(o.name),
      attributes(o.attributes), size(o.size), modTime(o.modTime), owner(o.owner), group(o.group),
      permission(o.permission) {}

FileInfoClass& FileInfoClass::operator=(const FileInfoClass& o) {
    if (this == &o) return *this;
    // The row pointer is copied as it is, so both entries then refer to the same row.
    rowLink = o.rowLink;
    SetInfo(o.spec.get());
    name = o.name;
    attributes = o.attributes;
    size = o.size;
    modTime = o.modTime;
    owner = o.owner;
    group = o.group;
    permission = o.permission;
    return *this;
}

// The new copy is made before the old location is released, so an entry's own Spec() may be passed
// in.
void FileInfoClass::SetInfo(const FSSpec* s) { spec = s ? std::make_unique<FSSpec>(*s) : nullptr; }

void FileInfoClass::SetTime(const FTIME_T& time) { modTime = CMacFS::FTimeToUTC(time); }

}   // namespace brimfile
