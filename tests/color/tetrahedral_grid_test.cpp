// Grids interpolated in our own 16-bit tetrahedral arithmetic give LittleCMS's words: for
// every value of each channel with the others at several levels, and for a million
// random colours, on grids of random samples (so that neighbouring nodes differ by up
// to the whole range) of 17 and 33 points a side and of unequal sides.
#include <gtest/gtest.h>

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "color/tetrahedral_grid.h"

namespace {

using platform::TetrahedralGrid;

// One grid to test: the nodes along each of the three input channels, and how rough its samples
// are.
struct GridCase {
    const char* name;
    cmsUInt32Number points[3];
    // Samples within this many words of a smooth ramp; 65535: anything at all.
    unsigned spread;
};

class TetrahedralGridTest : public ::testing::TestWithParam<GridCase> {
  protected:
    void SetUp() override {
        const GridCase& grid = GetParam();
        // Each node holds three output words, so a grid of 17 a side has 4913 nodes and 14739
        // samples.
        size_t nodes = size_t(grid.points[0]) * grid.points[1] * grid.points[2];
        std::vector<cmsUInt16Number> table(3 * nodes);
        // The fixed seed gives the same samples on each run, so a failure can be repeated.
        std::mt19937 random(7);
        for (size_t i = 0; i < table.size(); ++i) {
            uint32_t ramp = uint32_t(i * 65535 / table.size());
            // With a spread of 65535 the divisor is 65536, so the noise alone covers each 16-bit
            // value and the ramp is left out.
            uint32_t noise = random() % (grid.spread + 1);
            table[i] = static_cast<cmsUInt16Number>(grid.spread == 65535 ? noise
                                                                         : (ramp + noise) & 0xFFFF);
        }
        // LittleCMS copies the samples into the stage, so the table may go when SetUp returns.
        stage_ = cmsStageAllocCLut16bitGranular(nullptr, grid.points, 3, 3, table.data());
        ASSERT_NE(stage_, nullptr);
        // Borrowed from the stage: the pointer holds only until TearDown frees it.
        params_ = static_cast<const _cmsStageCLutData*>(cmsStageData(stage_))->Params;
    }
    void TearDown() override {
        if (stage_)
            cmsStageFree(stage_);
    }
    // Asks LittleCMS's own 16-bit routine for this grid and ours for the same colour. A failed
    // ASSERT_EQ returns from this method only, so callers in loops look at HasFatalFailure to
    // stop.
    void Expect(const WORD in[3]) const {
        WORD theirs[3], ours[3];
        params_->Interpolation.Lerp16(in, theirs, params_);
        TetrahedralGrid(params_).Interpolate(in, ours);
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(ours[c], theirs[c])
                << "channel " << c << " of " << in[0] << ", " << in[1] << ", " << in[2];
    }

    cmsStage* stage_ = nullptr;
    const cmsInterpParams* params_ = nullptr;
};

TEST_P(TetrahedralGridTest, MatchesLittleCmsOwnInterpolation) {
    EXPECT_TRUE(TetrahedralGrid::Matches(params_));
}

TEST_P(TetrahedralGridTest, EveryValueOfEachChannelAtSeveralLevelsOfTheOthers) {
    const WORD levels[] = {0, 1, 2047, 4096, 0x7FFF, 0x8000, 40000, 65534, 65535};
    // Nine levels for each of the two other channels give 81 * 65536 colours a channel, 15925248
    // in all.
    for (int channel = 0; channel < 3; ++channel)
        for (WORD a : levels)
            for (WORD b : levels)
                for (uint32_t v = 0; v <= 0xFFFF; ++v) {
                    WORD in[3];
                    in[channel] = static_cast<WORD>(v);
                    // The other two channels follow in rotation: for channel 1, a goes to channel
                    // 2 and b to channel 0.
                    in[(channel + 1) % 3] = a;
                    in[(channel + 2) % 3] = b;
                    Expect(in);
                    if (HasFatalFailure())
                        return;
                }
}

TEST_P(TetrahedralGridTest, AMillionRandomColours) {
    std::mt19937 random(11);
    for (int i = 0; i < 1000000; ++i) {
        // Two 32-bit draws supply three channels: both halves of the first and the low half of the
        // second.
        uint32_t bits = random(), more = random();
        const WORD in[3] = {static_cast<WORD>(bits), static_cast<WORD>(bits >> 16),
                            static_cast<WORD>(more)};
        Expect(in);
        if (HasFatalFailure())
            return;
    }
}

// The unequal sides would show an axis or a stride taken for another, which a cube could hide.
INSTANTIATE_TEST_SUITE_P(Grids, TetrahedralGridTest,
                         ::testing::Values(GridCase{"Smooth17", {17, 17, 17}, 300},
                                           GridCase{"Smooth33", {33, 33, 33}, 64},
                                           GridCase{"Wild17", {17, 17, 17}, 65535},
                                           GridCase{"Unequal", {5, 9, 33}, 65535}),
                         [](const ::testing::TestParamInfo<GridCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
