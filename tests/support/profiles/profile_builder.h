// RGB profiles made with LittleCMS: matrix/TRC profiles, and LUT-based ones whose
// tables (curves, a 16-bit grid, curves) sample a matrix/TRC model, as profiling
// software makes them for scanners and displays.
#ifndef IMAGENH_PROFILE_BUILDER_H
#define IMAGENH_PROFILE_BUILDER_H

#include <lcms2.h>

#include <cstdint>
#include <string>

namespace profile_builder {

// The tone curve of every channel.
struct Curve {
    double gamma = 2.2;
    // sRGB's own curve instead of a pure gamma (tabulated only).
    bool srgb = false;
    // 0: given by its parameter; otherwise tabulated in this many 16-bit points.
    unsigned points = 0;
};

struct MatrixShaper {
    cmsCIExyY white;
    cmsCIExyYTRIPLE primaries;
    Curve curve;
    // Header fields and description, left as LittleCMS makes them when 0 or null.
    uint32_t deviceClass = 0;
    uint32_t manufacturer = 0;
    uint32_t model = 0;
    const char* description = nullptr;
};

struct Lut {
    MatrixShaper model;
    uint32_t deviceClass = cmsSigInputClass;
    uint32_t headerModel = 0;
    unsigned gridPoints = 17;
    // The curves before the grid (a gamma of 1 is straight), tabulated in 1024 points.
    double inputGamma = 1.0;
    // B2A0 beside A2B0.
    bool bothWays = false;
    // With a description, the copyright text too, as every class requires; none if null.
    const char* description = nullptr;
    const char* copyright = nullptr;
};

// Null when LittleCMS cannot make it; the caller closes it.
cmsHPROFILE MatrixShaperProfile(const MatrixShaper& profile);
// Version 4.3, Lab connection space, D50 media white; the model's tables are sampled
// from its relative colorimetric transform to and from Lab.
cmsHPROFILE LutProfile(const Lut& profile);

// A text tag in US English, as a description or copyright is written.
void WriteText(cmsHPROFILE profile, cmsTagSignature tag, const char* text);

// The profile's bytes (empty when it cannot be saved); the profile is closed.
std::string Saved(cmsHPROFILE profile);

} // namespace profile_builder

#endif
