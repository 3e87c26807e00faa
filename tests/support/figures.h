// Figures that tests report for the project's notes (counts of allocation points,
// processes, saves), printed and recorded in the test's XML output.
#ifndef IMAGENH_TEST_FIGURES_H
#define IMAGENH_TEST_FIGURES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <string>

inline void ReportFigure(const std::string& name, uint64_t value) {
    std::cout << "[ figures  ] " << name << ": " << value << std::endl;
    ::testing::Test::RecordProperty(name, std::to_string(value));
}

#endif
