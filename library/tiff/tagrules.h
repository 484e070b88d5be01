// The field types and counts a page's tags may have. The tags whose values
// decide a page's filter, size, layout or colours are read only when their
// entry holds what the TIFF format gives them, so a value of the wrong kind is
// never taken for another (the first byte of an ASCII Compression read as an
// LZW code, four widths read as one):
// - values: unsigned 16-bit or 32-bit integers, stored as SHORT or LONG (BYTE
//   and the signed types are taken too when the value fits, as common readers
//   take them); the resolutions any number;
// - count: one value; one per sample (a single value stands for every sample,
//   and the samples a page has must all have the same); one per strip or tile
//   the page needs (more are never read); or a whole palette of 3 x 2^bits
//   values (palette pages only).
// The rules are one table, checked in its order, so a count may use values
// already checked. Tags a page does not have are not the rules' business.
#pragma once

namespace tsylib {

class TiffIfd;

// ETiffError "Can't read <name> tag: <why>" for the first tag of the page
// that breaks its rule; nothing when every tag keeps its rule.
void checkTagRules(const TiffIfd& ifd);

} // namespace tsylib
