#include "image_jobs.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <new>
#include <thread>

#include "cli/arguments.h"
#include "cli/console.h"
#include "image/image_files.h"
#include "io/file_io.h"

namespace {

std::string BaseName(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

std::string WithExtension(const std::string& name, const std::string& extension) {
    size_t dot = name.find_last_of('.');
    return (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + extension;
}

bool IsFolder(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string Plural(size_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

std::string InputName(const std::string& path) {
    return path == "-" ? "standard input" : path;
}
std::string OutputName(const std::string& path) {
    return path == "-" ? "standard output" : path;
}

const char kNoMemory[] = "not enough memory";

// The shares of each page's progress: reading, working, writing.
constexpr double kReadShare = 0.2;
constexpr double kWriteShare = 0.2;

// A job's end: done, failed (exit 1), or refused for what the user asked of it (exit 2).
enum class JobEnd { Done, Failed, Refused };

// Pages are read, worked and written one at a time; the first is read and worked before
// the output is touched, so that an input that cannot be used leaves the output alone.
// Pages that the output's format or compression cannot hold are known only once worked.
// The work is prepared while the first page is read and started, as neither needs the
// other; its failure is still the one reported, as if it had come first.
JobEnd RunJob(const ImageJob& job, size_t index, PageWork& work, unsigned threads,
              const BatchOptions& options) {
    const std::string input = InputName(job.input);
    std::string why;
    PageReader reader;
    if (!reader.Open(job.input, why, options.codec)) {
        Console::Error(input, why);
        return JobEnd::Failed;
    }
    std::string beginWhy;
    std::future<bool> begun = std::async(std::launch::async | std::launch::deferred,
                                         [&work, &beginWhy] { return work.Begin(beginWhy); });
    const size_t count = reader.PageCount();
    auto share = [index, count](size_t page, double start, double length) -> Progress {
        return [=](double fraction) {
            Console::SetProgress(index, std::min(1.0, (page + start + length * fraction) / count));
        };
    };
    size_t done = 0; // pages read and worked
    JobEnd stopped = JobEnd::Failed;
    auto progressOf = [&](size_t page) {
        return share(page, kReadShare, 1 - kReadShare - kWriteShare);
    };
    // The rest of a page's turn once it has been read (`read` false with no `failure`: no
    // page was left) and started (`started` false: `failure` says why not).
    auto workPage = [&](Page& page, bool read, bool started, std::string& failure, bool& end) {
        if (!read) {
            if (!failure.empty()) {
                Console::Error(input, failure);
                return false;
            }
            end = true;
            for (const std::string& warning : work.Warnings())
                Console::Warning(input, warning);
            return true;
        }
        const std::string where = count > 1 ? "page " + std::to_string(done + 1) + ": " : "";
        for (const std::string& warning : page.warnings)
            Console::Warning(input, where + warning);
        for (const std::string& note : options.verbose ? page.notes : std::vector<std::string>())
            Console::Note(input, where + note);
        if (!started || !work.Apply(page, progressOf(done), failure)) {
            Console::Error(input, where + failure);
            return false;
        }
        if (!PageFitsFormat(job.format, options.codec, page, failure)) {
            Console::Error(input, where + failure);
            stopped = JobEnd::Refused;
            return false;
        }
        ++done;
        return true;
    };
    auto nextPage = [&](Page& page, bool& end) {
        std::string failure;
        bool read = reader.Next(page, share(done, 0, kReadShare), failure);
        bool started = read && work.Start(page, false, progressOf(done), failure);
        return workPage(page, read, started, failure, end);
    };
    Page first;
    std::string firstFailure;
    bool firstRead = reader.Next(first, share(0, 0, kReadShare), firstFailure);
    bool firstStarted = firstRead && work.Start(first, true, progressOf(0), firstFailure);
    if (!begun.get()) {
        Console::Error(input, beginWhy);
        return JobEnd::Failed;
    }
    bool end = false;
    if (!workPage(first, firstRead, firstStarted, firstFailure, end))
        return stopped;
    bool firstGiven = false;
    auto supply = [&](Page& page, bool& last) {
        if (firstGiven)
            return nextPage(page, last);
        firstGiven = true;
        page = std::move(first);
        last = end;
        return true;
    };
    if (!WriteImageFile(
            job.output, job.format, count, threads, supply,
            [&share](size_t page) { return share(page, 1 - kWriteShare, kWriteShare); }, why,
            options.codec)) {
        if (why.empty())
            return stopped;
        Console::Error(OutputName(job.output), why);
        return JobEnd::Failed;
    }
    Console::SetProgress(index, 1.0);
    if (options.verbose)
        Console::Note(input, work.Summary() + (done > 1 ? " (" + Plural(done, "page") + ")" : "") +
                                 " -> " + OutputName(job.output));
    return JobEnd::Done;
}

// An output that is one of the inputs (the same file, however named) would lose the
// original, so it is replaced only when the user says so. Each path is looked up once,
// so a large batch costs a lookup per file, not per pair.
bool OutputsSpareInputs(const std::vector<ImageJob>& jobs, std::string& why) {
    std::map<FileIdentity, const std::string*> inputs; // the first input naming each file
    for (const ImageJob& source : jobs) {
        FileIdentity identity;
        if (source.input != "-" && IdentityOf(source.input, identity))
            inputs.emplace(identity, &source.input);
    }
    for (const ImageJob& job : jobs) {
        FileIdentity identity;
        if (job.output == "-" || !IdentityOf(job.output, identity))
            continue;
        auto found = inputs.find(identity);
        if (found != inputs.end()) {
            why = job.output + " is the input " + *found->second + "; give --force to replace it";
            return false;
        }
    }
    return true;
}

} // namespace

bool PlanJobs(const std::vector<std::string>& operands, const std::string& outputFolder,
              const std::string& formatName, bool replaceInputs, std::vector<ImageJob>& jobs,
              std::string& why) {
    ImageFormat forced = ImageFormat::Png;
    bool haveFormat = !formatName.empty();
    if (haveFormat && !FormatFromName(formatName, forced)) {
        why = "unknown --format '" + formatName + "' (png, tiff, jpeg, pnm, pbm, pgm or ppm)";
        return false;
    }
    jobs.clear();
    if (outputFolder.empty()) {
        if (operands.size() != 2) {
            why = operands.size() < 2 ? "needs an input and an output file"
                                      : "several inputs need -o DIR for the outputs";
            return false;
        }
        ImageJob job{operands[0], operands[1], forced};
        if (!haveFormat && !FormatFromPath(job.output, job.format)) {
            why = job.output == "-"
                      ? "writing to standard output needs --format"
                      : "cannot tell the output format from '" + job.output +
                            "' (use .png, .tif, .jpg, .pnm, .pbm, .pgm, .ppm or --format)";
            return false;
        }
        jobs.push_back(job);
        return replaceInputs || OutputsSpareInputs(jobs, why);
    }
    if (operands.empty()) {
        why = "needs at least one input file";
        return false;
    }
    if (!IsFolder(outputFolder)) {
        why = "-o " + outputFolder + ": not a directory";
        return false;
    }
    for (const std::string& input : operands) {
        if (input == "-") {
            why = "standard input cannot be used with -o DIR";
            return false;
        }
        ImageJob job{input, "", forced};
        std::string name = BaseName(input);
        if (haveFormat) {
            name = WithExtension(name, FormatExtension(forced));
        } else if (!FormatFromPath(input, job.format)) {
            why = "cannot tell the output format for '" + input + "' (use --format)";
            return false;
        }
        job.output = outputFolder + "/" + name;
        for (const ImageJob& other : jobs) {
            if (other.output == job.output) {
                why = "two inputs would both be written to " + job.output;
                return false;
            }
        }
        jobs.push_back(job);
    }
    return replaceInputs || OutputsSpareInputs(jobs, why);
}

int RunJobs(const std::vector<ImageJob>& jobs, const BatchOptions& options,
            const PageWorkFactory& factory) {
    std::atomic<size_t> next{0};
    std::atomic<size_t> failed{0};
    std::atomic<bool> refused{false};
    // One image in flight per thread at most; the threads left over go to their bands.
    const unsigned total = std::max(options.threads, 1u);
    const unsigned images = unsigned(std::max<size_t>(1, std::min<size_t>(total, jobs.size())));
    Console::StartProgress(jobs.size());
    auto worker = [&](unsigned slot) {
        unsigned threads = total / images + (slot < total % images);
        std::string why;
        std::unique_ptr<PageWork> work;
        try {
            work = factory(threads, why);
        } catch (const std::bad_alloc&) {
            why = kNoMemory;
        }
        for (size_t index; (index = next++) < jobs.size();) {
            JobEnd end = JobEnd::Failed;
            if (!work) {
                Console::Error(jobs[index].input, why);
            } else {
                // Memory that runs out fails the image, which gives up its output.
                try {
                    end = RunJob(jobs[index], index, *work, threads, options);
                } catch (const std::bad_alloc&) {
                    Console::Error(InputName(jobs[index].input), kNoMemory);
                }
            }
            failed += end != JobEnd::Done;
            refused = refused || end == JobEnd::Refused;
            Console::SetProgress(index, 1.0);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned slot = 1; slot < images; ++slot)
        pool.emplace_back(worker, slot);
    worker(0);
    for (std::thread& thread : pool)
        thread.join();
    Console::EndProgress();
    if (failed > 0 && jobs.size() > 1)
        Console::Error("",
                       Plural(failed, "image") + " of " + std::to_string(jobs.size()) + " failed");
    return refused ? kExitUsage : failed > 0 ? kExitFailure : kExitSuccess;
}
