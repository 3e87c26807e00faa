// Asks the system to start writing a file's new bytes to its disk as they come, a few
// megabytes at a time, so that the disk is busy with them while the rest is made and the
// sync that ends the file has less left to do. A hint: what fails is the sync's to report.
#ifndef IMAGENH_TOOL_WRITEBACK_H
#define IMAGENH_TOOL_WRITEBACK_H

#include <cstdint>

class Writeback {
  public:
    // The file to follow; none (-1), and Reached does nothing.
    void Follow(int descriptor) {
        descriptor_ = descriptor;
        started_ = 0;
    }
    // The file now holds bytes up to `end`.
    void Reached(uint64_t end);

  private:
    static constexpr uint64_t kBatch = uint64_t(8) << 20;
    int descriptor_ = -1;
    uint64_t started_ = 0; // the bytes before this are on their way
};

#endif
