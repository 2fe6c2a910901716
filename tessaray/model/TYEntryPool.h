// The entries a large listing makes at once, made in blocks of memory of
// their own (platform/core/BulkMemory.h) instead of one by one on the heap:
// memory a process never used costs a page fault per page, and on many
// machines (virtual ones above all) a fault costs far more than making the
// entry; a block comes in whole.
//
// A reader opens a Scope on its pool while it makes the entries of one
// listing; every rep made on that thread meanwhile (TYFileRep::newWithType)
// comes from the pool. The first kHeapEntries still come from the heap, so
// that a small listing, or a reload that keeps its entries, takes no block.
//
// Lifetimes stay those of the entries: each entry holds its block (a count
// in the block) until the entry and every weak reference to it are gone,
// wherever and on whatever thread that happens; the block goes back to the
// system when its last entry is gone and the pool has moved on from it. The
// pool itself lives only as long as its reader. A freed place in a block is
// not used again: the entries of one listing come and go together.
#pragma once

#include "platform/core/BulkMemory.h"
#include "platform/core/Object.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace tessaray {

class TYEntryPool {
public:
    // The first entries of a listing that come from the heap.
    static constexpr std::size_t kHeapEntries = 1024;

    // A block: this header at its start, then the entries.
    class Block {
    public:
        // A new block with the one hold of the pool that fills it; null when
        // the system has none.
        static Block* make();
        // Room for the bytes (aligned to align), held until release(); null
        // when the block has no room. The thread that fills the block only.
        void* take(std::size_t bytes, std::size_t align);
        bool hasRoom(std::size_t bytes) const { return static_cast<std::size_t>(end_ - next_) >= bytes + kSlack; }
        bool contains(const void* pointer) const {
            const auto* at = static_cast<const char*>(pointer);
            return at >= reinterpret_cast<const char*>(this) && at < end_;
        }
        // One hold less (any thread); the last one gives the block back.
        void release();

    private:
        // More than any alignment an entry asks for.
        static constexpr std::size_t kSlack = 64;
        Block(char* next, char* end) : next_(next), end_(end) {}
        std::atomic<std::size_t> holds_{1};
        char* next_;
        char* const end_;
    };

    // Where the reference counts of a shared entry go; the allocator of its
    // counts holds the block the entry lives in.
    template <class T> class Allocator {
    public:
        using value_type = T;
        explicit Allocator(Block* block) : block_(block) {}
        template <class U> Allocator(const Allocator<U>& other) : block_(other.block()) {}
        T* allocate(std::size_t n) {
            if (block_)
                if (void* room = block_->take(n * sizeof(T), alignof(T))) return static_cast<T*>(room);
            return std::allocator<T>().allocate(n);
        }
        void deallocate(T* pointer, std::size_t n) {
            if (block_ && block_->contains(pointer)) {
                platform::bulkRoomFreed(pointer, n * sizeof(T));
                block_->release();
            } else
                std::allocator<T>().deallocate(pointer, n);
        }
        Block* block() const { return block_; }
        template <class U> bool operator==(const Allocator<U>& other) const { return block_ == other.block(); }

    private:
        Block* block_;
    };

    // Where the nodes of a container of entries go (a folder's children):
    // into the pool of the scope open on this thread once its entries come
    // from blocks, else onto the heap. It holds nothing itself, so that any
    // container can take over, move or free any node, on any thread: each
    // node carries the block it lives in (null: the heap) just before it,
    // and holds that block as an entry does.
    template <class T> class NodeAllocator {
    public:
        using value_type = T;
        using is_always_equal = std::true_type;
        using propagate_on_container_move_assignment = std::true_type;
        NodeAllocator() = default;
        template <class U> NodeAllocator(const NodeAllocator<U>& /*other*/) {}
        T* allocate(std::size_t n) {
            static_assert(alignof(T) <= alignof(std::max_align_t));
            const std::size_t bytes = kNodeHeader + n * sizeof(T);
            if (n == 1)
                if (TYEntryPool* pool = current())
                    if (Block* block = pool->nodeBlockFor(bytes))
                        if (void* room = block->take(bytes, kNodeHeader)) return place(room, block);
            return place(::operator new(bytes), nullptr);
        }
        void deallocate(T* pointer, std::size_t n) {
            void* room = reinterpret_cast<char*>(pointer) - kNodeHeader;
            Block* block = *static_cast<Block**>(room);
            if (block) {
                platform::bulkRoomFreed(room, kNodeHeader + n * sizeof(T));
                block->release();
            } else
                ::operator delete(room);
        }
        template <class U> bool operator==(const NodeAllocator<U>& /*other*/) const { return true; }

    private:
        // Room for the block before the node, keeping the node aligned.
        static constexpr std::size_t kNodeHeader = alignof(T) > sizeof(void*) ? alignof(T) : sizeof(void*);
        static T* place(void* room, Block* block) {
            *static_cast<Block**>(room) = block;
            return reinterpret_cast<T*>(static_cast<char*>(room) + kNodeHeader);
        }
    };

    TYEntryPool() = default;
    // Gives up the pool's hold on the block it was filling.
    ~TYEntryPool();
    TYEntryPool(const TYEntryPool&) = delete;
    TYEntryPool& operator=(const TYEntryPool&) = delete;

    // While it is open, the entries made on this thread come from the pool.
    class Scope {
    public:
        explicit Scope(TYEntryPool& pool);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        TYEntryPool* previous_;
    };

    // A new shared T, from the pool of the scope open on this thread, else
    // from the heap.
    template <class T, class... Args> static platform::Ref<T> make(Args&&... args) {
        if (TYEntryPool* pool = current())
            if (Block* block = pool->blockFor(sizeof(T) + kCountsRoom))
                return std::allocate_shared<T>(Allocator<T>(block), std::forward<Args>(args)...);
        return platform::make<T>(std::forward<Args>(args)...);
    }

    // The pool of the scope open on this thread (null: none).
    static TYEntryPool* current();

private:
    // Room for the reference counts and the allocator beside the object.
    static constexpr std::size_t kCountsRoom = 64;
    // The block the next entry goes into; null while entries come from the
    // heap.
    Block* blockFor(std::size_t bytes);
    // The block the next node goes into: the one entries go into now (null
    // while they come from the heap).
    Block* nodeBlockFor(std::size_t bytes);
    // The block being filled, with room for the bytes (a fresh one when it
    // is full); null when the system has none.
    Block* blockWithRoom(std::size_t bytes);

    Block* block_ = nullptr;
    std::size_t made_ = 0;
    bool noBlocks_ = false;   // the system gave none: the heap from then on
};

}   // namespace tessaray
