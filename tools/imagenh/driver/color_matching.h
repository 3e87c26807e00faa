// Colour matching through the library's CICMFunction, as the driver does it: the device's
// settings, its source and destination profiles, one transform per image, and every
// result code turned into the cause in the user's terms. A page is matched in bands of
// lines on several threads, each with a colour-matching object of its own, since an
// object serves one thread at a time.
#ifndef IMAGENH_TOOL_COLOR_MATCHING_H
#define IMAGENH_TOOL_COLOR_MATCHING_H

#include <functional>
#include <string>
#include <vector>

#include "image/page.h"
#include "imagenh.h"

class ColorMatcher {
  public:
    ColorMatcher() = default;
    ColorMatcher(const ColorMatcher&) = delete;
    ColorMatcher& operator=(const ColorMatcher&) = delete;
    ~ColorMatcher();

    // One object for each of `threads` threads, and no more than there are processors.
    bool Create(unsigned threads, std::string& why);
    // Initialize and CreateTransform (the device mode, by model signature) for the device on
    // every object; reads the destination profile.
    bool Prepare(const std::string& deviceKey, const std::string& deviceName, std::string& why);
    // Matches an RGB page in place and embeds the destination profile; grey and 1-bit pages
    // stay as they are. `progress` hears the fraction of the page matched, from 0 to 1;
    // `summary` says what was done. After a failure the page is partly matched.
    // What Prepare found amiss that did not stop it: associations the colour system passed
    // over, each naming the file.
    const std::vector<std::string>& Warnings() const { return warnings_; }
    bool MatchPage(Page& page, const std::function<void(double)>& progress, std::string& summary,
                   std::string& why);

  private:
    std::string Explain(LONG result, DWORD error, const std::string& deviceName);
    bool SelectedProfiles(std::string& source, std::string& destination);

    std::vector<CICMFunction*> objects_;
    Bytes destinationProfile_;
    std::string sourceName_, destinationName_;
    std::vector<std::string> warnings_;
};

#endif
