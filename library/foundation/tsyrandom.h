// The seeded generators of the bingo and maze programs. Each reproduces a
// run-time generator exactly, so one seed gives the same cards or mazes on
// every system and in every run; std::rand is never called (its sequence
// differs between C libraries and its state is shared by the whole process).
// A generator is an ordinary value: whoever draws owns it.
#pragma once

#include <array>
#include <cstdint>

namespace tsylib {

// The 15-bit linear congruential generator that bingo cards are drawn with:
// state = state * 22695477 + 1 (mod 2^32), each value bits 16 to 30 of the new
// state. Seeding stores the seed and draws one value that is thrown away, so
// the first value after seed(s) is the second of the sequence from s. The
// sequence is part of the card format.
class TSYRandom {
public:
    static constexpr int32_t maxValue = 32767;

    explicit TSYRandom(uint32_t seedValue = 1) { seed(seedValue); }

    void seed(uint32_t seedValue)
    {
        state_ = seedValue;
        next();
    }

    // 0 to maxValue.
    int32_t next()
    {
        state_ = state_ * 22695477u + 1u;
        return static_cast<int32_t>((state_ >> 16) & 0x7fffu);
    }

private:
    uint32_t state_ = 0;
};

// The 31-bit additive feedback generator that mazes are carved with (the C
// library's random() of Linux): 31 words filled from the seed by the
// multiplier 16807 modulo 2^31 - 1, then r[i] = r[i-3] + r[i-31] (mod 2^32),
// each value the word shifted right by one; the first 310 values are thrown
// away when seeding. Its low bits are as random as its high ones, so a value
// modulo a small number is fair. The recurrence is linear, so discard can leap
// over many values in about the time of a few thousand single draws.
class TSYRandom31 {
public:
    static constexpr int32_t maxValue = 0x7fffffff;

    explicit TSYRandom31(uint32_t seedValue = 1) { seed(seedValue); }

    void seed(uint32_t seedValue);

    // 0 to maxValue.
    int32_t next()
    {
        uint32_t& word = words_[front_];
        word += words_[rear_];
        const int32_t value = static_cast<int32_t>(word >> 1);
        front_ = front_ + 1 == degree ? 0 : front_ + 1;
        rear_ = rear_ + 1 == degree ? 0 : rear_ + 1;
        return value;
    }

    // Moves on as count calls of next() would.
    void discard(uint64_t count);

private:
    static constexpr int degree = 31;
    static constexpr int separation = 3;

    std::array<uint32_t, degree> words_{};
    int front_ = separation;
    int rear_ = 0;
};

} // namespace tsylib
