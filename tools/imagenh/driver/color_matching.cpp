#include "color_matching.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "driver/color_system.h"
#include "driver/profile_size.h"
#include "driver/registry.h"
#include "image/bands.h"
#include "io/file_io.h"
#include "regfile/windows_1252.h"

namespace {

// Objects are made and released one at a time, under one lock: that happens once per image,
// and it spares the tool any assumption about opening profiles and building transforms on
// several threads at once. Matching touches only each object's own transform and takes no
// lock.
std::mutex& ColorSystemLock() {
    static std::mutex lock;
    return lock;
}

// The library joins paths with "\"; the host's files want its own separator.
std::string HostPath(std::string path) {
#ifndef _WIN32
    for (char& c : path)
        if (c == '\\')
            c = '/';
#endif
    return path;
}

std::string BaseName(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// A full path the library takes has at most MAX_PATH - 1 characters.
bool TooLongForTheLibrary(const std::string& path) {
    return path.size() > MAX_PATH - 1;
}

std::string TooLongText(const std::string& what, const std::string& path) {
    return what + " " + path + " is " + std::to_string(path.size()) +
           " characters long, more than the " + std::to_string(MAX_PATH - 1) +
           " the library takes in a path";
}

// The profile of the colour directory that the library would have taken as the source
// had its path been short enough, or "". The search is the library's: the same file
// search, in its order, and a profile that opens with the signature in its header.
std::string SourcePassedOver(const std::string& directory, DWORD signature) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((directory + "/*.*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return "";
    std::string found;
    do {
        const std::string path = directory + "/" + entry.cFileName;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !TooLongForTheLibrary(path))
            continue;
        PROFILEHEADER header;
        HPROFILE profile = OpenProfileForReading(path);
        if (profile && GetColorProfileHeader(profile, &header) && header.phModel == signature)
            found = path;
        if (profile)
            CloseColorProfile(profile);
    } while (found.empty() && FindNextFileA(search, &entry));
    FindClose(search);
    return found;
}

} // namespace

ColorMatcher::~ColorMatcher() {
    std::lock_guard<std::mutex> lock(ColorSystemLock());
    for (CICMFunction* object : objects_)
        DeleteICMObj(object);
}

bool ColorMatcher::Create(unsigned threads, std::string& why) {
    // Matching keeps every processor busy with one thread each; a thread more would only add
    // an object, with its transform, to the memory of a page.
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    std::lock_guard<std::mutex> lock(ColorSystemLock());
    for (unsigned i = 0; i < std::max(1u, std::min(threads, processors)); ++i) {
        CICMFunction* object = nullptr;
        CreateICMObj(&object);
        if (!object) {
            why = "the library could not create a colour-matching object (not enough memory)";
            return false;
        }
        objects_.push_back(object);
    }
    return true;
}

bool ColorMatcher::SelectedProfiles(std::string& source, std::string& destination) {
    char sourcePath[MAX_PATH] = "", destinationPath[MAX_PATH] = "";
    LONG result = objects_.front()->SelectProfiles(
        COLORMATCH_MODE_DEVICE, COLORMATCH_METHOD_MODEL_SIGNATURE, sourcePath, destinationPath);
    source = HostPath(sourcePath);
    destination = HostPath(destinationPath);
    return result == COLORMATCH_OK;
}

std::string ColorMatcher::Explain(LONG result, DWORD error, const std::string& deviceName) {
    std::string directory, why;
    if (!ColorDirectory(directory, why))
        return why;
    if (TooLongForTheLibrary(directory))
        return TooLongText("the colour directory", directory);
    if (result == COLORMATCH_UNSUPPORTED) {
        DWORD signature = 0;
        objects_.front()->GetModelSignature("", &signature);
        std::string passedOver = SourcePassedOver(directory, signature);
        if (!passedOver.empty())
            return TooLongText("the profile with the device's model signature '" +
                                   SignatureText(signature) + "',",
                               passedOver);
        return "no profile in the colour directory " + directory +
               " carries the device's model signature '" + SignatureText(signature) +
               "' (install the device's scanner profile with 'imagenh profiles install')";
    }
    if (result == COLORMATCH_NO_PROFILE) {
        std::vector<std::string> associated;
        AssociatedProfiles(deviceName, associated, why);
        std::string destination =
            directory + "/" + (associated.empty() ? kDefaultProfileName : associated.front());
        if (TooLongForTheLibrary(destination))
            return TooLongText("the destination profile", destination);
        return "the device's associated profiles could not be looked up (not enough memory)";
    }
    std::string source, destination;
    SelectedProfiles(source, destination);
    PROFILEHEADER header;
    if (!ReadProfileHeader(destination, header, why))
        return "destination profile " + destination + ": " + why;
    if (!ReadProfileHeader(source, header, why))
        return "source profile " + source + ": " + why;
    return "the colour system could not build a transform from " + source + " to " + destination +
           " (" + ErrorText(error) + ")";
}

bool ColorMatcher::Prepare(const std::string& deviceKey, const std::string& deviceName,
                           std::string& why) {
    std::lock_guard<std::mutex> lock(ColorSystemLock());
    for (CICMFunction* object : objects_) {
        if (object->Initialize(deviceKey.c_str(), deviceName.c_str()) != COLORMATCH_OK) {
            std::string where =
                Windows1252ToUtf8("HKEY_LOCAL_MACHINE\\" + DeviceKeyPath(deviceKey));
            RegistryKey key;
            LSTATUS status = key.Open(HKEY_LOCAL_MACHINE, DeviceKeyPath(deviceKey), KEY_READ);
            why = status == ERROR_FILE_NOT_FOUND || status == ERROR_SUCCESS
                      ? "device settings not found at " + where
                      : "device settings at " + where +
                            " cannot be read: " + RegistryErrorText(status, HKEY_LOCAL_MACHINE);
            return false;
        }
        SetLastError(ERROR_SUCCESS);
        LONG result =
            object->CreateTransform(COLORMATCH_MODE_DEVICE, COLORMATCH_METHOD_MODEL_SIGNATURE);
        if (result != COLORMATCH_OK) {
            why = Explain(result, GetLastError(), deviceName);
            return false;
        }
    }
    std::string source, destination;
    SelectedProfiles(source, destination);
    if (!ReadWholeFile(destination, destinationProfile_, why, kMaxProfileBytes)) {
        why = "destination profile " + destination + ": " + why;
        return false;
    }
    sourceName_ = BaseName(source);
    destinationName_ = BaseName(destination);
    // The library passes over an associated profile whose file is gone, as the colour
    // system does; the user hears of it.
    warnings_.clear();
    std::vector<Association> associations;
    std::string trouble;
    if (DeviceAssociations(deviceName, associations, trouble))
        for (const Association& association : associations)
            if (!association.present)
                warnings_.push_back("the profile '" + association.name +
                                    "' associated with device '" + Windows1252ToUtf8(deviceName) +
                                    "' is passed over: " + association.why +
                                    "; the destination is " + destinationName_);
    return true;
}

bool ColorMatcher::MatchPage(Page& page, const std::function<void(double)>& progress,
                             std::string& summary, std::string& why) {
    if (!page.IsRgb()) {
        summary = ", left as it is (colour matching works on RGB pages)";
        return true;
    }
    // Bands of about 256 KiB: small enough to spread a page over every thread, large enough
    // that handing them out costs nothing.
    const uint32_t bandLines = std::max<uint32_t>(1, (uint32_t(1) << 18) / page.Stride());
    std::atomic<uint32_t> linesDone{0};
    std::atomic<uint32_t> failedLine{0};
    bool matched =
        RunInBands(page.height, bandLines, unsigned(objects_.size()),
                   [&](unsigned thread, uint32_t first, uint32_t count) {
                       CICMFunction* object = objects_[thread];
                       for (uint32_t y = first; y < first + count; ++y) {
                           if (object->TranslatePixels(page.Line(y), nullptr, page.width * 3,
                                                       LONG(page.bitsPerPixel)) != COLORMATCH_OK) {
                               failedLine = y + 1;
                               return false;
                           }
                       }
                       progress(double(linesDone += count) / page.height);
                       return true;
                   });
    if (!matched) {
        why = "the colour system failed to translate the pixels of line " +
              std::to_string(failedLine.load());
        return false;
    }
    // A driver matches from the device's profile whatever the scan says of itself; the
    // destination profile now describes the pixels, in place of the file's own.
    const bool embedded = !page.iccProfile.empty();
    page.iccProfile = destinationProfile_;
    page.metadata.colour = ColourDescription();
    summary = ", matched from " + sourceName_ + " to " + destinationName_ +
              (embedded ? " (its own embedded profile ignored, as a driver ignores it)" : "");
    return true;
}
