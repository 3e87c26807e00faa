// A driver's session: settings in the hive, profiles in the colour directory, an
// association for the device, then a 24-bit and a 48-bit image matched in place.
#include <gtest/gtest.h>

#include <vector>

#include "icm_test.h"
#include "platform_leg.h"
#include "win32.h"

namespace {

using DriverTest = IcmTest;

TEST_F(DriverTest, MatchesImagesFromSettingsProfilesAndAssociation) {
    WINE_DIFFERS("EnumColorProfilesA lists every profile of the colour directory, whatever the "
                 "device name and class asked for");
    // Source and decoy differ in both the model signature and the number passed after it, so a
    // transform built on the decoy would miss the reference colours.
    const std::string source = ScannerProfileBytes(Signature("K7X2"), 1.7);
    const std::string decoy = ScannerProfileBytes(Signature("Q5NV"), 1.0);
    const std::string destination = RgbProfileBytes(CLASS_SCANNER, Signature("OUT1"), 2.2);
    Install("decoy.icm", decoy);
    Install("model.icm", source);
    Install("output.icm", destination);
    Install("readme.txt", "not a profile");
    AssociateWithDevice("output.icm", "Quarnel Scanner");
    SaveDevice("Scanner0001",
               {{"ProductId", "QS-100  ", SETTING_STRING},
                {"Tintwell", "K7X2", SETTING_BINARY}}); // the model as headers spell it

    ASSERT_EQ(object->Initialize("Scanner0001", "Quarnel Scanner"), COLORMATCH_OK);
    EXPECT_STREQ(object->ProductId, "QS-100");
    ASSERT_EQ(object->CreateTransform(COLORMATCH_MODE_DEVICE, COLORMATCH_METHOD_MODEL_SIGNATURE),
              COLORMATCH_OK);

    std::vector<Rgb16> colours;
    std::vector<BYTE> image24;
    std::vector<BYTE> image48;
    // Blue in the 24-bit image wraps at 256, so i = 20 gives 260 - 256 = 4. The 16-bit values stay
    // in range: red ends at 63 * 1021 = 64323 and green at 65535 - 62937 = 2598.
    for (int i = 0; i < 64; ++i) {
        BYTE r = BYTE(i * 4), g = BYTE(255 - i * 3), b = BYTE(i * 13);
        image24.insert(image24.end(), {r, g, b});
        uint16_t r16 = uint16_t(i * 1021), g16 = uint16_t(65535 - i * 999),
                 b16 = uint16_t(i * 517 + 3);
        // Each 16-bit sample lies low byte first, the order in which the check below puts it
        // together again.
        image48.insert(image48.end(), {BYTE(r16), BYTE(r16 >> 8), BYTE(g16), BYTE(g16 >> 8),
                                       BYTE(b16), BYTE(b16 >> 8)});
        // An 8-bit sample enters the reference as the high byte, 252 becoming 64512, and the
        // result is shifted down by 8 again. Each round adds the 24-bit colour before the 48-bit
        // one, so they sit at 2 * i and 2 * i + 1.
        colours.push_back({uint16_t(r << 8), uint16_t(g << 8), uint16_t(b << 8)});
        colours.push_back({r16, g16, b16});
    }
    std::vector<Rgb16> expected = ReferenceTranslate(source, destination, colours);

    ASSERT_EQ(
        object->TranslatePixels(image24.data(), nullptr, static_cast<ULONG>(image24.size()), 24),
        COLORMATCH_OK);
    // The size counts bytes for 24-bit images but 16-bit samples for 48-bit ones: 64 pixels give
    // 192 in both calls, from 192 and 384 bytes.
    ASSERT_EQ(object->TranslatePixels(image48.data(), nullptr,
                                      static_cast<ULONG>(image48.size() / 2), 48),
              COLORMATCH_OK);
    for (int i = 0; i < 64; ++i) {
        const Rgb16& at24 = expected[2 * i];
        const Rgb16& at48 = expected[2 * i + 1];
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(image24[3 * i + c], at24[c] >> 8) << i;
            EXPECT_EQ(image48[6 * i + 2 * c] | (image48[6 * i + 2 * c + 1] << 8), at48[c]) << i;
        }
    }
}

} // namespace
