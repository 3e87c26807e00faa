// Scale on a driver's record: what it hands to SetImage, what it writes afterwards,
// the 1-bit path, and failures that leave the record exactly as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imagenh.h"
#include "leak_check.h"
#include "recording_image.h"
#include "win32.h"

namespace {

// Everything of the record a failed Scale must leave alone.
struct RecordState {
    ULONG width;
    LONG height;
    ULONG bytesPerLine;
    ULONG reserved;
    ULONG bitsPerPixel;
    BYTE* data;
    std::vector<BYTE> pixels;
    bool operator==(const RecordState& o) const {
        return width == o.width && height == o.height && bytesPerLine == o.bytesPerLine &&
               reserved == o.reserved && bitsPerPixel == o.bitsPerPixel && data == o.data &&
               pixels == o.pixels;
    }
};

RecordState StateOf(const RecordingImage& image) {
    return {image.Width,        image.Height, image.BytesPerLine, image.Reserved,
            image.BitsPerPixel, image.Data,   image.storage};
}

// Bits of a 1-bit line given as text, "1101" = first pixel 1; padded to the stride.
std::vector<BYTE> MonoLine(const std::string& bits) {
    // The first pixel goes to the top bit of byte 0, so "1101" becomes 0xD0 followed by zero
    // bytes. The zero padding matters because whole lines are compared with Scale's output.
    std::vector<BYTE> line(RecordingImage::Stride(static_cast<ULONG>(bits.size()), 1), 0);
    for (size_t k = 0; k < bits.size(); ++k) {
        if (bits[k] == '1')
            line[k / 8] |= static_cast<BYTE>(0x80 >> (k % 8));
    }
    return line;
}

std::vector<BYTE> Repeat(const std::vector<BYTE>& line, size_t times) {
    std::vector<BYTE> image;
    for (size_t i = 0; i < times; ++i)
        image.insert(image.end(), line.begin(), line.end());
    return image;
}

// Each test gets its own scaler, but the cases looped over inside a test share it, so a refused
// request must also leave the object usable for the next one.
struct ScaleObject : testing::Test {
    ScaleObject() { CreateImgEnhObj(&scaler); }
    ~ScaleObject() override { DeleteImgEnhObj(scaler); }
    CSImageEnhance* scaler = nullptr;
};

struct FailureCase {
    const char* name;
    ULONG width;
    LONG height;
    ULONG bitsPerPixel;
    ULONG newWidth, newHeight;
};

// None of these reads a pixel: the record holds a small buffer whatever its sizes say.
TEST_F(ScaleObject, RefusedRequestsLeaveTheRecordAlone) {
    // The size limits in numbers: a 48-bit line of 0x7FFFFFFF pixels needs about 12.9 * 10^9
    // bytes; 65536 pixels at 24 bits take 196608 bytes, and 21846 such lines give 4295098368, just
    // above 2^32; a source of 0x40000000 bytes by 5 lines is 5 * 2^30. The 65537 wide case has
    // small buffers and fails on the factor limit of 16-bit samples instead.
    const FailureCase cases[] = {
        {"new width 0", 4, 4, 8, 0, 4},
        {"new height 0", 4, 4, 8, 4, 0},
        {"width 0", 0, 4, 8, 4, 4},
        {"height 0", 4, 0, 8, 4, 4},
        {"negative height", 4, -3, 24, 4, 4},
        {"1-bit new width 0", 9, 2, 1, 0, 2},
        {"4 bits per pixel", 4, 4, 4, 2, 2},
        {"32 bits per pixel", 4, 4, 32, 2, 2},
        {"0 bits per pixel", 4, 4, 0, 2, 2},
        {"16-bit width shrinks 65537 to 1", 65537, 1, 16, 1, 1},
        {"new width beyond 31 bits", 4, 4, 8, 0x80000000u, 1},
        {"new height beyond 31 bits", 4, 4, 8, 4, 0x80000000u},
        {"new stride beyond 32 bits", 4, 4, 48, 0x7FFFFFFFu, 1},
        {"new image beyond 32 bits", 4, 4, 24, 65536, 21846},
        {"spare line beyond 32 bits", 4, 4, 8, 65536, 65535},
        {"source stride beyond 32 bits", 0x7FFFFFFFu, 1, 48, 4, 4},
        {"source image beyond 32 bits", 0x40000000u, 5, 8, 4, 4},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingImage image(4, 4, 8);
        // The record is built with valid sizes and then overwritten, so its storage stays at 4 x 4
        // bytes. The state is taken after that, because the odd values themselves have to survive
        // the call.
        image.Width = c.width;
        image.Height = c.height;
        image.BitsPerPixel = c.bitsPerPixel;
        const RecordState before = StateOf(image);
        OpenCountsSnapshot counts;
        EXPECT_EQ(scaler->Scale(&image, c.newWidth, c.newHeight), 1);
        EXPECT_TRUE(StateOf(image) == before);
        EXPECT_TRUE(image.calls.empty());
        counts.Verify();
    }
}

// The output buffer is the new image plus one spare line: 65536 x 65535 at 8 bits is
// a 2^32 - 2^16 byte image, which with its spare line needs 2^32 bytes.
TEST_F(ScaleObject, OversizedOutputIsRefusedBeforeAnyAllocation) {
    REQUIRE_STAND_IN_HOOKS();
    RecordingImage image(4, 4, 8);
    const uint64_t allocations = ImagenhTestAllocationCount();
    EXPECT_EQ(scaler->Scale(&image, 65536, 65535), 1);
    // An unchanged count shows that the size check comes ahead of the request for the output
    // buffer.
    EXPECT_EQ(ImagenhTestAllocationCount(), allocations);
}

TEST_F(ScaleObject, SameSizeHandsOverTheSamePixels) {
    for (ULONG bits : {1u, 8u, 16u, 24u, 48u}) {
        SCOPED_TRACE(bits);
        // 13 pixels leave padding at 1, 8, 16 and 24 bits, so lines do not simply run into each
        // other.
        const ULONG width = 13;
        const LONG height = 3;
        const ULONG stride = RecordingImage::Stride(width, bits);
        const size_t pixelBits = static_cast<size_t>(width) * bits;
        std::vector<BYTE> pixels(stride * height, 0);
        for (LONG y = 0; y < height; ++y) {
            for (size_t b = 0; b < pixelBits; ++b) {
                if ((b * 7 + y * 3) % 5 < 2)
                    pixels[y * stride + b / 8] |= static_cast<BYTE>(0x80 >> (b % 8));
            }
        }
        RecordingImage image(width, height, bits, pixels);
        ASSERT_EQ(scaler->Scale(&image, width, height), 0);
        ASSERT_EQ(image.calls.size(), 1u);
        EXPECT_EQ(image.calls[0].pixels, pixels);
    }
}

struct SizeCase {
    ULONG bitsPerPixel, newWidth, newHeight, size;
};

TEST_F(ScaleObject, SetImageGetsTheNewStrideTimesTheNewHeight) {
    // Lines are rounded up to a multiple of 4 bytes: 5 pixels at 24 bits are 15 bytes and take 16,
    // 33 pixels at 1 bit take 8, 3 pixels at 48 bits are 18 bytes and take 20. The spare line of
    // the output buffer must not be part of the reported size.
    const SizeCase cases[] = {
        {24, 5, 3, 16 * 3}, {1, 33, 4, 8 * 4}, {1, 32, 4, 4 * 4},
        {8, 5, 2, 8 * 2},   {16, 3, 1, 8},     {48, 3, 5, 20 * 5},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bitsPerPixel << " bits to " << c.newWidth);
        RecordingImage image(7, 6, c.bitsPerPixel);
        ASSERT_EQ(scaler->Scale(&image, c.newWidth, c.newHeight), 0);
        ASSERT_EQ(image.calls.size(), 1u);
        EXPECT_EQ(image.calls[0].size, c.size);
        EXPECT_EQ(image.calls[0].pixels.size(), c.size);
    }
}

TEST_F(ScaleObject, RecordGetsItsNewGeometryAfterSetImage) {
    RecordingImage image(5, 2, 24);
    OpenCountsSnapshot counts;
    ASSERT_EQ(scaler->Scale(&image, 3, 1), 0);
    counts.Verify(); // the buffer SetImage received is already freed
    ASSERT_EQ(image.calls.size(), 1u);
    const SetImageCall& call = image.calls[0];
    EXPECT_EQ(call.size, 12u);
    EXPECT_EQ(call.flag, 1u);
    // While SetImage runs, the record still shows the old 5 x 2 geometry with 16-byte lines. The
    // new sizes are written only after it returns.
    EXPECT_EQ(call.widthDuringCall, 5u);
    EXPECT_EQ(call.heightDuringCall, 2);
    EXPECT_EQ(call.bytesPerLineDuringCall, 16u);
    EXPECT_EQ(image.Width, 3u);
    EXPECT_EQ(image.Height, 1);
    EXPECT_EQ(image.BytesPerLine, 12u);
    EXPECT_EQ(image.BitsPerPixel, 24u);
    EXPECT_EQ(image.Reserved, 0xA5A5A5A5u);
}

TEST_F(ScaleObject, BytesPerLineFollowsTheDepthSetImageLeaves) {
    RecordingImage image(8, 2, 8);
    // The depth changes during SetImage, so a BytesPerLine worked out beforehand from 8 bits would
    // be 8 and not 16.
    image.bitsAfterSetImage = 24;
    ASSERT_EQ(scaler->Scale(&image, 5, 2), 0);
    EXPECT_EQ(image.calls[0].size, 16u); // two 8-bit lines of 8 bytes
    EXPECT_EQ(image.BytesPerLine, 16u);  // a 24-bit line of 5 pixels
}

struct MonoCase {
    const char* name;
    std::string line; // source bits, one line
    LONG height;
    ULONG newWidth, newHeight;
    std::string expected; // every new line
};

TEST_F(ScaleObject, MonoLinesPackAtTheThreshold) {
    // A pixel that averages exactly one half becomes 0. Halving 1010... gives only halves, hence
    // all zeros. "10" widened to three samples 1, 1/2, 0 and packs to 100; "110" widened to five
    // samples 1, 1, 1, 1/2, 0 and packs to 11100. The lines of 37 pixels end inside a byte, so
    // zero padding that leaked into the last pixel of an all-ones line could turn it off.
    const MonoCase cases[] = {
        {"alternating bits halved", "1010101010101010", 2, 8, 1, "00000000"},
        {"1 0 widened to three", "10", 1, 3, 1, "100"},
        {"1 1 0 widened to five", "110", 1, 5, 1, "11100"},
        {"all ones shrunk", std::string(37, '1'), 5, 11, 2, std::string(11, '1')},
        {"all ones grown", std::string(37, '1'), 5, 70, 9, std::string(70, '1')},
        {"all zeros grown", std::string(37, '0'), 5, 70, 9, std::string(70, '0')},
        {"all zeros shrunk", std::string(37, '0'), 5, 3, 1, "000"},
    };
    for (const MonoCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingImage image(static_cast<ULONG>(c.line.size()), c.height, 1,
                             Repeat(MonoLine(c.line), c.height));
        ASSERT_EQ(scaler->Scale(&image, c.newWidth, c.newHeight), 0);
        ASSERT_EQ(image.calls.size(), 1u);
        EXPECT_EQ(image.calls[0].pixels, Repeat(MonoLine(c.expected), c.newHeight));
    }
}

// The heap is dirtied with a block of the output's size first, so that padding left
// unwritten would show.
TEST_F(ScaleObject, PaddingAfterTheLastPixelIsClear) {
    struct Case {
        ULONG bitsPerPixel, newWidth;
    } cases[] = {{1, 3}, {1, 29}, {8, 5}, {16, 3}, {24, 1}, {48, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitsPerPixel);
        const ULONG newHeight = 3;
        const ULONG stride = RecordingImage::Stride(c.newWidth, c.bitsPerPixel);
        // One line more than the image, to match the size Scale asks for with its spare line; an
        // equal size makes it likely that the heap hands this block out again.
        void* dirt = HeapAlloc(GetProcessHeap(), 0, stride * (newHeight + 1));
        std::memset(dirt, 0xFF, stride * (newHeight + 1));
        HeapFree(GetProcessHeap(), 0, dirt);
        // The source is all ones, its padding included, so each output pixel bit must be 1 and the
        // first 0 marks where the pixels end.
        RecordingImage image(
            9, 2, c.bitsPerPixel,
            std::vector<BYTE>(RecordingImage::Stride(9, c.bitsPerPixel) * 2, 0xFF));
        ASSERT_EQ(scaler->Scale(&image, c.newWidth, newHeight), 0);
        const std::vector<BYTE>& out = image.calls[0].pixels;
        const size_t pixelBits = static_cast<size_t>(c.newWidth) * c.bitsPerPixel;
        for (ULONG y = 0; y < newHeight; ++y) {
            for (size_t b = 0; b < stride * 8; ++b) {
                const bool set = out[y * stride + b / 8] & (0x80 >> (b % 8));
                // For 3 pixels at 1 bit the line has 32 bits: 0 to 2 must be set, 3 to 31 clear.
                ASSERT_EQ(set, b < pixelBits) << "line " << y << " bit " << b;
            }
        }
    }
}

// Fails allocation 1, 2, ... of one Scale until it succeeds: every failure returns 1
// and leaves the record, SetImage and the heap untouched.
TEST_F(ScaleObject, EachFailedAllocationLeavesTheRecordAlone) {
    REQUIRE_STAND_IN_HOOKS();
    struct Case {
        ULONG bitsPerPixel;
        uint64_t allocations; // output, engine record, two lines, two tables, mono line
    } cases[] = {{1, 7}, {8, 6}, {16, 6}, {24, 6}, {48, 6}};
    // The width shrinks from 11 to 4 while the height grows from 5 to 7, so one call uses both
    // kinds of table. The 1-bit depth needs one allocation more than the others, for its mono
    // line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitsPerPixel);
        std::vector<BYTE> pixels(RecordingImage::Stride(11, c.bitsPerPixel) * 5);
        for (size_t k = 0; k < pixels.size(); ++k)
            pixels[k] = static_cast<BYTE>(k * 37);
        // Starts as a failure so that the loop is entered.
        LONG result = 1;
        uint64_t n = 0;
        while (result != 0) {
            ASSERT_LE(++n, c.allocations + 1);
            // Every attempt gets a fresh record, so a change made by one failure cannot hide in
            // the next comparison.
            RecordingImage image(11, 5, c.bitsPerPixel, pixels);
            const RecordState before = StateOf(image);
            OpenCountsSnapshot counts;
            ImagenhTestFailAllocation(n);
            result = scaler->Scale(&image, 4, 7);
            // Switched off before the checks, so that a failure still pending after a successful
            // call cannot reach them.
            ImagenhTestFailAllocation(0);
            counts.Verify();
            if (result != 0) {
                EXPECT_EQ(result, 1);
                EXPECT_TRUE(StateOf(image) == before) << "allocation " << n;
                EXPECT_TRUE(image.calls.empty());
            }
        }
        // The first success comes one attempt after the last allocation: at 8 bits six attempts
        // fail and the seventh succeeds. A lower or higher number means that the count of
        // allocations in Scale has changed.
        EXPECT_EQ(n, c.allocations + 1);
    }
}

} // namespace
