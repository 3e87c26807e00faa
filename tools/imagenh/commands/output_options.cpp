/*
 * Turns the parsed command line into an OutputSettings and stops at the first error, with its text
 * in `why`. Each option is first checked by itself, then against the format of each job's output,
 * and last the page mode against the compression. The order matters: --mode is read before
 * --threshold and --depth, and --compression before --compression-level, because the later option
 * is judged by what the earlier one stored. After a failure the settings may be partly filled, so
 * a caller should use them only when the result is true.
 */
#include "output_options.h"

#include <cstdlib>

#include "io/memory_limit.h"

namespace {

// Takes the text only if strtol reads it to its end: "12x" stops at the x and is refused. Empty
// text needs its own test, since strtol would leave `end` on the terminator and give 0. A number
// too large for a long comes back as LONG_MAX or LONG_MIN, which the range check refuses for the
// ranges used here. `value` is overwritten even when the result is false.
bool ParseNumber(const std::string& text, long low, long high, long& value) {
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && value >= low && value <= high;
}

// The match is exact and case-sensitive, and `mode` keeps its value when nothing matches.
// PageMode::AsIs has no name here, so it is had only by leaving --mode out.
bool ParseMode(const std::string& text, PageMode& mode) {
    static const struct {
        const char* name;
        PageMode mode;
    } kModes[] = {{"color", PageMode::Color},
                  {"colour", PageMode::Color},
                  {"gray", PageMode::Gray},
                  {"grey", PageMode::Gray},
                  {"lineart", PageMode::Lineart}};
    for (const auto& entry : kModes) {
        if (text == entry.name) {
            mode = entry.mode;
            return true;
        }
    }
    return false;
}

// Splits NAME[:QUALITY] at the first colon: "jpeg:85" gives the name "jpeg" and quality 85.
// "lzw:5" is refused because only jpeg takes a quality, and "jpeg:" because the number is empty.
bool ParseCompression(const std::string& text, CodecOptions& codec, std::string& why) {
    static const struct {
        const char* name;
        TiffCompression compression;
    } kNames[] = {{"none", TiffCompression::None},       {"lzw", TiffCompression::Lzw},
                  {"deflate", TiffCompression::Deflate}, {"packbits", TiffCompression::PackBits},
                  {"zstd", TiffCompression::Zstd},       {"jpeg", TiffCompression::Jpeg},
                  {"g4", TiffCompression::Group4}};
    size_t colon = text.find(':');
    // Without a colon the position is npos, and substr then takes the whole text as the name.
    std::string name = text.substr(0, colon);
    bool known = false;
    for (const auto& entry : kNames) {
        if (name == entry.name) {
            codec.compression = entry.compression;
            known = true;
        }
    }
    // Starts from the quality already set, so a plain "jpeg" leaves it unchanged.
    long quality = codec.jpegQuality;
    // `known` has to be tested first: codec.compression holds this option's choice only once a
    // name has matched.
    if (!known ||
        (colon != std::string::npos && (codec.compression != TiffCompression::Jpeg ||
                                        !ParseNumber(text.substr(colon + 1), 1, 100, quality)))) {
        why = "--compression wants none, lzw, deflate, packbits, zstd, jpeg[:QUALITY] (1 to 100) "
              "or g4, not '" +
              text + "'";
        return false;
    }
    codec.jpegQuality = int(quality);
    // Asked only for a valid name, so the user can tell a misspelt compression from one this TIFF
    // library lacks.
    if (!CompressionAvailable(codec.compression)) {
        why = "--compression " + name + ": the TIFF library here was built without it";
        return false;
    }
    return true;
}

bool ParseSubsampling(const std::string& text, CodecOptions::Subsampling& subsampling) {
    static const struct {
        const char* name;
        CodecOptions::Subsampling subsampling;
    } kNames[] = {{"420", CodecOptions::Subsampling::Half},
                  {"422", CodecOptions::Subsampling::HalfAcross},
                  {"444", CodecOptions::Subsampling::Full}};
    for (const auto& entry : kNames) {
        if (text == entry.name) {
            subsampling = entry.subsampling;
            return true;
        }
    }
    return false;
}

// A combination that no page can take, known before any is read.
bool ModeFitsCompression(const OutputSettings& settings, std::string& why) {
    // With PageMode::AsIs both flags are false and every compression passes, because the options
    // alone do not tell what kind of pages the input has.
    TiffCompression compression = settings.codec.compression;
    bool bilevel = settings.mode == PageMode::Lineart;
    bool other = settings.mode == PageMode::Gray || settings.mode == PageMode::Color;
    if (compression == TiffCompression::Group4 && other) {
        why = "--compression g4 holds only 1-bit pages; it goes with --mode lineart";
        return false;
    }
    if (compression == TiffCompression::Jpeg && bilevel) {
        why = "--compression jpeg cannot hold 1-bit pages (--mode lineart)";
        return false;
    }
    return true;
}

} // namespace

// The last field says whether the option takes a value: --flatten is a bare switch, so
// ParseOutputOptions asks only whether it is there.
std::vector<OptionSpec> OutputOptionSpecs() {
    return {{"flatten", 0, false},          {"mode", 0, true},
            {"threshold", 0, true},         {"compression", 0, true},
            {"compression-level", 0, true}, {"depth", 0, true},
            {"subsampling", 0, true},       {"limit-memory", 0, true}};
}

bool ParseOutputOptions(const ParsedArguments& parsed, const std::vector<ImageJob>& jobs,
                        OutputSettings& settings, std::string& why) {
    settings.codec.flatten = parsed.Has("flatten");
    if (parsed.Has("mode") && !ParseMode(parsed.Value("mode"), settings.mode)) {
        why = "--mode wants color, gray or lineart, not '" + parsed.Value("mode") + "'";
        return false;
    }
    if (parsed.Has("threshold")) {
        long threshold = 0;
        if (!ParseNumber(parsed.Value("threshold"), 1, 255, threshold)) {
            why = "--threshold wants a grey level from 1 to 255, not '" +
                  parsed.Value("threshold") + "'";
            return false;
        }
        // Without --mode the mode is still AsIs, so --threshold alone is refused too.
        if (settings.mode != PageMode::Lineart) {
            why = "--threshold goes with --mode lineart";
            return false;
        }
        settings.threshold = unsigned(threshold);
    }
    if (parsed.Has("depth")) {
        const std::string depth = parsed.Value("depth");
        if (depth != "8" && depth != "16") {
            why = "--depth wants 8 or 16 bits per sample, not '" + depth + "'";
            return false;
        }
        if (settings.mode == PageMode::Lineart) {
            why = "--depth does not go with --mode lineart, whose pages are 1-bit";
            return false;
        }
        // Only "8" or "16" gets this far, so stoul cannot throw.
        settings.sampleBits = unsigned(std::stoul(depth));
    }
    if (parsed.Has("subsampling") &&
        !ParseSubsampling(parsed.Value("subsampling"), settings.codec.subsampling)) {
        why = "--subsampling wants 420, 422 or 444, not '" + parsed.Value("subsampling") + "'";
        return false;
    }
    if (parsed.Has("compression") &&
        !ParseCompression(parsed.Value("compression"), settings.codec, why))
        return false;
    if (parsed.Has("compression-level")) {
        long level = 0;
        if (!ParseNumber(parsed.Value("compression-level"), 0, 9, level)) {
            why = "--compression-level wants a number from 0 (fastest) to 9 (smallest), not '" +
                  parsed.Value("compression-level") + "'";
            return false;
        }
        // Default has to pass: PNG output takes a level but refuses --compression, in the loop
        // over the jobs below.
        TiffCompression compression = settings.codec.compression;
        if (compression != TiffCompression::Default && compression != TiffCompression::Deflate &&
            compression != TiffCompression::Zstd) {
            why = "--compression-level goes with Deflate or zstd, not --compression " +
                  parsed.Value("compression");
            return false;
        }
        settings.codec.level = int(level);
    }
    if (parsed.Has("limit-memory")) {
        uint64_t limit = 0;
        if (!ParseMemorySize(parsed.Value("limit-memory"), limit)) {
            why = "--limit-memory wants a size such as 512MiB or 2GiB, not '" +
                  parsed.Value("limit-memory") + "'";
            return false;
        }
        // Takes effect at once for the process and is not undone if a later check fails.
        SetMemoryLimit(limit);
    }
    // One unfit output refuses the whole command: with --compression lzw, outputs a.tif and b.png
    // fail because of b.png.
    for (const ImageJob& job : jobs) {
        bool tiff = job.format == ImageFormat::Tiff;
        bool jpeg = job.format == ImageFormat::Jpeg;
        // The jpeg name is let through for JPEG files because it carries the quality, as in
        // jpeg:90.
        if (parsed.Has("compression") && jpeg &&
            settings.codec.compression != TiffCompression::Jpeg) {
            why = "JPEG output takes only --compression jpeg[:QUALITY], not --compression " +
                  parsed.Value("compression");
            return false;
        }
        if (parsed.Has("compression") && !tiff && !jpeg) {
            why = "--compression is for TIFF and JPEG output, and " + job.output +
                  " is neither (for PNG, give --compression-level)";
            return false;
        }
        if (parsed.Has("subsampling") && !jpeg) {
            why = "--subsampling is for JPEG output, and " + job.output + " is not";
            return false;
        }
        if (parsed.Has("compression-level") && !tiff && job.format != ImageFormat::Png) {
            why =
                "--compression-level is for PNG and TIFF output, and " + job.output + " is neither";
            return false;
        }
    }
    return ModeFitsCompression(settings, why);
}
