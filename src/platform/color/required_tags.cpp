#include "color/required_tags.h"

#include <vector>

namespace platform {

namespace {

constexpr cmsColorSpaceSignature kAnySpace = cmsColorSpaceSignature(0);

// One way a class may be built: for profiles of this data colour space and connection
// space (kAnySpace: any), these tags.
struct Form {
    cmsColorSpaceSignature data;
    cmsColorSpaceSignature connection;
    std::vector<cmsTagSignature> tags;
};

const std::vector<cmsTagSignature> kMatrixShaper = {cmsSigRedColorantTag,  cmsSigGreenColorantTag,
                                                    cmsSigBlueColorantTag, cmsSigRedTRCTag,
                                                    cmsSigGreenTRCTag,     cmsSigBlueTRCTag};
const Form kMonochrome = {cmsSigGrayData, kAnySpace, {cmsSigGrayTRCTag}};
const Form kMatrixBased = {cmsSigRgbData, cmsSigXYZData, kMatrixShaper};

std::vector<Form> FormsOf(cmsProfileClassSignature profileClass) {
    switch (profileClass) {
    case cmsSigInputClass:
        return {kMonochrome, kMatrixBased, {kAnySpace, kAnySpace, {cmsSigAToB0Tag}}};
    case cmsSigDisplayClass:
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
    default:
        return {};
    }
}

bool HasTags(cmsHPROFILE profile, const std::vector<cmsTagSignature>& tags) {
    for (cmsTagSignature tag : tags)
        if (!cmsIsTag(profile, tag) || !cmsReadTag(profile, tag))
            return false;
    return true;
}

bool Fits(cmsColorSpaceSignature wanted, cmsColorSpaceSignature actual) {
    return wanted == kAnySpace || wanted == actual;
}

} // namespace

bool HasRequiredTags(cmsHPROFILE profile) {
    cmsProfileClassSignature profileClass = cmsGetDeviceClass(profile);
    std::vector<cmsTagSignature> common = {cmsSigProfileDescriptionTag, cmsSigCopyrightTag};
    if (profileClass != cmsSigLinkClass)
        common.push_back(cmsSigMediaWhitePointTag);
    if (!HasTags(profile, common))
        return false;
    for (const Form& form : FormsOf(profileClass))
        if (Fits(form.data, cmsGetColorSpace(profile)) &&
            Fits(form.connection, cmsGetPCS(profile)) && HasTags(profile, form.tags))
            return true;
    return false;
}

} // namespace platform
