/*
 * Resizes a scanned page and matches its colours through engine objects that the library creates
 * and this code deletes. A page is scaled first, then matched in place, line by line, with the
 * transform that Prepare built when the device was opened. A failure in Prepare only turns
 * matching off: object_ stays null, profiles_ keeps the reason, and Match returns GOOD with the
 * page untouched.
 */
#include "page_enhancement.h"

#include "debug_log.h"
#include "regfile/windows_1252.h"
#include "win32.h"

namespace {

const LONG kModeDeviceToDestination = 3;
const LONG kMethodByModelSignature = 2;

// With no separator, find_last_of gives npos and npos + 1 wraps to 0, so the whole string is kept.
std::string BaseName(const std::string& path) {
    return path.substr(path.find_last_of("\\/") + 1);
}

} // namespace

SANE_Status ScaleImage(ScanImage& image, uint32_t width, uint32_t height) {
    if (width == image.Width && height == ULONG(image.Height))
        return SANE_STATUS_GOOD;
    // The library sums a line of 16-bit samples in 32 bits, which limits a width shrink to
    // 65536 source pixels (16777216 for 8-bit samples).
    const uint32_t limit = image.BitsPerPixel % 16 == 0 ? 65536 : 16777216;
    // Only a narrower width is checked. At the limit itself 65536 samples of 65535 add up to
    // 4294901760, still below 2^32, so that width passes.
    if (width < image.Width && image.Width > limit) {
        DebugLog(kDebugError, "cannot shrink a line of %u pixels", unsigned(image.Width));
        return SANE_STATUS_INVAL;
    }
    CSImageEnhance* engine = nullptr;
    CreateImgEnhObj(&engine);
    if (!engine)
        return SANE_STATUS_NO_MEM;
    const LONG result = engine->Scale(&image, width, height);
    DeleteImgEnhObj(engine);
    // A failed copy leaves Data null under a size that is not zero; Release zeroes the size too
    // and clears the failure mark.
    if (result != 0 || image.CopyFailed()) {
        DebugLog(kDebugError, "the library could not scale the page to %ux%u", unsigned(width),
                 unsigned(height));
        image.Release();
        return SANE_STATUS_NO_MEM;
    }
    return SANE_STATUS_GOOD;
}

ColorCorrection::~ColorCorrection() {
    if (object_)
        DeleteICMObj(object_);
}

bool ColorCorrection::Prepare(const std::string& deviceKey, const std::string& deviceName) {
    // The registry holds Windows-1252 text; the configuration and SANE's names are UTF-8.
    std::string key, name, why;
    if (!ToWindows1252(deviceKey, UnicodeForm::Utf8, key, why) ||
        !ToWindows1252(deviceName, UnicodeForm::Utf8, name, why)) {
        profiles_ = "none (the device's key or name is not registry text)";
        DebugLog(kDebugWarning, "colour matching off for '%s': %s", deviceName.c_str(),
                 why.c_str());
        return false;
    }
    CICMFunction* object = nullptr;
    CreateICMObj(&object);
    if (!object) {
        profiles_ = "none (no memory)";
        return false;
    }
    // Cleared first, so that the error logged below is not one left by an earlier call.
    SetLastError(ERROR_SUCCESS);
    LONG result = object->Initialize(key.c_str(), name.c_str());
    if (result != 0) {
        profiles_ = "none (the device's settings cannot be read)";
        DebugLog(kDebugWarning, "colour matching off for '%s': settings of key '%s' not read (%ld)",
                 deviceName.c_str(), deviceKey.c_str(), long(result));
        DeleteICMObj(object);
        return false;
    }
    result = object->CreateTransform(kModeDeviceToDestination, kMethodByModelSignature);
    if (result != 0) {
        profiles_ = "none (no profile for the device)";
        DebugLog(kDebugWarning,
                 "colour matching off for '%s': no transform (result %ld, error %lu)",
                 deviceName.c_str(), long(result), static_cast<unsigned long>(GetLastError()));
        DeleteICMObj(object);
        return false;
    }
    // Both start empty: a name that is not filled in then shows as nothing rather than stray
    // bytes.
    char source[MAX_PATH] = "", destination[MAX_PATH] = "";
    object->SelectProfiles(kModeDeviceToDestination, kMethodByModelSignature, source, destination);
    profiles_ = BaseName(source) + " -> " + BaseName(destination);
    DebugLog(kDebugTrace, "colour matching for '%s': %s", deviceName.c_str(), profiles_.c_str());
    object_ = object;
    return true;
}

SANE_Status ColorCorrection::Match(ScanImage& image) {
    if (!object_ || (image.BitsPerPixel != 24 && image.BitsPerPixel != 48))
        return SANE_STATUS_GOOD;
    for (ULONG y = 0; y < ULONG(image.Height); ++y) {
        // The count is in samples, three to a pixel at either depth: a line of 1000 pixels passes
        // 3000 for 24 and 48 bits alike. Going by line steps over the padding at each line's end.
        // On failure the lines above are already matched; Start then drops the whole page.
        if (object_->TranslatePixels(image.Line(y), nullptr, image.Width * 3,
                                     LONG(image.BitsPerPixel)) != 0) {
            DebugLog(kDebugError, "colour matching failed at line %lu",
                     static_cast<unsigned long>(y + 1));
            return SANE_STATUS_IO_ERROR;
        }
    }
    return SANE_STATUS_GOOD;
}
