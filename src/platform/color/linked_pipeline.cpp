#include "color/linked_pipeline.h"

#include <lcms2_plugin.h>

namespace platform {

namespace {

thread_local LinkedPipeline* wanted = nullptr;
// Linking may build transforms of its own (to find black points): only the outermost
// link is the transform's.
thread_local int depth = 0;

} // namespace

struct PipelineKeeper {
    static cmsPipeline* Link(cmsContext context, cmsUInt32Number count, cmsUInt32Number intents[],
                             cmsHPROFILE profiles[], cmsBool blackPoint[],
                             cmsFloat64Number adaptation[], cmsUInt32Number flags) {
        depth++;
        cmsPipeline* linked =
            _cmsDefaultICCintents(context, count, intents, profiles, blackPoint, adaptation, flags);
        depth--;
        if (linked && depth == 0 && wanted && !wanted->pipeline_)
            wanted->pipeline_ = cmsPipelineDup(linked);
        return linked;
    }
};

namespace {

// One plug-in for each ICC intent, chained.
cmsPluginRenderingIntent* Intents() {
    static cmsPluginRenderingIntent intents[4];
    const cmsUInt32Number numbers[4] = {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC,
                                        INTENT_SATURATION, INTENT_ABSOLUTE_COLORIMETRIC};
    for (int i = 0; i < 4; ++i) {
        intents[i].base.Magic = cmsPluginMagicNumber;
        intents[i].base.ExpectedVersion = 2060;
        intents[i].base.Type = cmsPluginRenderingIntentSig;
        intents[i].base.Next = i < 3 ? &intents[i + 1].base : nullptr;
        intents[i].Intent = numbers[i];
        intents[i].Link = PipelineKeeper::Link;
        intents[i].Description[0] = '\0';
    }
    return intents;
}

} // namespace

cmsContext ProfileContext() {
    // Never freed: profiles may be closed late in the process's exit.
    static cmsContext context = cmsCreateContext(Intents(), nullptr);
    return context;
}

LinkedPipeline::LinkedPipeline() {
    if (!wanted)
        wanted = this;
}

LinkedPipeline::~LinkedPipeline() {
    if (wanted == this)
        wanted = nullptr;
    if (pipeline_)
        cmsPipelineFree(pipeline_);
}

} // namespace platform
