// settled: CPU and I/O pressure under the thresholds over a whole window
// (posix/system_load.h), sampled once a second: the kernel offers no event
// for a pressure that stays low.
#include <algorithm>

#include "platform/posix/system_load.h"
#include "platform/readiness/condition_watch.h"

namespace readiness {
namespace {

constexpr std::int64_t kSampleMs = 1000;

class LoadWatch : public ConditionWatch {
 public:
  explicit LoadWatch(std::int64_t now) { Sample(now); }
  void WaitOn(std::vector<pollfd>&, std::int64_t& wake) override {
    if (load_.Counted()) wake = wake < 0 ? next_ : std::min(wake, next_);
  }
  void Service(const pollfd*, std::size_t, std::int64_t now) override {
    if (load_.Counted() && now >= next_) Sample(now);
  }
  Seen Look() const override {
    Seen s;
    s.holds = settled_;
    // Without counters it never holds, and that is known at once.
    s.answered = load_.Full() || !load_.Counted();
    if (!load_.Counted()) {
      s.detail = "this system shows no load counters";
    } else if (load_.Full()) {
      const posix::LoadShare& share = load_.Share();
      s.detail = "cpu " + std::to_string(share.cpu) + " %, io " + std::to_string(share.io) + " % over " +
                 (load_.LookedBack() ? std::string("the last 10 s (the kernel's averages)")
                                     : std::to_string(posix::kSettledWindowMs / 1000) + " s");
    }
    return s;
  }

 private:
  void Sample(std::int64_t now) {
    settled_ = load_.Sample(now);
    next_ = now + kSampleMs;
  }

  posix::SettledWatch load_;
  bool settled_ = false;
  std::int64_t next_ = -1;
};

}  // namespace

std::unique_ptr<ConditionWatch> NewSettledWatch(std::int64_t now) { return std::make_unique<LoadWatch>(now); }

}  // namespace readiness
