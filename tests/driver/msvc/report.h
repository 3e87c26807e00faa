// The driver suite's checks and its report on standard output.
#ifndef IMAGENH_MSVC_SUITE_REPORT_H
#define IMAGENH_MSVC_SUITE_REPORT_H

void Print(const char* text);
void PrintNumber(unsigned long long value);

// Counts a failed check and names it with its line.
void Check(bool passed, const char* what, int line);
#define CHECK(condition) Check((condition), #condition, __LINE__)

struct SuiteCase {
    const char* name;
    void (*run)();
};
// Runs every case, reports each, and gives the number of failed checks.
unsigned int RunCases(const SuiteCase* cases, unsigned int count);

#endif
