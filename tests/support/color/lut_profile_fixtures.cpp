/*
 * Builds ICC profiles in memory with LittleCMS, returns them as byte strings, and runs LittleCMS
 * transforms to get reference colours. A table profile begins as a placeholder with header and
 * common tags, WriteTable adds tables sampled from a transform between an RGB space and Lab, and
 * Save turns the result into bytes. Save also closes the handle it is given, so a profile must not
 * be used after that call.
 */
#include "lut_profile_fixtures.h"

#include <lcms2.h>

#include <stdexcept>

#include "profile_builder.h"

namespace {

// Grid points per channel: three inputs give 17 x 17 x 17 = 4913 nodes with three outputs each.
constexpr cmsUInt32Number kGridPoints = 17;

std::string Save(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    std::string bytes;
    // The first call has no buffer and only finds out the size; the second fills the bytes.
    bool saved = profile && cmsSaveProfileToMem(profile, nullptr, &size);
    if (saved) {
        bytes.resize(size);
        saved = cmsSaveProfileToMem(profile, bytes.data(), &size);
    }
    // Closed before the throw, so a failed save does not leave the profile open.
    if (profile)
        cmsCloseProfile(profile);
    if (!saved)
        throw std::runtime_error("cannot save a profile");
    return bytes;
}

// The primaries are those of sRGB with a D50 white, so profiles made from this differ only in
// gamma. The caller closes the handle.
cmsHPROFILE GammaRgb(double gamma) {
    return profile_builder::MatrixShaperProfile(
        {{0.3457, 0.3585, 1.0},
         {{0.6400, 0.3300, 1.0}, {0.3000, 0.6000, 1.0}, {0.1500, 0.0600, 1.0}},
         {gamma, false, 0}});
}

// LittleCMS calls this for each grid node with the node's input colour; returning TRUE lets the
// sampling go on.
int SampleThrough(const cmsUInt16Number in[], cmsUInt16Number out[], void* transform) {
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform), in, out, 1);
    return TRUE;
}

// Identity curves around a table sampled from the transform: the form both the
// version 2 (lut16) and the version 4 (lutAtoB, lutBtoA) tag types can hold.
cmsPipeline* SampledTable(cmsHPROFILE from, cmsUInt32Number fromFormat, cmsHPROFILE to,
                          cmsUInt32Number toFormat) {
    // Without optimisation LittleCMS does not replace the calculation by a coarser table of its
    // own, so the nodes hold directly computed colours.
    cmsHTRANSFORM transform = cmsCreateTransform(from, fromFormat, to, toFormat,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    cmsPipeline* table = cmsPipelineAlloc(nullptr, 3, 3);
    cmsStage* grid = cmsStageAllocCLut16bit(nullptr, kGridPoints, 3, 3, nullptr);
    if (!transform || !table || !grid ||
        !cmsStageSampleCLut16bit(grid, SampleThrough, transform, 0))
        throw std::runtime_error("cannot sample a table");
    cmsDeleteTransform(transform);
    // Null curves mean identity. The pipeline takes over the stages inserted here, so freeing it
    // frees the grid and curves too.
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsPipelineInsertStage(table, cmsAT_END, grid);
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    return table;
}

// An RGB profile with a Lab connection space and the tags every class needs, but no
// tables yet.
cmsHPROFILE LutPlaceholder(double version, uint32_t deviceClass, uint32_t model,
                           const cmsCIEXYZ* white) {
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    // The version has to be set before tags are written, because LittleCMS picks the tag type by
    // it and WriteTable reads it to choose the Lab encoding.
    cmsSetProfileVersion(profile, version);
    cmsSetDeviceClass(profile, static_cast<cmsProfileClassSignature>(deviceClass));
    cmsSetColorSpace(profile, cmsSigRgbData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsSetHeaderModel(profile, model);
    profile_builder::WriteText(profile, cmsSigProfileDescriptionTag, "LUT-based RGB");
    profile_builder::WriteText(profile, cmsSigCopyrightTag, "No copyright");
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, white);
    return profile;
}

// The table from an RGB space of that gamma to Lab, or back.
void WriteTable(cmsHPROFILE profile, cmsTagSignature tag, double gamma, bool toDevice) {
    cmsHPROFILE rgb = GammaRgb(gamma);
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // The versions encode 16-bit Lab differently: L* = 100 is 0xFF00 in version 2 and 0xFFFF in
    // version 4, so a table in the wrong encoding would shift the colours.
    cmsUInt32Number labFormat = cmsGetProfileVersion(profile) < 4 ? TYPE_LabV2_16 : TYPE_Lab_16;
    cmsPipeline* table = toDevice ? SampledTable(lab, labFormat, rgb, TYPE_RGB_16)
                                  : SampledTable(rgb, TYPE_RGB_16, lab, labFormat);
    // LittleCMS stores a copy of the pipeline in the profile, so the original is freed here.
    cmsWriteTag(profile, tag, table);
    cmsPipelineFree(table);
    cmsCloseProfile(rgb);
    cmsCloseProfile(lab);
}

} // namespace

std::string LutProfileBytes(double version, uint32_t deviceClass, double gamma, bool bothWays,
                            uint32_t model) {
    cmsHPROFILE profile = LutPlaceholder(version, deviceClass, model, cmsD50_XYZ());
    WriteTable(profile, cmsSigAToB0Tag, gamma, false);
    if (bothWays)
        WriteTable(profile, cmsSigBToA0Tag, gamma, true);
    return Save(profile);
}

std::string IntentProfileBytes() {
    // Differs from D50 (about 0.964, 1, 0.825), which sets the absolute colorimetric intent apart
    // from the relative one.
    const cmsCIEXYZ paper = {0.90, 0.93, 0.70};
    cmsHPROFILE profile = LutPlaceholder(4.3, cmsSigInputClass, 0, &paper);
    // The three tables serve the perceptual, relative colorimetric and saturation intents;
    // absolute colorimetric has none of its own and is worked out from AToB1 and the white point.
    WriteTable(profile, cmsSigAToB0Tag, 1.4, false);
    WriteTable(profile, cmsSigAToB1Tag, 1.9, false);
    WriteTable(profile, cmsSigAToB2Tag, 2.6, false);
    return Save(profile);
}

std::vector<Rgb16> LittleCmsTranslate(const std::string& source, const std::string& destination,
                                      const std::vector<Rgb16>& colours, uint32_t intent,
                                      uint32_t flags) {
    cmsHPROFILE input = cmsOpenProfileFromMem(source.data(), cmsUInt32Number(source.size()));
    cmsHPROFILE output =
        cmsOpenProfileFromMem(destination.data(), cmsUInt32Number(destination.size()));
    cmsHTRANSFORM transform =
        cmsCreateTransform(input, TYPE_RGB_16, output, TYPE_RGB_16, intent, flags);
    // A finished transform no longer needs its profiles, and closing them before the check covers
    // the failure case too.
    cmsCloseProfile(input);
    cmsCloseProfile(output);
    if (!transform)
        throw std::runtime_error("cannot build a reference transform");
    std::vector<Rgb16> translated(colours.size());
    // The colours are passed as TYPE_RGB_16, so Rgb16 must be three 16-bit channels without
    // padding.
    cmsDoTransform(transform, colours.data(), translated.data(), cmsUInt32Number(colours.size()));
    cmsDeleteTransform(transform);
    return translated;
}

std::string WithoutTag(const std::string& bytes, uint32_t tag) {
    cmsHPROFILE profile =
        cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    // Writing a null pointer is how LittleCMS removes a tag.
    if (!profile || !cmsWriteTag(profile, static_cast<cmsTagSignature>(tag), nullptr))
        throw std::runtime_error("cannot take a tag out");
    return Save(profile);
}

std::string GreyProfileBytes() {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    // The profile holds its own copy of the curve, so this one can go before saving.
    cmsFreeToneCurve(curve);
    return Save(profile);
}
