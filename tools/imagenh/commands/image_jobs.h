// The image subcommands (scale, match, process): one job per input file, run on one or
// more threads, each read, worked page by page and written atomically. The threads of a
// batch are shared out between the images in flight and the bands of their pages.
#ifndef IMAGENH_TOOL_IMAGE_JOBS_H
#define IMAGENH_TOOL_IMAGE_JOBS_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/codecs.h"

struct ImageJob {
    std::string input;
    std::string output;
    ImageFormat format;
};

// The work done on the pages of one image, by one thread; a worker makes its own.
class PageWork {
  public:
    virtual ~PageWork() {}
    // Prepares for one image; false with `why` stops the job.
    virtual bool Begin(std::string& why) = 0;
    // Works one page in place in two parts, telling `progress` the fraction of the page
    // done; false with `why` stops the job and nothing is written. Start needs nothing
    // Begin prepares: the first page of an image (`first`) is started while Begin may
    // still run. Apply does the rest, once Begin is done.
    virtual bool Start(Page& page, bool first, const std::function<void(double)>& progress,
                       std::string& why) = 0;
    virtual bool Apply(Page& page, const std::function<void(double)>& progress,
                       std::string& why) = 0;
    // What was done to the last image, for --verbose.
    virtual std::string Summary() const = 0;
    // What the user should know about the last image's work, each said once.
    virtual std::vector<std::string> Warnings() const = 0;
};
// Makes the work of one image at a time, which may use `threads` threads for a page.
using PageWorkFactory =
    std::function<std::unique_ptr<PageWork>(unsigned threads, std::string& why)>;

// Options shared by the image subcommands, from the parsed command line. Fills `jobs` from
// "IN OUT" or "IN... -o DIR"; false with `why` for a usage error, which an output that is
// one of the inputs is unless `replaceInputs`.
struct BatchOptions {
    unsigned threads = 1; // for images and bands together
    bool verbose = false;
    CodecOptions codec;
};
bool PlanJobs(const std::vector<std::string>& operands, const std::string& outputFolder,
              const std::string& formatName, bool replaceInputs, std::vector<ImageJob>& jobs,
              std::string& why);

// Runs every job; returns the exit status (1 if any job failed, 2 if one was refused because
// its pages cannot be written as asked).
int RunJobs(const std::vector<ImageJob>& jobs, const BatchOptions& options,
            const PageWorkFactory& factory);

#endif
