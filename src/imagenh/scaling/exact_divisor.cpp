#include "scaling/exact_divisor.h"

// With m = ceil(2^k / d) and e = m * d - 2^k (0 <= e < d), n * m / 2^k = n / d + n * e / (d * 2^k).
// Write n = q * d + r with r <= d - 1: when n * e < 2^k the second term is below 1 / d, so
// the sum stays below q + 1 and its floor is q. Checking e * largest < 2^k proves it for
// every dividend up to `largest`.
bool MakeExactDivisor(uint32_t divisor, uint64_t largestDividend, ExactDivisor* exact) {
    if (divisor == 0)
        return false;
    for (uint32_t k = 0; k < 64; ++k) {
        const unsigned __int128 power = static_cast<unsigned __int128>(1) << k;
        const unsigned __int128 m = (power + divisor - 1) / divisor;
        if (m >> 32)
            return false; // larger shifts only make the multiplier larger
        const unsigned __int128 excess = m * divisor - power;
        if (excess * largestDividend < power) {
            exact->multiplier = static_cast<uint32_t>(m);
            exact->shift = k;
            return true;
        }
    }
    return false;
}
