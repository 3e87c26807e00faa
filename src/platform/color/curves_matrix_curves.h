// The evaluation of a transform whose pipeline is curves, a matrix and curves (every
// pair of matrix/TRC profiles), for colours of 8-bit samples, with the first curves
// precomputed: the rest of the pipeline and the final rounding are LittleCMS's own
// stages and arithmetic, so the result is exactly what the transform gives.
#ifndef IMAGENH_PLATFORM_CURVES_MATRIX_CURVES_H
#define IMAGENH_PLATFORM_CURVES_MATRIX_CURVES_H

#include <lcms2.h>

#include "win32.h"

namespace platform {

class CurvesMatrixCurves {
  public:
    // Null when the transform (built without optimisation) has another pipeline, or
    // when memory runs out.
    static CurvesMatrixCurves* Of(cmsHTRANSFORM transform);
    ~CurvesMatrixCurves();
    CurvesMatrixCurves(const CurvesMatrixCurves&) = delete;
    CurvesMatrixCurves& operator=(const CurvesMatrixCurves&) = delete;

    // A colour whose channels each are an 8-bit value shifted left by 8 or times 257.
    void Translate(const RGBCOLOR& colour, RGBCOLOR& translated) const;

  private:
    CurvesMatrixCurves() = default;
    // Copies the stages and fills the table; false when memory runs out.
    bool Build(cmsContext context, const cmsPipeline* pipeline);

    // The first curves' output for each channel's 8-bit value, shifted [0] or
    // replicated [1].
    float firstCurves_[2][256][3] = {};
    cmsPipeline* rest_ = nullptr; // the matrix and the last curves
};

} // namespace platform

#endif
