// Validity by the tags a profile's class needs, and LUT-based profiles, which carry
// only their intent-0 tables, used as source and as destination.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "color_environment.h"
#include "icm/icm_function.h"
#include "lut_profile_fixtures.h"
#include "profile_fixtures.h"
#include "stand_in_colors.h"
#include "win32.h"

namespace {

class LutProfileTest : public ColorEnvironmentTest {
  protected:
    // The record only borrows the name, and its size counts the ending zero. The caller closes the
    // handle.
    HPROFILE Open(const std::string& name) {
        PROFILE record = {PROFILE_FILENAME, const_cast<char*>(name.c_str()),
                          DWORD(name.size() + 1)};
        return OpenColorProfileA(&record, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
    }

    // Whether IsColorProfileValid accepts the bytes; the last error of a refusal.
    bool Valid(const std::string& bytes, DWORD& error) {
        // Each call replaces the same file, so the handle is closed before returning and the next
        // candidate starts afresh.
        Install("candidate.icm", bytes);
        HPROFILE profile = Open("candidate.icm");
        EXPECT_NE(profile, nullptr);
        BOOL valid = FALSE;
        SetLastError(ERROR_SUCCESS);
        BOOL answered = IsColorProfileValid(profile, &valid);
        // Read before the profile is closed, since a later call may change the last error.
        error = GetLastError();
        CloseColorProfile(profile);
        // For a profile that lacks a tag the call itself returns false, besides setting valid to
        // false, so the two must agree.
        EXPECT_EQ(answered, valid);
        return valid;
    }

    // The colours of a BEST_MODE relative colorimetric transform between two
    // installed profiles; empty when the colour system refuses it.
    std::vector<Rgb16> Translate(const std::string& source, const std::string& destination,
                                 const std::vector<Rgb16>& colours) {
        HPROFILE output = Open(destination);
        EXPECT_NE(output, nullptr) << destination;
        LOGCOLORSPACEA space = SourceSpace(source);
        HTRANSFORM transform =
            CreateColorTransformA(&space, output, nullptr, BEST_MODE | USE_RELATIVE_COLORIMETRIC);
        CloseColorProfile(output);
        // No expectation here, because one test wants the refusal and recognises it by the empty
        // result.
        if (!transform)
            return {};
        std::vector<Rgb16> translated = TranslateEach(transform, colours);
        EXPECT_EQ(translated.size(), colours.size());
        DeleteColorTransform(transform);
        return translated;
    }
};

// Both ends of the range, an even grey and mixed values. Some have unlike bytes, so that swapped
// ones would show: 258 is 0x0102 and would become 513.
const std::vector<Rgb16> kColours = {{0, 0, 0},          {65535, 65535, 65535}, {65280, 0, 258},
                                     {1234, 40000, 777}, {32768, 32768, 32768}, {0, 65535, 0},
                                     {100, 200, 300}};

TEST_F(LutProfileTest, AProfileIsValidWhenItHasTheTagsOfItsClass) {
    // These two are valid as they stand and have rows of their own below. The rows made with
    // WithoutTag take one tag away from them, so that tag alone accounts for the refusal.
    const std::string matrix = ScannerProfileBytes(1);
    const std::string lutDisplay = LutProfileBytes(4.3, CLASS_MONITOR, 2.2, true);
    struct Case {
        const char* what;
        std::string bytes;
        bool valid;
    };
    // A2B0 leads from the device's colours to the connection space and B2A0 back. A scanner is
    // only read from and needs just the first; a monitor needs both. For a printer neither a
    // matrix with curves nor the intent-0 tables are enough.
    const Case cases[] = {
        {"matrix and tone curves, scanner", matrix, true},
        {"matrix and tone curves, monitor", RgbProfileBytes(CLASS_MONITOR, 1, 2.2), true},
        {"grey tone curve", GreyProfileBytes(), true},
        {"version 2 scanner, A2B0 only", LutProfileBytes(2.1, CLASS_SCANNER, 1.8, false), true},
        {"version 4 scanner, A2B0 only", LutProfileBytes(4.3, CLASS_SCANNER, 1.8, false), true},
        {"version 2 monitor, A2B0 and B2A0", LutProfileBytes(2.1, CLASS_MONITOR, 2.2, true), true},
        {"version 4 monitor, A2B0 and B2A0", lutDisplay, true},
        {"colour space class, A2B0 and B2A0", LutProfileBytes(4.3, CLASS_COLORSPACE, 2.2, true),
         true},
        {"monitor without B2A0", WithoutTag(lutDisplay, Signature("B2A0")), false},
        {"scanner without a tone curve", WithoutTag(matrix, Signature("gTRC")), false},
        {"scanner without a colorant", WithoutTag(matrix, Signature("bXYZ")), false},
        {"without a description", WithoutTag(matrix, Signature("desc")), false},
        {"without a copyright", WithoutTag(matrix, Signature("cprt")), false},
        {"without a media white point", WithoutTag(matrix, Signature("wtpt")), false},
        {"printer of matrix and curves", RgbProfileBytes(CLASS_PRINTER, 1, 2.2), false},
        {"printer with only the intent-0 tables", LutProfileBytes(4.3, CLASS_PRINTER, 2.2, true),
         false},
    };
    for (const Case& c : cases) {
        DWORD error = ERROR_SUCCESS;
        EXPECT_EQ(Valid(c.bytes, error), c.valid) << c.what;
        if (!c.valid) {
            // Each refusal gives the same code, whichever tag is missing.
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_TAG_NOT_FOUND)) << c.what;
        }
    }
}

TEST_F(LutProfileTest, LutProfilesOfBothVersionsTranslateAsLittleCmsDoes) {
    const std::string srgb = SrgbProfileBytes();
    const std::string scanner = ScannerProfileBytes(Signature("Q5NV"), 1.8);
    Install("srgb.icm", srgb);
    Install("scanner.icm", scanner);
    for (double version : {2.1, 4.3}) {
        SCOPED_TRACE(version);
        // The last argument decides whether B2A0 is written: the scanner goes without it and can
        // only be a source, while the display can be either.
        const std::string lutScanner = LutProfileBytes(version, CLASS_SCANNER, 1.6, false);
        const std::string lutDisplay = LutProfileBytes(version, CLASS_MONITOR, 2.4, true);
        Install("lut-scanner.icm", lutScanner);
        Install("lut-display.icm", lutDisplay);

        std::vector<Rgb16> asSource = Translate("lut-scanner.icm", "srgb.icm", kColours);
        EXPECT_EQ(asSource, ReferenceTranslate(lutScanner, srgb, kColours)) << "source";
        // Equal to the reference is not enough if both left the colours as they were, so they must
        // also have changed.
        EXPECT_NE(asSource, kColours);
        std::vector<Rgb16> asDestination = Translate("scanner.icm", "lut-display.icm", kColours);
        EXPECT_EQ(asDestination, ReferenceTranslate(scanner, lutDisplay, kColours))
            << "destination";
        EXPECT_NE(asDestination, kColours);
        EXPECT_EQ(Translate("lut-display.icm", "lut-display.icm", kColours),
                  ReferenceTranslate(lutDisplay, lutDisplay, kColours))
            << "both";
        SetLastError(ERROR_SUCCESS);
        // lut-scanner.icm has no B2A0, so no transform into its colours can be made; Translate
        // returns nothing and the last error must say that something failed.
        EXPECT_TRUE(Translate("scanner.icm", "lut-scanner.icm", kColours).empty())
            << "a table into the device's colours is needed of a destination";
        EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    }
}

// The library's own use: a LUT-based source found by its model signature, and a
// LUT-based destination associated with the scanner, which the library validates.
TEST_F(LutProfileTest, TheLibraryMatchesThroughLutProfiles) {
    for (double version : {2.1, 4.3}) {
        SCOPED_TRACE(version);
        // Carries the library's default model as its signature, which is what the model method
        // searches for; the four profiles of the test above use other signatures or none that
        // matter here.
        const std::string source =
            LutProfileBytes(version, CLASS_SCANNER, 1.6, false, COLORMATCH_DEFAULT_MODEL);
        const std::string destination = LutProfileBytes(version, CLASS_MONITOR, 2.4, true);
        Install("source.icm", source);
        Install("destination.icm", destination); // associations are kept by file name
        if (associations.empty())
            AssociateWithDevice("destination.icm", "Scanner");

        CICMFunction* created = nullptr;
        ASSERT_EQ(CreateICMObj(&created), 1);
        // The device name and the calls used below belong to the derived class, while CreateICMObj
        // hands out the base.
        auto* object = static_cast<CS_ICMFunction*>(created);
        // Set before CreateTransform, which finds the destination through the profile associated
        // with this device.
        lstrcpyA(object->DeviceName, "Scanner");
        EXPECT_EQ(
            object->CreateTransform(COLORMATCH_MODE_DEVICE, COLORMATCH_METHOD_MODEL_SIGNATURE),
            COLORMATCH_OK);
        std::vector<BYTE> pixels;
        // Packs each sample with its low byte first: 1234, or 0x04D2, becomes D2 04. Seven colours
        // make 42 bytes.
        for (const Rgb16& colour : kColours)
            for (uint16_t sample : colour)
                pixels.insert(pixels.end(), {BYTE(sample & 0xFF), BYTE(sample >> 8)});
        // With no second buffer the result replaces the pixels in place. The length counts
        // samples, 21 for seven colours, and not pixels or bytes; 48 is the bits of one pixel.
        EXPECT_EQ(object->TranslatePixels(pixels.data(), nullptr, ULONG(3 * kColours.size()), 48),
                  COLORMATCH_OK);
        std::vector<Rgb16> translated;
        // Undoes the packing, six bytes to a colour. The shift binds tighter than the or, so D2 04
        // gives 0x04D2 again.
        for (size_t at = 0; at < pixels.size(); at += 6)
            translated.push_back({uint16_t(pixels[at] | pixels[at + 1] << 8),
                                  uint16_t(pixels[at + 2] | pixels[at + 3] << 8),
                                  uint16_t(pixels[at + 4] | pixels[at + 5] << 8)});
        EXPECT_EQ(translated, ReferenceTranslate(source, destination, kColours));
        // Each version gets an object of its own, so the second pass builds its transform from the
        // files just replaced.
        DeleteICMObj(object);
    }
}

} // namespace
