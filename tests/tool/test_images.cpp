/*
 * Makes colour profiles in memory and turns pages into file bytes and back for the tests. Each
 * profile maker hands its lcms2 handle to Save, which turns it into bytes and closes it. Encode
 * and Decode record a codec failure as a failed expectation and still return what they have, so
 * the calling test runs on.
 */
#include "test_images.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>

#include "profile_builder.h"

namespace {

// Takes over the handle. The first call, without a buffer, asks for the size; the second fills the
// bytes.
Bytes Save(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

} // namespace

Bytes RgbProfile() {
    return Save(cmsCreate_sRGBProfile());
}

Bytes GreyProfile() {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return Save(profile);
}

Bytes ScannerProfile(const char model[4]) {
    profile_builder::MatrixShaper profile = {
        {0.3127, 0.3290, 1.0}, {{0.60, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}}, {1.8}};
    profile.deviceClass = cmsSigInputClass;
    // The first character goes into the top byte, so "VN5Q" becomes 0x564E3551. Going through
    // uint8_t keeps a character above 0x7F from spreading its sign into the other bytes.
    profile.model = (uint32_t(uint8_t(model[0])) << 24) | (uint32_t(uint8_t(model[1])) << 16) |
                    (uint32_t(uint8_t(model[2])) << 8) | uint8_t(model[3]);
    return Save(profile_builder::MatrixShaperProfile(profile));
}

std::string AsString(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::string Encode(ImageFormat format, const std::vector<Page>& pages) {
    Bytes out;
    std::string why;
    EXPECT_TRUE(EncodeImage(format, pages, out, why)) << why;
    return AsString(out);
}

std::vector<Page> Decode(const std::string& bytes) {
    std::vector<Page> pages;
    std::string why;
    EXPECT_TRUE(DecodeImage(Bytes(bytes.begin(), bytes.end()), pages, why)) << why;
    return pages;
}
