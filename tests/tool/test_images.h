// Colour profiles and image files the tool tests make.
#ifndef IMAGENH_TEST_TEST_IMAGES_H
#define IMAGENH_TEST_TEST_IMAGES_H

#include <string>
#include <vector>

#include "image/codecs.h"

// A valid RGB display profile (sRGB) or grey profile, as bytes.
Bytes RgbProfile();
Bytes GreyProfile();
// An RGB scanner-class profile whose header model field holds `model` (4 characters in
// file order) and whose red primary is moved, so that matching through it changes pixels.
Bytes ScannerProfile(const char model[4]);

std::string Encode(ImageFormat format, const std::vector<Page>& pages);
std::vector<Page> Decode(const std::string& bytes);
std::string AsString(const Bytes& bytes);

#endif
