// One thing being timed: our Scale, a peer library's resize, or a floor.
#ifndef IMAGENH_PEERS_CONTENDER_H
#define IMAGENH_PEERS_CONTENDER_H

#include <memory>
#include <string>
#include <vector>

#include "workloads.h"

class Contender {
  public:
    virtual ~Contender() {}
    virtual std::string Name() const = 0;
    virtual bool Applies(const Workload& w) const = 0;
    // The time of one run in milliseconds, or a negative value when the run failed.
    virtual double RunMs(const Workload& w, const SourceImage& source) = 0;
    // A peer is compared with ours; a floor is not.
    virtual bool IsPeer() const { return true; }
};

std::unique_ptr<Contender> MakeOurScale();
std::unique_ptr<Contender> MakeOpenCv();
std::unique_ptr<Contender> MakeVips();
std::unique_ptr<Contender> MakeStb();
// Pillow runs in a python3 child; it is fed one request per run and times itself.
std::vector<std::unique_ptr<Contender>> MakePillow(const char* workerScript);
std::unique_ptr<Contender> MakeReadFloor();
std::unique_ptr<Contender> MakeCopyFloor();

#endif
