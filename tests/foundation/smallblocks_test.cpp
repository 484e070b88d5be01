/*
 * Tests a pool of small memory blocks and a vector of objects. The pool part tags the bytes of
 * blocks and compares live-block and slab counts as blocks come back; a block is released with the
 * size it was asked for. The vector part grows, erases and swaps instrumented elements, whose
 * values show the order and whose shared counter shows that none is lost or left behind.
 */
#include "foundation/smallblocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

using namespace tsylib;

TEST(SmallBlockPool, BlocksDoNotOverlapAndKeepTheirBytes)
{
    // Sizes on both sides of each step, the largest pooled size and beyond;
    // enough blocks of each to fill several slabs.
    const std::vector<std::size_t> sizes = {1, 7, 8, 9, 16, 24, 31, 32, 33, 56, 96, 255, 256, 257, 1000};
    SmallBlockPool pool(1024);
    std::vector<std::pair<unsigned char*, std::size_t>> blocks;
    for (int round = 0; round < 40; ++round) {
        for (const std::size_t size : sizes) {
            auto* block = static_cast<unsigned char*>(pool.allocate(size));
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 8, 0u) << size;
            // The tag is the low byte of the block's index, so block 256 gets the tag of block 0
            // again. Blocks of one size from neighbouring rounds are 15 indexes apart, so an
            // overlap between them changes a tag.
            std::memset(block, static_cast<int>(blocks.size() & 0xFF), size);
            blocks.emplace_back(block, size);
        }
    }
    // Checked only once the last block is filled, so that a later fill reaching into an earlier
    // block shows.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto [block, size] = blocks[i];
        for (std::size_t j = 0; j < size; ++j)
            ASSERT_EQ(block[j], static_cast<unsigned char>(i & 0xFF)) << "block " << i << " size " << size;
    }
    for (const auto& [block, size] : blocks)
        pool.release(block, size);
}

TEST(SmallBlockPool, ReusesGivenBackBlocksAndLetsGoOfSlabsWhenEmpty)
{
    SmallBlockPool pool(1024);
    void* a = pool.allocate(32);
    void* b = pool.allocate(32);
    EXPECT_EQ(pool.liveBlocks(), 2u);
    EXPECT_EQ(pool.slabCount(), 1u);
    pool.release(a, 32);
    // The same size takes the block that came back, another size does not.
    void* c = pool.allocate(40);
    EXPECT_NE(c, a);
    // 30 bytes fall into the same step as 32, so this request gets the block that the 40 bytes
    // left alone.
    void* d = pool.allocate(30);
    EXPECT_EQ(d, a);
    // A large block is no pooled block.
    void* big = pool.allocate(4096);
    // These are b, c and d.
    EXPECT_EQ(pool.liveBlocks(), 3u);
    pool.release(big, 4096);
    pool.release(b, 32);
    pool.release(c, 40);
    // d is still out, and one live block is enough to keep a slab.
    EXPECT_NE(pool.slabCount(), 0u);
    pool.release(d, 30);
    EXPECT_EQ(pool.liveBlocks(), 0u);
    EXPECT_EQ(pool.slabCount(), 0u);
    // Still usable afterwards.
    void* again = pool.allocate(32);
    EXPECT_EQ(pool.slabCount(), 1u);
    pool.release(again, 32);
    pool.release(nullptr, 32);
}

namespace {

// Counts the live instances, so a vector that loses or doubles one shows.
struct Tracked {
    static int live;
    int value;
    explicit Tracked(int v) : value(v) { ++live; }
    // A moved-from object still counts as live until its destructor runs, and its -1 shows if it
    // is ever read as an element.
    Tracked(Tracked&& other) noexcept : value(other.value) { ++live; other.value = -1; }
    Tracked& operator=(Tracked&& other) noexcept
    {
        // Assignment creates no object, so the counter stays. Moving an element onto itself would
        // leave -1 behind.
        value = other.value;
        other.value = -1;
        return *this;
    }
    ~Tracked() { --live; }
};
int Tracked::live = 0;

std::vector<int> valuesOf(const ObjectVector<Tracked>& v)
{
    std::vector<int> values;
    for (const Tracked& t : v)
        values.push_back(t.value);
    return values;
}

} // namespace

TEST(ObjectVector, GrowsErasesAndSwapsWithoutLosingElements)
{
    const auto range = [](int from, int to) {
        std::vector<int> values;
        for (int i = from; i < to; ++i)
            values.push_back(i);
        return values;
    };
    struct Case {
        int count;
        std::vector<int> eraseAt;  // positions, one after the other
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {0, {}, {}},
        {1, {0}, {}},
        {5, {0}, {1, 2, 3, 4}},
        {5, {4}, {0, 1, 2, 3}},
        {5, {2, 2}, {0, 1, 4}},
        {40, {39, 0}, range(1, 39)},  // through several blocks
    };
    for (const auto& c : cases) {
        {
            ObjectVector<Tracked> v;
            for (int i = 0; i < c.count; ++i)
                EXPECT_EQ(v.emplace_back(i).value, i);
            EXPECT_EQ(v.size(), static_cast<std::size_t>(c.count));
            EXPECT_GE(v.capacity(), v.size());
            for (const int at : c.eraseAt) {
                const std::size_t before = v.size();
                // The result stands at the element that followed the erased one. For the last
                // element, as with position 4 of 5, that is the new end.
                EXPECT_EQ(v.erase(v.begin() + at), v.begin() + at);
                EXPECT_EQ(v.size(), before - 1);
            }
            EXPECT_EQ(valuesOf(v), c.expected);
            EXPECT_EQ(Tracked::live, static_cast<int>(c.expected.size()));

            ObjectVector<Tracked> other;
            other.reserve(3);
            EXPECT_EQ(other.capacity(), 3u);
            other.emplace_back(7);
            v.swap(other);
            EXPECT_EQ(valuesOf(v), std::vector<int>{7});
            EXPECT_EQ(valuesOf(other), c.expected);
            other.clear();
            EXPECT_TRUE(other.empty());
            // Only the 7 now held by v is left.
            EXPECT_EQ(Tracked::live, 1);
        }
        EXPECT_EQ(Tracked::live, 0);
    }
}
