// When an opened start stops holding its turn in the start-up queue
// (posix/start_queue.h): its target is ready (its first window), it has
// ended, its cap has come, or it has settled: its family of processes used
// little CPU and storage I/O for a short while. Settled is judged from the
// family's own cost in /proc (posix/process_family.h), sampled once a
// second while the turn is held: the kernel gives no event for a family
// that has gone quiet, and a second is as fine as the window needs.
#pragma once

#include <cstdint>
#include <deque>

namespace posix {

constexpr std::int64_t kTurnCapMs = 30000;          // from the open
constexpr std::int64_t kStartSampleMs = 1000;
constexpr std::int64_t kStartSettledWindowMs = 2000;
// Over the window: at most 5 % of one CPU, at most 1 MB read or written.
constexpr std::int64_t kStartSettledCpuMs = 100;
constexpr std::int64_t kStartSettledIoBytes = 1 << 20;

class StartSettling {
 public:
  explicit StartSettling(std::int64_t opened_ms) : opened_(opened_ms) {}
  // The family's whole cost so far (its CPU ms, its storage bytes; -1:
  // unreadable, counted as none), seen at now. A sample at the moment of
  // the last replaces it (a fuller look at the same moment).
  void Sample(std::int64_t now, std::int64_t cpu_ms, std::int64_t io_bytes);
  // A whole window lies behind the newest sample, and under the bounds.
  bool Settled() const { return settled_; }
  std::int64_t NextSample() const { return next_; }
  std::int64_t Cap() const { return opened_ + kTurnCapMs; }

 private:
  struct Point {
    std::int64_t at, cpu, io;
  };
  std::int64_t opened_;
  std::int64_t next_ = 0;
  std::deque<Point> points_;
  bool settled_ = false;
};

// Why a turn is given back now, or null while it is held on: ready
// (window), ended, settled, or the cap, in that order of precedence.
const char* TurnFreedBy(bool window, bool ended, bool settled, bool capped);

}  // namespace posix
