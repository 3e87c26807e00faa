// What no resizer can beat: reading the source once (read floor), and reading it once
// while writing a result of the destination size once (copy floor).
#include <cstring>
#include <memory>

#include "contender.h"
#include "timer.h"

namespace {

// Folds the words into four running XORs, 32 bytes a round, so each loaded word affects the result
// and the loads cannot be dropped. A tail shorter than 32 bytes is not read: of 40 bytes, the last
// 8 are left.
uint64_t ReadAll(const SourceImage& source) {
    const uint8_t* p = source.pixels.data();
    size_t words = source.pixels.size() / 8;
    uint64_t a = 0, b = 0, c = 0, d = 0;
    size_t i = 0;
    for (; i + 4 <= words; i += 4) {
        uint64_t v[4];
        std::memcpy(v, p + 8 * i, sizeof v);
        a ^= v[0], b ^= v[1], c ^= v[2], d ^= v[3];
    }
    return a ^ b ^ c ^ d;
}

class Floor : public Contender {
  public:
    explicit Floor(bool writes) : writes_(writes) {}
    std::string Name() const override { return writes_ ? "copy floor" : "read floor"; }
    bool Applies(const Workload&) const override { return true; }
    bool IsPeer() const override { return false; }
    double RunMs(const Workload& w, const SourceImage& source) override {
        return TimeMs([&] {
            // The volatile sink makes the result observable, so the compiler has to keep the
            // reading.
            sink_ += ReadAll(source);
            if (writes_) {
                // Plain new[] leaves the bytes unset, so the memset is the only pass that writes;
                // make_unique would zero them first.
                std::unique_ptr<uint8_t[]> result(new uint8_t[w.ResultBytes()]);
                std::memset(result.get(), static_cast<int>(sink_), w.ResultBytes());
                // Reading one byte back keeps the fill from being removed as unused.
                sink_ += result[w.ResultBytes() / 2];
            }
        });
    }

  private:
    bool writes_;
    volatile uint64_t sink_ = 0;
};

} // namespace

std::unique_ptr<Contender> MakeReadFloor() {
    return std::make_unique<Floor>(false);
}
std::unique_ptr<Contender> MakeCopyFloor() {
    return std::make_unique<Floor>(true);
}
