// The line loop of Scale: every source line fed in order, and each destination line
// taken as soon as the engine reports it ready.
#ifndef IMAGENH_SCALING_LINE_LOOP_H
#define IMAGENH_SCALING_LINE_LOOP_H

#include <cstddef>
#include <cstdint>

// feed(i, &ready) puts source line i, take(j, &ready) takes destination line j; each
// returns the engine's result. The first nonzero result ends the loop and is returned.
template <typename FeedLine, typename TakeLine>
int32_t RunLineLoop(int32_t height, FeedLine feed, TakeLine take) {
    int32_t ready = 0;
    size_t j = 0;
    for (int32_t i = 0; i < height; ++i) {
        if (const int32_t result = feed(static_cast<size_t>(i), &ready))
            return result;
        for (; ready != 0; ++j) {
            if (const int32_t result = take(j, &ready))
                return result;
        }
    }
    return 0;
}

#endif
