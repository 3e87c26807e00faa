/*
 * Decides whether a profile has the tags its class calls for. HasRequiredTags first wants the tags
 * common to the classes, then goes through the forms FormsOf lists for the header's class and
 * accepts the first whose colour spaces fit and whose tags can all be read.
 */
#include "color/required_tags.h"

#include <cstdint>
#include <vector>

namespace platform {

namespace {

// Header values stay plain numbers: a profile may hold any, and LittleCMS's enumerations
// name only the registered ones.
constexpr uint32_t kAnySpace = 0;

// One way a class may be built: for profiles of this data colour space and connection
// space (kAnySpace: any), these tags.
struct Form {
    uint32_t data;
    uint32_t connection;
    std::vector<cmsTagSignature> tags;
};

const std::vector<cmsTagSignature> kMatrixShaper = {cmsSigRedColorantTag,  cmsSigGreenColorantTag,
                                                    cmsSigBlueColorantTag, cmsSigRedTRCTag,
                                                    cmsSigGreenTRCTag,     cmsSigBlueTRCTag};
const Form kMonochrome = {cmsSigGrayData, kAnySpace, {cmsSigGrayTRCTag}};
// Copies kMatrixShaper while being initialised, so it must stay below it in this file.
const Form kMatrixBased = {cmsSigRgbData, cmsSigXYZData, kMatrixShaper};

std::vector<Form> FormsOf(uint32_t profileClass) {
    switch (profileClass) {
    case cmsSigInputClass:
        return {kMonochrome, kMatrixBased, {kAnySpace, kAnySpace, {cmsSigAToB0Tag}}};
    case cmsSigDisplayClass:
        // A table-based display profile needs both directions, where an input profile needs only
        // the one from the device.
        return {
            kMonochrome, kMatrixBased, {kAnySpace, kAnySpace, {cmsSigAToB0Tag, cmsSigBToA0Tag}}};
    case cmsSigOutputClass:
        return {kMonochrome,
                {kAnySpace,
                 kAnySpace,
                 {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigBToA0Tag, cmsSigBToA1Tag,
                  cmsSigBToA2Tag, cmsSigGamutTag}}};
    case cmsSigLinkClass:
        return {{kAnySpace, kAnySpace, {cmsSigProfileSequenceDescTag, cmsSigAToB0Tag}}};
    case cmsSigColorSpaceClass:
        return {{kAnySpace, kAnySpace, {cmsSigAToB0Tag, cmsSigBToA0Tag}}};
    case cmsSigAbstractClass:
        return {{kAnySpace, kAnySpace, {cmsSigAToB0Tag}}};
    case cmsSigNamedColorClass:
        return {{kAnySpace, kAnySpace, {cmsSigNamedColor2Tag}}};
    // With no forms to try, an unknown class is always refused.
    default:
        return {};
    }
}

// The tag must be listed and also readable: cmsReadTag gives null for an element LittleCMS cannot
// parse.
bool HasTags(cmsHPROFILE profile, const std::vector<cmsTagSignature>& tags) {
    for (cmsTagSignature tag : tags)
        if (!cmsIsTag(profile, tag) || !cmsReadTag(profile, tag))
            return false;
    return true;
}

// Only the wanted side can be a wildcard; a header value of zero does not match a form that names
// a space.
bool Fits(uint32_t wanted, uint32_t actual) {
    return wanted == kAnySpace || wanted == actual;
}

} // namespace

bool HasRequiredTags(cmsHPROFILE profile, const PROFILEHEADER& header) {
    std::vector<cmsTagSignature> common = {cmsSigProfileDescriptionTag, cmsSigCopyrightTag};
    // Device links are exempt from the white point.
    if (header.phClass != cmsSigLinkClass)
        common.push_back(cmsSigMediaWhitePointTag);
    if (!HasTags(profile, common))
        return false;
    // One complete form is enough: an RGB display profile connected through Lab skips the matrix
    // form but passes with cmsSigAToB0Tag and cmsSigBToA0Tag. The spaces are compared first, so
    // tags are read only for forms that fit.
    for (const Form& form : FormsOf(header.phClass))
        if (Fits(form.data, header.phDataColorSpace) &&
            Fits(form.connection, header.phConnectionSpace) && HasTags(profile, form.tags))
            return true;
    return false;
}

} // namespace platform
