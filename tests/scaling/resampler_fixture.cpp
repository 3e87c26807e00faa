/*
 * Converts sample values to and from the bytes of a line, low byte first for 16-bit samples, and
 * feeds a whole image through a Resampler, taking the ready lines before the next put and
 * recording the ready count after each call.
 */
#include "resampler_fixture.h"

#include <cstring>

namespace {
size_t SampleBytes(int32_t pixelBits) {
    return pixelBits == 16 || pixelBits == 48 ? 2 : 1;
}
} // namespace

Line Samples(int32_t pixelBits, const std::vector<uint32_t>& values) {
    const size_t bytes = SampleBytes(pixelBits);
    Line line(values.size() * bytes);
    for (size_t k = 0; k < values.size(); ++k) {
        line[k * bytes] = static_cast<uint8_t>(values[k]);
        if (bytes == 2)
            line[k * bytes + 1] = static_cast<uint8_t>(values[k] >> 8);
    }
    return line;
}

std::vector<uint32_t> ValuesOf(int32_t pixelBits, const Line& line) {
    const size_t bytes = SampleBytes(pixelBits);
    std::vector<uint32_t> values(line.size() / bytes);
    for (size_t k = 0; k < values.size(); ++k)
        values[k] = bytes == 2 ? line[2 * k] | (line[2 * k + 1] << 8) : line[k];
    return values;
}

EngineRun RunEngine(Resampler* r, const std::vector<Line>& source) {
    EngineRun run;
    const size_t lineBytes = static_cast<size_t>(r->SamplesPerLine) * SampleBytes(r->PixelBits);
    for (const Line& line : source) {
        // Starts at -1 so that a put that leaves the count unwritten is recorded as -1 and takes
        // no line.
        int32_t ready = -1;
        ResamplerPutLine(r, line.data(), &ready);
        run.readyAfterPut.push_back(ready);
        // The get lowers ready itself, which is what ends this loop.
        while (ready > 0) {
            Line out(lineBytes);
            ResamplerGetLine(r, out.data(), &ready);
            run.readyAfterGet.push_back(ready);
            run.lines.push_back(out);
        }
    }
    return run;
}
