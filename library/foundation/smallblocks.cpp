#include "foundation/smallblocks.h"

#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace tsylib {

SmallBlockPool::SmallBlockPool(std::size_t slab)
    : slabBytes(slab < largestBlock ? largestBlock : slab)
{
    // Slabs are mapped in whole pages.
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::size_t step = page > 0 ? static_cast<std::size_t>(page) : 4096;
    slabBytes = (slabBytes + step - 1) / step * step;
}

SmallBlockPool::~SmallBlockPool()
{
    releaseSlabs();
}

void* SmallBlockPool::allocate(std::size_t bytes)
{
    if (bytes == 0)
        bytes = 1;
    if (bytes > largestBlock)
        return ::operator new(bytes);
    const std::size_t c = classOf(bytes);
    const std::size_t size = (c + 1) * granule;
    std::lock_guard<std::mutex> guard(lock);
    void* block;
    if (FreeBlock* head = freeBlocks[c]) {
        freeBlocks[c] = head->next;
        block = head;
    } else {
        if (static_cast<std::size_t>(cursorEnd[c] - cursor[c]) < size) {
            // Room first, so the mapping below is never left without an owner; the
            // list grows by doubling, not by one pointer per slab.
            if (slabs.size() == slabs.capacity())
                slabs.reserve(slabs.empty() ? 16 : slabs.size() * 2);
            void* fresh = ::mmap(nullptr, slabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (fresh == MAP_FAILED)
                throw std::bad_alloc();
            char* slab = static_cast<char*>(fresh);
            slabs.push_back(slab);
            cursor[c] = slab;
            cursorEnd[c] = slab + (slabBytes / size) * size;
        }
        block = cursor[c];
        cursor[c] += size;
    }
    ++live;
    return block;
}

void SmallBlockPool::release(void* block, std::size_t bytes) noexcept
{
    if (!block)
        return;
    if (bytes == 0)
        bytes = 1;
    if (bytes > largestBlock) {
        ::operator delete(block);
        return;
    }
    const std::size_t c = classOf(bytes);
    std::lock_guard<std::mutex> guard(lock);
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = freeBlocks[c];
    freeBlocks[c] = freed;
    if (--live == 0)
        releaseSlabs();
}

std::size_t SmallBlockPool::liveBlocks() const
{
    std::lock_guard<std::mutex> guard(lock);
    return live;
}

std::size_t SmallBlockPool::slabCount() const
{
    std::lock_guard<std::mutex> guard(lock);
    return slabs.size();
}

void SmallBlockPool::releaseSlabs() noexcept
{
    for (char* slab : slabs)
        ::munmap(slab, slabBytes);
    std::vector<char*>().swap(slabs);
    freeBlocks.fill(nullptr);
    cursor.fill(nullptr);
    cursorEnd.fill(nullptr);
}

SmallBlockPool& objectPool()
{
    static SmallBlockPool* pool = new SmallBlockPool;
    return *pool;
}

} // namespace tsylib

namespace tsylib {

// Under the address sanitizer every object keeps a heap block of its own, so
// that misuse of one is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define TSY_OBJECTS_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TSY_OBJECTS_ON_HEAP 1
#endif
#endif

void* allocateObjectBlock(std::size_t bytes)
{
#ifdef TSY_OBJECTS_ON_HEAP
    return ::operator new(bytes);
#else
    return objectPool().allocate(bytes);
#endif
}

void releaseObjectBlock(void* block, std::size_t bytes) noexcept
{
#ifdef TSY_OBJECTS_ON_HEAP
    (void)bytes;
    ::operator delete(block);
#else
    objectPool().release(block, bytes);
#endif
}

} // namespace tsylib
