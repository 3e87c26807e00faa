// The options that say what the image commands write: --mode, --threshold, --depth,
// --flatten, --compression, --compression-level and --subsampling, checked against the
// outputs' formats; and --limit-memory, the memory a page may take, which parsing sets for
// the whole process.
#ifndef IMAGENH_TOOL_OUTPUT_OPTIONS_H
#define IMAGENH_TOOL_OUTPUT_OPTIONS_H

#include <string>
#include <vector>

#include "cli/arguments.h"
#include "commands/image_jobs.h"
#include "image/page_mode.h"

struct OutputSettings {
    CodecOptions codec;
    PageMode mode = PageMode::AsIs;
    unsigned threshold = kDefaultThreshold;
    unsigned sampleBits = 0; // --depth: 8 or 16 bits per sample; 0 keeps each page's
};

// The option specifications, for the commands' tables.
std::vector<OptionSpec> OutputOptionSpecs();

// False with `why` for a usage error: a malformed value, or an option the outputs cannot
// take (--compression on PNG, g4 with --mode gray ...).
bool ParseOutputOptions(const ParsedArguments& parsed, const std::vector<ImageJob>& jobs,
                        OutputSettings& settings, std::string& why);

#endif
