// The plan: argument checks, area spans, interpolation tables, divisors and the
// merge rule, factor limits, and clean-up on every failure.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "leak_check.h"
#include "resampler_fixture.h"
#include "scaling/resampler.h"

namespace {

using Span = std::array<int32_t, 4>;

// Regroups the flat table, which has four words per destination pixel: the first source pixel, the
// weight of that pixel, the number of full pixels after it, and the weight of a last partial
// pixel, 0 if there is none. A full pixel weighs dst.
std::vector<Span> Spans(const int32_t* table, int32_t count) {
    std::vector<Span> spans;
    for (int32_t i = 0; i < count; ++i)
        spans.push_back({table[4 * i], table[4 * i + 1], table[4 * i + 2], table[4 * i + 3]});
    return spans;
}

// A finished table holds one count per source pixel and two weights per destination pixel, so the
// larger buffer is cut to src + 2 * dst words. The fill with -1 makes a word the builder skipped
// show up in a comparison. Callers pass src below dst; a much larger src would make the resize
// append zeros instead of cutting.
std::vector<int32_t> InterpTable(int32_t dst, int32_t src) {
    std::vector<int32_t> table(4 * (static_cast<size_t>(dst) + 1), -1);
    EXPECT_EQ(ResamplerBuildInterpTable(table.data(), dst, src, INTERP_ONE), 0);
    table.resize(static_cast<size_t>(src) + 2 * static_cast<size_t>(dst));
    return table;
}

// Sizes are listed source first, while Plan and ResamplerCreate take the destination first.
struct AreaCase {
    int32_t src, dst;
    std::vector<Span> spans;
};

TEST(ResamplerPlan, AreaSpansOfBothAxes) {
    // In 3 to 2 a source pixel is worth 2 and every destination pixel collects 3. The first takes
    // pixel 0 whole (2) and half of pixel 1 (1). The second starts in pixel 1 with the remaining 1
    // and adds one full pixel: 1 + 1 * 2 = 3.
    const AreaCase cases[] = {
        {3, 2, {{0, 2, 0, 1}, {1, 1, 1, 0}}},
        {10, 3, {{0, 3, 2, 1}, {3, 2, 2, 2}, {6, 1, 3, 0}}},
        {6, 4, {{0, 4, 0, 2}, {1, 2, 1, 0}, {3, 4, 0, 2}, {4, 2, 1, 0}}},
        {5, 1, {{0, 1, 4, 0}}},
    };
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.src << " to " << c.dst);
        // Both axes get the same sizes, so one expected list serves the horizontal and the
        // vertical table.
        Plan plan(c.dst, c.dst, c.src, c.src, 8);
        ASSERT_EQ(plan.result, 0);
        EXPECT_EQ(Spans(plan.r->HorzTable, c.dst), c.spans);
        EXPECT_EQ(Spans(plan.r->VertTable, c.dst), c.spans);
    }
}

struct InterpCase {
    int32_t src, dst;
    std::vector<int32_t> words;
};

TEST(ResamplerPlan, InterpolationTables) {
    // In 3 to 4, destination d sits at source d * 2 / 3. Group 0 is empty, group 1 holds positions
    // 0 and 2/3, group 2 holds 4/3 and 2. For 2/3 the right weight is 65536 * 2 / 3 rounded down,
    // 43690, and the left one gets the rest, 21846, so the sum stays exact. A position right on a
    // pixel closes the group before it, as 0, 65536 in 3 to 7. With one source pixel, group 0
    // holds everything.
    const InterpCase cases[] = {
        {2, 3, {0, 3, 65536, 0, 32768, 32768, 0, 65536}},
        {3, 4, {0, 2, 65536, 0, 21846, 43690, 2, 43691, 21845, 0, 65536}},
        {3,
         7,
         {0, 4, 65536, 0, 43691, 21845, 21846, 43690, 0, 65536, 3, 43691, 21845, 21846, 43690, 0,
          65536}},
        {1, 4, {4, 0, 65536, 0, 65536, 0, 65536, 0, 65536}},
    };
    for (const InterpCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.src << " to " << c.dst);
        EXPECT_EQ(InterpTable(c.dst, c.src), c.words);
        Plan plan(c.dst, c.dst, c.src, c.src, 16);
        ASSERT_EQ(plan.result, 0);
        // The record holds bare pointers, so the expected length decides how many words are read
        // back.
        EXPECT_EQ(std::vector<int32_t>(plan.r->HorzTable, plan.r->HorzTable + c.words.size()),
                  c.words);
        EXPECT_EQ(std::vector<int32_t>(plan.r->VertTable, plan.r->VertTable + c.words.size()),
                  c.words);
    }
}

// What every area table keeps: the weights of a span add up to Src, consecutive spans
// meet, and the last one ends on the line's end.
void ExpectSoundAreaTable(int32_t dst, int32_t src) {
    Plan plan(dst, 1, src, 1, 8);
    // An ASSERT in a helper returns from the helper only; the calling test goes on to its next
    // size.
    ASSERT_EQ(plan.result, 0);
    std::vector<Span> spans = Spans(plan.r->HorzTable, dst);
    int64_t covered = 0; // in units where one source pixel is dst
    for (int32_t i = 0; i < dst; ++i) {
        const Span& s = spans[i];
        // The product needs 64 bits: the last span of 99999 starts at 99998 * 100000 / 99999.
        ASSERT_EQ(s[0], static_cast<int64_t>(i) * src / dst) << "span " << i;
        ASSERT_EQ(static_cast<int64_t>(s[1]) + static_cast<int64_t>(s[2]) * dst + s[3], src);
        // A span starts inside its first pixel, so that weight is at least 1. The last weight may
        // be 0, when the span ends on a pixel boundary, but not dst, which would count as a full
        // pixel.
        ASSERT_GE(s[1], 1);
        ASSERT_LE(s[1], dst);
        ASSERT_GE(s[3], 0);
        ASSERT_LT(s[3], dst);
        // The start of span i has to be i * src. In 3 to 2, span 1 begins at pixel 1 with 1 of 2
        // parts left: 1 * 2 + (2 - 1) = 3.
        ASSERT_EQ(static_cast<int64_t>(s[0]) * dst + (dst - s[1]), covered) << "span " << i;
        covered += src;
    }
    EXPECT_EQ(spans.back()[3], 0);
}

TEST(ResamplerPlan, AreaTablesStayExactBeyond32BitPositions) {
    ExpectSoundAreaTable(7, 9);
    ExpectSoundAreaTable(99999, 100000); // positions pass 2^31
    // This source width is also the largest that an 8-bit plan accepts when the width shrinks.
    ExpectSoundAreaTable(46341, 16777216);
}

// What every interpolation table keeps: Src groups whose counts add up to Dst, pairs
// summing to the unit, no empty group after group 0, and a last pair on the last pixel.
void ExpectSoundInterpTable(int32_t dst, int32_t src) {
    std::vector<int32_t> table = InterpTable(dst, src);
    size_t word = 0;
    int64_t pairs = 0;
    for (int32_t g = 0; g < src; ++g) {
        int32_t count = table[word++];
        // Position 0 belongs to group 1, which leaves group 0 empty, unless a single source pixel
        // makes group 0 the only one.
        if (g > 0 || src == 1) {
            ASSERT_GT(count, 0) << "group " << g;
        }
        for (int32_t p = 0; p < count; ++p, word += 2)
            ASSERT_EQ(table[word] + table[word + 1], INTERP_ONE);
        pairs += count;
    }
    // The walk has stepped over every count and pair, so ending on the table's size shows that the
    // counts describe the whole table.
    EXPECT_EQ(word, table.size());
    EXPECT_EQ(pairs, dst);
    EXPECT_EQ(table[word - 2], 0);
    EXPECT_EQ(table[word - 1], INTERP_ONE);
}

TEST(ResamplerPlan, InterpolationTablesStayExactBeyond32769) {
    for (auto [dst, src] : {std::pair{5, 2}, {100, 99}, {32769, 3}, {40001, 3}, {70000, 1}})
        ExpectSoundInterpTable(dst, src);
    // Destination 19999 of 3 to 40001 sits at source 39998 / 40000: its remainder
    // times the unit passes 2^31.
    std::vector<int32_t> table = InterpTable(40001, 3);
    // The 2 skips the counts of groups 0 and 1. The right weight is 39998 * 65536 / 40000 =
    // 65532.7, cut to 65532, which leaves 4 for the left.
    const size_t pair = 2 + 2 * 19999; // group 1 holds destinations 0 to 20000
    EXPECT_EQ(table[1], 20001);
    EXPECT_EQ(table[pair], 4);
    EXPECT_EQ(table[pair + 1], 65532);
}

struct DivisorCase {
    int32_t srcWidth, srcHeight, dstWidth, dstHeight, pixelBits;
    uint32_t horzFactor, vertDivisor;
};

TEST(ResamplerPlan, DivisorsAfterTheMergeRule) {
    // A shrinking axis contributes its source size, a growing one 65536, an unchanged one 1. After
    // a merge the horizontal factor is 1 and the vertical divisor is the product: 3 * 3 = 9, or
    // 65536 * 3 = 196608 for 2x3 to 3x2 at 8 bits. At 16 bits that same shape stays split into
    // 65536 and 3.
    const DivisorCase cases[] = {
        {3, 3, 2, 2, 8, 1, 9},
        {2, 2, 3, 3, 8, 65536, 65536},
        {2, 1, 3, 1, 16, 1, 65536},
        {2, 3, 3, 2, 16, 65536, 3},
        {2, 3, 3, 2, 8, 1, 196608},
        {5, 5, 5, 5, 8, 1, 1},
        {5, 5, 5, 5, 16, 1, 1},
        {5, 5, 5, 5, 24, 1, 1},
        {5, 5, 5, 5, 48, 1, 1},
        {70000, 1, 60000, 1, 8, 1, 70000},
        {70000, 2, 60000, 1, 24, 1, 140000},
        {3, 70000, 3, 2, 16, 1, 70000}, // the vertical divisor has no limit
    };
    for (const DivisorCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcWidth << "x" << c.srcHeight << " to " << c.dstWidth
                                        << "x" << c.dstHeight << " at " << c.pixelBits);
        Plan plan(c.dstWidth, c.dstHeight, c.srcWidth, c.srcHeight, c.pixelBits);
        ASSERT_EQ(plan.result, 0);
        EXPECT_EQ(plan.r->HorzFactor, c.horzFactor);
        EXPECT_EQ(plan.r->VertDivisor, c.vertDivisor);
        EXPECT_EQ(plan.r->SamplesPerLine, c.pixelBits % 24 == 0 ? 3 * c.dstWidth : c.dstWidth);
    }
}

// With both axes growing, the product would be 65536 * 65536 = 2^32, one more than 32 bits can
// hold. With an unchanged height it is 65536 * 1, which fits at every depth.
TEST(ResamplerPlan, GrowingAxesNeverMergeAndAGrowingWidthAloneAlwaysDoes) {
    for (int32_t pixelBits : {8, 16, 24, 48}) {
        Plan both(9, 9, 4, 4, pixelBits);
        ASSERT_EQ(both.result, 0);
        EXPECT_EQ(both.r->HorzFactor, 65536u);
        Plan widthOnly(9, 4, 4, 4, pixelBits);
        ASSERT_EQ(widthOnly.result, 0);
        EXPECT_EQ(widthOnly.r->HorzFactor, 1u);
        EXPECT_EQ(widthOnly.r->VertDivisor, 65536u);
    }
}

struct LimitCase {
    int32_t srcWidth, pixelBits, result;
};

TEST(ResamplerPlan, FactorLimitOfEachFormat) {
    // The width shrinks to 1, so the source width is the factor under test. 16 and 48 bits share
    // one limit, 8 and 24 bits the other, each tried at its last accepted value and one above.
    const LimitCase cases[] = {
        {65536, 16, 0},    {65537, 16, RESAMPLER_FACTOR_TOO_LARGE},
        {65536, 48, 0},    {65537, 48, RESAMPLER_FACTOR_TOO_LARGE},
        {16777216, 8, 0},  {16777217, 8, RESAMPLER_FACTOR_TOO_LARGE},
        {16777216, 24, 0}, {16777217, 24, RESAMPLER_FACTOR_TOO_LARGE},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcWidth << " at " << c.pixelBits);
        OpenCountsSnapshot counts;
        {
            // The inner scope ends the plan before the counts are compared, since an accepted size
            // keeps its record until then.
            Plan plan(1, 1, c.srcWidth, 1, c.pixelBits);
            EXPECT_EQ(plan.result, c.result);
            EXPECT_EQ(plan.r == nullptr, c.result != 0);
        }
        counts.Verify();
    }
    // The limit applies to the source width and not to the ratio: a shrink by only a seventh is
    // refused at 16 bits and accepted at 8.
    Plan sixteen(60000, 1, 70000, 1, 16);
    EXPECT_EQ(sixteen.result, RESAMPLER_FACTOR_TOO_LARGE);
    Plan eight(60000, 1, 70000, 1, 8);
    EXPECT_EQ(eight.result, 0);
}

TEST(ResamplerPlan, BadArgumentsLeaveANullRecord) {
    const std::array<int32_t, 5> good = {4, 4, 4, 4, 8};
    std::vector<std::array<int32_t, 5>> cases;
    for (size_t field = 0; field < 4; ++field) {
        for (int32_t bad : {0, -1, INT32_MIN}) {
            std::array<int32_t, 5> c = good;
            c[field] = bad;
            cases.push_back(c);
        }
    }
    for (int32_t format : {0, 1, 4, 32, 64, -8})
        cases.push_back({4, 4, 4, 4, format});
    cases.push_back({INT32_MAX, 1, 1, 1, 24}); // three samples per pixel overflow the count
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c[0] << " " << c[1] << " " << c[2] << " " << c[3] << " " << c[4]);
        OpenCountsSnapshot counts;
        // A pointer that is neither null nor valid shows that the refusal itself writes the null.
        // It must not be dereferenced or destroyed.
        Resampler* r = reinterpret_cast<Resampler*>(0x1);
        EXPECT_EQ(ResamplerCreate(&r, c[0], c[1], c[2], c[3], c[4]), RESAMPLER_BAD_ARGUMENT);
        EXPECT_EQ(r, nullptr);
        counts.Verify();
    }
}

TEST(ResamplerPlan, NewRecordStartsAtZero) {
    // The four sizes differ, so two swapped arguments would show. Three destination pixels of
    // three samples give the 9 below.
    Plan plan(3, 5, 7, 2, 24);
    ASSERT_EQ(plan.result, 0);
    const Resampler& r = *plan.r;
    EXPECT_EQ(r.PixelBits, 24);
    EXPECT_EQ(r.SrcWidth, 7);
    EXPECT_EQ(r.SrcHeight, 2);
    EXPECT_EQ(r.DstWidth, 3);
    EXPECT_EQ(r.DstHeight, 5);
    EXPECT_EQ(r.SamplesPerLine, 9);
    for (int64_t field : {int64_t{r.LinesFed}, int64_t{r.LinesTaken}, int64_t{r.LinesReady},
                          r.TableCursor, int64_t{r.NextBuffer}, int64_t{r.ReuseLine},
                          int64_t{r.PendingFirst}, int64_t{r.PendingFull}, int64_t{r.PendingLast}})
        EXPECT_EQ(field, 0);
}

TEST(ResamplerPlan, DestroyClearsThePointerAndAcceptsNull) {
    OpenCountsSnapshot counts;
    Resampler* r = nullptr;
    EXPECT_EQ(ResamplerDestroy(&r), 0);
    EXPECT_EQ(r, nullptr);
    ASSERT_EQ(ResamplerCreate(&r, 2, 2, 3, 3, 8), 0);
    EXPECT_EQ(ResamplerDestroy(&r), 0);
    EXPECT_EQ(r, nullptr);
    counts.Verify();
}

// Fails allocation 1, 2, ... of a creation until it succeeds: each failure is
// RESAMPLER_NO_MEMORY with a null record and nothing left allocated.
void ExpectCleanAllocationFailures(int32_t dstWidth, int32_t dstHeight, int32_t srcWidth,
                                   int32_t srcHeight, int32_t pixelBits) {
    int32_t result = RESAMPLER_NO_MEMORY;
    uint64_t n = 0;
    while (result == RESAMPLER_NO_MEMORY) {
        // The bound ends the loop if creation keeps reporting a lack of memory.
        ASSERT_LT(++n, 10u);
        OpenCountsSnapshot counts;
        Resampler* r = reinterpret_cast<Resampler*>(0x1);
        ImagenhTestFailAllocation(n);
        result = ResamplerCreate(&r, dstWidth, dstHeight, srcWidth, srcHeight, pixelBits);
        // Switched off before anything else runs, so that a failure still pending cannot hit later
        // code.
        ImagenhTestFailAllocation(0);
        if (result == RESAMPLER_NO_MEMORY) {
            EXPECT_EQ(r, nullptr);
        }
        ResamplerDestroy(&r);
        counts.Verify();
    }
    EXPECT_EQ(result, 0);
    // The sixth attempt is the first to succeed, which means that a creation makes five
    // allocations.
    EXPECT_EQ(n, 6u) << "the record, two lines and two tables";
}

TEST(ResamplerPlan, EachFailedAllocationLeavesNothing) {
    REQUIRE_STAND_IN_HOOKS();
    ExpectCleanAllocationFailures(2, 2, 3, 3, 8);
    // Shrinking 70000 lines to one at 16 bits needs the wide sum. The count stays at five because
    // that sum takes the place of line buffer 0.
    ExpectCleanAllocationFailures(5, 1, 2, 70000, 16); // the wide accumulator
}

TEST(ResamplerPlan, TooLargeFactorAfterAllocationFailuresStillCleansUp) {
    REQUIRE_STAND_IN_HOOKS();
    // Failures 1 to 5 hit an allocation and win over the factor error. The sixth is never reached,
    // so the factor is refused with all five blocks allocated, and they have to be released on
    // that path too.
    for (uint64_t n = 1; n <= 6; ++n) {
        OpenCountsSnapshot counts;
        Resampler* r = nullptr;
        ImagenhTestFailAllocation(n);
        int32_t result = ResamplerCreate(&r, 1, 1, 65537, 1, 16);
        ImagenhTestFailAllocation(0);
        EXPECT_EQ(result, n <= 5 ? RESAMPLER_NO_MEMORY : RESAMPLER_FACTOR_TOO_LARGE);
        EXPECT_EQ(r, nullptr);
        counts.Verify();
    }
}

TEST(ResamplerPlan, AccumulatorWidensOnlyWhenSumsCanPass32Bits) {
    // The largest sum is the source height times the largest sample. 65537 * 65535 and 16843009 *
    // 255 both equal 2^32 - 1 and still fit; one more line passes 32 bits. The last case keeps its
    // height, so no lines are summed and it stays narrow.
    struct Case {
        int32_t srcHeight, dstHeight, pixelBits;
        bool wide;
    } cases[] = {
        {65537, 1, 16, false},     {65538, 1, 16, true},    {65538, 1, 48, true},
        {65538, 1, 8, false},      {16843009, 1, 8, false}, {16843010, 1, 24, true},
        {65538, 65538, 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcHeight << " at " << c.pixelBits);
        Plan plan(1, c.dstHeight, 1, c.srcHeight, c.pixelBits);
        ASSERT_EQ(plan.result, 0);
        EXPECT_EQ(plan.r->WideSum != nullptr, c.wide);
        // The wide sum replaces line buffer 0, so exactly one of the two exists.
        EXPECT_EQ(plan.r->LineBuffer[0] == nullptr, c.wide);
    }
}

} // namespace
