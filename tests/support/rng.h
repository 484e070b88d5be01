// A small deterministic generator (xorshift64*) for random operation tables, so a
// seed gives the same table everywhere.
#pragma once

#include <cstdint>

namespace tsytest {

class Rng {
public:
    explicit Rng(uint64_t seed) : state(seed * 2685821657736338717ULL + 1) {}
    uint64_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 2685821657736338717ULL;
    }
    // 0 to n - 1; 0 when n is 0 or less.
    int64_t below(int64_t n) { return n <= 0 ? 0 : static_cast<int64_t>(next() % static_cast<uint64_t>(n)); }

private:
    uint64_t state;
};

} // namespace tsytest
