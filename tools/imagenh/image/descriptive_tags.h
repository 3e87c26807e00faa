// TIFF's descriptive text tags under the PNG keywords of the same meaning, so that they
// survive a change of format either way.
#ifndef IMAGENH_TOOL_DESCRIPTIVE_TAGS_H
#define IMAGENH_TOOL_DESCRIPTIVE_TAGS_H

#include <cstdint>

struct DescriptiveTag {
    uint16_t tag;
    const char* keyword;
};

constexpr DescriptiveTag kDescriptiveTags[] = {
    {270, "Description"},   // ImageDescription
    {269, "Title"},         // DocumentName
    {271, "Make"},          //
    {272, "Model"},         //
    {305, "Software"},      //
    {306, "Creation Time"}, // DateTime
    {315, "Author"},        // Artist
    {33432, "Copyright"},   //
};

constexpr uint16_t kSoftwareTag = 305;
constexpr uint16_t kDateTimeTag = 306;

// The keyword of a tag, or nullptr for a tag that is not descriptive text.
inline const char* KeywordOfTag(uint16_t tag) {
    for (const DescriptiveTag& entry : kDescriptiveTags)
        if (entry.tag == tag)
            return entry.keyword;
    return nullptr;
}

#endif
