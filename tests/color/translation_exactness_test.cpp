// Translated colours are bit for bit those of LittleCMS's full-pipeline evaluation of
// the same profiles (no optimisation), for every colour a 24-bit image can give, for
// 16-bit colours, for every intent, and with transforms of one content used from
// several threads at once.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "color_environment.h"
#include "profile_builder.h"
#include "profile_fixtures.h"
#include "stand_in_colors.h"
#include "win32.h"

namespace {

std::string Saved(cmsHPROFILE profile) {
    std::string bytes = profile_builder::Saved(profile);
    EXPECT_FALSE(bytes.empty()) << "a test profile cannot be made";
    return bytes;
}

const cmsCIExyYTRIPLE kRec709 = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
const cmsCIExyYTRIPLE kWide = {{0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}};
const cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};
const cmsCIExyY kD50 = {0.3457, 0.3585, 1.0};

// Tone curves tabulated in 1024 points, as scanner and display profiles usually carry
// them (and quick to evaluate, which keeps the exhaustive checks short).
const profile_builder::MatrixShaper kScanner = {kD50, kWide, {1.8, false, 1024}};
const profile_builder::MatrixShaper kDisplay = {kD65, kRec709, {2.2, true, 1024}};

std::string MatrixShaperBytes(const profile_builder::MatrixShaper& profile) {
    return Saved(profile_builder::MatrixShaperProfile(profile));
}

// A profile that describes its device only by lookup tables (A2B0 and B2A0 to and from
// Lab), a 17-point grid between straight curves, sampled from a matrix/TRC profile.
std::string LutProfileBytes(const profile_builder::MatrixShaper& model,
                            cmsProfileClassSignature deviceClass) {
    profile_builder::Lut lut;
    lut.model = model;
    lut.deviceClass = deviceClass;
    lut.bothWays = true;
    return Saved(profile_builder::LutProfile(lut));
}

struct ProfilePair {
    const char* name;
    std::string source;
    std::string destination;
};

const ProfilePair& MatrixShaperPair() {
    static const ProfilePair pair{"matrix/TRC", MatrixShaperBytes(kScanner),
                                  MatrixShaperBytes(kDisplay)};
    return pair;
}

// Curves given by their parameters (a pure gamma, sRGB's own), as LittleCMS makes the
// default sRGB profile.
const ProfilePair& ParametricPair() {
    static const ProfilePair pair{"parametric matrix/TRC", ScannerProfileBytes(Signature("SCAN")),
                                  SrgbProfileBytes()};
    return pair;
}

// A scanner described by lookup tables, to a matrix/TRC display.
const ProfilePair& LutScannerPair() {
    static const ProfilePair pair{"LUT scanner", LutProfileBytes(kScanner, cmsSigInputClass),
                                  MatrixShaperBytes(kDisplay)};
    return pair;
}

// Lookup tables at both ends.
const ProfilePair& LutPair() {
    static const ProfilePair pair{"LUT", LutScannerPair().source,
                                  LutProfileBytes(kDisplay, cmsSigDisplayClass)};
    return pair;
}

// LittleCMS's own transform of the pair, 16-bit RGB, by default its full pipeline.
class Reference {
  public:
    Reference(const ProfilePair& pair, cmsUInt32Number intent,
              cmsUInt32Number flags = cmsFLAGS_NOOPTIMIZE) {
        cmsHPROFILE input = cmsOpenProfileFromMem(pair.source.data(),
                                                  static_cast<cmsUInt32Number>(pair.source.size()));
        cmsHPROFILE output = cmsOpenProfileFromMem(
            pair.destination.data(), static_cast<cmsUInt32Number>(pair.destination.size()));
        transform_ = cmsCreateTransform(input, TYPE_RGB_16, output, TYPE_RGB_16, intent, flags);
        cmsCloseProfile(input);
        cmsCloseProfile(output);
    }
    ~Reference() { cmsDeleteTransform(transform_); }
    std::vector<Rgb16> TranslateEach(const std::vector<Rgb16>& colours) const {
        std::vector<Rgb16> translated(colours.size());
        cmsDoTransform(transform_, colours.data(), translated.data(),
                       static_cast<cmsUInt32Number>(colours.size()));
        return translated;
    }

  private:
    cmsHTRANSFORM transform_;
};

// Colours of 8-bit samples as the library widens them (shifted left by 8) or as
// replicated bytes (times 257).
Rgb16 Shifted(uint32_t rgb) {
    return {uint16_t((rgb >> 16) << 8), uint16_t(((rgb >> 8) & 0xFF) << 8),
            uint16_t((rgb & 0xFF) << 8)};
}
Rgb16 Replicated(uint32_t rgb) {
    return {uint16_t((rgb >> 16) * 257), uint16_t(((rgb >> 8) & 0xFF) * 257),
            uint16_t((rgb & 0xFF) * 257)};
}

// Eight-bit colours of both widenings and any 16-bit colours, mixed.
std::vector<Rgb16> RandomColours(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<Rgb16> colours(count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t value = random();
        switch (i % 3) {
        case 0:
            colours[i] = Shifted(value & 0xFFFFFF);
            break;
        case 1:
            colours[i] = Replicated(value & 0xFFFFFF);
            break;
        default:
            colours[i] = {uint16_t(value), uint16_t(value >> 16), uint16_t(random())};
        }
    }
    return colours;
}

class TranslationExactnessTest : public ColorEnvironmentTest {
  protected:
    void TearDown() override {
        for (HPROFILE destination : destinations)
            CloseColorProfile(destination);
        ColorEnvironmentTest::TearDown();
    }

    HTRANSFORM Create(const ProfilePair& pair, LCSGAMUTMATCH intent, DWORD flags) {
        Install("source.icm", pair.source);
        Install("destination.icm", pair.destination);
        PROFILE record = {PROFILE_FILENAME, const_cast<char*>("destination.icm"), 16};
        HPROFILE destination =
            OpenColorProfileA(&record, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
        EXPECT_NE(destination, nullptr);
        destinations.push_back(destination);
        LOGCOLORSPACEA space = SourceSpace("source.icm", intent);
        return CreateColorTransformA(&space, destination, nullptr, flags);
    }

    // The first colour that differs, for a readable failure.
    static ::testing::AssertionResult Same(const std::vector<Rgb16>& colours,
                                           const std::vector<Rgb16>& got,
                                           const std::vector<Rgb16>& expected) {
        if (got.size() != expected.size())
            return ::testing::AssertionFailure()
                   << "translated " << got.size() << " of " << expected.size();
        for (size_t i = 0; i < got.size(); ++i) {
            if (got[i] != expected[i])
                return ::testing::AssertionFailure()
                       << "colour " << colours[i][0] << "," << colours[i][1] << "," << colours[i][2]
                       << " gave " << got[i][0] << "," << got[i][1] << "," << got[i][2]
                       << ", LittleCMS gives " << expected[i][0] << "," << expected[i][1] << ","
                       << expected[i][2];
        }
        return ::testing::AssertionSuccess();
    }

    // Every colour of 8-bit samples, shifted as the library widens them, twice: the
    // first time most are evaluated, the second most come from the memo. A block holds
    // the colours that share the high bits of each sample, so the second pass over a
    // block finds what the first left unless another thread's block took the slot.
    // The blocks are shared among threads, each with its own transform of the pair.
    void ExpectEveryEightBitColourExact(const ProfilePair& pair) {
        const unsigned threadCount = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
        std::vector<HTRANSFORM> transforms;
        for (unsigned t = 0; t < threadCount; ++t) {
            transforms.push_back(
                Create(pair, LCS_GM_GRAPHICS, BEST_MODE | USE_RELATIVE_COLORIMETRIC));
            ASSERT_NE(transforms.back(), nullptr);
        }
        constexpr uint32_t kBlockBits = 20, kBlocks = 1u << (24 - kBlockBits);
        std::vector<std::string> failures(threadCount);
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < threadCount; ++t) {
            threads.emplace_back([&, t] {
                Reference reference(pair, INTENT_RELATIVE_COLORIMETRIC);
                std::vector<Rgb16> block(size_t(1) << kBlockBits);
                for (uint32_t high = t; high < kBlocks && failures[t].empty();
                     high += threadCount) {
                    // The low 7 bits of red and green and 6 of blue vary within a block.
                    for (uint32_t low = 0; low < block.size(); ++low) {
                        uint32_t red = (high >> 3) << 7 | (low >> 13);
                        uint32_t green = ((high >> 2) & 1) << 7 | ((low >> 6) & 0x7F);
                        uint32_t blue = (high & 3) << 6 | (low & 0x3F);
                        block[low] = Shifted(red << 16 | green << 8 | blue);
                    }
                    std::vector<Rgb16> expected = reference.TranslateEach(block);
                    for (int pass = 0; pass < 2 && failures[t].empty(); ++pass) {
                        ::testing::AssertionResult same =
                            Same(block, TranslateEach(transforms[t], block), expected);
                        if (!same)
                            failures[t] = same.message();
                    }
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        for (unsigned t = 0; t < threadCount; ++t) {
            EXPECT_EQ(failures[t], "") << pair.name << ", thread " << t;
            EXPECT_TRUE(DeleteColorTransform(transforms[t]));
        }
    }

    // The colours shared among threads, each with its own transform of the pair and the
    // intent and its own LittleCMS reference.
    void ExpectExactInParallel(const ProfilePair& pair, LCSGAMUTMATCH intent,
                               cmsUInt32Number cmsIntent, const std::vector<Rgb16>& colours) {
        const unsigned threadCount = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
        std::vector<HTRANSFORM> transforms;
        for (unsigned t = 0; t < threadCount; ++t) {
            transforms.push_back(Create(pair, intent, BEST_MODE | USE_RELATIVE_COLORIMETRIC));
            ASSERT_NE(transforms.back(), nullptr) << pair.name << " intent " << intent;
        }
        std::vector<std::string> failures(threadCount);
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < threadCount; ++t) {
            threads.emplace_back([&, t] {
                Reference reference(pair, cmsIntent);
                size_t first = colours.size() * t / threadCount;
                size_t last = colours.size() * (t + 1) / threadCount;
                constexpr size_t kBlock = 1 << 16;
                for (size_t start = first; start < last && failures[t].empty(); start += kBlock) {
                    std::vector<Rgb16> block(colours.begin() + start,
                                             colours.begin() + std::min(last, start + kBlock));
                    ::testing::AssertionResult same = Same(
                        block, TranslateEach(transforms[t], block), reference.TranslateEach(block));
                    if (!same)
                        failures[t] = same.message();
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        for (unsigned t = 0; t < threadCount; ++t) {
            EXPECT_EQ(failures[t], "") << pair.name << " intent " << intent << ", thread " << t;
            EXPECT_TRUE(DeleteColorTransform(transforms[t]));
        }
    }

    std::vector<HPROFILE> destinations;
};

struct IntentCase {
    LCSGAMUTMATCH intent;
    cmsUInt32Number cmsIntent;
};
const IntentCase kIntents[] = {{LCS_GM_GRAPHICS, INTENT_RELATIVE_COLORIMETRIC},
                               {LCS_GM_IMAGES, INTENT_PERCEPTUAL},
                               {LCS_GM_BUSINESS, INTENT_SATURATION},
                               {LCS_GM_ABS_COLORIMETRIC, INTENT_ABSOLUTE_COLORIMETRIC}};

// Every value of each channel, the other two at several levels, for every intent.
class SixteenBitExactnessTest : public TranslationExactnessTest,
                                public ::testing::WithParamInterface<const ProfilePair& (*)()> {};

TEST_P(SixteenBitExactnessTest, EveryValueOfEachChannelAtSeveralLevelsOfTheOthers) {
    const uint16_t levels[] = {0, 0x4000, 0x8000, 0xFFFF};
    std::vector<Rgb16> colours;
    for (int channel = 0; channel < 3; ++channel)
        for (uint16_t first : levels)
            for (uint16_t second : levels)
                for (uint32_t value = 0; value < 0x10000; ++value) {
                    Rgb16 colour = {first, second, first};
                    colour[channel] = uint16_t(value);
                    colour[(channel + 1) % 3] = second;
                    colours.push_back(colour);
                }
    for (const IntentCase& c : kIntents)
        ExpectExactInParallel(GetParam()(), c.intent, c.cmsIntent, colours);
}

TEST_P(SixteenBitExactnessTest, TenMillionRandomColours) {
    std::mt19937 random(29);
    std::vector<Rgb16> colours(10'000'000);
    for (Rgb16& colour : colours)
        colour = {uint16_t(random()), uint16_t(random()), uint16_t(random())};
    ExpectExactInParallel(GetParam()(), LCS_GM_GRAPHICS, INTENT_RELATIVE_COLORIMETRIC, colours);
}

std::string PairName(const ::testing::TestParamInfo<const ProfilePair& (*)()>& info) {
    const char* names[] = {"MatrixShaper", "Parametric", "LutScanner", "Lut"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Pairs, SixteenBitExactnessTest,
                         ::testing::Values(&MatrixShaperPair, &ParametricPair, &LutScannerPair,
                                           &LutPair),
                         PairName);

TEST_F(TranslationExactnessTest, EveryEightBitColourOfAMatrixShaperPair) {
    ExpectEveryEightBitColourExact(MatrixShaperPair());
}

TEST_F(TranslationExactnessTest, EveryEightBitColourOfALutScannerPair) {
    ExpectEveryEightBitColourExact(LutScannerPair());
}

// Random 16-bit colours and 8-bit ones of both widenings, each translated twice, for
// every intent in BEST_MODE and for the other modes too.
TEST_F(TranslationExactnessTest, EveryIntentAndModeOnRandomColours) {
    struct Case {
        LCSGAMUTMATCH intent;
        DWORD flags;
        cmsUInt32Number cmsIntent;
        cmsUInt32Number cmsFlags;
    };
    const Case cases[] = {
        {LCS_GM_GRAPHICS, BEST_MODE | USE_RELATIVE_COLORIMETRIC, INTENT_RELATIVE_COLORIMETRIC,
         cmsFLAGS_NOOPTIMIZE},
        {LCS_GM_GRAPHICS, BEST_MODE, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE},
        {LCS_GM_IMAGES, BEST_MODE, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE},
        {LCS_GM_BUSINESS, BEST_MODE, INTENT_SATURATION, cmsFLAGS_NOOPTIMIZE},
        {LCS_GM_ABS_COLORIMETRIC, BEST_MODE, INTENT_ABSOLUTE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE},
        {LCS_GM_ABS_COLORIMETRIC, BEST_MODE | USE_RELATIVE_COLORIMETRIC,
         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE},
        {LCS_GM_IMAGES, NORMAL_MODE, INTENT_PERCEPTUAL, 0},
        {LCS_GM_GRAPHICS, PROOF_MODE, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_LOWRESPRECALC},
    };
    const std::vector<Rgb16> colours = RandomColours(30000, 7);
    for (const ProfilePair* pair :
         {&MatrixShaperPair(), &ParametricPair(), &LutScannerPair(), &LutPair()}) {
        for (const Case& c : cases) {
            HTRANSFORM transform = Create(*pair, c.intent, c.flags);
            ASSERT_NE(transform, nullptr) << pair->name << " intent " << c.intent;
            std::vector<Rgb16> expected =
                Reference(*pair, c.cmsIntent, c.cmsFlags).TranslateEach(colours);
            for (int pass = 0; pass < 2; ++pass)
                EXPECT_TRUE(Same(colours, TranslateEach(transform, colours), expected))
                    << pair->name << " intent " << c.intent << " flags " << c.flags << " pass "
                    << pass;
            EXPECT_TRUE(DeleteColorTransform(transform));
        }
    }
}

// A call for many colours gives what one call per colour gives, in place too.
TEST_F(TranslationExactnessTest, ManyColoursInOneCall) {
    const std::vector<Rgb16> colours = RandomColours(3000, 11);
    HTRANSFORM transform =
        Create(MatrixShaperPair(), LCS_GM_GRAPHICS, BEST_MODE | USE_RELATIVE_COLORIMETRIC);
    ASSERT_NE(transform, nullptr);
    std::vector<Rgb16> expected =
        Reference(MatrixShaperPair(), INTENT_RELATIVE_COLORIMETRIC).TranslateEach(colours);
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<COLOR> many(colours.size());
        for (size_t i = 0; i < colours.size(); ++i)
            many[i].rgb = {colours[i][0], colours[i][1], colours[i][2]};
        ASSERT_TRUE(TranslateColors(transform, many.data(), static_cast<DWORD>(many.size()),
                                    COLOR_RGB, many.data(), COLOR_RGB));
        std::vector<Rgb16> got(colours.size());
        for (size_t i = 0; i < colours.size(); ++i)
            got[i] = {many[i].rgb.red, many[i].rgb.green, many[i].rgb.blue};
        EXPECT_TRUE(Same(colours, got, expected)) << "pass " << pass;
    }
    EXPECT_TRUE(DeleteColorTransform(transform));
}

// Several threads, each with its own transform: four of one content (they share what
// they have translated), two of another intent. Each translates the same colours in
// its own order.
TEST_F(TranslationExactnessTest, TransformsUsedFromSeveralThreadsAtOnce) {
    const ProfilePair& pair = MatrixShaperPair();
    const std::vector<Rgb16> colours = RandomColours(60000, 13);
    const std::vector<Rgb16> relative =
        Reference(pair, INTENT_RELATIVE_COLORIMETRIC).TranslateEach(colours);
    const std::vector<Rgb16> perceptual = Reference(pair, INTENT_PERCEPTUAL).TranslateEach(colours);
    struct Worker {
        HTRANSFORM transform;
        const std::vector<Rgb16>* expected;
        std::vector<size_t> order;
        size_t wrong = 0;
    };
    std::vector<Worker> workers(6);
    for (size_t w = 0; w < workers.size(); ++w) {
        bool perceptualIntent = w >= 4;
        workers[w].transform = Create(pair, perceptualIntent ? LCS_GM_IMAGES : LCS_GM_GRAPHICS,
                                      BEST_MODE | USE_RELATIVE_COLORIMETRIC);
        ASSERT_NE(workers[w].transform, nullptr);
        workers[w].expected = perceptualIntent ? &perceptual : &relative;
        workers[w].order.resize(colours.size());
        for (size_t i = 0; i < colours.size(); ++i)
            workers[w].order[i] = i;
        std::shuffle(workers[w].order.begin(), workers[w].order.end(), std::mt19937(uint32_t(w)));
    }
    std::vector<std::thread> threads;
    for (Worker& worker : workers) {
        threads.emplace_back([&colours, &worker] {
            for (int pass = 0; pass < 3; ++pass) {
                for (size_t i : worker.order) {
                    COLOR in, out;
                    in.rgb = {colours[i][0], colours[i][1], colours[i][2]};
                    bool translated =
                        TranslateColors(worker.transform, &in, 1, COLOR_RGB, &out, COLOR_RGB);
                    if (!translated ||
                        Rgb16{out.rgb.red, out.rgb.green, out.rgb.blue} != (*worker.expected)[i])
                        worker.wrong++;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (size_t w = 0; w < workers.size(); ++w) {
        EXPECT_EQ(workers[w].wrong, 0u) << "worker " << w;
        EXPECT_TRUE(DeleteColorTransform(workers[w].transform));
    }
}

} // namespace
