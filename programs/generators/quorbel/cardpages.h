// The pages of the bingo program: one page of cards per call, laid out on the
// settings' paper as the cards-per-page grid says, each card with its own
// seed and the colours of the settings' lists, then its contents compressed
// when the settings ask for it.
#pragma once

#include <cstdint>

namespace tsylib {

class BingoBase;
class IPdfDict;

// Adds one page of settings.cardsPerPage cards to settings.document and
// returns it. The first card is top left, the rest fill the grid left to
// right, then downwards. Card i takes entry i mod n of each colour list (the
// lists restart on every page; an empty list sets no colour). Each card is
// drawn from the page seed, which then steps on: sequential seeds count up,
// skipping 0 (32766 is followed by 1); random ones are the next value of the
// card's generator. A seed of 0 on entry is first replaced by the time in
// seconds modulo 32767. settings.seed becomes the last card's nextSeed.
// Margins that leave no room throw before the page is added.
IPdfDict* addCardPage(BingoBase& settings, uint32_t& seed);

// Flate-compresses (level 9) the page's content streams when the settings
// ask for compression; a null page does nothing.
void compressPageContents(BingoBase& settings, IPdfDict* page);

} // namespace tsylib
