// How a transform's intent and mode become LittleCMS's intent and flags: each request
// gives exactly the colours of LittleCMS's transform with the mapped ones.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>
#include <string>
#include <vector>

#include "color_environment.h"
#include "lut_profile_fixtures.h"
#include "profile_fixtures.h"
#include "stand_in_colors.h"
#include "win32.h"

namespace {

// The first pair goes to CreateColorTransformA, the second to LittleCMS itself; the text names the
// row when the two disagree.
struct Mapping {
    const char* what;
    LCSGAMUTMATCH intent;
    DWORD flags;
    cmsUInt32Number cmsIntent;
    cmsUInt32Number cmsFlags;
};

// Best mode switches LittleCMS's optimisation off, normal mode leaves its default and proof mode
// takes the low-resolution precalculation. USE_RELATIVE_COLORIMETRIC turns the absolute intent
// into the relative one but leaves images perceptual.
const Mapping kMappings[] = {
    {"graphics", LCS_GM_GRAPHICS, BEST_MODE, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE},
    {"images", LCS_GM_IMAGES, BEST_MODE, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE},
    {"business", LCS_GM_BUSINESS, BEST_MODE, INTENT_SATURATION, cmsFLAGS_NOOPTIMIZE},
    {"absolute", LCS_GM_ABS_COLORIMETRIC, BEST_MODE, INTENT_ABSOLUTE_COLORIMETRIC,
     cmsFLAGS_NOOPTIMIZE},
    {"absolute made relative", LCS_GM_ABS_COLORIMETRIC, BEST_MODE | USE_RELATIVE_COLORIMETRIC,
     INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE},
    {"images, relative flag ignored", LCS_GM_IMAGES, BEST_MODE | USE_RELATIVE_COLORIMETRIC,
     INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE},
    {"normal mode", LCS_GM_GRAPHICS, NORMAL_MODE, INTENT_RELATIVE_COLORIMETRIC, 0},
    {"proof mode", LCS_GM_GRAPHICS, PROOF_MODE, INTENT_RELATIVE_COLORIMETRIC,
     cmsFLAGS_LOWRESPRECALC},
};

// An 8 by 8 grid of red and green, with blue following their sum. The largest values are 63257,
// 63703 and 60494, so none wraps in 16 bits.
std::vector<Rgb16> Colours() {
    std::vector<Rgb16> colours;
    for (uint16_t r = 0; r < 8; ++r)
        for (uint16_t g = 0; g < 8; ++g)
            colours.push_back(
                {uint16_t(r * 9000 + 257), uint16_t(g * 9100 + 3), uint16_t((r + g) * 4321)});
    return colours;
}

class IntentMappingTest : public ColorEnvironmentTest {
  protected:
    std::vector<Rgb16> Translate(const Mapping& mapping, const std::vector<Rgb16>& colours) {
        // 9 counts the eight characters of srgb.icm and the ending zero.
        PROFILE record = {PROFILE_FILENAME, const_cast<char*>("srgb.icm"), 9};
        HPROFILE destination =
            OpenColorProfileA(&record, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
        EXPECT_NE(destination, nullptr);
        LOGCOLORSPACEA space = SourceSpace("intents.icm", mapping.intent);
        HTRANSFORM transform = CreateColorTransformA(&space, destination, nullptr, mapping.flags);
        // The transform works without the profile's handle, so the handle can be closed here for
        // both outcomes.
        CloseColorProfile(destination);
        EXPECT_NE(transform, nullptr) << mapping.what;
        // The expectation above does not stop the test, so a null transform must not go further.
        // The empty result then also fails the caller's comparison.
        if (!transform)
            return {};
        std::vector<Rgb16> translated = TranslateEach(transform, colours);
        EXPECT_EQ(translated.size(), colours.size()) << mapping.what;
        DeleteColorTransform(transform);
        return translated;
    }

    // Kept as bytes because each test installs them as files, while the mapping test also hands
    // the same bytes to LittleCMS.
    std::string source = IntentProfileBytes();
    std::string destination = SrgbProfileBytes();
};

TEST_F(IntentMappingTest, EachIntentAndModeIsLittleCmsOwn) {
    Install("intents.icm", source);
    Install("srgb.icm", destination);
    const std::vector<Rgb16> colours = Colours();
    std::vector<std::vector<Rgb16>> expected;
    for (const Mapping& mapping : kMappings) {
        expected.push_back(
            LittleCmsTranslate(source, destination, colours, mapping.cmsIntent, mapping.cmsFlags));
        EXPECT_EQ(Translate(mapping, colours), expected.back()) << mapping.what;
    }
    // The fixtures tell every LittleCMS intent and flag apart, so that a mapping that
    // swapped two of them could not pass.
    for (size_t i = 0; i < std::size(kMappings); ++i)
        for (size_t j = 0; j < i; ++j)
            if (kMappings[i].cmsIntent != kMappings[j].cmsIntent ||
                kMappings[i].cmsFlags != kMappings[j].cmsFlags) {
                // Rows that map to the same intent and flags, such as "graphics" and "absolute
                // made relative", are passed over, because their colours should be equal. With j
                // below i each pair is compared once.
                EXPECT_NE(expected[i], expected[j])
                    << kMappings[i].what << " / " << kMappings[j].what;
            }
}

TEST_F(IntentMappingTest, WhatIsNotMappedIsRefused) {
    Install("intents.icm", source);
    Install("srgb.icm", destination);
    PROFILE record = {PROFILE_FILENAME, const_cast<char*>("srgb.icm"), 9};
    HPROFILE profile = OpenColorProfileA(&record, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(profile, nullptr);
    // Filled in by hand, with the intent set in the loop, so that values which are no intent can
    // be passed too.
    LOGCOLORSPACEA space;
    std::memset(&space, 0, sizeof space);
    space.lcsSignature = LCS_SIGNATURE;
    space.lcsVersion = 0x400;
    space.lcsSize = sizeof space;
    std::strcpy(space.lcsFilename, "intents.icm");
    // The intents are the single bits 1, 2, 4 and 8, so 0 names none and 3 would be two at once:
    // both are invalid. Gamut checking and a target profile are proper requests that are not
    // served, hence the other error.
    const struct {
        LCSGAMUTMATCH intent;
        DWORD flags;
        HPROFILE target;
        DWORD error;
    } refused[] = {
        {0, BEST_MODE, nullptr, ERROR_INVALID_PARAMETER},
        {3, BEST_MODE, nullptr, ERROR_INVALID_PARAMETER},
        {LCS_GM_GRAPHICS, BEST_MODE | ENABLE_GAMUT_CHECKING, nullptr, ERROR_NOT_SUPPORTED},
        {LCS_GM_GRAPHICS, BEST_MODE, profile, ERROR_NOT_SUPPORTED}};
    for (const auto& c : refused) {
        space.lcsIntent = c.intent;
        // Cleared for each row, or the code of the row before could pass for this one's.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(CreateColorTransformA(&space, profile, c.target, c.flags), nullptr) << c.intent;
        EXPECT_EQ(GetLastError(), c.error) << c.intent;
    }
    CloseColorProfile(profile);
}

} // namespace
