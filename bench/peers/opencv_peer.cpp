// OpenCV's resize: area averaging to shrink, bilinear to grow; single-threaded.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "contender.h"
#include "timer.h"

namespace {

class OpenCv : public Contender {
  public:
    OpenCv() { cv::setNumThreads(0); }
    std::string Name() const override { return "OpenCV"; }
    bool Applies(const Workload& w) const override { return w.bitsPerPixel != 1; }
    double RunMs(const Workload& w, const SourceImage& source) override {
        int type = w.bitsPerPixel == 48 ? CV_16UC3 : w.bitsPerPixel == 24 ? CV_8UC3 : CV_8UC1;
        cv::Mat src(w.srcHeight, w.srcWidth, type, const_cast<uint8_t*>(source.pixels.data()),
                    source.stride);
        int method = w.Shrinks() ? cv::INTER_AREA : cv::INTER_LINEAR;
        return TimeMs([&] {
            cv::Mat dst; // a new result per run, as every contender makes one
            cv::resize(src, dst, cv::Size(w.dstWidth, w.dstHeight), 0, 0, method);
        });
    }
};

} // namespace

std::unique_ptr<Contender> MakeOpenCv() {
    return std::make_unique<OpenCv>();
}
