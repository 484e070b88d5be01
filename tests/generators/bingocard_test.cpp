#include "quorbel/bingocard.h"

#include "support/pdfsupport.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

using namespace tsylib;

namespace {

std::string printed(BingoCard& card)
{
    std::ostringstream out;
    card.print(out);
    return out.str();
}

struct ExampleCard {
    uint32_t seed;
    const char* text;
};

// The documented cards: a card is the same for a seed only with exactly the
// documented generator, so these pin it down.
const ExampleCard examples[] = {
    {1, "B  I  N  G  O\n"
        "==============\n"
        "11 16 39 58 62 \n"
        " 7 20 32 55 70 \n"
        "14 21 FS 60 73 \n"
        " 5 29 31 49 64 \n"
        " 1 25 41 51 74 \n"},
    {2, "B  I  N  G  O\n"
        "==============\n"
        "13 24 43 60 72 \n"
        " 9 18 42 47 74 \n"
        "10 23 FS 52 68 \n"
        "14 26 35 55 64 \n"
        " 5 21 33 57 61 \n"},
    {12345, "B  I  N  G  O\n"
            "==============\n"
            " 7 30 34 47 70 \n"
            " 2 22 44 58 64 \n"
            "11 19 FS 51 72 \n"
            "12 18 31 46 61 \n"
            " 4 29 40 52 65 \n"},
};

TEST(BingoCard, DocumentedCards)
{
    for (const auto& example : examples) {
        BingoCard card(example.seed);
        EXPECT_EQ(printed(card), example.text) << "seed " << example.seed;
        EXPECT_EQ(card.cardSeed, example.seed);
        // Whatever was drawn before, the seed alone decides.
        BingoCard other(777);
        other.generate(example.seed);
        EXPECT_EQ(printed(other), example.text);
    }
    BingoCard card(1);
    EXPECT_EQ(card.numbers[2][2], 45) << "the hidden centre is drawn like every other cell";
}

TEST(BingoCard, EveryColumnHoldsFiveNumbersOfItsRange)
{
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        BingoCard card(seed);
        for (int column = 0; column < 5; ++column) {
            std::set<int32_t> seen;
            for (int row = 0; row < 5; ++row) {
                const int32_t n = card.numbers[row][column];
                ASSERT_GE(n, 15 * column + 1) << "seed " << seed;
                ASSERT_LE(n, 15 * column + 15) << "seed " << seed;
                seen.insert(n);
            }
            ASSERT_EQ(seen.size(), 5u) << "seed " << seed << " column " << column;
        }
    }
}

TEST(BingoCard, NextSeedComesFromTheClockAndTheGenerator)
{
    tsytest::FixedClock clock(1700000000);
    tsytest::ScopedClock installed(&clock);
    BingoCard card(12345);
    const uint32_t first = card.nextSeed;
    EXPECT_LT(first, 32767u);
    // The generator stands 27 values after the card's seed: one discarded by
    // seeding, 25 numbers, one for nextSeed.
    TSYRandom reference(12345);
    int32_t last = 0;
    for (int i = 0; i < 26; ++i)
        last = reference.next();
    EXPECT_EQ(first, (1700000000u + static_cast<uint32_t>(last)) % 32767u);
    EXPECT_EQ(card.random.next(), reference.next());

    clock.when += 5;
    card.generate(12345);
    EXPECT_EQ(card.nextSeed, (first + 5) % 32767u);

    // Seed 0 draws from nextSeed.
    const uint32_t pending = card.nextSeed;
    card.generate(0);
    EXPECT_EQ(card.cardSeed, pending);
    BingoCard same(pending);
    EXPECT_EQ(printed(card), printed(same));

    // A card made with the seed 0 is drawn from 0.
    BingoCard zero(0);
    EXPECT_EQ(zero.cardSeed, 0u);
}

} // namespace
