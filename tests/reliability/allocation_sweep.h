// Fails allocation 1, 2, 3 ... of the library heap, one per attempt, until the operation
// no longer reaches the failing allocation. Each attempt checks the operation's failure
// contract when it met the failure and its full result when it did not; the sweep checks
// that nothing stays open after any attempt.
#ifndef IMAGENH_TEST_ALLOCATION_SWEEP_H
#define IMAGENH_TEST_ALLOCATION_SWEEP_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "figures.h"
#include "leak_check.h"
#include "test_hooks.h"

// Makes the nth allocation from its construction fail, until Stop or destruction.
class FailingAllocation {
  public:
    explicit FailingAllocation(uint64_t n) : n_(n), start_(ImagenhTestAllocationCount()) {
        ImagenhTestFailAllocation(n);
    }
    ~FailingAllocation() { ImagenhTestFailAllocation(0); }
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
    // Turns failing off; true when the failing allocation was reached.
    bool Stop() {
        ImagenhTestFailAllocation(0);
        return ImagenhTestAllocationCount() - start_ >= n_;
    }

  private:
    uint64_t n_;
    uint64_t start_;
};

// `attempt(n)` prepares, runs the operation under FailingAllocation(n), checks, releases
// what it made, and returns whether the failing allocation was reached. Returns the
// number of allocation points that failed.
template <typename Attempt>
uint64_t SweepAllocations(Attempt attempt, uint64_t mostPoints = 100000) {
    for (uint64_t n = 1; n <= mostPoints; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " failing");
        OpenCountsSnapshot counts;
        const bool reached = attempt(n);
        ImagenhTestFailAllocation(0);
        counts.Verify();
        if (!reached)
            return n - 1;
        if (::testing::Test::HasFailure())
            return n;
    }
    ADD_FAILURE() << "never completed";
    return mostPoints;
}

#endif
