#include "scale_cases.h"

#include "imagenh.h"
#include "recording_image.h"
#include "reference_scale.h"

std::vector<uint8_t> ScaledByLibrary(const std::vector<uint8_t>& pixels, const Shape& s) {
    CSImageEnhance* scaler = nullptr;
    CreateImgEnhObj(&scaler);
    RecordingImage image(s.width, static_cast<LONG>(s.height), s.bitsPerPixel, pixels);
    const LONG result = scaler->Scale(&image, s.newWidth, s.newHeight);
    DeleteImgEnhObj(scaler);
    EXPECT_EQ(result, 0);
    return image.calls.empty() ? std::vector<uint8_t>() : image.calls[0].pixels;
}

::testing::AssertionResult MatchesReference(const Shape& s, const std::vector<uint8_t>& pixels) {
    const auto expected =
        ReferenceScale(pixels, s.width, s.height, s.bitsPerPixel, s.newWidth, s.newHeight);
    const auto actual = ScaledByLibrary(pixels, s);
    if (actual == expected)
        return ::testing::AssertionSuccess();
    size_t k = 0;
    while (k < expected.size() && k < actual.size() && actual[k] == expected[k])
        ++k;
    return ::testing::AssertionFailure()
           << s.bitsPerPixel << " bits " << s.width << "x" << s.height << " to " << s.newWidth
           << "x" << s.newHeight << ": first difference at byte " << k << " of "
           << expected.size() << " (line " << k / ReferenceStride(s.newWidth, s.bitsPerPixel)
           << ")";
}
