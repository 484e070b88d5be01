#include "foundation/tsyrandom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

using namespace tsylib;

namespace {

// The C library's own generator, with a private state, judges the maze
// generator: every seed, the zero and the high ones included, gives the same
// values.
TEST(TSYRandom31, MatchesTheCLibraryRandom)
{
    for (const uint32_t seed : {0u, 1u, 2u, 12345u, 1700000000u, 0x7fffffffu, 0x80000000u, 0xffffffffu}) {
        char state[128];
        random_data data{};
        ASSERT_EQ(initstate_r(seed, state, sizeof state, &data), 0);
        TSYRandom31 ours(seed);
        for (int i = 0; i < 20000; ++i) {
            int32_t theirs = 0;
            random_r(&data, &theirs);
            ASSERT_EQ(ours.next(), theirs) << "seed " << seed << " value " << i;
        }
    }
}

TEST(TSYRandom31, DiscardLeavesTheSameStateAsSingleDraws)
{
    for (const uint64_t count : {0ull, 1ull, 30ull, 31ull, 4095ull, 4096ull, 4097ull, 65537ull, 3000001ull}) {
        TSYRandom31 stepped(99);
        TSYRandom31 leapt(99);
        for (uint64_t i = 0; i < count; ++i)
            stepped.next();
        leapt.discard(count);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(leapt.next(), stepped.next()) << "after " << count;
    }
}

} // namespace
