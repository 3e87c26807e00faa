/*
 * Builds ICC profiles in memory, hands them out as byte strings, and runs a LittleCMS transform
 * between two such strings as a yardstick. The makers pass an open handle to Save, which closes it
 * once the bytes are copied out. A profile that cannot be made or saved, or a transform that
 * cannot be built, ends in a std::runtime_error.
 */
#include "profile_fixtures.h"

#include <lcms2.h>

#include <stdexcept>

#include "profile_builder.h"

namespace {

std::string Save(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile, nullptr, &size))
        throw std::runtime_error("cannot size a profile");
    // The call without a buffer only reported the size; this string must have that length before
    // the second call writes into it.
    std::string bytes(size, '\0');
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        throw std::runtime_error("cannot save a profile");
    cmsCloseProfile(profile);
    return bytes;
}

} // namespace

std::string RgbProfileBytes(uint32_t deviceClass, uint32_t model, double gamma) {
    // Zero points makes the builder derive the curve from gamma itself instead of a table.
    profile_builder::MatrixShaper profile = {
        {0.3457, 0.3585, 1.0},
        {{0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}},
        {gamma, false, 0}};
    profile.deviceClass = deviceClass;
    profile.model = model;
    cmsHPROFILE made = profile_builder::MatrixShaperProfile(profile);
    if (!made)
        throw std::runtime_error("cannot build a profile");
    return Save(made);
}

std::string ScannerProfileBytes(uint32_t model, double gamma) {
    return RgbProfileBytes(Signature("scnr"), model, gamma);
}

std::string SrgbProfileBytes() {
    return Save(cmsCreate_sRGBProfile());
}

std::vector<Rgb16> ReferenceTranslate(const std::string& source, const std::string& destination,
                                      const std::vector<Rgb16>& colours) {
    cmsHPROFILE input =
        cmsOpenProfileFromMem(source.data(), static_cast<cmsUInt32Number>(source.size()));
    cmsHPROFILE output =
        cmsOpenProfileFromMem(destination.data(), static_cast<cmsUInt32Number>(destination.size()));
    // NOOPTIMIZE keeps LittleCMS from replacing the pipeline with a precalculated approximation.
    // The transform keeps what it needs, so both profiles can be closed before it is used.
    cmsHTRANSFORM transform = cmsCreateTransform(input, TYPE_RGB_16, output, TYPE_RGB_16,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    cmsCloseProfile(input);
    cmsCloseProfile(output);
    if (!transform)
        throw std::runtime_error("cannot build the reference transform");
    std::vector<Rgb16> translated(colours.size());
    cmsDoTransform(transform, colours.data(), translated.data(),
                   static_cast<cmsUInt32Number>(colours.size()));
    cmsDeleteTransform(transform);
    return translated;
}
