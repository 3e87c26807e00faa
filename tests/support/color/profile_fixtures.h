// ICC profiles made with LittleCMS for the colour tests, and LittleCMS's own
// transform of 16-bit RGB values to check translated colours against.
#ifndef IMAGENH_TEST_PROFILE_FIXTURES_H
#define IMAGENH_TEST_PROFILE_FIXTURES_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Signatures as a profile header holds them, read in host byte order.
constexpr uint32_t Signature(const char (&text)[5]) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

// An RGB scanner-class profile carrying the model signature (phModel); the gamma
// makes profiles of distinct gammas give distinct colours.
std::string ScannerProfileBytes(uint32_t model, double gamma = 1.8);
// An sRGB profile of the monitor class.
std::string SrgbProfileBytes();
// An RGB profile of any class.
std::string RgbProfileBytes(uint32_t deviceClass, uint32_t model, double gamma);

using Rgb16 = std::array<uint16_t, 3>;

// LittleCMS's own 16-bit transform between two profiles given as bytes, with the
// intent and flags of a transform built in BEST_MODE for LCS_GM_GRAPHICS.
std::vector<Rgb16> ReferenceTranslate(const std::string& source, const std::string& destination,
                                      const std::vector<Rgb16>& colours);

#endif
