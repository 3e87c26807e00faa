/*
 * Writes the suite's results straight to standard output through kernel32, with no C runtime.
 * RunCases calls each case, whose checks raise one file-wide failure count, and compares that
 * count before and after to choose the verdict.
 */
#include "report.h"

#include <windows.h>

namespace {
unsigned int failures = 0;

unsigned long Length(const char* text) {
    unsigned long length = 0;
    while (text[length])
        ++length;
    return length;
}
} // namespace

void Print(const char* text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, Length(text), &written, nullptr);
}

void PrintNumber(unsigned long long value) {
    // The largest 64-bit value has 20 digits, so 24 bytes hold it and its zero; filling from the
    // end needs no reversal.
    char digits[24];
    char* at = digits + sizeof digits - 1;
    *at = '\0';
    do {
        *--at = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    Print(at);
}

void Check(bool passed, const char* what, int line) {
    if (passed)
        return;
    ++failures;
    Print("  failed at line ");
    PrintNumber(static_cast<unsigned long long>(line));
    Print(": ");
    Print(what);
    Print("\n");
}

unsigned int RunCases(const SuiteCase* cases, unsigned int count) {
    for (unsigned int i = 0; i < count; ++i) {
        unsigned int before = failures;
        Print("[ RUN      ] ");
        Print(cases[i].name);
        Print("\n");
        cases[i].run();
        Print(failures == before ? "[       OK ] " : "[  FAILED  ] ");
        Print(cases[i].name);
        Print("\n");
    }
    // A running total: the count is not reset between calls.
    return failures;
}
