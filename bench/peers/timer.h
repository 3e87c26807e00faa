/*
 * Runs a callable once and returns the elapsed time in fractional milliseconds, from a clock that
 * never runs backwards.
 */
#ifndef IMAGENH_PEERS_TIMER_H
#define IMAGENH_PEERS_TIMER_H

#include <chrono>

template <typename Work> double TimeMs(Work&& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

#endif
