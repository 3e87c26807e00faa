#include "bands.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

bool RunInBands(uint32_t lines, uint32_t bandLines, unsigned threads,
                const std::function<bool(unsigned thread, uint32_t first, uint32_t count)>& work) {
    bandLines = std::max<uint32_t>(bandLines, 1);
    const uint32_t bands = lines / bandLines + (lines % bandLines != 0);
    threads = std::max(1u, std::min<unsigned>(threads, bands));
    std::atomic<uint32_t> next{0};
    std::atomic<bool> failed{false};
    // An exception in a band (memory that ran out) stops the bands and is thrown again in
    // the caller's thread once every thread has joined.
    std::mutex caughtLock;
    std::exception_ptr caught;
    auto worker = [&](unsigned thread) {
        try {
            for (uint32_t band; !failed && (band = next++) < bands;) {
                uint32_t first = band * bandLines;
                if (!work(thread, first, std::min(bandLines, lines - first)))
                    failed = true;
            }
        } catch (...) {
            failed = true;
            std::lock_guard<std::mutex> lock(caughtLock);
            if (!caught)
                caught = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    try {
        for (unsigned thread = 1; thread < threads; ++thread)
            pool.emplace_back(worker, thread);
    } catch (const std::system_error&) {
        // Fewer threads than asked for still cover every band.
    }
    worker(0);
    for (std::thread& thread : pool)
        thread.join();
    if (caught)
        std::rethrow_exception(caught);
    return !failed;
}
