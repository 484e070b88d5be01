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
            std::memset(block, static_cast<int>(blocks.size() & 0xFF), size);
            blocks.emplace_back(block, size);
        }
    }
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
    void* d = pool.allocate(30);
    EXPECT_EQ(d, a);
    // A large block is no pooled block.
    void* big = pool.allocate(4096);
    EXPECT_EQ(pool.liveBlocks(), 3u);
    pool.release(big, 4096);
    pool.release(b, 32);
    pool.release(c, 40);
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
