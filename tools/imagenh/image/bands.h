// A page's lines worked in bands across threads: each thread takes the next band until
// none is left, so uneven bands balance themselves.
#ifndef IMAGENH_TOOL_BANDS_H
#define IMAGENH_TOOL_BANDS_H

#include <cstdint>
#include <functional>

// Calls `work(thread, first, count)` for consecutive bands of at most `bandLines` lines
// covering lines 0 to `lines` - 1, on `threads` threads (the caller's among them); `thread`
// is the index, from 0, of the thread running the band, so that each can own its tools.
// A band whose work returns false stops the handing out of bands; the result is then false.
// An exception a band throws, on any thread, is thrown here after the others have stopped.
bool RunInBands(uint32_t lines, uint32_t bandLines, unsigned threads,
                const std::function<bool(unsigned thread, uint32_t first, uint32_t count)>& work);

#endif
