/*
 * Draws the numbers of a card from a seeded generator and prints them as text. The constructor
 * draws a first card at once; a later generate replaces the numbers and cardSeed, and picks the
 * seed that a following generate(0) falls back on.
 */
#include "quorbel/bingocard.h"

#include "pdf/pdfdate.h"

#include <iomanip>
#include <ostream>

namespace tsylib {

BingoCard::BingoCard(uint32_t seed) : nextSeed(seed)
{
    generate(seed);
}

void BingoCard::generate(uint32_t seed)
{
    for (auto& row : numbers)
        for (int32_t& number : row)
            number = 0;
    const uint32_t s = seed != 0 ? seed : nextSeed;
    random.seed(s);
    cardSeed = s;

    for (int32_t column = 0; column < 5; ++column) {
        int32_t pool[15];
        for (int32_t i = 0; i < 15; ++i)
            pool[i] = 15 * column + i + 1;
        for (int32_t row = 0; row < 5; ++row) {
            // The (n + 1)-th number not yet taken.
            int32_t left = random.next() % (15 - row);
            int32_t i = 0;
            // A taken entry is 0 and is stepped over without using up the count, as the left side
            // of || is tested first. In column 1, a count of 3 takes pool[3], which is 19; a
            // second count of 3 passes 16, 17, 18 and the hole, and takes 20.
            while (pool[i] == 0 || left-- > 0)
                ++i;
            numbers[row][column] = pool[i];
            pool[i] = 0;
        }
    }

    const auto now = static_cast<uint32_t>(currentClock().now());
    nextSeed = (now + static_cast<uint32_t>(random.next())) % 32767u;
}

void BingoCard::print(std::ostream& out)
{
    out << "B  I  N  G  O" << std::endl;
    out << "==============" << std::endl;
    for (int32_t row = 0; row < 5; ++row) {
        for (int32_t column = 0; column < 5; ++column) {
            // The width holds for the next output only, so it pads the number and not the blank
            // after it.
            out << std::setw(2);
            if (row == 2 && column == 2)
                out << "FS ";
            else
                out << numbers[row][column] << " ";
        }
        out << std::endl;
    }
}

} // namespace tsylib
