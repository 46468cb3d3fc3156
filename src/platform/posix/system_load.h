// Whether the system has settled after the log-in burst: CPU and I/O
// pressure over our own window of the last few seconds, from the kernel's
// pressure stall counters of the user's own control group where cgroup v2
// offers them (another user's work then holds nobody back), else of the
// whole machine, or from the CPU and disk time counters where a kernel has
// none.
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
// Where the session's own control group shows its CPU time (cgroup v2's
// cpu.stat), its use counts too: busy CPUs are not waited for until tasks
// outnumber them, so pressure alone reads two heavy starts on two cores as
// settled. The share is of the CPUs the session may use.
constexpr int kSettledCpuUsePercent = 25;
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
  bool session = false;     // pressure of the session's own control group, not the machine's
  bool used = false;        // used_us read (the session's control group)
  std::uint64_t used_us = 0;  // the session's CPU time
  int cpus = 1;               // the CPUs the session may use
};

// The cgroup v2 folder whose pressure is the user's own, for a process in
// cgroup path (/proc/self/cgroup's "0::" line) under the hierarchy mounted
// at mount: the nearest folder named user-UID.slice (every session and
// service of the user's), else user@UID.service, else the process's own
// when it is not the root; "" when none (then the machine's /proc/pressure).
std::string SessionCgroup(const std::string& mount, const std::string& path, unsigned uid);
// Where cgroup v2 is mounted, from /proc/self/mountinfo's text; "" when not.
std::string Cgroup2Mount(const std::string& mountinfo);
// The usage_usec of a cpu.stat text; false without one.
bool CpuUsage(const std::string& text, std::uint64_t& usec);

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
  int use = -1;         // the session's CPU use, percent of its CPUs; -1: not known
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
  // averages and the first second since said settled), and its share.
  bool Full() const { return full_; }
  const LoadShare& Share() const { return share_; }
  bool LookedBack() const { return looked_back_; }
  // Whether the system offers counters at all (false until a sample says).
  bool Counted() const { return counted_; }
  // Whether the last sample was of the session's own control group.
  bool Session() const { return !samples_.empty() && samples_.back().session; }

 private:
  std::deque<LoadSample> samples_;
  bool full_ = false, counted_ = false;
  bool looked_back_ = false;  // settled by the kernel's averages (and a second of ours), until a window of our own
  LoadShare share_;
};

}  // namespace posix
