// Times our Scale beside the peer resizers on the same workloads, alternating the
// contenders run by run, and prints the median of each with the ratios that matter.
//
// Usage: compare --pillow-worker FILE [--repeat N] [--csv FILE] [--rows W1,W3,...]
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "contender.h"

namespace {

// The names are what --rows matches. The shapes cover exact factors (W1 by 2, W3 by 3), uneven
// ones (W4 by 1.275), growth (W2) and a step of one pixel (W6). M1 is 1-bit, which every peer
// declines, so its row has no fastest peer.
const Workload kWorkloads[] = {
    {"W1", 24, 5100, 7020, 2550, 3510}, {"W2", 24, 2550, 3510, 3400, 4680},
    {"W3", 8, 5100, 7020, 1700, 2340},  {"W4", 48, 2550, 3510, 2000, 2753},
    {"W5", 24, 5100, 7020, 3825, 5265}, {"W6", 8, 2550, 3510, 2551, 3511},
    {"M1", 1, 5100, 7020, 2550, 3510},  {"M8", 8, 5100, 7020, 2550, 3510},
};

// Takes its own copy, so sorting leaves the caller's run order alone. A single failed run
// (negative time) fails the whole cell, and so does an empty list. With an even count the two
// middle times are averaged: 3, 1, 4, 2 gives 2.5.
double Median(std::vector<double> times) {
    if (times.empty())
        return -1;
    for (double t : times)
        if (t < 0)
            return -1;
    std::sort(times.begin(), times.end());
    size_t n = times.size();
    return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

// -2 marks a contender that does not apply to the row and must be tested before the general
// negative case, or it would read as a failure. The exact comparison holds because main assigns
// the literal -2.
std::string Cell(double ms) {
    char text[32];
    if (ms == -2)
        return "-";
    if (ms < 0)
        return "failed";
    std::snprintf(text, sizeof text, "%.1f", ms);
    return text;
}

struct Options {
    int repeat = 9;
    const char* csv = nullptr;
    const char* pillowWorker = nullptr;
    std::string rows;
};

// An option in last place has no value, so it falls through to the final else and is refused like
// an unknown one. atoi gives 0 for text that is no number, which the check on repeat then rejects.
bool Parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        bool more = i + 1 < argc;
        if (!std::strcmp(argv[i], "--repeat") && more)
            options.repeat = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--csv") && more)
            options.csv = argv[++i];
        else if (!std::strcmp(argv[i], "--pillow-worker") && more)
            options.pillowWorker = argv[++i];
        else if (!std::strcmp(argv[i], "--rows") && more)
            options.rows = argv[++i];
        else
            return false;
    }
    return options.repeat > 0 && options.pillowWorker;
}

// Commas around both the list and the name make only whole names match: ",W1,W3," contains ",W1,"
// but a longer name such as W10 would not select W1. A space after a comma prevents a match.
bool Selected(const Options& options, const Workload& w) {
    if (options.rows.empty())
        return true;
    std::string list = "," + options.rows + ",";
    return list.find(std::string(",") + w.name + ",") != std::string::npos;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s --pillow-worker FILE [--repeat N] [--csv FILE] [--rows W1,...]\n",
                     argv[0]);
        return 2;
    }
    // The order carries meaning: the result loop takes index 0 as ours, and the copy floor must
    // come after the read floor.
    std::vector<std::unique_ptr<Contender>> contenders;
    contenders.push_back(MakeOurScale());
    contenders.push_back(MakeOpenCv());
    contenders.push_back(MakeVips());
    for (auto& pillow : MakePillow(options.pillowWorker))
        contenders.push_back(std::move(pillow));
    contenders.push_back(MakeStb());
    contenders.push_back(MakeReadFloor());
    contenders.push_back(MakeCopyFloor());

    FILE* csv = options.csv ? std::fopen(options.csv, "w") : nullptr;
    if (csv)
        std::fprintf(csv, "row,work,contender,median_ms\n");

    std::printf("median ms of %d alternating runs, single-threaded\n\n", options.repeat);
    std::printf("%-4s %-27s", "row", "work");
    for (auto& c : contenders)
        std::printf(" %13s", c->Name().c_str());
    std::printf("  %-13s %9s %9s\n", "fastest peer", "ours/peer", "ours/copy");

    for (const Workload& w : kWorkloads) {
        if (!Selected(options, w))
            continue;
        SourceImage source = MakeSource(w);
        // A contender that does not apply keeps an empty list here.
        std::vector<std::vector<double>> times(contenders.size());
        for (size_t c = 0; c < contenders.size(); ++c)
            if (contenders[c]->Applies(w))
                contenders[c]->RunMs(w, source); // warm-up
        for (int run = 0; run < options.repeat; ++run)
            for (size_t k = 0; k < contenders.size(); ++k) {
                // With eight contenders, run 0 goes 0 to 7 and run 1 goes 1 to 7 and then 0, so
                // drift during the row is spread over them.
                size_t c = (k + run) % contenders.size(); // a different one goes first each run
                if (contenders[c]->Applies(w))
                    times[c].push_back(contenders[c]->RunMs(w, source));
            }

        char work[64];
        std::snprintf(work, sizeof work, "%d-bit %dx%d>%dx%d", w.bitsPerPixel, w.srcWidth,
                      w.srcHeight, w.dstWidth, w.dstHeight);
        std::printf("%-4s %-27s", w.name, work);
        double ours = -1, fastest = -1, copyFloor = -1;
        std::string fastestName = "-";
        for (size_t c = 0; c < contenders.size(); ++c) {
            double median = contenders[c]->Applies(w) ? Median(times[c]) : -2;
            std::printf(" %13s", Cell(median).c_str());
            if (csv && median != -2)
                std::fprintf(csv, "%s,%s,%s,%.3f\n", w.name, work, contenders[c]->Name().c_str(),
                             median);
            // Both floors reach the second branch and the later one overwrites the earlier, which
            // leaves the copy floor's median. Failed and inapplicable peers are negative and
            // cannot become the fastest.
            if (c == 0)
                ours = median;
            else if (!contenders[c]->IsPeer())
                copyFloor = median;
            else if (median >= 0 && (fastest < 0 || median < fastest)) {
                fastest = median;
                fastestName = contenders[c]->Name();
            }
        }
        char peerRatio[16] = "-", copyRatio[16] = "-";
        // Below 1 means ours is faster: 10 ms against 12.5 ms prints 0.80. The dash stays when
        // either side has no usable time.
        if (ours >= 0 && fastest > 0)
            std::snprintf(peerRatio, sizeof peerRatio, "%.2f", ours / fastest);
        if (ours >= 0 && copyFloor > 0)
            std::snprintf(copyRatio, sizeof copyRatio, "%.2f", ours / copyFloor);
        std::printf("  %-13s %9s %9s\n", fastestName.c_str(), peerRatio, copyRatio);
        std::fflush(stdout);
    }
    if (csv)
        std::fclose(csv);
    return 0;
}
