/*
 * Builds RGB profiles through LittleCMS, either directly from primaries and a tone curve or as
 * tables sampled from such a profile. LutProfile writes the header and text tags, then has one
 * pipeline sampled for each direction asked for; that step makes a temporary matrix profile and a
 * transform between it and Lab. Failures travel as null pointers, and each step frees what it had
 * built before returning one.
 */
#include "profile_builder.h"

#include <cmath>
#include <vector>

namespace profile_builder {

namespace {

// Spreads the points evenly from 0 to 1, both ends included, so at least two are needed. Three
// points at gamma 2 give x = 0, 0.5, 1 and table values 0, 16384, 65535.
cmsToneCurve* Tabulated(double gamma, bool srgb, unsigned points) {
    std::vector<cmsUInt16Number> table(points);
    for (size_t i = 0; i < table.size(); ++i) {
        double x = double(i) / double(table.size() - 1);
        // The sRGB curve is a straight line near black and a power above it; gamma is ignored in
        // that case.
        double y = srgb ? (x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4))
                        : std::pow(x, gamma);
        table[i] = static_cast<cmsUInt16Number>(std::lround(y * 65535));
    }
    return cmsBuildTabulatedToneCurve16(nullptr, points, table.data());
}

cmsToneCurve* ToneCurve(const Curve& curve) {
    return curve.points ? Tabulated(curve.gamma, curve.srgb, curve.points)
                        : cmsBuildGamma(nullptr, curve.gamma);
}

// LittleCMS calls this once for each grid node, with the node's input values in `in`. The result
// of the transform becomes the node's content, and returning TRUE lets the sampling go on.
int SampleThrough(const cmsUInt16Number in[], cmsUInt16Number out[], void* transform) {
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform), in, out, 1);
    return TRUE;
}

// Curves, a grid sampled from the model's transform between its device space and
// Lab, and straight curves.
cmsPipeline* SampledPipeline(const Lut& lut, bool toLab) {
    cmsHPROFILE model = MatrixShaperProfile(lut.model);
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM transform = nullptr;
    if (model && lab)
        transform = toLab ? cmsCreateTransform(model, TYPE_RGB_16, lab, TYPE_Lab_16,
                                               INTENT_RELATIVE_COLORIMETRIC, 0)
                          : cmsCreateTransform(lab, TYPE_Lab_16, model, TYPE_RGB_16,
                                               INTENT_RELATIVE_COLORIMETRIC, 0);
    // The transform no longer needs the profiles, so they are closed here whether or not it could
    // be made.
    if (model)
        cmsCloseProfile(model);
    if (lab)
        cmsCloseProfile(lab);
    if (!transform)
        return nullptr;
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 3);
    cmsToneCurve* straight = Tabulated(1.0, false, 1024);
    // Only the direction to Lab takes inputGamma. The grid is sampled from the model without
    // undoing this curve, so a gamma other than 1 shifts the profile's colours away from the
    // model's.
    cmsToneCurve* shaped = toLab && lut.inputGamma != 1.0 ? Tabulated(lut.inputGamma, false, 1024)
                                                          : cmsDupToneCurve(straight);
    // One curve stands for all three channels. The stage copies the curves it is given, which is
    // why each is freed just once below.
    cmsToneCurve* before[3] = {shaped, shaped, shaped};
    cmsToneCurve* after[3] = {straight, straight, straight};
    cmsStage* grid = cmsStageAllocCLut16bit(nullptr, lut.gridPoints, 3, 3, nullptr);
    bool made = pipeline && straight && shaped && grid &&
                cmsStageSampleCLut16bit(grid, SampleThrough, transform, 0);
    // The grid is listed even after a failure, so that the loop below can free it; the curve
    // stages are not allocated at all then.
    cmsStage* stages[3] = {made ? cmsStageAllocToneCurves(nullptr, 3, before) : nullptr, grid,
                           made ? cmsStageAllocToneCurves(nullptr, 3, after) : nullptr};
    // A stage appended belongs to the pipeline even when the append reports a fault.
    for (cmsStage* stage : stages) {
        // Stages go in at the end in array order: curves, grid, curves. Once a stage is missing or
        // an insert fails, `made` stays false and the remaining stages are freed here, since no
        // pipeline owns them.
        if (made && stage)
            made = cmsPipelineInsertStage(pipeline, cmsAT_END, stage);
        else if (stage)
            cmsStageFree(stage);
        made = made && stage;
    }
    if (straight)
        cmsFreeToneCurve(straight);
    if (shaped)
        cmsFreeToneCurve(shaped);
    cmsDeleteTransform(transform);
    // Freeing the pipeline also frees the stages already inserted in it.
    if (!made && pipeline) {
        cmsPipelineFree(pipeline);
        pipeline = nullptr;
    }
    return pipeline;
}

} // namespace

void WriteText(cmsHPROFILE profile, cmsTagSignature tag, const char* text) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", text);
    // The profile stores its own copy of the text, so the MLU can be freed straight after.
    cmsWriteTag(profile, tag, mlu);
    cmsMLUfree(mlu);
}

cmsHPROFILE MatrixShaperProfile(const MatrixShaper& profile) {
    cmsToneCurve* curve = ToneCurve(profile.curve);
    if (!curve)
        return nullptr;
    // Red, green and blue share one curve. The new profile keeps its own copies, so the curve is
    // freed before the result is even checked.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE made = cmsCreateRGBProfile(&profile.white, &profile.primaries, curves);
    cmsFreeToneCurve(curve);
    if (!made)
        return nullptr;
    if (profile.deviceClass)
        cmsSetDeviceClass(made, static_cast<cmsProfileClassSignature>(profile.deviceClass));
    if (profile.manufacturer)
        cmsSetHeaderManufacturer(made, profile.manufacturer);
    if (profile.model)
        cmsSetHeaderModel(made, profile.model);
    if (profile.description)
        WriteText(made, cmsSigProfileDescriptionTag, profile.description);
    return made;
}

cmsHPROFILE LutProfile(const Lut& lut) {
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    if (!profile)
        return nullptr;
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, static_cast<cmsProfileClassSignature>(lut.deviceClass));
    cmsSetColorSpace(profile, cmsSigRgbData);
    cmsSetPCS(profile, cmsSigLabData);
    if (lut.headerModel)
        cmsSetHeaderModel(profile, lut.headerModel);
    if (lut.description)
        WriteText(profile, cmsSigProfileDescriptionTag, lut.description);
    if (lut.copyright)
        WriteText(profile, cmsSigCopyrightTag, lut.copyright);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    bool made = true;
    // The table to Lab is written first, and the one back only with bothWays. After a failed first
    // direction `made` stays false, so nothing more is written, but a second pipeline is still
    // freed.
    for (bool toLab : {true, false}) {
        if (!toLab && !lut.bothWays)
            break;
        cmsPipeline* pipeline = SampledPipeline(lut, toLab);
        made = made && pipeline &&
               cmsWriteTag(profile, toLab ? cmsSigAToB0Tag : cmsSigBToA0Tag, pipeline);
        if (pipeline)
            cmsPipelineFree(pipeline);
    }
    if (!made) {
        cmsCloseProfile(profile);
        return nullptr;
    }
    return profile;
}

std::string Saved(cmsHPROFILE profile) {
    std::string bytes;
    cmsUInt32Number size = 0;
    // The first call asks for the size, the second fills the buffer. A null profile skips both and
    // gives an empty string, so a maker's result can be passed in unchecked.
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size)) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    if (profile)
        cmsCloseProfile(profile);
    return bytes;
}

} // namespace profile_builder
