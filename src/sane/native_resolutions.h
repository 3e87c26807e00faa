// The resolutions a wrapped device really scans at, and the one a scan at a requested
// resolution runs at: the smallest at or above the request, or else the highest.
#ifndef IMAGENH_SANE_NATIVE_RESOLUTIONS_H
#define IMAGENH_SANE_NATIVE_RESOLUTIONS_H

#include <vector>

class NativeResolutions {
  public:
    // A listed set, in any order.
    static NativeResolutions Listed(std::vector<double> resolutions);
    // Every step of a range; a quant of 0 is any value.
    static NativeResolutions Range(double minimum, double maximum, double quant);

    double Highest() const;
    double For(double requested) const;

  private:
    std::vector<double> listed_; // ascending; empty for a range
    double minimum_ = 0, maximum_ = 0, quant_ = 0;
};

#endif
