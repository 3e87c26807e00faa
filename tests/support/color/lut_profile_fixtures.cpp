#include "lut_profile_fixtures.h"

#include <lcms2.h>

#include <stdexcept>

namespace {

constexpr cmsUInt32Number kGridPoints = 17;

std::string Save(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    std::string bytes;
    bool saved = profile && cmsSaveProfileToMem(profile, nullptr, &size);
    if (saved) {
        bytes.resize(size);
        saved = cmsSaveProfileToMem(profile, bytes.data(), &size);
    }
    if (profile)
        cmsCloseProfile(profile);
    if (!saved)
        throw std::runtime_error("cannot save a profile");
    return bytes;
}

cmsHPROFILE GammaRgb(double gamma) {
    cmsCIExyY white = {0.3457, 0.3585, 1.0};
    cmsCIExyYTRIPLE primaries = {{0.6400, 0.3300, 1.0}, {0.3000, 0.6000, 1.0}, {0.1500, 0.0600, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profile;
}

int SampleThrough(const cmsUInt16Number in[], cmsUInt16Number out[], void* transform) {
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform), in, out, 1);
    return TRUE;
}

// Identity curves around a table sampled from the transform: the form both the
// version 2 (lut16) and the version 4 (lutAtoB, lutBtoA) tag types can hold.
cmsPipeline* SampledTable(cmsHPROFILE from, cmsUInt32Number fromFormat, cmsHPROFILE to,
                          cmsUInt32Number toFormat) {
    cmsHTRANSFORM transform = cmsCreateTransform(from, fromFormat, to, toFormat,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    cmsPipeline* table = cmsPipelineAlloc(nullptr, 3, 3);
    cmsStage* grid = cmsStageAllocCLut16bit(nullptr, kGridPoints, 3, 3, nullptr);
    if (!transform || !table || !grid || !cmsStageSampleCLut16bit(grid, SampleThrough, transform, 0))
        throw std::runtime_error("cannot sample a table");
    cmsDeleteTransform(transform);
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsPipelineInsertStage(table, cmsAT_END, grid);
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    return table;
}

void WriteText(cmsHPROFILE profile, cmsTagSignature tag, const char* text) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", text);
    cmsWriteTag(profile, tag, mlu);
    cmsMLUfree(mlu);
}

} // namespace

std::string LutProfileBytes(double version, uint32_t deviceClass, double gamma, bool bothWays,
                            uint32_t model) {
    cmsHPROFILE rgb = GammaRgb(gamma);
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsUInt32Number labFormat = version < 4 ? TYPE_LabV2_16 : TYPE_Lab_16;
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, version);
    cmsSetDeviceClass(profile, static_cast<cmsProfileClassSignature>(deviceClass));
    cmsSetColorSpace(profile, cmsSigRgbData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsSetHeaderModel(profile, model);
    WriteText(profile, cmsSigProfileDescriptionTag, "LUT-based RGB");
    WriteText(profile, cmsSigCopyrightTag, "No copyright");
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipeline* forward = SampledTable(rgb, TYPE_RGB_16, lab, labFormat);
    cmsWriteTag(profile, cmsSigAToB0Tag, forward);
    cmsPipelineFree(forward);
    if (bothWays) {
        cmsPipeline* backward = SampledTable(lab, labFormat, rgb, TYPE_RGB_16);
        cmsWriteTag(profile, cmsSigBToA0Tag, backward);
        cmsPipelineFree(backward);
    }
    cmsCloseProfile(rgb);
    cmsCloseProfile(lab);
    return Save(profile);
}

std::string WithoutTag(const std::string& bytes, uint32_t tag) {
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    if (!profile || !cmsWriteTag(profile, static_cast<cmsTagSignature>(tag), nullptr))
        throw std::runtime_error("cannot take a tag out");
    return Save(profile);
}

std::string GreyProfileBytes() {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return Save(profile);
}
