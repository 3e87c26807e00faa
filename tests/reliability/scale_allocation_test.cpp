// Scale with each of its allocations failing in turn, on every depth and on the shapes
// that take different paths (copy, box shrink, fractional shrink, growth, mixed): each
// failure returns 1, leaves the record and SetImage untouched, and leaks nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocation_sweep.h"
#include "imagenh.h"
#include "recording_image.h"

namespace {

// Source and target sizes in pixels; the name goes into the trace and the reported figure.
struct Shape {
    const char* name;
    ULONG width, height, newWidth, newHeight;
};

// 11x5 to 4x7 (shrinking across, growing down) is swept with the scaling tests.
const Shape kShapes[] = {
    {"same size", 13, 6, 13, 6},
    {"integer shrink", 24, 12, 8, 4},
    {"fractional shrink", 23, 11, 7, 5},
    {"growth", 9, 4, 31, 13},
    {"growing across, shrinking down", 6, 15, 17, 4},
};

// The buffer's address is checked against the one taken before the call and its bytes against the
// copy, so both a swapped buffer and a changed pixel show. Empty calls means that no SetImage was
// recorded.
bool SameRecord(const RecordingImage& image, const RecordingImage& copy, const BYTE* data) {
    return image.Width == copy.Width && image.Height == copy.Height &&
           image.BytesPerLine == copy.BytesPerLine && image.Reserved == copy.Reserved &&
           image.BitsPerPixel == copy.BitsPerPixel && image.Data == data &&
           image.storage == copy.storage && image.calls.empty();
}

TEST(ScaleAllocationFailures, EveryDepthAndShapeFailsCleanlyAtEachAllocation) {
    REQUIRE_STAND_IN_HOOKS();
    // One object serves every sweep, so each attempt after a failure also shows that the failure
    // left it usable.
    CSImageEnhance* scaler = nullptr;
    CreateImgEnhObj(&scaler);
    ASSERT_NE(scaler, nullptr);
    uint64_t total = 0;
    for (ULONG bitsPerPixel : {1u, 8u, 16u, 24u, 48u}) {
        for (const Shape& shape : kShapes) {
            const std::string name = std::to_string(bitsPerPixel) + " bpp " + shape.name;
            SCOPED_TRACE(name);
            std::vector<BYTE> pixels(RecordingImage::Stride(shape.width, bitsPerPixel) *
                                     shape.height);
            // Since 53 is odd, any 256 neighbouring bytes all differ: 7, 60, 113, 166, 219, then
            // 272 wrapped to 16. Stray writes are thus unlikely to go unnoticed in the comparison.
            for (size_t k = 0; k < pixels.size(); ++k)
                pixels[k] = static_cast<BYTE>(k * 53 + 7);
            const uint64_t points = SweepAllocations([&](uint64_t n) {
                // Built anew for each attempt, because a Scale that succeeds records a call and
                // the next comparison needs an untouched image.
                RecordingImage image(shape.width, static_cast<LONG>(shape.height), bitsPerPixel,
                                     pixels);
                const RecordingImage copy = image;
                const BYTE* data = image.Data;
                FailingAllocation failing(n);
                const LONG result = scaler->Scale(&image, shape.newWidth, shape.newHeight);
                // Failing is turned off before the checks, so they run with a working heap.
                const bool reached = failing.Stop();
                if (!reached) {
                    EXPECT_EQ(result, 0);
                    // Success hands over the result in exactly one SetImage call.
                    EXPECT_EQ(image.calls.size(), 1u);
                } else {
                    EXPECT_EQ(result, 1);
                    EXPECT_TRUE(SameRecord(image, copy, data));
                }
                return reached;
            });
            // Zero would mean that the very first attempt met no failure, and the sweep would have
            // tested nothing.
            EXPECT_GT(points, 0u);
            ReportFigure("Scale " + name + " allocation points", points);
            total += points;
        }
    }
    ReportFigure("Scale allocation points failed in all", total);
    DeleteImgEnhObj(scaler);
}

// Sizes that a shortcut serves are decided before any engine is made: the output buffer
// is the only allocation.
TEST(ScaleAllocations, ShortcutsAllocateOnlyTheOutput) {
    REQUIRE_STAND_IN_HOOKS();
    struct Case {
        ULONG bitsPerPixel;
        Shape shape;
    };
    // Equal sizes at each depth, the shrink by 3 (24x12 to 8x4) at 8 and 24 bits, and at 1 bit a
    // shrink by 2.
    const Case cases[] = {
        {1, kShapes[0]},  {8, kShapes[0]}, {16, kShapes[0]}, {24, kShapes[0]},
        {48, kShapes[0]}, {8, kShapes[1]}, {24, kShapes[1]}, {1, {"halving", 40, 10, 20, 5}},
    };
    CSImageEnhance* scaler = nullptr;
    CreateImgEnhObj(&scaler);
    ASSERT_NE(scaler, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bitsPerPixel) + " bpp " + c.shape.name);
        const std::vector<BYTE> pixels(
            RecordingImage::Stride(c.shape.width, c.bitsPerPixel) * c.shape.height, 0x5A);
        RecordingImage image(c.shape.width, static_cast<LONG>(c.shape.height), c.bitsPerPixel,
                             pixels);
        // Read after the pixels and the image exist, so the difference counts Scale alone.
        const uint64_t before = ImagenhTestAllocationCount();
        ASSERT_EQ(scaler->Scale(&image, c.shape.newWidth, c.shape.newHeight), 0);
        // Exactly one: a second allocation would mean that an engine was made before the shortcut
        // was chosen.
        EXPECT_EQ(ImagenhTestAllocationCount() - before, 1u);
    }
    DeleteImgEnhObj(scaler);
}

} // namespace
