#include "color/curves_matrix_curves.h"

#include <memory>
#include <new>

#include "color/word_rounding.h"

namespace platform {

namespace {

bool IsCurvesMatrixCurves(const cmsPipeline* pipeline) {
    if (!pipeline || cmsPipelineStageCount(pipeline) != 3 ||
        cmsPipelineInputChannels(pipeline) != 3 || cmsPipelineOutputChannels(pipeline) != 3)
        return false;
    const cmsStageSignature expected[3] = {cmsSigCurveSetElemType, cmsSigMatrixElemType,
                                           cmsSigCurveSetElemType};
    int i = 0;
    for (cmsStage* stage = cmsPipelineGetPtrToFirstStage(pipeline); stage;
         stage = cmsStageNext(stage))
        if (cmsStageType(stage) != expected[i++])
            return false;
    return true;
}

// Copies of the stages from `from` to `to` in a pipeline of their own; null when memory
// runs out. A stage appended belongs to the pipeline even when the append reports a fault.
cmsPipeline* PipelineOf(cmsContext context, cmsStage* from, cmsStage* to) {
    cmsPipeline* pipeline = cmsPipelineAlloc(context, 3, 3);
    for (cmsStage* stage = from; pipeline && stage;
         stage = stage == to ? nullptr : cmsStageNext(stage)) {
        cmsStage* copy = cmsStageDup(stage);
        if (!copy || !cmsPipelineInsertStage(pipeline, cmsAT_END, copy)) {
            cmsPipelineFree(pipeline);
            return nullptr;
        }
    }
    return pipeline;
}

} // namespace

// The transform's own pipeline, copied, is what a device link made from it without
// optimisation holds when it can be stored as curves, matrix and curves; any other
// pipeline is resampled into a grid (of two points a side: it is only to be refused),
// and the check of the stages refuses it.
CurvesMatrixCurves* CurvesMatrixCurves::Of(cmsHTRANSFORM transform) {
    cmsHPROFILE link =
        cmsTransform2DeviceLink(transform, 4.3, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_GRIDPOINTS(2));
    if (!link)
        return nullptr;
    auto* pipeline = static_cast<cmsPipeline*>(cmsReadTag(link, cmsSigAToB0Tag));
    std::unique_ptr<CurvesMatrixCurves> evaluation;
    if (IsCurvesMatrixCurves(pipeline))
        evaluation.reset(new (std::nothrow) CurvesMatrixCurves);
    if (evaluation && !evaluation->Build(cmsGetTransformContextID(transform), pipeline))
        evaluation.reset();
    cmsCloseProfile(link);
    return evaluation.release();
}

bool CurvesMatrixCurves::Build(cmsContext context, const cmsPipeline* pipeline) {
    cmsStage* first = cmsPipelineGetPtrToFirstStage(pipeline);
    rest_ = PipelineOf(context, cmsStageNext(first), cmsPipelineGetPtrToLastStage(pipeline));
    cmsPipeline* firstCurves = PipelineOf(context, first, first);
    if (!rest_ || !firstCurves) {
        if (firstCurves)
            cmsPipelineFree(firstCurves);
        return false;
    }
    for (int replicated = 0; replicated < 2; ++replicated) {
        for (int value = 0; value < 256; ++value) {
            // As LittleCMS takes a 16-bit sample into its pipeline.
            float sample = float(replicated ? value * 257 : value << 8) / 65535.0F;
            const float in[3] = {sample, sample, sample};
            cmsPipelineEvalFloat(in, firstCurves_[replicated][value], firstCurves);
        }
    }
    cmsPipelineFree(firstCurves);
    return true;
}

CurvesMatrixCurves::~CurvesMatrixCurves() {
    if (rest_)
        cmsPipelineFree(rest_);
}

void CurvesMatrixCurves::Translate(const RGBCOLOR& colour, RGBCOLOR& translated) const {
    const WORD samples[3] = {colour.red, colour.green, colour.blue};
    float curved[3];
    for (int c = 0; c < 3; ++c)
        curved[c] = firstCurves_[(samples[c] & 0xFF) != 0][samples[c] >> 8][c];
    float out[3];
    cmsPipelineEvalFloat(curved, out, rest_);
    translated.red = RoundedWord(out[0] * 65535.0);
    translated.green = RoundedWord(out[1] * 65535.0);
    translated.blue = RoundedWord(out[2] * 65535.0);
}

} // namespace platform
