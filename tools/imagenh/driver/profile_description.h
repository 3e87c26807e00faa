// The text of a profile's description element ('desc'), read from its bytes: ICC v2's
// textDescriptionType or v4's multiLocalizedUnicodeType (or a plain textType, which some
// profiles hold there).
#ifndef IMAGENH_TOOL_PROFILE_DESCRIPTION_H
#define IMAGENH_TOOL_PROFILE_DESCRIPTION_H

#include <cstddef>
#include <cstdint>
#include <string>

// The element's largest part that is read; a description is a line of text.
constexpr size_t kMostDescriptionBytes = 64 * 1024;

// The text as UTF-8, English (United States) first, then any English, then the first
// language; "" for an element of another type or one that does not hold what it declares.
// Control characters come out as '?', so that the text is safe to print.
std::string DescriptionText(const uint8_t* element, size_t size);

#endif
