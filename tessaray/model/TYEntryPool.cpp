/*
 * Carves the memory for shared entries and container nodes out of large blocks while a Scope is
 * open on the thread. The first entries are merely counted and sent to the heap; later ones go to
 * the block being filled, and a fresh block replaces it when room runs out. The pool has one hold
 * on that block and each successful take adds another, so whichever holder releases last destroys
 * the header and returns the memory.
 */
#include "tessaray/model/TYEntryPool.h"

#include "platform/core/BulkMemory.h"

#include <cstdint>
#include <new>

namespace tessaray {

namespace {

thread_local TYEntryPool* openPool = nullptr;

// The room the header takes at the start of a block.
constexpr std::size_t kHeaderRoom = 64;

}   // namespace

TYEntryPool::Block* TYEntryPool::Block::make() {
    static_assert(sizeof(Block) <= kHeaderRoom);
    auto* memory = static_cast<char*>(platform::takeBulkBlock());
    if (!memory) return nullptr;
    platform::bulkRoomFreed(memory + kHeaderRoom, platform::kBulkBlockSize - kHeaderRoom);
    return ::new (memory) Block(memory + kHeaderRoom, memory + platform::kBulkBlockSize);
}

void* TYEntryPool::Block::take(std::size_t bytes, std::size_t align) {
    const auto at = reinterpret_cast<std::uintptr_t>(next_);
    // Rounds up to a multiple of align, which must be a power of two: address 0x1009 with align 16
    // becomes 0x1010, so room starts 7 bytes on.
    const std::uintptr_t aligned = (at + align - 1) & ~(std::uintptr_t{align} - 1);
    char* room = next_ + (aligned - at);
    if (room > end_ || static_cast<std::size_t>(end_ - room) < bytes) return nullptr;
    next_ = room + bytes;
    platform::bulkRoomInUse(room, bytes);
    holds_.fetch_add(1, std::memory_order_relaxed);
    return room;
}

void TYEntryPool::Block::release() {
    if (holds_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    this->~Block();
    platform::giveBackBulkBlock(this);
}

TYEntryPool::~TYEntryPool() {
    if (block_) block_->release();
}

TYEntryPool::Block* TYEntryPool::blockFor(std::size_t bytes) {
    if (made_ < kHeapEntries || noBlocks_) {
        ++made_;
        return nullptr;
    }
    ++made_;
    return blockWithRoom(bytes);
}

TYEntryPool::Block* TYEntryPool::nodeBlockFor(std::size_t bytes) {
    // The entry was counted before its node is made, hence <=: after the 1024th heap entry made_
    // is 1024 and its node goes to the heap too.
    if (made_ <= kHeapEntries || noBlocks_) return nullptr;
    return blockWithRoom(bytes);
}

TYEntryPool::Block* TYEntryPool::blockWithRoom(std::size_t bytes) {
    if (bytes + kHeaderRoom > platform::kBulkBlockSize / 4) return nullptr;   // no entry is that large
    if (block_ && block_->hasRoom(bytes)) return block_;
    Block* fresh = Block::make();
    if (!fresh) {
        noBlocks_ = true;
        return nullptr;
    }
    if (block_) block_->release();
    block_ = fresh;
    return block_;
}

TYEntryPool* TYEntryPool::current() { return openPool; }

TYEntryPool::Scope::Scope(TYEntryPool& pool) : previous_(openPool) { openPool = &pool; }

TYEntryPool::Scope::~Scope() { openPool = previous_; }

}   // namespace tessaray
