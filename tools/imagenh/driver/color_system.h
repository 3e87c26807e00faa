// The tool's use of the platform's colour system (the Win32 colour functions): the colour
// directory and profiles, opened and read as a Windows program would.
#ifndef IMAGENH_TOOL_COLOR_SYSTEM_H
#define IMAGENH_TOOL_COLOR_SYSTEM_H

#include <cstdint>
#include <string>
#include <vector>

#include "win32.h"

// The name of the profile the colour system keeps in its directory as the default.
extern const char kDefaultProfileName[];

// The colour directory; false with `why` naming the directory and the cause when the
// colour system has none.
bool ColorDirectory(std::string& directory, std::string& why);

// Opens a profile file for reading as the library does, without checking it; null with
// the thread's last error set.
HPROFILE OpenProfileForReading(const std::string& path);

// Opens a profile file for reading and checks it; false with `why` for a file that is
// missing or not a usable profile. Fills the header in host byte order.
bool ReadProfileHeader(const std::string& path, PROFILEHEADER& header, std::string& why);

// The file names of the profiles associated with the scanner of that name, in
// association order, as the library asks for them.
bool AssociatedProfiles(const std::string& device, std::vector<std::string>& names,
                        std::string& why);

// One association of a device with a profile, in the order they were made. A profile
// the colour system passes over (its file gone, or no profile) is not present, and `why`
// says what is wrong with it.
struct Association {
    std::string name;
    bool present = true;
    std::string why;
};

// Every association recorded for the device, those the colour system passes over among
// them; false with `why` when they cannot be read.
bool DeviceAssociations(const std::string& device, std::vector<Association>& associations,
                        std::string& why);

// Whether the colour system can convert into the profile's colours from RGB, as the
// library's transform does; false with the reason in words.
bool ServesAsRgbDestination(const std::string& path, const PROFILEHEADER& header, std::string& why);

// A header signature as its four characters in file order ('scnr'), or in hex when they
// are not printable.
std::string SignatureText(uint32_t signature);

// The profile's description text in UTF-8, or "" when it has none.
std::string ProfileDescription(const std::string& path);

// A Win32 error code in words, and the thread's last one.
std::string ErrorText(DWORD error);
std::string LastErrorText();

#endif
