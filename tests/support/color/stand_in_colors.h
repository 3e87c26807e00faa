// Transforms through the colour system's own calls, as the library builds and uses them.
#ifndef IMAGENH_TEST_STAND_IN_COLORS_H
#define IMAGENH_TEST_STAND_IN_COLORS_H

#include <cstring>
#include <string>
#include <vector>

#include "profile_fixtures.h"
#include "win32.h"

// The record CreateColorTransformA takes for a source profile of the colour directory.
inline LOGCOLORSPACEA SourceSpace(const std::string& file, LCSGAMUTMATCH intent = LCS_GM_GRAPHICS) {
    LOGCOLORSPACEA space;
    std::memset(&space, 0, sizeof space);
    space.lcsSignature = LCS_SIGNATURE;
    space.lcsVersion = 0x400;
    space.lcsSize = sizeof space;
    space.lcsIntent = intent;
    std::strncpy(space.lcsFilename, file.c_str(), MAX_PATH - 1);
    return space;
}

// One TranslateColors call per colour, as the library makes them; empty when one fails.
inline std::vector<Rgb16> TranslateEach(HTRANSFORM transform, const std::vector<Rgb16>& colours) {
    std::vector<Rgb16> translated(colours.size());
    for (size_t i = 0; i < colours.size(); ++i) {
        COLOR in, out;
        in.rgb = {colours[i][0], colours[i][1], colours[i][2]};
        if (!TranslateColors(transform, &in, 1, COLOR_RGB, &out, COLOR_RGB))
            return {};
        translated[i] = {out.rgb.red, out.rgb.green, out.rgb.blue};
    }
    return translated;
}

#endif
