// Blocks of a few fixed sizes for the many small objects a document is made
// of. A general-purpose heap adds a header to every block and rounds it up to
// 16 bytes, which costs a page of a large document a sixth of its memory;
// here blocks are cut from larger slabs in steps of 8 bytes. Blocks larger
// than largestBlock come from the ordinary heap. The slabs are mapped from
// the system, not taken from the heap: a slab taken while short-lived blocks
// (a page's compressor state, its stream) sit at the heap's top would leave
// them a hole that only blocks of their size fill again. When the last block
// is given back, every slab goes back to the system.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tsylib {

class SmallBlockPool {
public:
    static constexpr std::size_t granule = 8;
    static constexpr std::size_t largestBlock = 256;

    // slabBytes is rounded up to whole pages.
    explicit SmallBlockPool(std::size_t slabBytes = 16 * 1024);
    ~SmallBlockPool();
    SmallBlockPool(const SmallBlockPool&) = delete;
    SmallBlockPool& operator=(const SmallBlockPool&) = delete;

    // A block of at least `bytes` bytes, aligned for any object of that size
    // up to 8-byte alignment. Throws std::bad_alloc.
    void* allocate(std::size_t bytes);
    // Gives back a block; `bytes` must be what it was allocated with.
    void release(void* block, std::size_t bytes) noexcept;

    // Blocks handed out and not given back, and slabs held.
    std::size_t liveBlocks() const;
    std::size_t slabCount() const;

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    static constexpr std::size_t classCount = largestBlock / granule;

    static std::size_t classOf(std::size_t bytes) { return (bytes + granule - 1) / granule - 1; }
    void releaseSlabs() noexcept;

    mutable std::mutex lock;
    std::size_t slabBytes;
    std::array<FreeBlock*, classCount> freeBlocks{};
    // Unused tail of the newest slab of each size.
    std::array<char*, classCount> cursor{};
    std::array<char*, classCount> cursorEnd{};
    std::vector<char*> slabs;
    std::size_t live = 0;
};

// The pool behind the PDF object model; never destroyed, so objects that
// outlive static destruction can still be freed.
SmallBlockPool& objectPool();

// Blocks for the object model: from objectPool, or from the ordinary heap
// under the address sanitizer, so that it still sees every object.
void* allocateObjectBlock(std::size_t bytes);
void releaseObjectBlock(void* block, std::size_t bytes) noexcept;

// Standard allocator over allocateObjectBlock, for the element blocks of
// small containers.
template <class T>
class ObjectAllocator {
public:
    using value_type = T;
    static_assert(alignof(T) <= SmallBlockPool::granule, "pool blocks are 8-byte aligned");

    ObjectAllocator() noexcept = default;
    template <class U>
    ObjectAllocator(const ObjectAllocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(allocateObjectBlock(n * sizeof(T)));
    }
    void deallocate(T* block, std::size_t n) noexcept { releaseObjectBlock(block, n * sizeof(T)); }

    template <class U>
    bool operator==(const ObjectAllocator<U>&) const noexcept { return true; }
};

// A vector in 16 bytes (the block and two 32-bit counts) whose block comes
// from allocateObjectBlock: the object model's arrays and dictionaries hold
// one each, and a page holds a handful of them. Elements must move without
// throwing. Grows by doubling unless the caller reserves.
template <class T>
class ObjectVector {
public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    ObjectVector() noexcept = default;
    ~ObjectVector()
    {
        clear();
        releaseBlock();
    }
    ObjectVector(const ObjectVector&) = delete;
    ObjectVector& operator=(const ObjectVector&) = delete;

    std::size_t size() const noexcept { return count; }
    std::size_t capacity() const noexcept { return room; }
    bool empty() const noexcept { return count == 0; }
    T* begin() noexcept { return items; }
    T* end() noexcept { return items + count; }
    const T* begin() const noexcept { return items; }
    const T* end() const noexcept { return items + count; }
    T& operator[](std::size_t i) noexcept { return items[i]; }
    const T& operator[](std::size_t i) const noexcept { return items[i]; }
    T& front() noexcept { return items[0]; }
    const T& front() const noexcept { return items[0]; }

    void reserve(std::size_t wanted)
    {
        if (wanted <= room)
            return;
        if (wanted > UINT32_MAX)
            throw std::length_error("object vector too long");
        T* fresh = ObjectAllocator<T>().allocate(wanted);
        for (uint32_t i = 0; i < count; ++i) {
            ::new (static_cast<void*>(fresh + i)) T(std::move(items[i]));
            items[i].~T();
        }
        releaseBlock();
        items = fresh;
        room = static_cast<uint32_t>(wanted);
    }

    template <class... Args>
    T& emplace_back(Args&&... args)
    {
        if (count == room)
            reserve(room == 0 ? 1 : std::size_t{room} * 2);
        T* slot = ::new (static_cast<void*>(items + count)) T(std::forward<Args>(args)...);
        ++count;
        return *slot;
    }
    void push_back(const T& value) { emplace_back(value); }

    // Takes out the element at the position; the ones behind move up.
    T* erase(const T* at)
    {
        T* position = items + (at - items);
        for (T* p = position; p + 1 < end(); ++p)
            *p = std::move(p[1]);
        items[count - 1].~T();
        --count;
        return position;
    }

    void clear() noexcept
    {
        for (uint32_t i = 0; i < count; ++i)
            items[i].~T();
        count = 0;
    }

    void swap(ObjectVector& other) noexcept
    {
        std::swap(items, other.items);
        std::swap(count, other.count);
        std::swap(room, other.room);
    }

private:
    void releaseBlock() noexcept
    {
        if (items)
            ObjectAllocator<T>().deallocate(items, room);
        items = nullptr;
        room = 0;
    }

    T* items = nullptr;
    uint32_t count = 0;
    uint32_t room = 0;
};

} // namespace tsylib
