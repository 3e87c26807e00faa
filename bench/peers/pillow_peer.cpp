// Pillow, driven through a python3 child that times each resize itself.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "contender.h"

namespace {

// Owns the child and both pipe streams. If the pipes cannot be made the streams stay null, and Run
// reports each request as failed.
class PillowWorker {
  public:
    explicit PillowWorker(const char* script) {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            // The child must not hold the writing end of its own input, or it would never see the
            // end of that input.
            close(toChild[1]);
            close(fromChild[0]);
            execlp("/usr/bin/python3", "python3", script, static_cast<char*>(nullptr));
            // Reached only when exec fails; _exit skips flushing the stdio buffers copied from the
            // parent.
            _exit(127);
        }
        // With the child's ends closed here, a dead child shows up as a write error or end of file
        // instead of a read that blocks forever.
        close(toChild[0]);
        close(fromChild[1]);
        requests_ = fdopen(toChild[1], "w");
        replies_ = fdopen(fromChild[0], "r");
    }
    ~PillowWorker() {
        // Closing the requests first ends the child's input; waiting before that could hang on a
        // child still reading.
        if (requests_)
            fclose(requests_);
        if (replies_)
            fclose(replies_);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }
    double Run(const Workload& w, const char* method) {
        if (!requests_ || !replies_)
            return -1;
        // One line per request; W1 sends "24 5100 7020 2550 3510 resize".
        std::fprintf(requests_, "%d %d %d %d %d %s\n", w.bitsPerPixel, w.srcWidth, w.srcHeight,
                     w.dstWidth, w.dstHeight, method);
        // A stream on a pipe is buffered, so without the flush both sides would wait for each
        // other.
        std::fflush(requests_);
        double ms = -1;
        if (std::fscanf(replies_, "%lf", &ms) != 1)
            return -1;
        return ms;
    }

  private:
    pid_t pid_ = -1;
    FILE* requests_ = nullptr;
    FILE* replies_ = nullptr;
};

class Pillow : public Contender {
  public:
    Pillow(std::shared_ptr<PillowWorker> worker, bool reduce) : worker_(worker), reduce_(reduce) {}
    std::string Name() const override { return reduce_ ? "Pillow reduce" : "Pillow"; }
    bool Applies(const Workload& w) const override {
        // The reduce variant needs the same whole factor both ways: W1 qualifies with 2, W5 does
        // not.
        return (w.bitsPerPixel == 8 || w.bitsPerPixel == 24) && (!reduce_ || w.IntegerShrink());
    }
    double RunMs(const Workload& w, const SourceImage&) override {
        return worker_->Run(w, reduce_ ? "reduce" : "resize");
    }

  private:
    std::shared_ptr<PillowWorker> worker_;
    bool reduce_;
};

} // namespace

std::vector<std::unique_ptr<Contender>> MakePillow(const char* workerScript) {
    // Applies to the whole process: writing to a child that has died then returns an error instead
    // of killing the benchmark.
    signal(SIGPIPE, SIG_IGN);
    auto worker = std::make_shared<PillowWorker>(workerScript);
    std::vector<std::unique_ptr<Contender>> both;
    both.push_back(std::make_unique<Pillow>(worker, false));
    both.push_back(std::make_unique<Pillow>(worker, true));
    return both;
}
