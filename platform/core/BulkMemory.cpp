#include "platform/core/BulkMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>

// Linux 5.14 and later; older kernels answer EINVAL and the pages come in on
// first touch.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace platform {

#ifdef TY_BULK_CHECKED

void* takeBulkBlock() {
    void* block = ::operator new(kBulkBlockSize, std::align_val_t(kBulkBlockSize), std::nothrow);
    if (block) std::memset(block, 0, kBulkBlockSize);
    return block;
}

void giveBackBulkBlock(void* block) {
    if (block) ::operator delete(block, std::align_val_t(kBulkBlockSize));
}

#else

void* takeBulkBlock() {
    // Twice the size, then the ends cut off: what stays is aligned to the
    // block size, as a huge page must be.
    const std::size_t span = 2 * kBulkBlockSize;
    void* mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kBulkBlockSize - 1) & ~(std::uintptr_t{kBulkBlockSize} - 1);
    if (aligned > start) ::munmap(mapped, aligned - start);
    const std::uintptr_t tail = aligned + kBulkBlockSize;
    if (start + span > tail) ::munmap(reinterpret_cast<void*>(tail), start + span - tail);
    void* block = reinterpret_cast<void*>(aligned);
    // Both are requests: a system without huge pages, or one that cannot
    // fill the pages in now, still gives zero-filled pages on first touch.
    (void)::madvise(block, kBulkBlockSize, MADV_HUGEPAGE);
    (void)::madvise(block, kBulkBlockSize, MADV_POPULATE_WRITE);
    return block;
}

void giveBackBulkBlock(void* block) {
    if (block) ::munmap(block, kBulkBlockSize);
}

#endif

}   // namespace platform
