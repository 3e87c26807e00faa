// The line engine: the worked examples value for value, ready counts, the three
// vertical modes, and sums at the edge of 32 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "resampler_fixture.h"
#include "scaling/resampler.h"

namespace {

using Values = std::vector<uint32_t>;

std::vector<Values> ValuesOfLines(int32_t pixelBits, const std::vector<Line>& lines) {
    std::vector<Values> values;
    for (const Line& line : lines)
        values.push_back(ValuesOf(pixelBits, line));
    return values;
}

std::vector<Line> SourceLines(int32_t pixelBits, const std::vector<Values>& values) {
    std::vector<Line> lines;
    for (const Values& v : values)
        lines.push_back(Samples(pixelBits, v));
    return lines;
}

// Runs the horizontal pass alone. The buffer has room for three channels per pixel and one pixel
// more whatever the format, then is cut to SamplesPerLine for the comparison. The pass takes a
// const Resampler, so it can precede RunEngine without counting in LinesFed.
Values FilteredRow(const Resampler* r, const Values& source) {
    Values values(3 * static_cast<size_t>(r->DstWidth) + 3);
    Line line = Samples(r->PixelBits, source);
    EXPECT_EQ(ResamplerFilterRow(r, values.data(), line.data()), 0);
    values.resize(static_cast<size_t>(r->SamplesPerLine));
    return values;
}

// firstFiltered holds the raw values of the horizontal pass, which may still await a division: 40
// and 100 in A become 13 and 33 only after dividing by 3.
struct ExampleCase {
    const char* name;
    int32_t srcWidth, srcHeight, dstWidth, dstHeight, pixelBits;
    std::vector<Values> source;
    Values firstFiltered; // the horizontal values of source line 0
    std::vector<Values> expected;
    std::vector<int32_t> readyAfterPut;
    std::vector<int32_t> readyAfterGet;
};

// In A each destination pixel spans 3 units and each source pixel 2, so the first sum is 10 * 2 +
// 20 * 1 = 40. B grows a single line and its values keep 16 fraction bits: 25 * 65536 = 1638400. D
// has two source lines, so its row is already 10, 25, 40, and its middle line is the mean with
// 100, 175, 250. E truncates at both steps: 2000 and 65535 meet at 33767, then (2 * 20500 + 33767)
// / 3 gives 24922.
TEST(ResamplerLines, WorkedExamples) {
    const ExampleCase cases[] = {
        {"A", 3, 1, 2, 1, 8, {{10, 20, 40}}, {40, 100}, {{13, 33}}, {1}, {0}},
        {"B", 2, 1, 3, 1, 8, {{10, 40}}, {655360, 1638400, 2621440}, {{10, 25, 40}}, {1}, {0}},
        {"C",
         3,
         3,
         2,
         2,
         8,
         {{10, 20, 40}, {70, 80, 100}, {130, 140, 250}},
         {40, 100},
         {{33, 53}, {113, 173}},
         {0, 1, 1},
         {0, 0}},
        {"D",
         2,
         2,
         3,
         3,
         8,
         {{10, 40}, {100, 250}},
         {10, 25, 40},
         {{10, 25, 40}, {55, 100, 145}, {100, 175, 250}},
         {0, 3},
         {2, 1, 0}},
        {"E",
         2,
         3,
         3,
         2,
         16,
         {{1000, 40000}, {2000, 65535}, {0, 30000}},
         {1000, 20500, 40000},
         {{1333, 24922, 48511}, {666, 21255, 41845}},
         {0, 1, 1},
         {0, 0}},
        {"F",
         10,
         1,
         3,
         1,
         8,
         {{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}},
         {120, 450, 780},
         {{12, 45, 78}},
         {1},
         {0}},
    };
    for (const ExampleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Plan takes the destination size before the source size, the reverse of the order in
        // ExampleCase.
        Plan plan(c.dstWidth, c.dstHeight, c.srcWidth, c.srcHeight, c.pixelBits);
        ASSERT_EQ(plan.result, 0);
        EXPECT_EQ(FilteredRow(plan.r, c.source[0]), c.firstFiltered);
        EngineRun run = RunEngine(plan.r, SourceLines(c.pixelBits, c.source));
        EXPECT_EQ(ValuesOfLines(c.pixelBits, run.lines), c.expected);
        EXPECT_EQ(run.readyAfterPut, c.readyAfterPut);
        EXPECT_EQ(run.readyAfterGet, c.readyAfterGet);
        EXPECT_EQ(plan.r->LinesFed, c.srcHeight);
        EXPECT_EQ(plan.r->LinesTaken, c.dstHeight);
    }
}

// Example C call by call: the accumulator after each put.
TEST(ResamplerLines, ShrinkingHeightAccumulatesSpanBySpan) {
    // Each source line weighs 2 units and each destination line needs 3, so the middle source line
    // is split 1 and 1 between the two outputs.
    Plan plan(2, 2, 3, 3, 8);
    ASSERT_EQ(plan.result, 0);
    Resampler* r = plan.r;
    const std::vector<Line> source = SourceLines(8, {{10, 20, 40}, {70, 80, 100}, {130, 140, 250}});
    auto accumulator = [r] { return Values(r->LineBuffer[0], r->LineBuffer[0] + 2); };
    int32_t ready = -1;
    Line out(2);

    ResamplerPutLine(r, source[0].data(), &ready);
    // The filtered row 40, 100 times its weight 2.
    EXPECT_EQ(accumulator(), (Values{80, 200}));
    EXPECT_EQ(ready, 0);
    // The first output line still lacks one unit: no whole source line, then a last one with
    // weight 1.
    EXPECT_EQ(r->PendingFull, 0);
    EXPECT_EQ(r->PendingLast, 1);

    ResamplerPutLine(r, source[1].data(), &ready);
    EXPECT_EQ(accumulator(), (Values{300, 480}));
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(r->ReuseLine, 1);
    ResamplerGetLine(r, out.data(), &ready);
    EXPECT_EQ(out, (Line{33, 53}));
    EXPECT_EQ(ready, 0);

    ResamplerPutLine(r, source[2].data(), &ready);
    EXPECT_EQ(accumulator(), (Values{1020, 1560}));
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(r->ReuseLine, 0);
    ResamplerGetLine(r, out.data(), &ready);
    EXPECT_EQ(out, (Line{113, 173}));
    EXPECT_EQ(ready, 0);
}

// Deterministic samples that exercise every bit of the format.
Values Pattern(int32_t pixelBits, size_t count, uint32_t seed) {
    const uint32_t mask = pixelBits == 16 || pixelBits == 48 ? 0xFFFF : 0xFF;
    Values values(count);
    for (size_t k = 0; k < count; ++k) {
        // Unsigned arithmetic wraps modulo 2^32 here. The shift below drops the low bits, which
        // repeat soonest in such a generator; seed 0 starts with 12345 >> 8 = 48.
        seed = seed * 1103515245u + 12345u;
        values[k] = (seed >> 8) & mask;
    }
    return values;
}

int32_t SamplesPerPixel(int32_t pixelBits) {
    return pixelBits == 24 || pixelBits == 48 ? 3 : 1;
}

const int32_t kFormats[] = {8, 16, 24, 48};

TEST(ResamplerLines, EqualSizesReproduceTheSource) {
    for (int32_t pixelBits : kFormats) {
        SCOPED_TRACE(pixelBits);
        std::vector<Values> source;
        for (uint32_t y = 0; y < 4; ++y)
            source.push_back(Pattern(pixelBits, 5 * SamplesPerPixel(pixelBits), y));
        Plan plan(5, 4, 5, 4, pixelBits);
        ASSERT_EQ(plan.result, 0);
        EngineRun run = RunEngine(plan.r, SourceLines(pixelBits, source));
        EXPECT_EQ(ValuesOfLines(pixelBits, run.lines), source);
        EXPECT_EQ(run.readyAfterPut, (std::vector<int32_t>{1, 1, 1, 1}));
    }
}

TEST(ResamplerLines, OnePixelFromAWholeLineIsItsTruncatedMean) {
    for (int32_t pixelBits : kFormats) {
        SCOPED_TRACE(pixelBits);
        const int32_t channels = SamplesPerPixel(pixelBits);
        const Values source = Pattern(pixelBits, 7 * channels, 3);
        Values mean(channels);
        for (int32_t c = 0; c < channels; ++c) {
            uint64_t sum = 0;
            for (size_t p = 0; p < 7; ++p)
                sum += source[p * channels + c];
            mean[c] = static_cast<uint32_t>(sum / 7);
        }
        Plan plan(1, 1, 7, 1, pixelBits);
        ASSERT_EQ(plan.result, 0);
        EngineRun run = RunEngine(plan.r, SourceLines(pixelBits, {source}));
        EXPECT_EQ(ValuesOfLines(pixelBits, run.lines), (std::vector<Values>{mean}));
    }
}

// The source line sits alone in a buffer of its exact size: reading before it (as
// group 0 would, were its zero left weights not skipped) is caught by the sanitizer.
TEST(ResamplerLines, OneSourcePixelFillsAGrowingLine) {
    for (int32_t pixelBits : kFormats) {
        SCOPED_TRACE(pixelBits);
        const int32_t channels = SamplesPerPixel(pixelBits);
        const Values pixel = Pattern(pixelBits, channels, 9);
        Values expected;
        for (int i = 0; i < 6; ++i)
            expected.insert(expected.end(), pixel.begin(), pixel.end());
        Plan plan(6, 1, 1, 1, pixelBits);
        ASSERT_EQ(plan.result, 0);
        EngineRun run = RunEngine(plan.r, SourceLines(pixelBits, {pixel}));
        EXPECT_EQ(ValuesOfLines(pixelBits, run.lines), (std::vector<Values>{expected}));
    }
}

TEST(ResamplerLines, OneSourceLineGrownToManyIsReadyAtOnce) {
    for (int32_t pixelBits : kFormats) {
        SCOPED_TRACE(pixelBits);
        const Values line = Pattern(pixelBits, 4 * SamplesPerPixel(pixelBits), 5);
        Plan plan(4, 5, 4, 1, pixelBits);
        ASSERT_EQ(plan.result, 0);
        EngineRun run = RunEngine(plan.r, SourceLines(pixelBits, {line}));
        // With no second source line to wait for, the first put completes all five outputs, and
        // each get lowers the count by one.
        EXPECT_EQ(run.readyAfterPut, (std::vector<int32_t>{5}));
        EXPECT_EQ(run.readyAfterGet, (std::vector<int32_t>{4, 3, 2, 1, 0}));
        EXPECT_EQ(ValuesOfLines(pixelBits, run.lines), std::vector<Values>(5, line));
    }
}

TEST(ResamplerLines, ReadyCountsOfEachVerticalMode) {
    struct Case {
        int32_t srcHeight, dstHeight;
        std::vector<int32_t> readyAfterPut;
    } cases[] = {
        {7, 3, {0, 0, 1, 0, 1, 0, 1}}, // spans (0,3,1,1) (2,2,1,2) (4,1,2,0)
        {3, 7, {0, 4, 3}},             // groups 0 | 4 | 3
        {2, 3, {0, 3}},
        {3, 3, {1, 1, 1}},
        {5, 1, {0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcHeight << " to " << c.dstHeight);
        Plan plan(2, c.dstHeight, 2, c.srcHeight, 8);
        ASSERT_EQ(plan.result, 0);
        EngineRun run = RunEngine(plan.r, std::vector<Line>(c.srcHeight, Line{1, 2}));
        EXPECT_EQ(run.readyAfterPut, c.readyAfterPut);
        EXPECT_EQ(run.lines.size(), static_cast<size_t>(c.dstHeight));
    }
}

// 65535 times the factor 65536 is still below 2^32, whether the single division is
// merged (one line) or done after the horizontal pass (two lines).
TEST(ResamplerLines, WidestSixteenBitShrinkStillFits) {
    for (int32_t srcHeight : {1, 2}) {
        SCOPED_TRACE(srcHeight);
        Plan plan(1, 1, 65536, srcHeight, 16);
        ASSERT_EQ(plan.result, 0);
        EXPECT_EQ(plan.r->HorzFactor, srcHeight == 1 ? 1u : 65536u);
        // The largest sample everywhere makes the sum 65535 * 65536 = 4294901760, the worst case;
        // a wrapped sum would give a lower average.
        std::vector<Line> source(srcHeight, Samples(16, Values(65536, 65535)));
        EngineRun run = RunEngine(plan.r, source);
        EXPECT_EQ(ValuesOfLines(16, run.lines), (std::vector<Values>{{65535}}));
    }
}

// A shrink whose vertical sum passes 32 bits still gives the exact truncated average.
TEST(ResamplerLines, TallShrinkAveragesExactly) {
    // 65537 * 65535 is 2^32 - 1, the last full-scale sum that fits; one line more passes it by
    // 65535.
    for (int32_t srcHeight : {65537, 65538, 70001}) {
        SCOPED_TRACE(srcHeight);
        Plan plan(1, 1, 1, srcHeight, 48);
        ASSERT_EQ(plan.result, 0);
        std::vector<Line> source;
        uint64_t sums[3] = {};
        for (int32_t y = 0; y < srcHeight; ++y) {
            // The first channel gives the largest sum, the second a mean near half scale, the
            // third a ramp that restarts at 0 after 65535. At 65537 lines the second sum is 32768
            // * 65535, just one above 32767 * 65537, so the slightest loss would lower the result.
            const Values pixel = {65535, y % 2 ? 65535u : 0u, static_cast<uint32_t>(y % 65536)};
            for (int c = 0; c < 3; ++c)
                sums[c] += pixel[c];
            source.push_back(Samples(48, pixel));
        }
        EngineRun run = RunEngine(plan.r, source);
        const Values expected = {static_cast<uint32_t>(sums[0] / srcHeight),
                                 static_cast<uint32_t>(sums[1] / srcHeight),
                                 static_cast<uint32_t>(sums[2] / srcHeight)};
        EXPECT_EQ(ValuesOfLines(48, run.lines), (std::vector<Values>{expected}));
    }
}

TEST(ResamplerLines, GetAfterTheLastLineTouchesNothing) {
    Plan plan(2, 2, 3, 3, 8);
    ASSERT_EQ(plan.result, 0);
    RunEngine(plan.r, SourceLines(8, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
    Line out = {0xAB, 0xCD};
    int32_t ready = 77;
    // Both lines are already taken. The extra call still returns 0, so only the untouched marker
    // values show that no line came.
    EXPECT_EQ(ResamplerGetLine(plan.r, out.data(), &ready), 0);
    EXPECT_EQ(out, (Line{0xAB, 0xCD}));
    EXPECT_EQ(ready, 77);
    EXPECT_EQ(plan.r->LinesTaken, 2);
}

} // namespace
