#include "foundation/tsyrandom.h"

namespace tsylib {

namespace {

// Polynomials over the integers modulo 2^32, reduced modulo
// x^31 - x^28 - 1, the recurrence's characteristic polynomial
// (r[n+31] = r[n+28] + r[n]).
constexpr int kDegree = 31;
using Poly = std::array<uint32_t, kDegree>;

Poly multiply(const Poly& a, const Poly& b)
{
    std::array<uint32_t, 2 * kDegree - 1> product{};
    for (int i = 0; i < kDegree; ++i) {
        if (a[i] == 0)
            continue;
        for (int j = 0; j < kDegree; ++j)
            product[i + j] += a[i] * b[j];
    }
    // x^d = x^(d-31) * (x^28 + 1), from the top so each carry is reduced too.
    for (int d = 2 * kDegree - 2; d >= kDegree; --d) {
        product[d - 3] += product[d];
        product[d - kDegree] += product[d];
    }
    Poly result;
    for (int i = 0; i < kDegree; ++i)
        result[i] = product[i];
    return result;
}

// p * x.
Poly timesX(const Poly& p)
{
    Poly result{};
    const uint32_t top = p[kDegree - 1];
    for (int i = kDegree - 1; i > 0; --i)
        result[i] = p[i - 1];
    result[0] = top;
    result[28] += top;
    return result;
}

} // namespace

void TSYRandom31::seed(uint32_t seedValue)
{
    // A zero seed would leave every word zero.
    if (seedValue == 0)
        seedValue = 1;
    words_[0] = seedValue;
    // 16807 * word mod (2^31 - 1) without overflow (Schrage's method). The
    // seed enters as a signed 32-bit word, as in the C library, so seeds of
    // 2^31 and above start from a negative word.
    int32_t word = static_cast<int32_t>(seedValue);
    for (int i = 1; i < degree; ++i) {
        const int32_t high = word / 127773;
        const int32_t low = word % 127773;
        word = 16807 * low - 2836 * high;
        if (word < 0)
            word += 2147483647;
        words_[i] = static_cast<uint32_t>(word);
    }
    front_ = separation;
    rear_ = 0;
    for (int i = 0; i < degree * 10; ++i)
        next();
}

void TSYRandom31::discard(uint64_t count)
{
    // Below this a leap costs more than the single steps.
    constexpr uint64_t leapThreshold = 4096;
    if (count < leapThreshold) {
        while (count-- > 0)
            next();
        return;
    }
    // The window of the last 31 words, oldest first, starts at front_: word
    // t steps on from the oldest is sum q[j] * window[j] for q = x^t mod the
    // characteristic polynomial.
    Poly window;
    for (int j = 0; j < degree; ++j)
        window[j] = words_[(front_ + j) % degree];
    Poly power{};
    power[0] = 1;
    Poly base{};
    base[1] = 1;
    for (uint64_t k = count; k != 0; k >>= 1) {
        if (k & 1)
            power = multiply(power, base);
        if (k > 1)
            base = multiply(base, base);
    }
    for (int j = 0; j < degree; ++j) {
        uint32_t word = 0;
        for (int i = 0; i < degree; ++i)
            word += power[i] * window[i];
        words_[(front_ + j) % degree] = word;
        power = timesX(power);
    }
}

} // namespace tsylib
