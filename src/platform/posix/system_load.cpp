/*
 * Judges how busy the machine is by comparing two readings of running counters in /proc. ReadLoad
 * takes one reading: the kernel's pressure stall totals where both files parse, else CPU ticks and
 * the text of the disk statistics. Between turns two readings into percentages and a settled
 * verdict. SettledWatch::Sample keeps a queue of readings and compares the newest with one at
 * least a whole window older, so it has to be called repeatedly with a clock that does not go
 * back.
 */
#include "platform/posix/system_load.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/posix/read_file.h"

namespace posix {
namespace {

// A small /proc file whole (they are made on reading; one read may be short).
bool Slurp(const char* path, std::string& out) { return ReadFile(path, out, 1u << 20) && !out.empty(); }

// The blank-separated words of one line (no streams: they would bring the
// C++ library's locale machinery into a program that has none).
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    const std::size_t start = at;
    while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

// The first character must be a digit because strtoull itself would accept blanks or a sign. A
// word with a tail, such as "12x", returns false but has already written 12 to value.
bool Number(const std::string& word, std::uint64_t& value) {
  if (word.empty() || !std::isdigit(static_cast<unsigned char>(word[0]))) return false;
  char* end = nullptr;
  value = std::strtoull(word.c_str(), &end, 10);
  return *end == '\0';
}

// Each whole disk's busy milliseconds (the 13th field) by name; partitions
// and virtual devices are left out, as their time is a disk's already.
std::map<std::string, std::uint64_t> DiskBusy(const std::string& text) {
  std::map<std::string, std::uint64_t> busy;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::vector<std::string> f = Words(text.substr(at, end - at));
    at = end + 1;
    if (f.size() < 13) continue;
    const std::string& name = f[2];
    if (name.rfind("loop", 0) == 0 || name.rfind("ram", 0) == 0 || name.rfind("zram", 0) == 0 ||
        name.rfind("dm-", 0) == 0 || name.rfind("md", 0) == 0)
      continue;
    // Names like sda1 end in a digit only as partitions, but nvme0n1 and mmcblk0 do so as whole
    // disks. For those a 'p' after the fourth character marks the partition, as in nvme0n1p2.
    const bool numbered = std::isdigit(static_cast<unsigned char>(name.back()));
    const bool nvme_or_mmc = name.rfind("nvme", 0) == 0 || name.rfind("mmcblk", 0) == 0;
    if (nvme_or_mmc ? name.find('p', 4) != std::string::npos : numbered) continue;  // a partition
    std::uint64_t v = 0;
    if (Number(f[12], v)) busy[name] = v;
  }
  return busy;
}

// Rounds to the nearest whole percent and caps at 100: 5 of 200 gives (500 + 100) / 200 = 3. An
// empty whole counts as no load.
int Percent(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return 0;
  return static_cast<int>(std::min<std::uint64_t>(100, (part * 100 + whole / 2) / whole));
}

}  // namespace

bool PressureTotal(const std::string& text, std::uint64_t& total) {
  const std::size_t some = text.rfind("some ", 0) == 0 ? 0 : text.find("\nsome ");
  if (some == std::string::npos) return false;
  // When the line is not the first, some points at the newline before it, so the search starts one
  // further on or it would find that same newline.
  const std::size_t end = text.find('\n', some + 1);
  const std::string line = text.substr(some, end == std::string::npos ? end : end - some);
  const std::size_t at = line.find("total=");
  if (at == std::string::npos) return false;
  char* stop = nullptr;
  const char* digits = line.c_str() + at + 6;
  total = std::strtoull(digits, &stop, 10);
  return stop != digits;
}

bool PressureAvg10(const std::string& text, double& percent) {
  const std::size_t some = text.rfind("some ", 0) == 0 ? 0 : text.find("\nsome ");
  if (some == std::string::npos) return false;
  const std::size_t end = text.find('\n', some + 1);
  const std::string line = text.substr(some, end == std::string::npos ? end : end - some);
  const std::size_t at = line.find("avg10=");
  if (at == std::string::npos) return false;
  char* stop = nullptr;
  const char* digits = line.c_str() + at + 6;
  percent = std::strtod(digits, &stop);
  return stop != digits && percent >= 0;
}

// Reads the summed "cpu" line, which must come first. Only eight fields are added, since the guest
// times after them are already contained in user and nice. "cpu 100 0 50 800 50" gives all 1000,
// idle 850 and busy 150.
bool CpuTimes(const std::string& text, std::uint64_t& busy, std::uint64_t& all) {
  const std::vector<std::string> f = Words(text.substr(0, text.find('\n')));
  if (f.empty() || f[0] != "cpu") return false;
  std::uint64_t v[8] = {};
  std::size_t n = 0;
  while (n < 8 && n + 1 < f.size() && Number(f[n + 1], v[n])) ++n;
  if (n < 4) return false;
  all = 0;
  for (std::size_t i = 0; i < n; ++i) all += v[i];
  const std::uint64_t idle = v[3] + (n > 4 ? v[4] : 0);  // idle and waiting for I/O
  busy = all - idle;
  return true;
}

bool ReadLoad(std::int64_t now_ms, LoadSample& s) {
  s = LoadSample{};
  s.at_ms = now_ms;
  std::string cpu, io;
  if (Slurp("/proc/pressure/cpu", cpu) && Slurp("/proc/pressure/io", io) && PressureTotal(cpu, s.cpu) &&
      PressureTotal(io, s.io)) {
    s.pressure = true;
    // Both averages or neither: -1 in both keeps Sample from judging on half a reading.
    if (!PressureAvg10(cpu, s.cpu_avg10) || !PressureAvg10(io, s.io_avg10)) s.cpu_avg10 = s.io_avg10 = -1;
    return true;
  }
  std::string stat, disks;
  if (!Slurp("/proc/stat", stat) || !CpuTimes(stat, s.cpu, s.cpu_all)) return false;
  if (Slurp("/proc/diskstats", disks)) s.disks = disks;
  return true;
}

LoadShare Between(const LoadSample& older, const LoadSample& newer) {
  LoadShare r;
  const std::uint64_t span_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(1, newer.at_ms - older.at_ms));
  if (newer.pressure && older.pressure) {
    // Pressure totals are in microseconds, hence the factor: 150000 stalled over 2000 ms is 7.5 %,
    // rounded to 8. A total that fell counts as no load instead of wrapping round.
    r.cpu = Percent(newer.cpu - std::min(newer.cpu, older.cpu), span_ms * 1000);
    r.io = Percent(newer.io - std::min(newer.io, older.io), span_ms * 1000);
    r.settled = r.cpu < kSettledPressurePercent && r.io < kSettledPressurePercent;
    return r;
  }
  r.cpu = Percent(newer.cpu - std::min(newer.cpu, older.cpu), newer.cpu_all - std::min(newer.cpu_all, older.cpu_all));
  const auto before = DiskBusy(older.disks), after = DiskBusy(newer.disks);
  // The busiest disk decides, not the sum. A disk absent from the older reading has no baseline
  // and is passed over.
  for (const auto& [name, ms] : after) {
    const auto it = before.find(name);
    if (it != before.end()) r.io = std::max(r.io, Percent(ms - std::min(ms, it->second), span_ms));
  }
  r.settled = r.cpu < kSettledCpuBusyPercent && r.io < kSettledDiskBusyPercent;
  return r;
}

bool SettledWatch::Sample(std::int64_t now_ms) {
  LoadSample s;
  counted_ = ReadLoad(now_ms, s);
  if (!counted_) return full_ = false;
  const bool first = samples_.empty();
  samples_.push_back(s);
  // Keep the newest sample that is a whole window old, and what came after.
  while (samples_.size() > 1 && samples_[1].at_ms <= now_ms - kSettledWindowMs) samples_.pop_front();
  const LoadSample& oldest = samples_.front();
  full_ = now_ms - oldest.at_ms >= kSettledWindowMs;
  // The first reading has nothing to be compared with, but the kernel's ten-second averages
  // already look back, so a quiet system can be reported settled at once.
  if (first && s.cpu_avg10 >= 0 && s.io_avg10 >= 0 && s.cpu_avg10 < kSettledPressurePercent &&
      s.io_avg10 < kSettledPressurePercent) {
    looked_back_ = true;
    share_.cpu = static_cast<int>(s.cpu_avg10 + 0.5);
    share_.io = static_cast<int>(s.io_avg10 + 0.5);
    share_.settled = true;
  }
  // Until the window fills, that first verdict stands; afterwards the measured share replaces it.
  if (!full_ && looked_back_) return full_ = true;
  if (!full_) return false;
  looked_back_ = false;
  share_ = Between(oldest, s);
  return share_.settled;
}

}  // namespace posix
