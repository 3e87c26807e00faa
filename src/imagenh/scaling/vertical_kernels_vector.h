// The vertical kernels written once over a vector type: `Vector` supplies the lanes
// (Vector::kLanes 32-bit values), its Divisor for the Quotients of its divisor header and
// the few operations below; the values after the last full vector take the same
// arithmetic one by one. Included by one file per instruction set, after that set's
// divisor header and with IMAGENH_VECTOR_ISA naming the set, and kept in an unnamed
// namespace so that no copy compiled for one set is linked in place of another's.
#ifndef IMAGENH_SCALING_VERTICAL_KERNELS_VECTOR_H
#define IMAGENH_SCALING_VERTICAL_KERNELS_VECTOR_H

#include <cstring>

#include "scaling/target.h"
#include "scaling/vertical_kernels.h"

namespace {

template <typename Vector>
IMAGENH_TARGET(IMAGENH_VECTOR_ISA)
void StartSumWith(uint32_t* sum, const uint32_t* line, size_t count, uint32_t weight) {
    const auto w = Vector::Set(weight);
    size_t k = 0;
    for (; k + Vector::kLanes <= count; k += Vector::kLanes)
        Vector::Store(sum + k, Vector::MulLow(Vector::Load(line + k), w));
    for (; k < count; ++k)
        sum[k] = weight * line[k];
}

template <typename Vector>
IMAGENH_TARGET(IMAGENH_VECTOR_ISA)
void AddToSumWith(uint32_t* sum, const uint32_t* line, size_t count, uint32_t weight) {
    const auto w = Vector::Set(weight);
    size_t k = 0;
    for (; k + Vector::kLanes <= count; k += Vector::kLanes)
        Vector::Store(
            sum + k, Vector::Add(Vector::Load(sum + k), Vector::MulLow(Vector::Load(line + k), w)));
    for (; k < count; ++k)
        sum[k] += weight * line[k];
}

// The weighted pair of one vector; a line whose weight is 0 is not read.
template <typename Vector, bool Left, bool Right>
IMAGENH_TARGET(IMAGENH_VECTOR_ISA)
inline typename Vector::Type PairSum(const uint32_t* older, typename Vector::Type lw,
                                     const uint32_t* newer, typename Vector::Type rw, size_t k) {
    auto sum = Vector::Set(0);
    if (Left)
        sum = Vector::MulLow(Vector::Load(older + k), lw);
    if (Right)
        sum = Vector::Add(sum, Vector::MulLow(Vector::Load(newer + k), rw));
    return sum;
}

template <bool Left, bool Right>
inline uint32_t ScalarPairSum(const uint32_t* older, uint32_t lw, const uint32_t* newer,
                              uint32_t rw, size_t k) {
    return (Left ? lw * older[k] : 0) + (Right ? rw * newer[k] : 0);
}

template <typename Vector, bool Left, bool Right, bool ShiftOnly>
IMAGENH_TARGET(IMAGENH_VECTOR_ISA)
inline typename Vector::Type
    PairQuotients(const uint32_t* older, typename Vector::Type lw, const uint32_t* newer,
                  typename Vector::Type rw, const typename Vector::Divisor& d, size_t k) {
    return Quotients<ShiftOnly>(PairSum<Vector, Left, Right>(older, lw, newer, rw, k), d);
}

// Quotients of the weighted pairs stored as 8-bit (Words false) or 16-bit samples,
// Vector::kPackedValues values at a time.
template <typename Vector, bool Words, bool Left, bool Right, bool ShiftOnly>
IMAGENH_TARGET(IMAGENH_VECTOR_ISA)
void StoreSamples(BYTE* destination, const uint32_t* older, uint32_t leftWeight,
                  const uint32_t* newer, uint32_t rightWeight, size_t count, ExactDivisor divisor) {
    const auto lw = Vector::Set(leftWeight);
    const auto rw = Vector::Set(rightWeight);
    const typename Vector::Divisor d(divisor);
    constexpr size_t lanes = Vector::kLanes;
    constexpr size_t step = Words ? 2 * lanes : 4 * lanes;
    const auto q = PairQuotients<Vector, Left, Right, ShiftOnly>;
    size_t k = 0;
    for (; k + step <= count; k += step) {
        if (Words)
            Vector::StoreWords(destination + 2 * k, q(older, lw, newer, rw, d, k),
                               q(older, lw, newer, rw, d, k + lanes));
        else
            Vector::StoreBytes(destination + k, q(older, lw, newer, rw, d, k),
                               q(older, lw, newer, rw, d, k + lanes),
                               q(older, lw, newer, rw, d, k + 2 * lanes),
                               q(older, lw, newer, rw, d, k + 3 * lanes));
    }
    for (; k < count; ++k) {
        const uint32_t q = DivideExact(
            ScalarPairSum<Left, Right>(older, leftWeight, newer, rightWeight, k), divisor);
        if (Words) {
            const uint16_t sample = static_cast<uint16_t>(q);
            std::memcpy(destination + 2 * k, &sample, sizeof sample);
        } else {
            destination[k] = static_cast<BYTE>(q);
        }
    }
}

// One entry per pair of weights that are zero or not, and per kind of divisor.
template <typename Vector, bool Words, bool ShiftOnly>
void StoreByWeights(BYTE* destination, const uint32_t* older, uint32_t leftWeight,
                    const uint32_t* newer, uint32_t rightWeight, size_t count,
                    ExactDivisor divisor) {
    if (leftWeight != 0 && rightWeight != 0)
        StoreSamples<Vector, Words, true, true, ShiftOnly>(destination, older, leftWeight, newer,
                                                           rightWeight, count, divisor);
    else if (leftWeight != 0)
        StoreSamples<Vector, Words, true, false, ShiftOnly>(destination, older, leftWeight, newer,
                                                            rightWeight, count, divisor);
    else
        StoreSamples<Vector, Words, false, true, ShiftOnly>(destination, older, leftWeight, newer,
                                                            rightWeight, count, divisor);
}

template <typename Vector, bool Words>
void StoreWith(BYTE* destination, const uint32_t* older, uint32_t leftWeight, const uint32_t* newer,
               uint32_t rightWeight, size_t count, ExactDivisor divisor) {
    if (divisor.multiplier == 1)
        StoreByWeights<Vector, Words, true>(destination, older, leftWeight, newer, rightWeight,
                                            count, divisor);
    else
        StoreByWeights<Vector, Words, false>(destination, older, leftWeight, newer, rightWeight,
                                             count, divisor);
}

template <typename Vector> constexpr VerticalKernels KernelsOf() {
    return {StartSumWith<Vector>, AddToSumWith<Vector>, StoreWith<Vector, false>,
            StoreWith<Vector, true>};
}

} // namespace

#endif
