#include "color/pipeline_evaluation.h"

#include <cstring>
#include <memory>
#include <new>

#include "color/eight_bit_samples.h"
#include "color/lab_to_xyz.h"
#include "color/sample_float.h"
#include "color/word_rounding.h"

namespace platform {

namespace {

constexpr size_t kSamples = 0x10000;

bool IsCurves(const cmsStage* stage) {
    return cmsStageType(stage) == cmsSigCurveSetElemType;
}

bool IsMatrix(const cmsStage* stage) {
    return cmsStageType(stage) == cmsSigMatrixElemType;
}

// A grid of 16-bit samples, which LittleCMS interpolates from 16-bit input.
const cmsInterpParams* GridOf(const cmsStage* stage) {
    if (cmsStageType(stage) != cmsSigCLutElemType)
        return nullptr;
    auto* grid = static_cast<const _cmsStageCLutData*>(cmsStageData(stage));
    if (grid->HasFloatValues || !grid->Params || !grid->Params->Interpolation.Lerp16)
        return nullptr;
    return grid->Params;
}

// Copies of the stages from `from` up to `to` (excluded) in a pipeline of their own;
// null when memory runs out. A stage appended belongs to the pipeline even when the
// append reports a fault.
cmsPipeline* PipelineOf(cmsContext context, cmsStage* from, cmsStage* to) {
    cmsPipeline* pipeline = cmsPipelineAlloc(context, 3, 3);
    for (cmsStage* stage = from; pipeline && stage != to; stage = cmsStageNext(stage)) {
        cmsStage* copy = cmsStageDup(stage);
        if (!copy || !cmsPipelineInsertStage(pipeline, cmsAT_END, copy)) {
            cmsPipelineFree(pipeline);
            return nullptr;
        }
    }
    return pipeline;
}

// The transform's own pipeline, copied. A device link made from the transform without
// optimisation holds it when its stages can be stored as they are; any other pipeline
// is resampled into a grid of two points a side, which no profile's pipeline has, and
// is refused.
cmsPipeline* StoredPipeline(cmsHTRANSFORM transform) {
    cmsHPROFILE link =
        cmsTransform2DeviceLink(transform, 4.3, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_GRIDPOINTS(2));
    if (!link)
        return nullptr;
    auto* stored = static_cast<cmsPipeline*>(cmsReadTag(link, cmsSigAToB0Tag));
    bool resampled = !stored;
    for (cmsStage* stage = stored ? cmsPipelineGetPtrToFirstStage(stored) : nullptr; stage;
         stage = cmsStageNext(stage)) {
        const cmsInterpParams* grid = GridOf(stage);
        if (cmsStageType(stage) == cmsSigCLutElemType &&
            (!grid || grid->nSamples[0] == 2 || grid->nSamples[1] == 2 || grid->nSamples[2] == 2))
            resampled = true;
    }
    cmsPipeline* pipeline = resampled ? nullptr : cmsPipelineDup(stored);
    cmsCloseProfile(link);
    return pipeline;
}

// Whether a transform built without optimisation keeps the linked pipeline as it is:
// LittleCMS still drops identities and conversions followed by their inverse, and
// multiplies neighbouring matrices.
bool KeptAsLinked(const cmsPipeline* linked) {
    const cmsStageSignature inverses[][2] = {{cmsSigXYZ2LabElemType, cmsSigLab2XYZElemType},
                                             {cmsSigLab2XYZElemType, cmsSigXYZ2LabElemType},
                                             {cmsSigLabV4toV2, cmsSigLabV2toV4},
                                             {cmsSigLabV2toV4, cmsSigLabV4toV2},
                                             {cmsSigLab2FloatPCS, cmsSigFloatPCS2Lab},
                                             {cmsSigXYZ2FloatPCS, cmsSigFloatPCS2XYZ},
                                             {cmsSigMatrixElemType, cmsSigMatrixElemType}};
    cmsStageSignature previous = cmsStageSignature(0);
    for (cmsStage* stage = cmsPipelineGetPtrToFirstStage(linked); stage;
         stage = cmsStageNext(stage)) {
        cmsStageSignature type = cmsStageType(stage);
        if (type == cmsSigIdentityElemType)
            return false;
        for (const auto& pair : inverses)
            if (previous == pair[0] && type == pair[1])
                return false;
        previous = type;
    }
    return true;
}

// The pipeline the transform evaluates: the one it stores, else the one linked for it
// when the transform kept it as it was.
cmsPipeline* TransformPipeline(cmsHTRANSFORM transform, const cmsPipeline* linked) {
    if (cmsPipeline* stored = StoredPipeline(transform))
        return stored;
    return linked && KeptAsLinked(linked) ? cmsPipelineDup(linked) : nullptr;
}

// Whether two curves are evaluated alike on floats: both given by the same parameters,
// or both tables (no segments: they have no parameters) of the same values.
bool SameCurve(const cmsToneCurve* a, const cmsToneCurve* b) {
    if (cmsIsToneCurveMultisegment(a) || cmsIsToneCurveMultisegment(b) ||
        cmsGetToneCurveParametricType(a) != cmsGetToneCurveParametricType(b))
        return false;
    const cmsFloat64Number* pa = cmsGetToneCurveParams(a);
    const cmsFloat64Number* pb = cmsGetToneCurveParams(b);
    if (pa || pb) {
        // Parameters of a parametric curve; a sampled segment has them too, but no type.
        return pa && pb && cmsGetToneCurveParametricType(a) != 0 &&
               std::memcmp(pa, pb, 10 * sizeof *pa) == 0;
    }
    cmsUInt32Number entries = cmsGetToneCurveEstimatedTableEntries(a);
    return entries == cmsGetToneCurveEstimatedTableEntries(b) &&
           std::memcmp(cmsGetToneCurveEstimatedTable(a), cmsGetToneCurveEstimatedTable(b),
                       entries * sizeof(cmsUInt16Number)) == 0;
}

// The run's first curve, when the run from `from` up to `to` is one stage of curves
// whose three curves are alike; else null. Evaluated by itself it gives what the stage
// gives each channel, as the stage evaluates each curve so.
const cmsToneCurve* SharedCurve(cmsStage* from, cmsStage* to) {
    if (from == to || cmsStageNext(from) != to)
        return nullptr;
    auto* curves = static_cast<const _cmsStageToneCurvesData*>(cmsStageData(from));
    if (curves->nCurves != 3 || !SameCurve(curves->TheCurves[0], curves->TheCurves[1]) ||
        !SameCurve(curves->TheCurves[0], curves->TheCurves[2]))
        return nullptr;
    return curves->TheCurves[0];
}

// Whether the rounded curves rise (or stay) from each 16-bit sample to the next.
bool Rises(const RoundedCurves::Evaluate& evaluate) {
    WORD previous[3] = {0, 0, 0};
    for (size_t s = 0; s < kSamples; ++s) {
        WORD words[3];
        evaluate(SampleFloat(WORD(s)), words);
        for (int c = 0; c < 3; ++c) {
            if (words[c] < previous[c])
                return false;
            previous[c] = words[c];
        }
    }
    return true;
}

} // namespace

PipelineEvaluation* PipelineEvaluation::Of(cmsHTRANSFORM transform, const cmsPipeline* linked) {
    std::unique_ptr<PipelineEvaluation> evaluation(new (std::nothrow) PipelineEvaluation);
    if (!evaluation)
        return nullptr;
    evaluation->pipeline_ = TransformPipeline(transform, linked);
    if (!evaluation->pipeline_ || !evaluation->Build(cmsGetTransformContextID(transform)))
        return nullptr;
    return evaluation.release();
}

PipelineEvaluation::~PipelineEvaluation() {
    for (Step& step : steps_)
        if (step.stages)
            cmsPipelineFree(step.stages);
    if (pipeline_)
        cmsPipelineFree(pipeline_);
}

PipelineEvaluation::Step& PipelineEvaluation::Add(Kind kind) {
    steps_.emplace_back();
    steps_.back().kind = kind;
    return steps_.back();
}

// Each sample's value through the run of stages (none: the sample as a float), as a
// float or rounded to 16 bits.
bool PipelineEvaluation::AddTable(cmsContext context, cmsStage* from, cmsStage* to, bool rounded) {
    // One curve alike in every channel is evaluated once, by itself.
    const cmsToneCurve* single = SharedCurve(from, to);
    cmsPipeline* run = single ? nullptr : PipelineOf(context, from, to);
    if (!single && !run)
        return false;
    Step& step = Add(rounded ? Kind::WordTable : Kind::FloatTable);
    if (rounded)
        step.words.resize(3 * kSamples);
    else
        step.floats.resize(3 * kSamples);
    for (size_t s = 0; s < kSamples; ++s) {
        float sample = SampleFloat(WORD(s));
        const float in[3] = {sample, sample, sample};
        float out[3];
        if (single)
            out[0] = cmsEvalToneCurveFloat(single, sample);
        else
            cmsPipelineEvalFloat(in, out, run);
        for (int c = 0; c < 3; ++c) {
            float value = out[single ? 0 : c];
            if (rounded)
                step.words[c * kSamples + s] = RoundedWord(value * 65535.0);
            else
                step.floats[c * kSamples + s] = value;
        }
    }
    if (run)
        cmsPipelineFree(run);
    // Straight curves cost no table: words that stay, floats that are the sample's own.
    bool straight = true;
    for (size_t s = 0; s < 3 * kSamples && straight; ++s) {
        if (rounded) {
            straight = step.words[s] == s % kSamples;
        } else {
            float plain = SampleFloat(WORD(s % kSamples));
            straight = std::memcmp(&step.floats[s], &plain, sizeof plain) == 0;
        }
    }
    if (straight) {
        if (rounded)
            steps_.pop_back();
        else
            step.kind = Kind::Samples, std::vector<float>().swap(step.floats);
        return true;
    }
    // Compared bit for bit: a zero's sign is kept.
    const void* table = rounded ? static_cast<const void*>(step.words.data()) : step.floats.data();
    size_t columnBytes = kSamples * (rounded ? sizeof(WORD) : sizeof(float));
    bool shared = true;
    for (int c = 1; c < 3; ++c)
        shared = shared && std::memcmp(table, static_cast<const char*>(table) + c * columnBytes,
                                       columnBytes) == 0;
    for (int c = 0; c < 3; ++c)
        step.columns[c] = shared ? 0 : c * kSamples;
    if (shared) {
        (rounded ? step.words.resize(kSamples) : step.floats.resize(kSamples));
        step.words.shrink_to_fit();
        step.floats.shrink_to_fit();
    }
    return true;
}

bool PipelineEvaluation::AddStages(cmsContext context, cmsStage* from, cmsStage* to, Kind kind) {
    Step& step = Add(kind);
    step.stages = PipelineOf(context, from, to);
    if (!step.stages)
        return false;
    if (kind == Kind::RoundedCurves) {
        cmsPipeline* run = step.stages;
        // One curve for every channel is evaluated once, by itself.
        const cmsToneCurve* single = SharedCurve(from, to);
        auto evaluate = [run, single](float value, WORD words[3]) {
            if (single) {
                words[0] = words[1] = words[2] =
                    RoundedWord(cmsEvalToneCurveFloat(single, value) * 65535.0);
                return;
            }
            const float in[3] = {value, value, value};
            float out[3];
            cmsPipelineEvalFloat(in, out, run);
            for (int c = 0; c < 3; ++c)
                words[c] = RoundedWord(out[c] * 65535.0);
        };
        std::vector<float> ends;
        if (cmsStageNext(from) == to && RoundedCurves::PieceEnds(context, from, ends) &&
            Rises(evaluate))
            step.rounded = RoundedCurves::Of(evaluate, ends);
        if (!step.rounded) {
            // Curves in pieces unknown, or that fall: LittleCMS's own, then rounded.
            step.kind = Kind::Stages;
            Add(Kind::Round);
        }
    }
    return true;
}

// Walks the stages with what each stage is given: 16-bit samples (the input, a grid's
// output) or floats. Curves are taken to the end of their run: on samples they become
// a table; on floats, before a rounding to 16 bits (a grid, the end), steps.
bool PipelineEvaluation::Build(cmsContext context) {
    try {
        if (cmsPipelineInputChannels(pipeline_) != 3 || cmsPipelineOutputChannels(pipeline_) != 3)
            return false;
        size_t count = 0;
        for (cmsStage* stage = cmsPipelineGetPtrToFirstStage(pipeline_); stage;
             stage = cmsStageNext(stage), ++count)
            if (cmsStageInputChannels(stage) != 3 || cmsStageOutputChannels(stage) != 3)
                return false;
        steps_.reserve(2 * count + 1);
        bool samples = true;
        cmsStage* stage = cmsPipelineGetPtrToFirstStage(pipeline_);
        while (stage) {
            cmsStage* end = stage;
            while (end && IsCurves(end))
                end = cmsStageNext(end);
            bool rounded = !end || GridOf(end);
            if (end != stage) {
                bool added = samples   ? AddTable(context, stage, end, rounded)
                             : rounded ? AddStages(context, stage, end, Kind::RoundedCurves)
                                       : AddStages(context, stage, end, Kind::Stages);
                if (!added)
                    return false;
                samples = rounded;
                stage = end;
                continue;
            }
            cmsStage* next = cmsStageNext(stage);
            if (const cmsInterpParams* grid = GridOf(stage)) {
                if (!samples)
                    Add(Kind::Round);
                Step& step = Add(Kind::Grid);
                step.grid = grid;
                step.ownGrid = TetrahedralGrid::Matches(grid);
                if (step.ownGrid)
                    step.tetrahedral = TetrahedralGrid(grid);
                samples = true;
            } else {
                if (samples && !AddTable(context, stage, stage, false))
                    return false;
                samples = false;
                if (cmsStageType(stage) == cmsSigLab2XYZElemType) {
                    Add(Kind::LabToXyz);
                } else if (IsMatrix(stage)) {
                    auto* data = static_cast<const _cmsStageMatrixData*>(cmsStageData(stage));
                    Step& step = Add(Kind::Matrix);
                    for (int i = 0; i < 9; ++i)
                        step.matrix[i] = data->Double[i];
                    step.offsets = data->Offset != nullptr;
                    for (int i = 0; step.offsets && i < 3; ++i)
                        step.offset[i] = data->Offset[i];
                } else if (!AddStages(context, stage, next, Kind::Stages)) {
                    return false;
                }
            }
            stage = next;
        }
        if (!samples)
            Add(Kind::Round);
        curvesMatrixCurves_ = steps_.size() == 3 && steps_[0].kind == Kind::FloatTable &&
                              steps_[1].kind == Kind::Matrix &&
                              steps_[2].kind == Kind::RoundedCurves;
        const Kind lutShape[] = {Kind::WordTable, Kind::Grid,   Kind::Samples,
                                 Kind::LabToXyz,  Kind::Matrix, Kind::RoundedCurves};
        gridLabMatrixCurves_ = steps_.size() == 6 && steps_[1].ownGrid;
        for (size_t i = 0; gridLabMatrixCurves_ && i < 6; ++i)
            gridLabMatrixCurves_ = steps_[i].kind == lutShape[i];
        KeepByteSamples();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

namespace {

constexpr size_t kByteSamples = 2 * 256; // a channel's, in both widenings

size_t ByteIndex(int channel, int widening, WORD sample) {
    return size_t(channel) * kByteSamples + size_t(widening) * 256 + (sample >> 8);
}

} // namespace

void PipelineEvaluation::KeepByteSamples() {
    for (int c = 0; c < 3; ++c) {
        for (int widening = 0; widening < 2; ++widening) {
            for (unsigned byte = 0; byte < 256; ++byte) {
                auto sample = static_cast<WORD>(widening ? byte * 257 : byte << 8);
                if (curvesMatrixCurves_) {
                    const Step& table = steps_[0];
                    float value = table.floats[table.columns[c] + sample];
                    for (int i = 0; i < 3; ++i) {
                        // The matrix's sums start from 0, which makes a first product
                        // of -0 a 0.
                        double product = value * steps_[1].matrix[i * 3 + c];
                        byteProducts_.push_back(c == 0 ? 0.0 + product : product);
                    }
                } else if (gridLabMatrixCurves_) {
                    const Step& table = steps_[0];
                    byteAxes_.push_back(
                        steps_[1].tetrahedral.AxisOf(c, table.words[table.columns[c] + sample]));
                }
            }
        }
    }
}

// Rounded curves a channel at a time, by their steps, searched where a bucket says so;
// evaluated by LittleCMS when a float is beyond the steps' range.
void PipelineEvaluation::RoundEach(const Step& step, const float floats[3], WORD words[3]) {
    bool found = true;
    for (unsigned c = 0; c < 3; ++c)
        found = step.rounded->Round(c, floats[c], words[c]) && found;
    if (found)
        return;
    float out[3];
    cmsPipelineEvalFloat(floats, out, step.stages);
    for (int c = 0; c < 3; ++c)
        words[c] = RoundedWord(out[c] * 65535.0);
}

// In doubles, each product added in turn, as LittleCMS's matrix stage does.
inline void PipelineEvaluation::Multiply(const Step& step, float floats[3]) {
    float out[3];
    for (int i = 0; i < 3; ++i) {
        double sum = 0;
        for (int j = 0; j < 3; ++j)
            sum += floats[j] * step.matrix[i * 3 + j];
        if (step.offsets)
            sum += step.offset[i];
        out[i] = static_cast<float>(sum);
    }
    for (int c = 0; c < 3; ++c)
        floats[c] = out[c];
}

// The matrix's sums for a colour of 8-bit samples, of the products kept for them.
inline void PipelineEvaluation::AddByteProducts(int widening, const WORD words[3],
                                                float floats[3]) const {
    const Step& matrix = steps_[1];
    const double* products[3];
    for (int c = 0; c < 3; ++c)
        products[c] = &byteProducts_[3 * ByteIndex(c, widening, words[c])];
    for (int i = 0; i < 3; ++i) {
        double sum = products[0][i] + products[1][i] + products[2][i];
        if (matrix.offsets)
            sum += matrix.offset[i];
        floats[i] = static_cast<float>(sum);
    }
}

// The last curves and their rounding, by their steps while the floats are within them.
// The buckets answer without a branch; the few that search are taken up apart, with
// the floats passed as values, so that the quick way keeps them in registers.
inline void PipelineEvaluation::Round(const Step& step, const float floats[3],
                                      RGBCOLOR& translated) {
    const RoundedCurves& last = *step.rounded;
    uint32_t met = 0;
    WORD red = last.Quick(0, floats[0], met), green = last.Quick(1, floats[1], met),
         blue = last.Quick(2, floats[2], met);
    if (__builtin_expect(RoundedCurves::Searches(met), 0)) {
        RoundSearching(step, floats[0], floats[1], floats[2], translated);
        return;
    }
    translated.red = red;
    translated.green = green;
    translated.blue = blue;
}

void PipelineEvaluation::RoundSearching(const Step& step, float red, float green, float blue,
                                        RGBCOLOR& translated) {
    const float floats[3] = {red, green, blue};
    WORD words[3];
    RoundEach(step, floats, words);
    translated.red = words[0];
    translated.green = words[1];
    translated.blue = words[2];
}

// The pipeline of two matrix/TRC profiles.
void PipelineEvaluation::TranslateCurvesMatrixCurves(const RGBCOLOR& colour,
                                                     RGBCOLOR& translated) const {
    const WORD words[3] = {colour.red, colour.green, colour.blue};
    float floats[3];
    int widening = WideningOf(colour);
    if (widening >= 0) {
        AddByteProducts(widening, words, floats);
    } else {
        const Step& table = steps_[0];
        for (int c = 0; c < 3; ++c)
            floats[c] = table.floats[table.columns[c] + words[c]];
        Multiply(steps_[1], floats);
    }
    Round(steps_[2], floats, translated);
}

// A LUT-based input profile with a matrix/TRC output.
void PipelineEvaluation::TranslateGridLabMatrixCurves(const RGBCOLOR& colour,
                                                      RGBCOLOR& translated) const {
    WORD words[3] = {colour.red, colour.green, colour.blue};
    int widening = WideningOf(colour);
    if (widening >= 0) {
        const TetrahedralGrid::Axis axes[3] = {byteAxes_[ByteIndex(0, widening, words[0])],
                                               byteAxes_[ByteIndex(1, widening, words[1])],
                                               byteAxes_[ByteIndex(2, widening, words[2])]};
        steps_[1].tetrahedral.Interpolate(axes, words);
    } else {
        const Step& table = steps_[0];
        WORD sampled[3];
        for (int c = 0; c < 3; ++c)
            sampled[c] = table.words[table.columns[c] + words[c]];
        steps_[1].tetrahedral.Interpolate(sampled, words);
    }
    float floats[3];
    for (int c = 0; c < 3; ++c)
        floats[c] = SampleFloat(words[c]);
    LabToXyz(floats);
    Multiply(steps_[4], floats);
    Round(steps_[5], floats, translated);
}

void PipelineEvaluation::TranslateStepByStep(const RGBCOLOR& colour, RGBCOLOR& translated) const {
    WORD words[3] = {colour.red, colour.green, colour.blue};
    float floats[3];
    for (const Step& step : steps_) {
        switch (step.kind) {
        case Kind::WordTable:
            for (int c = 0; c < 3; ++c)
                words[c] = step.words[step.columns[c] + words[c]];
            break;
        case Kind::FloatTable:
            for (int c = 0; c < 3; ++c)
                floats[c] = step.floats[step.columns[c] + words[c]];
            break;
        case Kind::Samples:
            for (int c = 0; c < 3; ++c)
                floats[c] = SampleFloat(words[c]);
            break;
        case Kind::Matrix:
            Multiply(step, floats);
            break;
        case Kind::Grid: {
            WORD out[3];
            if (step.ownGrid)
                step.tetrahedral.Interpolate(words, out);
            else
                step.grid->Interpolation.Lerp16(words, out, step.grid);
            for (int c = 0; c < 3; ++c)
                words[c] = out[c];
            break;
        }
        case Kind::LabToXyz:
            LabToXyz(floats);
            break;
        case Kind::Stages: {
            float out[3];
            cmsPipelineEvalFloat(floats, out, step.stages);
            for (int c = 0; c < 3; ++c)
                floats[c] = out[c];
            break;
        }
        case Kind::RoundedCurves:
            RoundEach(step, floats, words);
            break;
        case Kind::Round:
            for (int c = 0; c < 3; ++c)
                words[c] = RoundedWord(floats[c] * 65535.0);
            break;
        }
    }
    translated.red = words[0];
    translated.green = words[1];
    translated.blue = words[2];
}

} // namespace platform
