// Memory for many small objects made together (the entries of a large
// listing): blocks taken from the system whole, so that their pages come in
// at once instead of one page fault per page. Where the system gives huge
// pages a block is one of them; else its pages are filled in by one call;
// a system that can do neither touches them one by one as usual.
//
// Under the address sanitizer a block comes from the heap, so that the leak
// checker sees what the objects in it hold (and a block nothing reaches is
// reported as a leak), and room in it that is not in use is marked so that a
// use of a freed object is reported.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define TY_BULK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TY_BULK_CHECKED 1
#endif
#endif

#ifdef TY_BULK_CHECKED
#include <sanitizer/asan_interface.h>
#endif

namespace platform {

// The size of every block (a huge page on x86-64 and arm64); a block is
// aligned to it.
inline constexpr std::size_t kBulkBlockSize = std::size_t{2} << 20;

// A new block of kBulkBlockSize bytes, zero-filled; null when the system
// has no memory to give.
void* takeBulkBlock();
// Gives a block from takeBulkBlock back (null: nothing).
void giveBackBulkBlock(void* block);

// Room of a block given to an object, and given up again (checked builds
// only; nothing otherwise).
inline void bulkRoomInUse([[maybe_unused]] void* room, [[maybe_unused]] std::size_t size) {
#ifdef TY_BULK_CHECKED
    ASAN_UNPOISON_MEMORY_REGION(room, size);
#endif
}
inline void bulkRoomFreed([[maybe_unused]] void* room, [[maybe_unused]] std::size_t size) {
#ifdef TY_BULK_CHECKED
    ASAN_POISON_MEMORY_REGION(room, size);
#endif
}

}   // namespace platform
