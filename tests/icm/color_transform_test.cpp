/*
 * Tests how the object builds a colour transform from a device's profiles and translates pixel
 * buffers in place through it. The fixture installs a source and a destination profile, and
 * Expected runs the same profile bytes through a reference, so exact results are compared with the
 * colour system's answer and not with fixed numbers. The translation tests first call
 * CreateTransform, which sets Transform, and then TranslatePixels, which fails without one. The
 * failure tests spoil a profile or arm a test hook, then check result codes and what the failure
 * left behind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "icm_test.h"
#include "platform_leg.h"
#include "win32.h"

namespace {

// A device "Scanner" whose destination is an associated scanner-class profile and
// whose source carries the default model signature.
class ColorTransformTest : public IcmTest {
  protected:
    void SetUp() override {
        IcmTest::SetUp();
        Install("source.icm", sourceBytes);
        Install("destination.icm", destinationBytes);
        AssociateWithDevice("destination.icm", "Scanner");
        // Must equal the name that destination.icm is associated with above, as the destination is
        // looked up through the device.
        lstrcpyA(object->DeviceName, "Scanner");
    }

    // What the colour system makes of each 16-bit colour.
    std::vector<Rgb16> Expected(const std::vector<Rgb16>& colours) const {
        // Uses the member strings and not the installed files, so a test that installs an altered
        // copy does not change what is expected here.
        return ReferenceTranslate(sourceBytes, destinationBytes, colours);
    }

    std::string sourceBytes = ScannerProfileBytes(COLORMATCH_DEFAULT_MODEL, 1.6);
    std::string destinationBytes = RgbProfileBytes(CLASS_SCANNER, Signature("DEST"), 2.4);
};

// Taking int lets tests write plain literals; a value above 255 would keep only its low byte.
std::vector<BYTE> Bytes(std::initializer_list<int> values) {
    return std::vector<BYTE>(values.begin(), values.end());
}

TEST_F(ColorTransformTest, WithoutATransformNothingIsTranslated) {
    std::vector<BYTE> pixels = Bytes({1, 2, 3, 4, 5, 6});
    // Six bytes at depth 24 are two whole pixels, so the missing transform is what makes this
    // fail.
    EXPECT_EQ(object->TranslatePixels(pixels.data(), nullptr, 6, 24), COLORMATCH_FAILED);
    // Each refused call varies one argument: modes 1 and 0 find no profile, and method 1 is
    // unsupported. None may leave a transform behind, which the repeated translation and the
    // unchanged bytes confirm.
    EXPECT_EQ(object->CreateTransform(1, COLORMATCH_METHOD_MODEL_SIGNATURE), COLORMATCH_NO_PROFILE);
    EXPECT_EQ(object->CreateTransform(0, COLORMATCH_METHOD_MODEL_SIGNATURE), COLORMATCH_NO_PROFILE);
    EXPECT_EQ(object->CreateTransform(COLORMATCH_MODE_DEVICE, 1), COLORMATCH_UNSUPPORTED);
    EXPECT_EQ(object->Transform, nullptr);
    EXPECT_EQ(object->TranslatePixels(pixels.data(), nullptr, 6, 24), COLORMATCH_FAILED);
    EXPECT_EQ(pixels, Bytes({1, 2, 3, 4, 5, 6}));
}

TEST_F(ColorTransformTest, OneByteSamplesWidenBy256AndNarrowToTheirHighByte) {
    WINE_DIFFERS("CreateColorTransformA does not open the source profile that lcsFilename names");
    ASSERT_EQ(object->CreateTransform(COLORMATCH_MODE_DEVICE, COLORMATCH_METHOD_MODEL_SIGNATURE),
              COLORMATCH_OK);
    std::vector<Rgb16> colours;
    std::vector<BYTE> pixels;
    // Each channel runs through all 256 byte values in a different order; 7 is odd, so v * 7 % 256
    // repeats none. For v = 200 the bytes are 200, 55 and 120, and the colour is 51200, 14080 and
    // 30720.
    for (int v = 0; v < 256; ++v) {
        colours.push_back(
            {uint16_t(v << 8), uint16_t((255 - v) << 8), uint16_t((v * 7 % 256) << 8)});
        pixels.insert(pixels.end(), {BYTE(v), BYTE(255 - v), BYTE(v * 7 % 256)});
    }
    std::vector<Rgb16> expected = Expected(colours);
    ASSERT_EQ(
        object->TranslatePixels(pixels.data(), nullptr, static_cast<ULONG>(pixels.size()), 24),
        COLORMATCH_OK);
    bool sawRoundingCase = false;
    for (size_t i = 0; i < colours.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(pixels[3 * i + c], expected[i][c] >> 8) << i << "/" << c;
            // Only a low byte of 0x80 or more tells truncation from rounding: 0x12C0 must give
            // 0x12, where rounding gives 0x13. Without such a sample the loop would prove less
            // than the test's name says.
            sawRoundingCase = sawRoundingCase || (expected[i][c] & 0xFF) >= 0x80;
        }
    }
    EXPECT_TRUE(sawRoundingCase) << "some output has a low byte that rounding would carry";
    // 255 enters as 65280, which the transform tells apart from 65535.
    EXPECT_NE(Expected({{65280, 65280, 65280}}), Expected({{65535, 65535, 65535}}));
}

TEST_F(ColorTransformTest, TwoByteSamplesAreLittleEndianBothWays) {
    WINE_DIFFERS("CreateColorTransformA does not open the source profile that lcsFilename names");
    ASSERT_EQ(object->CreateTransform(COLORMATCH_MODE_DEVICE, COLORMATCH_METHOD_MODEL_SIGNATURE),
              COLORMATCH_OK);
    const std::vector<Rgb16> colours = {
        {258, 0, 65535}, {65535, 65535, 65535}, {0, 0, 0}, {12345, 40000, 300}};
    std::vector<BYTE> pixels;
    for (const Rgb16& colour : colours)
        for (uint16_t sample : colour)
            pixels.insert(pixels.end(), {BYTE(sample & 0xFF), BYTE(sample >> 8)});
    // 258 is 0x0102, so its low byte 2 comes first. This checks the buffer the test built before
    // the library sees it.
    EXPECT_EQ(pixels[0], 2);
    EXPECT_EQ(pixels[1], 1);
    std::vector<Rgb16> expected = Expected(colours);
    // At depth 48 the count is in samples, not bytes: four colours of three samples make 12,
    // though the buffer holds 24 bytes.
    ASSERT_EQ(object->TranslatePixels(pixels.data(), nullptr, 12, 48), COLORMATCH_OK);
    for (size_t i = 0; i < colours.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            // A pixel takes 6 bytes and a sample 2, so sample 2 of pixel 1 lies at bytes 10 and
            // 11.
            EXPECT_EQ(pixels[6 * i + 2 * c], expected[i][c] & 0xFF) << i << "/" << c;
            EXPECT_EQ(pixels[6 * i + 2 * c + 1], expected[i][c] >> 8) << i << "/" << c;
        }
}

TEST_F(ColorTransformTest, OnlyWholePixelsWithinTheBoundAreTranslated) {
    ASSERT_EQ(object->CreateTransform(COLORMATCH_MODE_DEVICE, COLORMATCH_METHOD_MODEL_SIGNATURE),
              COLORMATCH_OK);
    // Sixteen bytes, four more than the furthest write expected below, so that a translation
    // running past its bound shows up as a change.
    const std::vector<BYTE> original =
        Bytes({10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160});
    // Translates a fresh copy on each call and measures how far the changes reach. A byte
    // translated to its own value does not count as changed, so upper limits are tested with LE
    // rather than equality.
    auto translated = [&](ULONG count, LONG depth) {
        std::vector<BYTE> pixels = original;
        EXPECT_EQ(object->TranslatePixels(pixels.data(), nullptr, count, depth), COLORMATCH_OK);
        size_t changed = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            if (pixels[i] != original[i])
                changed = i + 1;
        return changed; // one past the last changed byte
    };
    EXPECT_EQ(translated(0, 24), 0u);
    // Depths 8, 16 and -24 still return COLORMATCH_OK, as the lambda expects, but must change
    // nothing.
    EXPECT_EQ(translated(6, 8), 0u);
    EXPECT_EQ(translated(6, 16), 0u);
    EXPECT_EQ(translated(6, -24), 0u);
    EXPECT_EQ(translated(2, 24), 0u) << "no whole pixel";
    EXPECT_LE(translated(6, 24), 6u);
    // The LE above would also pass if nothing were translated; a change beyond byte 3 proves that
    // the second pixel was reached.
    EXPECT_GT(translated(6, 24), 3u);
    EXPECT_LE(translated(7, 24), 6u) << "the seventh byte is no whole pixel";
    EXPECT_LE(translated(6, 26), 6u) << "depths 24 to 26 have one-byte samples";
    EXPECT_LE(translated(6, 48), 12u);
    // Six samples are 12 bytes, so a change beyond byte 6 lies in the second 48-bit pixel.
    EXPECT_GT(translated(6, 48), 6u);
    EXPECT_LE(translated(5, 48), 6u) << "ten bytes hold one whole 48-bit pixel";
    EXPECT_LE(translated(12, 47), 12u) << "depth 47: two-byte samples within count bytes";
}

TEST_F(ColorTransformTest, AFailingPixelStopsTheTranslationThere) {
    REQUIRE_STAND_IN_HOOKS();
    ASSERT_EQ(object->CreateTransform(COLORMATCH_MODE_DEVICE, COLORMATCH_METHOD_MODEL_SIGNATURE),
              COLORMATCH_OK);
    const std::vector<BYTE> original = Bytes({10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120});
    std::vector<BYTE> expected = original;
    // Made before the hook is armed: the first two pixels as an undisturbed translation gives
    // them.
    ASSERT_EQ(object->TranslatePixels(expected.data(), nullptr, 6, 24), COLORMATCH_OK);
    std::vector<BYTE> pixels = original;
    // The third of four pixels is made to fail. Bytes 0 to 5 must then hold the translation and
    // bytes 6 to 11 their old values, so a failed call can leave a buffer partly translated.
    ImagenhTestFailTranslateColors(3);
    EXPECT_EQ(object->TranslatePixels(pixels.data(), nullptr, 12, 24), COLORMATCH_FAILED);
    ImagenhTestFailTranslateColors(0);
    EXPECT_EQ(std::vector<BYTE>(pixels.begin(), pixels.begin() + 6),
              std::vector<BYTE>(expected.begin(), expected.begin() + 6));
    EXPECT_EQ(std::vector<BYTE>(pixels.begin() + 6, pixels.end()),
              std::vector<BYTE>(original.begin() + 6, original.end()));
}

TEST_F(ColorTransformTest, ASecondTransformReplacesTheFirst) {
    REQUIRE_STAND_IN_HOOKS();
    // Counts are compared with this baseline and not with zero. If the second creation kept the
    // first transform, the count would reach before + 2.
    int64_t before = ImagenhTestOpenCounts().transforms;
    ASSERT_EQ(object->CreateTransform(COLORMATCH_MODE_DEVICE, COLORMATCH_METHOD_MODEL_SIGNATURE),
              COLORMATCH_OK);
    EXPECT_EQ(ImagenhTestOpenCounts().transforms, before + 1);
    ASSERT_EQ(object->CreateTransform(COLORMATCH_MODE_DEVICE, COLORMATCH_METHOD_MODEL_SIGNATURE),
              COLORMATCH_OK);
    EXPECT_NE(object->Transform, nullptr);
    EXPECT_EQ(ImagenhTestOpenCounts().transforms, before + 1) << "the first one is deleted";
    // The destructor deletes the second: the fixture's final count shows it.
}

TEST_F(ColorTransformTest, AnUnusableDefaultDestinationFails) {
    STAND_IN_ONLY("a test's colour directory can hold a folder under the default profile's name");
    // Without the association no device profile is left for the destination, so CreateTransform
    // falls back to the default profile.
    ASSERT_TRUE(DisassociateColorProfileFromDeviceA(nullptr, "destination.icm", "Scanner"));
    const std::filesystem::path defaultProfile = colorDirectory / "sRGB Color Space Profile.icm";
    // The file has to go first, since create_directory cannot put a folder where a file of that
    // name exists.
    std::filesystem::remove(defaultProfile);
    std::filesystem::create_directory(defaultProfile);
    EXPECT_EQ(object->CreateTransform(COLORMATCH_MODE_DEVICE, COLORMATCH_METHOD_MODEL_SIGNATURE),
              COLORMATCH_FAILED)
        << "the default's name is a folder";
    // Removes the folder, which is empty, so that the name is free and the next call finds no
    // default at all.
    std::filesystem::remove(defaultProfile);
    EXPECT_EQ(object->CreateTransform(COLORMATCH_MODE_DEVICE, COLORMATCH_METHOD_MODEL_SIGNATURE),
              COLORMATCH_OK)
        << "a missing default is written again";
}

TEST_F(ColorTransformTest, ARefusedTransformLeavesNoneAndTheColourSystemsReason) {
    WINE_DIFFERS("CreateColorTransformA does not open the source profile that lcsFilename names");
    // Creates a working transform first, so that the null Transform checked below shows that the
    // refused call cleared it.
    ASSERT_EQ(object->CreateTransform(COLORMATCH_MODE_DEVICE, COLORMATCH_METHOD_MODEL_SIGNATURE),
              COLORMATCH_OK);
    // The only profile with the signature now describes grey data: no RGB transform.
    std::string grey = sourceBytes;
    // Bytes 16 to 19 of an ICC header name the data colour space. Only these change, so the
    // profile is still found by its signature and is refused later, when the transform is made.
    std::memcpy(&grey[16], "GRAY", 4);
    Install("source.icm", grey);
    EXPECT_EQ(object->CreateTransform(COLORMATCH_MODE_DEVICE, COLORMATCH_METHOD_MODEL_SIGNATURE),
              COLORMATCH_FAILED);
    EXPECT_EQ(object->Transform, nullptr);
    // Read before TranslatePixels is called, since another call may overwrite the thread's last
    // error.
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    std::vector<BYTE> pixels = Bytes({1, 2, 3});
    EXPECT_EQ(object->TranslatePixels(pixels.data(), nullptr, 3, 24), COLORMATCH_FAILED);
}

TEST_F(ColorTransformTest, ADestinationTheColourSystemRejectsFails) {
    std::string tagless = destinationBytes;
    // The tag count follows the 128-byte ICC header. Setting it to zero leaves the header intact
    // but the profile without any tags.
    std::memset(&tagless[128], 0, 4);
    Install("destination.icm", tagless);
    EXPECT_EQ(object->CreateTransform(COLORMATCH_MODE_DEVICE, COLORMATCH_METHOD_MODEL_SIGNATURE),
              COLORMATCH_FAILED);
    EXPECT_EQ(object->Transform, nullptr);
}

TEST_F(ColorTransformTest, ExhaustedMemoryFailsCleanlyAtEveryStep) {
    REQUIRE_STAND_IN_HOOKS();
    LONG result = COLORMATCH_FAILED;
    // Each round makes a later allocation fail, from the first on, until n lies beyond those that
    // CreateTransform needs and it succeeds. The limit of 100 ends the loop if that never happens,
    // and the last check then fails.
    for (uint64_t n = 1; n < 100 && result != COLORMATCH_OK; ++n) {
        // Taken anew in each round, so a leak is reported with the n that caused it.
        ImagenhOpenCounts before = ImagenhTestOpenCounts();
        ImagenhTestFailAllocation(n);
        result = object->CreateTransform(COLORMATCH_MODE_DEVICE, COLORMATCH_METHOD_MODEL_SIGNATURE);
        // Turned off before the checks, so that the failure is confined to CreateTransform.
        ImagenhTestFailAllocation(0);
        if (result != COLORMATCH_OK) {
            EXPECT_TRUE(result == COLORMATCH_FAILED || result == COLORMATCH_NO_PROFILE) << n;
            EXPECT_EQ(object->Transform, nullptr) << n;
            ImagenhOpenCounts after = ImagenhTestOpenCounts();
            EXPECT_EQ(after.profiles, before.profiles) << n;
            EXPECT_EQ(after.globalBlocks, before.globalBlocks) << n;
            EXPECT_EQ(after.findHandles, before.findHandles) << n;
            EXPECT_EQ(after.heapBlocks, before.heapBlocks) << n;
        }
    }
    EXPECT_EQ(result, COLORMATCH_OK);
}

} // namespace
