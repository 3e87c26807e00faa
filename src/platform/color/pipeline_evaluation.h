// The evaluation of a transform's own pipeline (built without optimisation) for 16-bit
// colours, stage after stage in LittleCMS's order and arithmetic, so that every colour
// comes out as the transform gives it, but with the work that depends on one sample
// done once: runs of curves whose input is a 16-bit sample (the transform's input, a
// lookup table's output) are tables of all 65536 samples, the last curves before a
// rounding to 16 bits are the float values where their words step, lookup tables are
// interpolated by LittleCMS's own 16-bit interpolation, matrices are multiplied as
// LittleCMS multiplies them, Lab becomes XYZ through LittleCMS's own conversion, and any
// other stage is LittleCMS's own.
#ifndef IMAGENH_PLATFORM_PIPELINE_EVALUATION_H
#define IMAGENH_PLATFORM_PIPELINE_EVALUATION_H

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <memory>
#include <vector>

#include "color/rounded_curves.h"
#include "color/tetrahedral_grid.h"
#include "win32.h"

namespace platform {

class PipelineEvaluation {
  public:
    // Null when the transform's pipeline cannot be had as it is, has stages of other
    // than three channels, or when memory runs out. `linked`, when known, is the
    // pipeline linked for the transform.
    static PipelineEvaluation* Of(cmsHTRANSFORM transform, const cmsPipeline* linked);
    ~PipelineEvaluation();
    PipelineEvaluation(const PipelineEvaluation&) = delete;
    PipelineEvaluation& operator=(const PipelineEvaluation&) = delete;

    void Translate(const RGBCOLOR& colour, RGBCOLOR& translated) const {
        if (curvesMatrixCurves_)
            TranslateCurvesMatrixCurves(colour, translated);
        else if (gridLabMatrixCurves_)
            TranslateGridLabMatrixCurves(colour, translated);
        else
            TranslateStepByStep(colour, translated);
    }

  private:
    enum class Kind {
        WordTable,
        FloatTable,
        Samples, // as LittleCMS takes 16-bit samples into floats
        Matrix,
        Grid,
        LabToXyz,
        Stages,
        RoundedCurves,
        Round
    };
    struct Step {
        Kind kind;
        // WordTable, FloatTable: 65536 values for each channel, one column for all
        // channels when their curves give the same values.
        std::vector<WORD> words;
        std::vector<float> floats;
        size_t columns[3] = {};
        double matrix[9] = {}, offset[3] = {};
        bool offsets = false;
        const cmsInterpParams* grid = nullptr;
        TetrahedralGrid tetrahedral; // when it interpolates the grid as LittleCMS does
        bool ownGrid = false;
        cmsPipeline* stages = nullptr; // Stages, and RoundedCurves beyond their range
        std::unique_ptr<platform::RoundedCurves> rounded;
    };

    PipelineEvaluation() = default;
    bool Build(cmsContext context);
    Step& Add(Kind kind);
    bool AddTable(cmsContext context, cmsStage* from, cmsStage* to, bool rounded);
    bool AddStages(cmsContext context, cmsStage* from, cmsStage* to, Kind kind);
    static void Multiply(const Step& step, float floats[3]);
    void AddByteProducts(int widening, const WORD words[3], float floats[3]) const;
    static void RoundEach(const Step& step, const float floats[3], WORD words[3]);
    static void Round(const Step& step, const float floats[3], RGBCOLOR& translated);
    [[gnu::noinline, gnu::cold]] static void
    RoundSearching(const Step& step, float red, float green, float blue, RGBCOLOR& translated);
    void KeepByteSamples();
    // The two common pipelines in one straight run each, and any other step by step.
    void TranslateCurvesMatrixCurves(const RGBCOLOR& colour, RGBCOLOR& translated) const;
    void TranslateGridLabMatrixCurves(const RGBCOLOR& colour, RGBCOLOR& translated) const;
    void TranslateStepByStep(const RGBCOLOR& colour, RGBCOLOR& translated) const;

    cmsPipeline* pipeline_ = nullptr; // the transform's, copied: it holds the grids
    std::vector<Step> steps_;
    bool curvesMatrixCurves_ = false; // steps of a table, a matrix and rounded curves
    // Steps of words, our own grid, samples, Lab to XYZ, a matrix and rounded curves: a
    // LUT-based input profile with a matrix/TRC output.
    bool gridLabMatrixCurves_ = false;
    // For colours of 8-bit samples, what the first steps of those two give each of a
    // channel's 256 samples, shifted left by 8 and times 257, beside their tables of
    // 65536: for two matrix/TRC profiles, the first curves' float times each of the
    // channel's coefficients of the matrix (36 KB, [channel][widening][sample][row]); for
    // the LUT-based profile, the sample's axis of the grid (24 KB,
    // [channel][widening][sample]).
    std::vector<double> byteProducts_;
    std::vector<TetrahedralGrid::Axis> byteAxes_;
};

} // namespace platform

#endif
