/*
 * Translates colours from a scanner profile to sRGB through the Windows colour calls and compares
 * them with LittleCMS run directly on the same profile bytes. The fixture installs both profiles
 * and opens the destination once, and the tests create their transforms from a source file name
 * against that handle. Beyond single colours and batches, they keep several transforms open at
 * once and delete or replace in different orders, so that what transforms share or remember cannot
 * leak between them. The last tests cover refused input and a hook that makes a chosen call fail.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "color_environment.h"
#include "profile_fixtures.h"
#include "stand_in_colors.h"
#include "win32.h"

namespace {

class TransformTest : public ColorEnvironmentTest {
  protected:
    void SetUp() override {
        Install("scanner.icm", scannerBytes);
        Install("sRGB Color Space Profile.icm", srgbBytes);
        // The size 29 is the 28 characters of the name and its terminator.
        PROFILE record = {PROFILE_FILENAME, const_cast<char*>("sRGB Color Space Profile.icm"), 29};
        destination = OpenColorProfileA(&record, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
        ASSERT_NE(destination, nullptr);
    }
    void TearDown() override {
        // Closed while the base fixture's environment still stands. The tests delete their
        // transforms themselves.
        CloseColorProfile(destination);
        ColorEnvironmentTest::TearDown();
    }

    // Makes a transform from the named source to the shared destination, or null with a last error
    // set. The caller deletes it.
    HTRANSFORM Create(const std::string& file) {
        LOGCOLORSPACEA space = SourceSpace(file);
        return CreateColorTransformA(&space, destination, nullptr,
                                     BEST_MODE | USE_RELATIVE_COLORIMETRIC);
    }

    // The tests below build other scanners with the same Q5NV and with 2.4 or 1.0 in place of 1.8,
    // so their signature does not tell them apart.
    std::string scannerBytes = ScannerProfileBytes(Signature("Q5NV"), 1.8);
    std::string srgbBytes = SrgbProfileBytes();
    HPROFILE destination = nullptr;
};

// The order matters: TheTransformChangesColours picks the colour at index 3.
const std::vector<Rgb16> kColours = {{0, 0, 0},          {65535, 65535, 65535}, {65280, 0, 258},
                                     {1234, 40000, 777}, {32768, 32768, 32768}, {65535, 0, 0},
                                     {0, 65535, 0},      {0, 0, 65535},         {100, 200, 300}};

// These records are laid out as callers of the Windows API expect them. LOGCOLORSPACEA has 68
// bytes of fields before a name of MAX_PATH, 260 bytes, which makes 328; a DWORD of 8 bytes would
// break that.
TEST(ColorRecord, HasTheSizesOfA64BitBuild) {
    EXPECT_EQ(sizeof(LOGCOLORSPACEA), 328u);
    EXPECT_EQ(sizeof(PROFILEHEADER), 128u);
    EXPECT_EQ(sizeof(ENUMTYPEA), 96u);
    EXPECT_EQ(sizeof(COLOR), 16u);
}

TEST_F(TransformTest, ColoursEqualLittleCmsOwnTransform) {
    std::vector<Rgb16> expected = ReferenceTranslate(scannerBytes, srgbBytes, kColours);
    // A bare name and a full path to the same file must lead to the same colours.
    for (const std::string& name : {std::string("scanner.icm"), ColorPath("scanner.icm")}) {
        HTRANSFORM transform = Create(name);
        ASSERT_NE(transform, nullptr) << name;
        std::vector<COLOR> many(kColours.size());
        for (size_t i = 0; i < kColours.size(); ++i) {
            COLOR in, out;
            // Filled with a pattern so that a channel the call leaves unwritten reads 0xEEEE
            // instead of whatever was there before.
            std::memset(&out, 0xEE, sizeof out);
            in.rgb = {kColours[i][0], kColours[i][1], kColours[i][2]};
            many[i] = in;
            ASSERT_TRUE(TranslateColors(transform, &in, 1, COLOR_RGB, &out, COLOR_RGB));
            EXPECT_EQ(out.rgb.red, expected[i][0]) << i;
            EXPECT_EQ(out.rgb.green, expected[i][1]) << i;
            EXPECT_EQ(out.rgb.blue, expected[i][2]) << i;
        }
        // The same array is input and output, so this also checks that a batch may be translated
        // in place.
        ASSERT_TRUE(TranslateColors(transform, many.data(), static_cast<DWORD>(many.size()),
                                    COLOR_RGB, many.data(), COLOR_RGB));
        for (size_t i = 0; i < kColours.size(); ++i)
            EXPECT_EQ((Rgb16{many[i].rgb.red, many[i].rgb.green, many[i].rgb.blue}), expected[i])
                << i;
        EXPECT_TRUE(DeleteColorTransform(transform));
    }
}

// Colours one transform has seen are never answered for another: two scanner profiles
// at once, each colour asked of each in turn, twice, and then the first profile replaced
// in the colour directory by another of the same name while its transform is open.
TEST_F(TransformTest, TransformsOfOtherProfilesGiveTheirOwnColours) {
    std::vector<Rgb16> colours;
    // The shift leaves the low byte zero: i = 7 gives 259 % 256 = 3 and so 768 for red. The
    // factors are odd, so the colours repeat after 256 and each one comes twice in a pass.
    for (unsigned i = 0; i < 512; ++i)
        colours.push_back({uint16_t((i * 37 % 256) << 8), uint16_t((i * 91 % 256) << 8),
                           uint16_t((i * 13 % 256) << 8)});
    // Uses EXPECT_TRUE because a function that returns a value cannot hold an ASSERT.
    auto translated = [](HTRANSFORM transform, const Rgb16& colour) {
        COLOR in, out;
        in.rgb = {colour[0], colour[1], colour[2]};
        EXPECT_TRUE(TranslateColors(transform, &in, 1, COLOR_RGB, &out, COLOR_RGB));
        return Rgb16{out.rgb.red, out.rgb.green, out.rgb.blue};
    };
    const std::string otherBytes = ScannerProfileBytes(Signature("Q5NV"), 2.4);
    Install("other.icm", otherBytes);
    HTRANSFORM scanner = Create("scanner.icm"), other = Create("other.icm");
    ASSERT_NE(scanner, nullptr);
    ASSERT_NE(other, nullptr);
    const std::vector<Rgb16> scannerColours = ReferenceTranslate(scannerBytes, srgbBytes, colours),
                             otherColours = ReferenceTranslate(otherBytes, srgbBytes, colours);
    // Each colour goes to one transform and straight after to the other, when a remembered answer
    // would be most likely to be mistaken. The second pass asks again once both have seen them
    // all.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < colours.size(); ++i) {
            ASSERT_EQ(translated(scanner, colours[i]), scannerColours[i]) << pass << " " << i;
            ASSERT_EQ(translated(other, colours[i]), otherColours[i]) << pass << " " << i;
        }
    }
    const std::string replacedBytes = ScannerProfileBytes(Signature("Q5NV"), 1.0);
    // Overwrites the file while `scanner` is still open on the earlier bytes. A transform made
    // from now on must follow the new file, and the open one must keep its own colours, so neither
    // may be told by its name alone.
    Install("scanner.icm", replacedBytes);
    HTRANSFORM replaced = Create("scanner.icm");
    ASSERT_NE(replaced, nullptr);
    const std::vector<Rgb16> replacedColours =
        ReferenceTranslate(replacedBytes, srgbBytes, colours);
    for (size_t i = 0; i < colours.size(); ++i) {
        ASSERT_EQ(translated(replaced, colours[i]), replacedColours[i]) << i;
        ASSERT_EQ(translated(scanner, colours[i]), scannerColours[i]) << i;
    }
    for (HTRANSFORM transform : {scanner, other, replaced})
        EXPECT_TRUE(DeleteColorTransform(transform));
}

// A transform made while one alike is open shares that one's evaluation, and keeps
// giving LittleCMS's colours once the first is gone; so does a third made after that.
TEST_F(TransformTest, TransformsAlikeGiveTheSameColoursWhicheverOutlivesTheOther) {
    std::vector<Rgb16> colours = kColours;
    // Multiplying by 257 repeats a byte in both halves of the word: 3 becomes 771, or 0x0303, and
    // 255 becomes 65535, so the full range is reached.
    for (unsigned i = 0; i < 64; ++i)
        colours.push_back({uint16_t((i * 37 % 256) * 257), uint16_t((i * 91 % 256) * 257),
                           uint16_t((i * 13 % 256) * 257)});
    const std::vector<Rgb16> expected = ReferenceTranslate(scannerBytes, srgbBytes, colours);
    // Returns nothing, so that ASSERT may be used. A failure ends this check but not the test that
    // called it.
    auto translatesAsLittleCms = [&](HTRANSFORM transform) {
        for (size_t i = 0; i < colours.size(); ++i) {
            COLOR in, out;
            in.rgb = {colours[i][0], colours[i][1], colours[i][2]};
            ASSERT_TRUE(TranslateColors(transform, &in, 1, COLOR_RGB, &out, COLOR_RGB));
            ASSERT_EQ((Rgb16{out.rgb.red, out.rgb.green, out.rgb.blue}), expected[i]) << i;
        }
    };
    HTRANSFORM first = Create("scanner.icm");
    ASSERT_NE(first, nullptr);
    translatesAsLittleCms(first);
    // Made while `first` is open, with the same source, destination and mode, so the two are
    // alike.
    HTRANSFORM second = Create("scanner.icm");
    ASSERT_NE(second, nullptr);
    translatesAsLittleCms(second);
    // The one made first goes first. `second` must still translate afterwards, which fails if the
    // shared evaluation belonged to `first` alone.
    EXPECT_TRUE(DeleteColorTransform(first));
    translatesAsLittleCms(second);
    // Named by its path instead of the bare name, and made when only `second` is left. Deleting
    // `second` next repeats the hand-over one step further on.
    HTRANSFORM third = Create(ColorPath("scanner.icm"));
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(DeleteColorTransform(second));
    translatesAsLittleCms(third);
    EXPECT_TRUE(DeleteColorTransform(third));
    // A lower mode has no evaluation: each transform is LittleCMS's own.
    LOGCOLORSPACEA space = SourceSpace("scanner.icm");
    // Both differ from the transforms above in their mode alone. They are compared with each
    // other, not with the reference colours.
    HTRANSFORM proof = CreateColorTransformA(&space, destination, nullptr, PROOF_MODE);
    HTRANSFORM alike = CreateColorTransformA(&space, destination, nullptr, PROOF_MODE);
    ASSERT_NE(proof, nullptr);
    ASSERT_NE(alike, nullptr);
    for (const Rgb16& colour : colours) {
        COLOR in, out, again;
        in.rgb = {colour[0], colour[1], colour[2]};
        ASSERT_TRUE(TranslateColors(proof, &in, 1, COLOR_RGB, &out, COLOR_RGB));
        ASSERT_TRUE(TranslateColors(alike, &in, 1, COLOR_RGB, &again, COLOR_RGB));
        // Only the rgb member is compared, since the other bytes of the two records were never
        // set.
        EXPECT_EQ(std::memcmp(&out.rgb, &again.rgb, sizeof out.rgb), 0);
    }
    EXPECT_TRUE(DeleteColorTransform(proof));
    EXPECT_TRUE(DeleteColorTransform(alike));
}

// Gives the comparisons above their meaning: if the reference returned its input, a transform that
// did nothing would pass them too. Colour 3 is {1234, 40000, 777}, which is neither black, white
// nor a pure primary.
TEST_F(TransformTest, TheTransformChangesColours) {
    std::vector<Rgb16> expected = ReferenceTranslate(scannerBytes, srgbBytes, kColours);
    EXPECT_NE(expected[3], kColours[3]);
}

TEST_F(TransformTest, SourceThatCannotBeUsedFailsWithALastError) {
    Install("empty.icm", "");
    struct Case {
        std::string file;
        DWORD error;
    };
    // A file that is missing, a file of no bytes and an empty name are told apart by their errors.
    const Case cases[] = {{"missing.icm", ERROR_FILE_NOT_FOUND},
                          {"empty.icm", ERROR_INVALID_PROFILE},
                          {"", ERROR_INVALID_PARAMETER}};
    for (const Case& c : cases) {
        // Cleared first, so that the error checked below must come from this case.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(Create(c.file), nullptr) << c.file;
        EXPECT_EQ(GetLastError(), c.error) << c.file;
    }
}

TEST_F(TransformTest, NonRgbProfilesAreAColourSpaceMismatch) {
    std::string bytes = ScannerProfileBytes(1);
    // Bytes 16 to 19 of the header name the colour space of the data. Only they change, from "RGB
    // " to "GRAY", so the rest of the file is still a sound profile and the refusal is for the
    // colour space.
    bytes[16] = 'G', bytes[17] = 'R', bytes[18] = 'A', bytes[19] = 'Y';
    Install("grey.icm", bytes);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(Create("grey.icm"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_COLORSPACE_MISMATCH));
}

TEST_F(TransformTest, BadRecordsAndHandlesAreRefused) {
    // The record is taken afresh before each change, so each refusal has one cause.
    LOGCOLORSPACEA space = SourceSpace("scanner.icm");
    space.lcsSignature = 0;
    EXPECT_EQ(CreateColorTransformA(&space, destination, nullptr, BEST_MODE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    space = SourceSpace("scanner.icm");
    // The intents of LOGCOLORSPACE are single bits (1, 2, 4 and 8), so 3 is two of them at once
    // and names none.
    space.lcsIntent = 3;
    EXPECT_EQ(CreateColorTransformA(&space, destination, nullptr, BEST_MODE), nullptr);
    space = SourceSpace("scanner.icm");
    // Fills the whole field and leaves no terminator, so the name has no end within the record and
    // must be refused without reading on.
    std::memset(space.lcsFilename, 'a', MAX_PATH);
    EXPECT_EQ(CreateColorTransformA(&space, destination, nullptr, BEST_MODE), nullptr);
    space = SourceSpace("scanner.icm");
    EXPECT_EQ(CreateColorTransformA(&space, nullptr, nullptr, BEST_MODE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    HTRANSFORM transform = Create("scanner.icm");
    ASSERT_NE(transform, nullptr);
    COLOR colour = {};
    // The transform is good and the output type is RGB, so the CMYK input type alone is the reason
    // for the refusal.
    EXPECT_FALSE(TranslateColors(transform, &colour, 1, COLOR_CMYK, &colour, COLOR_RGB));
    EXPECT_FALSE(TranslateColors(nullptr, &colour, 1, COLOR_RGB, &colour, COLOR_RGB));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    DeleteColorTransform(transform);
    EXPECT_FALSE(DeleteColorTransform(nullptr));
}

TEST_F(TransformTest, TheHookFailsTheChosenCall) {
    HTRANSFORM transform = Create("scanner.icm");
    ASSERT_NE(transform, nullptr);
    // Taken while the transform is open, which is why the count expected after the deletion is one
    // less.
    int64_t open = ImagenhTestOpenCounts().transforms;
    // Counts from here: the first call passes, the second fails and the third passes again, so one
    // failure does not spoil the transform.
    ImagenhTestFailTranslateColors(2);
    COLOR colour = {};
    EXPECT_TRUE(TranslateColors(transform, &colour, 1, COLOR_RGB, &colour, COLOR_RGB));
    EXPECT_FALSE(TranslateColors(transform, &colour, 1, COLOR_RGB, &colour, COLOR_RGB));
    EXPECT_TRUE(TranslateColors(transform, &colour, 1, COLOR_RGB, &colour, COLOR_RGB));
    // Set back to 0 so that no chosen call is left over for the tests that follow.
    ImagenhTestFailTranslateColors(0);
    DeleteColorTransform(transform);
    EXPECT_EQ(ImagenhTestOpenCounts().transforms, open - 1);
}

} // namespace
