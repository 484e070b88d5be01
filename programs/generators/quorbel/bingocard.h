// One 5 by 5 bingo card: its numbers, the seed they were drawn from and the
// seed the next unseeded drawing will use. Column c holds five different
// numbers of 15c + 1 to 15c + 15 (B 1-15, I 16-30, N 31-45, G 46-60, O
// 61-75), in the order drawn, row 0 first. The centre number is drawn like the
// others but never shown. One seed gives one card on every system: the card
// owns its generator, which reproduces the card format's run-time generator.
#pragma once

#include "foundation/tsyrandom.h"

#include <cstdint>
#include <iosfwd>

namespace tsylib {

class BingoCard {
public:
    // Sets nextSeed to the seed, then draws the card from it (a seed of 0
    // draws from 0).
    explicit BingoCard(uint32_t seed);
    virtual ~BingoCard() = default;

    // Draws all 25 numbers from the seed, or from nextSeed when the seed is 0;
    // that seed becomes cardSeed. nextSeed becomes (now + the next generator
    // value) modulo 32767, the time read from the library's clock.
    void generate(uint32_t seed);

    // The text form: "B  I  N  G  O", 14 '=', then five rows of three
    // characters a cell (the number right-aligned in two, then a blank), the
    // centre shown as "FS ".
    virtual void print(std::ostream& out);

    uint32_t nextSeed = 0;
    int32_t numbers[5][5] = {};  // [row][column]
    uint32_t cardSeed = 0;

    // Seeded with cardSeed by generate and left 27 values on (one discarded by
    // seeding, 25 numbers, one for nextSeed): the card pages draw the next
    // random seed from here, so a page follows from its first seed alone.
    TSYRandom random;
};

} // namespace tsylib
