#include "scaling/divisor.h"

namespace {

// With m = ceil(2^k / d) and e = m * d - 2^k (0 <= e < d), n * m / 2^k = n / d + n * e / (d * 2^k).
// Write n = q * d + r with r <= d - 1: when n * e < 2^k the second term is below 1 / d, so
// the sum stays below q + 1 and its floor is q. Checking e * largest < 2^k proves it for
// every dividend up to `largest`. The smallest such k from `firstShift` is taken.
bool FindMultiplier(uint32_t divisor, uint64_t largest, uint32_t firstShift,
                    uint32_t multiplierBits, uint32_t* multiplier, uint32_t* shift) {
    if (divisor == 0)
        return false;
    for (uint32_t k = firstShift; k < 64; ++k) {
        const unsigned __int128 power = static_cast<unsigned __int128>(1) << k;
        const unsigned __int128 m = (power + divisor - 1) / divisor;
        if (m >> multiplierBits)
            return false; // larger shifts only make the multiplier larger
        const unsigned __int128 excess = m * divisor - power;
        if (excess * largest < power) {
            *multiplier = static_cast<uint32_t>(m);
            *shift = k;
            return true;
        }
    }
    return false;
}

} // namespace

bool MakeExactDivisor(uint32_t divisor, uint64_t largestDividend, ExactDivisor* exact) {
    return FindMultiplier(divisor, largestDividend, 0, 32, &exact->multiplier, &exact->shift);
}

bool MakeSmallDivisor(uint32_t divisor, uint32_t largestDividend, SmallDivisor* small) {
    uint32_t multiplier = 0;
    uint32_t shift = 0;
    if (!FindMultiplier(divisor, largestDividend, 16, 16, &multiplier, &shift))
        return false;
    small->multiplier = static_cast<uint16_t>(multiplier);
    small->shift = static_cast<uint16_t>(shift - 16);
    return true;
}
