// The last curves of a pipeline as steps: at every step and beside it, a float's word
// is the one LittleCMS's evaluation of the curves gives, for curves given by their
// parameters (sRGB's inverse jumps where its pieces meet, and curves of other shapes
// drawn from a fixed sequence) and by tables.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "color/rounded_curves.h"
#include "color/word_rounding.h"

namespace {

using platform::RoundedCurves;

struct CurveCase {
    std::string name;
    std::function<cmsToneCurve*()> make;
};

cmsToneCurve* SrgbInverse() {
    const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* forward = cmsBuildParametricToneCurve(nullptr, 4, srgb);
    cmsToneCurve* inverse = cmsReverseToneCurve(forward);
    cmsFreeToneCurve(forward);
    return inverse;
}

cmsToneCurve* GammaInverse() {
    cmsToneCurve* forward = cmsBuildGamma(nullptr, 1.8);
    cmsToneCurve* inverse = cmsReverseToneCurve(forward);
    cmsFreeToneCurve(forward);
    return inverse;
}

// A table of 1024 points, inverted into a table.
cmsToneCurve* TableInverse() {
    std::vector<cmsUInt16Number> table(1024);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<cmsUInt16Number>(
            std::lround(std::pow(double(i) / double(table.size() - 1), 2.2) * 65535));
    cmsToneCurve* forward = cmsBuildTabulatedToneCurve16(nullptr, 1024, table.data());
    cmsToneCurve* inverse = cmsReverseToneCurve(forward);
    cmsFreeToneCurve(forward);
    return inverse;
}

// The curve's stage in a pipeline of its own, its words as LittleCMS gives them, and its
// rounded form.
class RoundedCurvesTest : public ::testing::TestWithParam<CurveCase> {
  protected:
    void SetUp() override {
        cmsToneCurve* curve = GetParam().make();
        ASSERT_NE(curve, nullptr);
        cmsToneCurve* curves[3] = {curve, curve, curve};
        cmsStage* stage = cmsStageAllocToneCurves(nullptr, 3, curves);
        cmsFreeToneCurve(curve);
        ASSERT_NE(stage, nullptr);
        run_ = cmsPipelineAlloc(nullptr, 3, 3);
        ASSERT_TRUE(cmsPipelineInsertStage(run_, cmsAT_END, stage));
        std::vector<float> ends;
        ASSERT_TRUE(RoundedCurves::PieceEnds(nullptr, stage, ends));
        rounded_ =
            RoundedCurves::Of([this](float value, WORD words[3]) { Evaluate(value, words); }, ends);
        ASSERT_NE(rounded_, nullptr);
    }
    void TearDown() override {
        if (run_)
            cmsPipelineFree(run_);
    }
    void Evaluate(float value, WORD words[3]) const {
        const float in[3] = {value, value, value};
        float out[3];
        cmsPipelineEvalFloat(in, out, run_);
        for (int c = 0; c < 3; ++c)
            words[c] = platform::RoundedWord(out[c] * 65535.0);
    }

    // Looks up one float, by its steps and by its bucket alone unless that searches;
    // the first few whose word is not LittleCMS's are reported.
    void Check(float value) {
        WORD expected[3], word;
        Evaluate(value, expected);
        ASSERT_TRUE(rounded_->Round(0, value, word));
        uint32_t met = 0;
        WORD quick = rounded_->Quick(0, value, met);
        bool quickWrong = !RoundedCurves::Searches(met) && quick != expected[0];
        if ((word != expected[0] || quickWrong) && wrong_++ < 5)
            ADD_FAILURE() << GetParam().name << ": " << value << " gave " << word << " (quick "
                          << quick << "), LittleCMS gives " << expected[0];
    }

    cmsPipeline* run_ = nullptr;
    std::unique_ptr<RoundedCurves> rounded_;
    size_t wrong_ = 0;
};

TEST_P(RoundedCurvesTest, EveryStepAndItsNeighboursAreLittleCmsOwn) {
    std::vector<float> steps = rounded_->Steps(0);
    EXPECT_GT(steps.size(), 1000u) << GetParam().name;
    for (float step : steps) {
        float value = step;
        for (int i = 0; i < 4; ++i)
            value = std::nextafter(value, -1.0F);
        for (int i = 0; i < 9; ++i, value = std::nextafter(value, 2.0F))
            Check(value);
    }
    EXPECT_EQ(wrong_, 0u);
}

// Floats of every magnitude from 2^-30 to 4, of both signs, away from the steps too:
// each is looked up in its own bucket, not beside a step.
TEST_P(RoundedCurvesTest, FloatsOfEveryMagnitudeAreLittleCmsOwn) {
    uint32_t state = 0x9E3779B9u;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1664525u + 1013904223u;
        float magnitude =
            std::ldexp(1.0F + float(state >> 9) / float(1 << 23), int(state % 33) - 31);
        float value = (state & 0x100) ? -magnitude : magnitude;
        if (state % 7 == 0)
            value = magnitude; // most of what a pipeline gives is above zero
        Check(value);
    }
    EXPECT_EQ(wrong_, 0u);
}

// At the ends of what the steps cover: floats within the range give LittleCMS's word,
// floats beyond it (and what is not a number) are declined, and their buckets say so,
// for the curves to be evaluated instead.
TEST_P(RoundedCurvesTest, FloatsAtTheEndsOfTheRangeAreLittleCmsOwnOrDeclined) {
    const float within[] = {0.0F,
                            -0.0F,
                            std::numeric_limits<float>::denorm_min(),
                            -std::numeric_limits<float>::denorm_min(),
                            std::nextafter(65536.0F, 0.0F),
                            std::nextafter(-65536.0F, 0.0F),
                            1000.0F,
                            -1000.0F};
    for (float value : within)
        Check(value);
    EXPECT_EQ(wrong_, 0u);
    const float beyond[] = {65536.0F,
                            -65536.0F,
                            1e30F,
                            -1e30F,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(),
                            -std::numeric_limits<float>::quiet_NaN()};
    for (float value : beyond) {
        WORD word;
        EXPECT_FALSE(rounded_->Round(0, value, word)) << GetParam().name << ": " << value;
        uint32_t met = 0;
        rounded_->Quick(0, value, met);
        EXPECT_TRUE(RoundedCurves::Searches(met)) << GetParam().name << ": " << value;
    }
}

// The three curves above, and rising curves of the first three parametric types with
// parameters from a fixed sequence, as they are and inverted.
std::vector<CurveCase> Cases() {
    std::vector<CurveCase> cases = {{"SrgbInverse", SrgbInverse},
                                    {"GammaInverse", GammaInverse},
                                    {"TableInverse", TableInverse}};
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 10; ++i) {
        int type = 1 + i % 3;
        bool inverted = i % 2 == 1;
        // Gamma, then a, b and c of (aX + b)^gamma (+ c).
        std::vector<double> parameters = {0.4 + 2.6 * unit(random), 0.6 + 0.8 * unit(random),
                                          0.2 * (unit(random) - 0.5), 0.1 * unit(random)};
        cases.push_back({"Type" + std::to_string(type) + (inverted ? "Inverse" : "") + "Drawn" +
                             std::to_string(i),
                         [type, inverted, parameters] {
                             cmsToneCurve* curve =
                                 cmsBuildParametricToneCurve(nullptr, type, parameters.data());
                             if (!inverted || !curve)
                                 return curve;
                             cmsToneCurve* inverse = cmsReverseToneCurve(curve);
                             cmsFreeToneCurve(curve);
                             return inverse;
                         }});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Curves, RoundedCurvesTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<CurveCase>& info) {
                             return info.param.name;
                         });

} // namespace
