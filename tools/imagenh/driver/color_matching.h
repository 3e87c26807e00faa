// Colour matching through the library's CICMFunction, as the driver does it: the device's
// settings, its source and destination profiles, one transform per image, and every
// result code turned into the cause in the user's terms.
#ifndef IMAGENH_TOOL_COLOR_MATCHING_H
#define IMAGENH_TOOL_COLOR_MATCHING_H

#include <functional>
#include <string>

#include "image/page.h"
#include "imagenh.h"

class ColorMatcher {
  public:
    ColorMatcher() = default;
    ColorMatcher(const ColorMatcher&) = delete;
    ColorMatcher& operator=(const ColorMatcher&) = delete;
    ~ColorMatcher();

    bool Create(std::string& why);
    // Initialize and CreateTransform(3, 2) for the device; reads the destination profile.
    bool Prepare(const std::string& deviceKey, const std::string& deviceName, std::string& why);
    // Matches an RGB page in place and embeds the destination profile; grey and 1-bit pages
    // stay as they are. `progress` hears the fraction of the page done, from 0.5 to 1;
    // `summary` says what was done.
    bool MatchPage(Page& page, const std::function<void(double)>& progress, std::string& summary,
                   std::string& why);

  private:
    std::string Explain(LONG result, DWORD error, const std::string& deviceName);
    bool SelectedProfiles(std::string& source, std::string& destination);

    CICMFunction* icm_ = nullptr;
    Bytes destinationProfile_;
    std::string sourceName_, destinationName_;
};

#endif
