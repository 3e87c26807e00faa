/*
 * Writes the tool's messages and a progress bar to standard error without letting them garble each
 * other. All state is static and shared, so the public methods lock the mutex before they draw,
 * and Print takes the bar away, writes its line and draws the bar again below it. DrawBar and
 * ClearBar don't lock: they rely on the caller holding the mutex, which isn't recursive.
 */
#include "console.h"

#include <unistd.h>

#include <cstdio>

std::mutex Console::mutex_;
bool Console::quiet_ = false;
bool Console::terminal_ = false;
bool Console::barShown_ = false;
std::string Console::lastBar_;
std::vector<double> Console::fractions_;

void Console::Configure(bool quiet) {
    std::lock_guard<std::mutex> lock(mutex_);
    quiet_ = quiet;
    terminal_ = ::isatty(STDERR_FILENO) == 1;
}

void Console::Print(const std::string& subject, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearBar();
    std::fprintf(stderr, "imagenh: %s%s%s\n", subject.c_str(), subject.empty() ? "" : ": ",
                 text.c_str());
    DrawBar();
}

void Console::Error(const std::string& subject, const std::string& text) {
    Print(subject, text);
}

// Quiet mode drops notes and the bar, while errors and warnings still appear.
void Console::Note(const std::string& subject, const std::string& text) {
    if (!quiet_)
        Print(subject, text);
}

void Console::Warning(const std::string& subject, const std::string& text) {
    Print(subject, "warning: " + text);
}

void Console::StartProgress(size_t total) {
    std::lock_guard<std::mutex> lock(mutex_);
    fractions_.assign(total, 0.0);
    DrawBar();
}

void Console::SetProgress(size_t item, double fraction) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An item outside the current run is ignored, as is any report that comes after EndProgress
    // has emptied the list.
    if (item < fractions_.size())
        fractions_[item] = fraction;
    DrawBar();
}

void Console::EndProgress() {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearBar();
    fractions_.clear();
}

void Console::DrawBar() {
    // The empty check also protects the divisions by the number of items below.
    if (quiet_ || !terminal_ || fractions_.empty())
        return;
    double sum = 0;
    size_t finished = 0;
    for (double fraction : fractions_) {
        sum += fraction;
        finished += fraction >= 1.0;
    }
    const int width = 40;
    // The mean of all items, scaled to the width: two items at 1.0 and 0.5 sum to 1.5, giving 30
    // of 40 marks, 75% and 1/2 finished.
    int filled = int(sum / fractions_.size() * width);
    std::string bar(size_t(filled), '#');
    bar.resize(width, '.');
    char text[96];
    std::snprintf(text, sizeof text, "\r[%s] %3d%%  %zu/%zu", bar.c_str(),
                  int(sum * 100 / fractions_.size()), finished, fractions_.size());
    // Redrawn only when it changes: pages report their progress often.
    if (barShown_ && lastBar_ == text)
        return;
    std::fputs(text, stderr);
    std::fflush(stderr);
    lastBar_ = text;
    barShown_ = true;
}

// Resetting `barShown_` makes the next DrawBar write the bar even when its text hasn't changed.
void Console::ClearBar() {
    if (barShown_) {
        std::fprintf(stderr, "\r\033[K");
        barShown_ = false;
    }
}
