// The pipeline LittleCMS links from a transform's profiles, kept as it is linked. The
// profiles are opened in a context of their own whose ICC intents link as LittleCMS's
// own do, through its own linking, and keep a copy of what they give to the thread
// that asks for it while it builds a transform.
#ifndef IMAGENH_PLATFORM_LINKED_PIPELINE_H
#define IMAGENH_PLATFORM_LINKED_PIPELINE_H

#include <lcms2.h>

namespace platform {

// The context every profile of the colour system is opened in.
cmsContext ProfileContext();

// While it lives, the pipeline linked for the first transform this thread builds.
class LinkedPipeline {
  public:
    LinkedPipeline();
    ~LinkedPipeline();
    LinkedPipeline(const LinkedPipeline&) = delete;
    LinkedPipeline& operator=(const LinkedPipeline&) = delete;

    // Null until a transform was built, or when memory ran out.
    const cmsPipeline* Pipeline() const { return pipeline_; }

  private:
    friend struct PipelineKeeper;
    cmsPipeline* pipeline_ = nullptr;
};

} // namespace platform

#endif
