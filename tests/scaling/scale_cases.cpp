/*
 * Draws source pixels for a shape, runs them through Scale and compares the outcome byte by byte
 * with ReferenceScale. DrawPixels makes the input, ScaledByLibrary captures what reaches SetImage,
 * and MatchesReference sets that against the reference. Each draw advances the caller's generator,
 * so the pixels depend on its seed and on all earlier draws.
 */
#include "scale_cases.h"

#include "imagenh.h"
#include "recording_image.h"
#include "reference_scale.h"

std::vector<uint8_t> DrawPixels(Draw& draw, const Shape& s) {
    std::vector<uint8_t> pixels(size_t{RecordingImage::Stride(s.width, s.bitsPerPixel)} * s.height);
    // One style holds for the whole image, and the padding bytes are drawn as well.
    const uint32_t style = draw.Below(5);
    for (uint8_t& byte : pixels)
        byte = style == 0   ? static_cast<uint8_t>(draw.Below(256))
               : style == 1 ? 0x00
               : style == 2 ? 0xFF
               : style == 3 ? (draw.Below(2) ? 0xFF : 0x00)
                            : (draw.Below(4) ? 0xFF : 0x00);
    return pixels;
}

std::vector<uint8_t> ScaledByLibrary(const std::vector<uint8_t>& pixels, const Shape& s) {
    CSImageEnhance* scaler = nullptr;
    CreateImgEnhObj(&scaler);
    RecordingImage image(s.width, static_cast<LONG>(s.height), s.bitsPerPixel, pixels);
    const LONG result = scaler->Scale(&image, s.newWidth, s.newHeight);
    DeleteImgEnhObj(scaler);
    EXPECT_EQ(result, 0);
    // Without a SetImage call the empty result differs from the reference at byte 0.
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
           << "x" << s.newHeight << ": first difference at byte " << k << " of " << expected.size()
           << " (line " << k / RecordingImage::Stride(s.newWidth, s.bitsPerPixel) << ")";
}
