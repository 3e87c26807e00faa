// imagenh scale | match | process: the driver's pipeline on image files.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/help.h"
#include "commands/commands.h"
#include "commands/image_jobs.h"
#include "commands/output_options.h"
#include "driver/color_matching.h"
#include "driver/scaling.h"
#include "image/page_depth.h"
#include "regfile/windows_1252.h"

namespace {

// What the command line asks for, the same for all pages. RunPipeline fills it completely before
// RunJobs starts a worker; from then on the workers share it by reference and only read it, so it
// needs no lock.
struct PipelineSettings {
    bool scale = false;
    bool match = false;
    ScaleOptions scaleOptions;
    PageMode mode = PageMode::AsIs;
    unsigned threshold = kDefaultThreshold;
    unsigned sampleBits = 0;
    std::string deviceKey;
    std::string deviceName;
};

// Scaling, then colour matching, as the command asks; one per worker thread.
class PipelineWork : public PageWork {
  public:
    PipelineWork(const PipelineSettings& settings, unsigned threads)
        : settings_(settings), threads_(threads) {}
    ~PipelineWork() override { DeleteImgEnhObj(engine_); }

    // Kept apart from the constructor because it can fail. On false the factory in RunPipeline
    // drops the object, and RunJobs reports `why` for each image that this worker takes.
    bool Create(std::string& why) {
        CreateImgEnhObj(&engine_);
        if (!engine_) {
            why = "the library could not create a scaling object (not enough memory)";
            return false;
        }
        if (settings_.match) {
            matcher_.reset(new ColorMatcher());
            return matcher_->Create(threads_, why);
        }
        return true;
    }

    // RunJob may run this on another thread while Start handles the first page. It may therefore
    // touch summary_, warnings_ and matcher_, but not engine_, before_ or scaleWarnings_, which
    // Start uses. The clearing is needed because one object serves many images in turn.
    bool Begin(std::string& why) override {
        summary_.clear();
        warnings_.clear();
        // The device's profiles are looked up once per image, as a driver does per scan.
        if (!settings_.match)
            return true;
        if (!matcher_->Prepare(settings_.deviceKey, settings_.deviceName, why))
            return false;
        warnings_ = matcher_->Warnings();
        return true;
    }

    // Scaling needs no colour settings: the first page of an image is scaled while they
    // are looked up.
    bool Start(Page& page, bool first, const std::function<void(double)>& progress,
               std::string& why) override {
        // Cleared here and not in Begin, which may be running at this moment.
        if (first)
            scaleWarnings_.clear();
        // Taken now because ScalePage changes the page, and the summary tells its size before and
        // after.
        before_ = Describe(page);
        if (settings_.scale) {
            ScaleTarget target;
            if (!ComputeTarget(settings_.scaleOptions, page, target, why) ||
                !ScalePage(engine_, page, target, why))
                return false;
            // Pages of one image often give the same warning; each text is kept once.
            if (!target.warning.empty() && std::find(scaleWarnings_.begin(), scaleWarnings_.end(),
                                                     target.warning) == scaleWarnings_.end())
                scaleWarnings_.push_back(target.warning);
        }
        // Scaling is one call to the library, which reports nothing until it is done.
        progress(ScaleShare());
        return true;
    }

    bool Apply(Page& page, const std::function<void(double)>& progress, std::string& why) override {
        const double scaleShare = ScaleShare();
        std::string matched;
        // Fits the matcher's own 0 to 1 into what scaling has left. When both steps run, a
        // fraction of 0.5 becomes 0.3 + 0.7 * 0.5 = 0.65 of the work, which RunJob places at 0.2 +
        // 0.6 * 0.65 = 0.59 of the page.
        auto matching = [&progress, scaleShare](double fraction) {
            progress(scaleShare + (1 - scaleShare) * fraction);
        };
        // Matching comes before the conversions below, so it still sees the colours that a grey or
        // lineart mode takes away.
        if (settings_.match && !matcher_->MatchPage(page, matching, matched, why))
            return false;
        // Described before the conversions, so the text has the new size with the depth the page
        // still has; a change of depth is told separately as "made ...".
        const std::string scaled = settings_.scale ? " scaled to " + Describe(page) : "";
        const uint32_t depth = page.bitsPerPixel;
        if (!ConvertPage(page, settings_.mode, settings_.threshold, why) ||
            (settings_.sampleBits && !ConvertDepth(page, settings_.sampleBits, why)))
            return false;
        // Only the first page worked after Begin fills the summary; RunJob adds the number of
        // pages itself.
        if (summary_.empty())
            summary_ =
                before_ + scaled + matched +
                (page.bitsPerPixel != depth ? ", made " + DescribeDepth(page.bitsPerPixel) : "");
        return true;
    }

    std::string Summary() const override { return summary_; }
    // RunJob asks for these once no page is left, after it has waited for Begin, so neither list
    // is changing any more.
    std::vector<std::string> Warnings() const override {
        std::vector<std::string> all = warnings_;
        for (const std::string& warning : scaleWarnings_)
            if (std::find(all.begin(), all.end(), warning) == all.end())
                all.push_back(warning);
        return all;
    }

  private:
    // The part of the work credited to scaling: 0.3 when matching follows, all of it when scaling
    // stands alone, nothing when there is no scaling. Start reports this value and Apply continues
    // from it, so the bar does not step back between them.
    double ScaleShare() const { return settings_.scale ? (settings_.match ? 0.3 : 1.0) : 0.0; }

    static std::string Describe(const Page& page) {
        std::string text = std::to_string(page.width) + "x" + std::to_string(page.height) + " " +
                           DescribeDepth(page.bitsPerPixel);
        std::string x = DpiText(page.xResolution), y = DpiText(page.yResolution);
        // Without a unit the numbers are not dots per inch and are left out. The two axes are
        // compared as text, so values that print alike appear once.
        if (page.xResolution > 0 && !page.resolutionUnitless)
            text += " at " + (x == y ? x : x + "x" + y) + " dpi";
        return text;
    }

    // Refers to a local variable of RunPipeline, which outlives the workers because RunJobs joins
    // its threads before it returns.
    const PipelineSettings& settings_;
    // This worker's share of the threads; only the matcher is given it.
    const unsigned threads_;
    // Owned: made in Create and released by the destructor. The unique_ptr below keeps the class
    // from being copied, so two objects cannot release the same engine.
    CSImageEnhance* engine_ = nullptr;
    // Null unless the command matches colours, so its uses stand behind settings_.match.
    std::unique_ptr<ColorMatcher> matcher_;
    std::string summary_;
    std::vector<std::string> warnings_; // from Begin
    // Start's own, apart from Begin's, which may be running meanwhile.
    std::string before_; // the page as it was read
    std::vector<std::string> scaleWarnings_;
};

// The common body of the three commands. The two flags decide which options are known at all, and
// `command` serves the messages and the one rule that is special to "scale". Mistakes in the
// command line are refused before RunJobs starts, with nothing written yet.
int RunPipeline(const std::string& command, const std::vector<std::string>& arguments,
                bool allowScale, bool allowMatch) {
    std::vector<OptionSpec> specs = {
        {"help", 'h', false},  {"quiet", 'q', false}, {"verbose", 'v', false}, {"format", 0, true},
        {"output", 'o', true}, {"jobs", 'j', true},   {"force", 0, false}};
    for (const OptionSpec& spec : OutputOptionSpecs())
        specs.push_back(spec);
    if (allowScale) {
        specs.push_back({"size", 0, true});
        specs.push_back({"percent", 0, true});
        specs.push_back({"dpi", 0, true});
    }
    if (allowMatch) {
        specs.push_back({"device", 0, true});
        specs.push_back({"name", 0, true});
    }
    ParsedArguments parsed;
    std::string why;
    if (!ParseArguments(arguments, specs, parsed, why))
        return UsageError(command, why);
    if (parsed.Has("help"))
        return PrintHelp(command);
    Console::Configure(parsed.Has("quiet"));

    PipelineSettings settings;
    // Counts the kinds of size option given: --size with --percent makes 2 and is refused. For
    // "match" none of them is in the list of options, so the count is 0.
    int scaleOptionCount = parsed.Has("size") + parsed.Has("percent") + parsed.Has("dpi");
    if (scaleOptionCount > 1)
        return UsageError(command, "give only one of --size, --percent and --dpi");
    if (command == "scale" && scaleOptionCount == 0)
        return UsageError(command, "needs --size WxH, --percent P or --dpi [FROM:]TO");
    // At most one option is present here, so at most one parser runs and `why` is its message.
    // With none present the result is false, which the next test ignores by looking at the count.
    bool parsedScale =
        (parsed.Has("size") && ParseSizeOption(parsed.Value("size"), settings.scaleOptions, why)) ||
        (parsed.Has("percent") &&
         ParsePercentOption(parsed.Value("percent"), settings.scaleOptions, why)) ||
        (parsed.Has("dpi") && ParseDpiOption(parsed.Value("dpi"), settings.scaleOptions, why));
    if (scaleOptionCount == 1 && !parsedScale)
        return UsageError(command, why);
    // Follows the option and not allowScale, so that "process" without a size skips scaling.
    settings.scale = scaleOptionCount == 1;
    settings.match = allowMatch;
    if (allowMatch) {
        if (!parsed.Has("device") || parsed.Value("device").empty())
            return UsageError(command, "needs --device KEY (the device's settings key)");
        // The device's key and name are registry text, as the settings command stores them.
        const std::string name = parsed.Has("name") ? parsed.Value("name") : parsed.Value("device");
        if (!CommandLineToWindows1252(parsed.Value("device"), settings.deviceKey, why) ||
            !CommandLineToWindows1252(name, settings.deviceName, why))
            return UsageError(command, why);
    }

    BatchOptions batch;
    batch.verbose = parsed.Has("verbose");
    // hardware_concurrency may return 0 when it cannot tell the number, hence the lower bound of
    // 1.
    batch.threads = std::max(1u, std::thread::hardware_concurrency());
    if (parsed.Has("jobs")) {
        std::string text = parsed.Value("jobs");
        char* end = nullptr;
        long threads = std::strtol(text.c_str(), &end, 10);
        // strtol leaves `end` at the first character it could not use, so "4x" fails on the x.
        // Empty text needs its own test, as `end` then points at the terminator just as it does
        // after a good number. A number too large for a long comes back as the largest long and
        // fails the limit of 256.
        if (text.empty() || *end != '\0' || threads < 1 || threads > 256)
            return UsageError(command, "--jobs wants a number of threads from 1 to 256");
        batch.threads = unsigned(threads);
    }
    std::vector<ImageJob> jobs;
    if (!PlanJobs(parsed.operands, parsed.Value("output"), parsed.Value("format"),
                  parsed.Has("force"), jobs, why))
        return UsageError(command, why);
    // Has to follow PlanJobs, since it is given the jobs planned there.
    OutputSettings output;
    if (!ParseOutputOptions(parsed, jobs, output, why))
        return UsageError(command, why);
    batch.codec = output.codec;
    settings.mode = output.mode;
    settings.threshold = output.threshold;
    settings.sampleBits = output.sampleBits;

    // Each worker of RunJobs calls this on its own thread and so gets its own engine and matcher.
    // `threads` is its share of --jobs: 8 threads for 3 images are dealt out as 3, 3 and 2. A null
    // result tells RunJobs that the worker could not be set up.
    return RunJobs(jobs, batch, [&settings](unsigned threads, std::string& failure) {
        std::unique_ptr<PipelineWork> work(new PipelineWork(settings, threads));
        if (!work->Create(failure))
            work.reset();
        return std::unique_ptr<PageWork>(std::move(work));
    });
}

} // namespace

int RunScale(const std::vector<std::string>& arguments) {
    return RunPipeline("scale", arguments, true, false);
}

int RunMatch(const std::vector<std::string>& arguments) {
    return RunPipeline("match", arguments, false, true);
}

// With both steps allowed, Start scales a page before Apply matches it, so the matcher works on
// the scaled pixels.
int RunProcess(const std::vector<std::string>& arguments) {
    return RunPipeline("process", arguments, true, true);
}
