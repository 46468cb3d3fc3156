// Whether the system has settled after the log-in burst: CPU and I/O
// pressure over our own window of the last few seconds, from the kernel's
// pressure stall counters, or from the CPU and disk time counters where a
// kernel has none.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace posix {

// The window, and the thresholds it must stay under. Pressure: the share of
// the window in which some task waited for a CPU, or for I/O ("some"). The
// older counters cannot see waiting, only use: then the CPU's busy share of
// all cores, and the busiest whole disk's busy share.
constexpr std::int64_t kSettledWindowMs = 5000;
constexpr int kSettledPressurePercent = 10;
constexpr int kSettledCpuBusyPercent = 25;
constexpr int kSettledDiskBusyPercent = 10;

struct LoadSample {
  std::int64_t at_ms = 0;   // monotonic
  bool pressure = false;    // from /proc/pressure; else the older counters
  std::uint64_t cpu = 0;    // pressure: µs some task waited; else: busy jiffies
  std::uint64_t cpu_all = 0;  // older counters only: all jiffies
  std::uint64_t io = 0;     // pressure: µs some task waited; else: per-disk busy ms, the busiest's
  std::string disks;        // older counters only: each disk's busy ms, to find the busiest
  double cpu_avg10 = -1, io_avg10 = -1;  // pressure: the kernel's ten-second averages (-1: none)
};

// The "total=" of the "some" line of a pressure file's text; false without one.
bool PressureTotal(const std::string& text, std::uint64_t& total);
// Its "avg10=": the kernel's average share (percent) of the last ten
// seconds in which some task waited; false without one.
bool PressureAvg10(const std::string& text, double& percent);
// The busy and all jiffies of /proc/stat's first line.
bool CpuTimes(const std::string& text, std::uint64_t& busy, std::uint64_t& all);

// Reads the counters now; false when the system offers neither kind.
bool ReadLoad(std::int64_t now_ms, LoadSample& s);

struct LoadShare {
  int cpu = 0, io = 0;  // percent of the time between two samples
  bool settled = false;
};
LoadShare Between(const LoadSample& older, const LoadSample& newer);

// Samples kept for the window; settled once a whole window lies behind the
// newest sample and its share is under the thresholds. The first sample,
// where the kernel keeps pressure, also looks back: when its averages of
// the last ten seconds are under the thresholds, the seconds before the
// watch began (a launch's delay) count, and it is settled at once.
class SettledWatch {
 public:
  // Takes a sample; answers whether the system is settled now.
  bool Sample(std::int64_t now_ms);
  void Clear() { *this = SettledWatch(); }
  // Whether a whole window lies behind the last sample (or the kernel's
  // averages said settled at the first), and its share.
  bool Full() const { return full_; }
  const LoadShare& Share() const { return share_; }
  bool LookedBack() const { return looked_back_; }
  // Whether the system offers counters at all (false until a sample says).
  bool Counted() const { return counted_; }

 private:
  std::deque<LoadSample> samples_;
  bool full_ = false, counted_ = false;
  bool looked_back_ = false;  // settled by the kernel's averages, until a window of our own
  LoadShare share_;
};

}  // namespace posix
