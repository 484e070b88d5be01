// Which sound files the completion sound plays: plain PCM WAV files whose
// sound data is wholly there. The player's loader waits for ever on a file
// that ends early (and then blocks the program's end), so a file is checked
// before it reaches the player.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tsylib::gui {

// How much of a file's start the check reads.
inline constexpr size_t soundHeadSize = 65536;

// True for the start of a file of `fileSize` bytes that is a RIFF "WAVE" file
// whose "fmt " chunk (PCM, 1 to 16 channels, 8, 16, 24 or 32 bits, a sample
// rate and block size that fit them) comes before its "data" chunk, which
// lies wholly within the file; every chunk before that has an even size and
// its header within `head`.
bool isPlayableWave(std::string_view head, uint64_t fileSize);

} // namespace tsylib::gui
