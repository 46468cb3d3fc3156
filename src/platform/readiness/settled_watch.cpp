// settled: CPU and I/O pressure under the thresholds over a whole window
// (posix/system_load.h), sampled once a second: the kernel offers no event
// for a pressure that stays low. Launches waiting for it open one at a
// time: each only once the system has settled again after the last.
#include <algorithm>

#include "platform/posix/start_queue.h"
#include "platform/posix/system_load.h"
#include "platform/readiness/condition_watch.h"

namespace readiness {
namespace {

constexpr std::int64_t kSampleMs = 1000;

class LoadWatch : public ConditionWatch {
 public:
  LoadWatch(std::int64_t now, bool launching) : launching_(launching) {
    if (launching_) {
      std::string why;
      queue_ = posix::QueueFolder(why);
    }
    Sample(now);
  }
  // A launch goes only with the go (posix::TakeSettledGo), once every other
  // condition holds: waiting launches see the load fall in the same sample,
  // and must not all open at once.
  void OthersHold(bool hold, std::int64_t now) override {
    if (!launching_ || go_ || !hold || !settled_) return;
    go_ = queue_.empty() || posix::TakeSettledGo(queue_, now - posix::kSettledWindowMs, now);
  }
  void WaitOn(std::vector<pollfd>&, std::int64_t& wake) override {
    if (load_.Counted()) wake = wake < 0 ? next_ : std::min(wake, next_);
  }
  void Service(const pollfd*, std::size_t, std::int64_t now) override {
    if (load_.Counted() && now >= next_) Sample(now);
  }
  Seen Look() const override {
    Seen s;
    s.holds = settled_ && (!launching_ || go_);
    // Without counters it never holds, and that is known at once.
    s.answered = load_.Full() || !load_.Counted();
    if (!load_.Counted()) {
      s.detail = "this system shows no load counters";
    } else if (load_.Full()) {
      const posix::LoadShare& share = load_.Share();
      s.detail = "cpu " + std::to_string(share.cpu) + " %, io " + std::to_string(share.io) + " %" +
                 (share.use >= 0 ? ", cpu use " + std::to_string(share.use) + " %" : "") + " over " +
                 (load_.LookedBack() ? std::string("the last second (the kernel's ten-second averages low too)")
                                     : std::to_string(posix::kSettledWindowMs / 1000) + " s") +
                 (load_.Session() ? " (your session's)" : "");
    }
    return s;
  }

 private:
  void Sample(std::int64_t now) {
    settled_ = load_.Sample(now);
    next_ = now + kSampleMs;
  }

  posix::SettledWatch load_;
  bool launching_;
  std::string queue_;  // the shared folder of the go ("": none, each by itself)
  bool go_ = false;
  bool settled_ = false;
  std::int64_t next_ = -1;
};

}  // namespace

std::unique_ptr<ConditionWatch> NewSettledWatch(const WatchStart& start) {
  return std::make_unique<LoadWatch>(start.now, start.launching);
}

}  // namespace readiness
