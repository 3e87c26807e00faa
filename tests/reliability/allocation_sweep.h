// Fails allocation 1, 2, 3 ... of the library heap, one per attempt, until an attempt
// completes. Each attempt checks its own failure contract; the sweep checks that nothing
// stays open after any attempt and that a completed attempt met no failed allocation.
#ifndef IMAGENH_TEST_ALLOCATION_SWEEP_H
#define IMAGENH_TEST_ALLOCATION_SWEEP_H

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <string>

#include "leak_check.h"
#include "test_hooks.h"

// `attempt` runs the operation once and returns whether it completed; it releases what
// it made before returning. Returns the number of allocation points that failed.
template <typename Attempt>
uint64_t SweepAllocations(Attempt attempt, uint64_t mostPoints = 100000) {
    for (uint64_t n = 1; n <= mostPoints; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " failing");
        OpenCountsSnapshot counts;
        const uint64_t allocationsBefore = ImagenhTestAllocationCount();
        ImagenhTestFailAllocation(n);
        const bool completed = attempt();
        ImagenhTestFailAllocation(0);
        counts.Verify();
        if (completed) {
            EXPECT_LT(ImagenhTestAllocationCount() - allocationsBefore, n)
                << "completed although an allocation failed";
            return n - 1;
        }
        if (::testing::Test::HasFailure())
            return n;
    }
    ADD_FAILURE() << "never completed";
    return mostPoints;
}

// Prints a figure for the reliability notes and records it in the test's XML output.
inline void ReportFigure(const std::string& name, uint64_t value) {
    std::cout << "[ figures  ] " << name << ": " << value << std::endl;
    ::testing::Test::RecordProperty(name, std::to_string(value));
}

#endif
