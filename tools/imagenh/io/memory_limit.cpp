/*
 * Keeps one process-wide byte limit: the value set at run time or, failing that, a default worked
 * out from the machine. WithinMemoryLimit compares a need with the limit in force and words the
 * refusal with the same size formatter that other messages can use. ParseMemorySize only converts
 * text, so its result has no effect until it is passed to SetMemoryLimit.
 */
#include "memory_limit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint64_t kLargestSize = uint64_t(1) << 62;
// The library holds no page above 2 GiB, so a larger default would only let a pipe or a
// set of images in flight take more.
constexpr uint64_t kLargestDefault = uint64_t(2) << 30;

std::atomic<uint64_t> chosenLimit{0}; // 0 until --limit-memory sets one

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

uint64_t DefaultMemoryLimit() {
    // Worked out on the first call and kept, so a later change of the address space limit goes
    // unnoticed.
    static const uint64_t limit = [] {
        long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGE_SIZE);
        uint64_t physical =
            pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : uint64_t(8) << 30;
        struct rlimit space;
        if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
            physical = std::min<uint64_t>(physical, uint64_t(space.rlim_cur));
        // With 4 GiB of memory this gives 1 GiB; with 16 GiB the quarter is 4 GiB and is cut to 2
        // GiB. The floor of 1 keeps the default from being 0.
        return std::max<uint64_t>(std::min(physical / 4, kLargestDefault), 1);
    }();
    return limit;
}

uint64_t MemoryLimit() {
    uint64_t chosen = chosenLimit.load();
    return chosen ? chosen : DefaultMemoryLimit();
}

void SetMemoryLimit(uint64_t bytes) {
    // Storing 0 brings the default back.
    chosenLimit = bytes;
}

bool ParseMemorySize(const std::string& text, uint64_t& bytes) {
    size_t numberEnd = 0;
    while (numberEnd < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[numberEnd])) || text[numberEnd] == '.'))
        ++numberEnd;
    const std::string number = text.substr(0, numberEnd);
    // Refuses ".5", "5." and "1.2.3", and also a sign, which leaves the number empty.
    if (number.empty() || number.front() == '.' || number.back() == '.' ||
        number.find('.') != number.rfind('.'))
        return false;
    static const struct {
        const char* unit;
        double factor;
    } kUnits[] = {{"", 1},       {"b", 1},        {"k", 0x1p10},   {"kib", 0x1p10}, {"kb", 1e3},
                  {"m", 0x1p20}, {"mib", 0x1p20}, {"mb", 1e6},     {"g", 0x1p30},   {"gib", 0x1p30},
                  {"gb", 1e9},   {"t", 0x1p40},   {"tib", 0x1p40}, {"tb", 1e12}};
    // Everything after the number is the unit, spaces included, so "2 GiB" matches no entry.
    const std::string unit = Lower(text.substr(numberEnd));
    for (const auto& entry : kUnits) {
        if (unit != entry.unit)
            continue;
        double value = std::strtod(number.c_str(), nullptr) * entry.factor;
        // Checked before the cast, because converting a double that uint64_t cannot hold is
        // undefined. "1.5G" gives 1610612736, while "0.5" falls below one byte and is refused.
        if (!(value >= 1 && value <= double(kLargestSize)))
            return false;
        bytes = uint64_t(value);
        return true;
    }
    return false;
}

std::string MemorySizeText(uint64_t bytes) {
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
    if (bytes < 1024)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    double value = double(bytes) / 1024;
    size_t unit = 0;
    // Stops at the last unit, so larger sizes show as a bigger number of PiB.
    while (value >= 1024 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string shown = text;
    // "512.0" becomes "512", while "1.5" stays as it is.
    if (shown.size() > 2 && shown.compare(shown.size() - 2, 2, ".0") == 0)
        shown.resize(shown.size() - 2);
    return shown + " " + kUnits[unit];
}

std::string MemoryLimitText() {
    return "the memory limit of " + MemorySizeText(MemoryLimit()) + " (--limit-memory)";
}

bool WithinMemoryLimit(uint64_t bytes, const std::string& what, std::string& why) {
    if (bytes <= MemoryLimit())
        return true;
    why = what + " needs " + MemorySizeText(bytes) + ", more than " + MemoryLimitText();
    return false;
}
