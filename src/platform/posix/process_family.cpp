/*
 * Turns the text of /proc into process records and picks out those that belong to one started
 * target. A caller takes a snapshot with ReadProcesses and hands it to Family, which fills in the
 * I/O totals only for the members it keeps. InFamily answers for a single process by climbing its
 * parents instead. No state is kept between calls, so a process may vanish between two reads.
 */
#include "platform/posix/process_family.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>

#include "platform/posix/read_file.h"

namespace posix {
namespace {

// A file that cannot be read, or is over 64 KiB, gives "", which Stat turns into false and Io into
// -1.
std::string Small(const std::string& path) {
  std::string text;
  return ReadFile(path, text, 65536) ? text : std::string();
}

// /proc/PID/stat's fields after the command (which may hold anything, so
// the last ')' ends it): [k] is the man page's field k + 3.
bool Stat(const std::string& root, long pid, ProcessInfo& p) {
  const std::string text = Small(root + "/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::vector<long long> f;
  const char* s = text.c_str() + close + 2;
  // The state is a letter; the rest are numbers.
  if (!*s) return false;
  p.ended = *s == 'Z' || *s == 'X';
  s += 1;
  for (int i = 1; i <= 14 && *s; ++i) {
    char* end = nullptr;
    f.push_back(std::strtoll(s, &end, 10));
    if (end == s) return false;
    s = end;
  }
  // The state letter is not stored, so f[0] is field 4 (ppid), f[2] field 6 and f[13] field 17,
  // the last one needed.
  if (f.size() < 14) return false;
  p.pid = pid;
  p.ppid = static_cast<long>(f[0]);
  p.session = static_cast<long>(f[2]);
  const long hz = sysconf(_SC_CLK_TCK);
  const long long ticks = f[10] + f[11] + f[12] + f[13];  // utime, stime, cutime, cstime
  // At 100 ticks a second, 250 ticks make 2500 ms.
  p.cpu_ms = ticks * 1000 / (hz > 0 ? hz : 100);
  return true;
}

void Io(const std::string& root, ProcessInfo& p) {
  const std::string text = Small(root + "/proc/" + std::to_string(p.pid) + "/io");
  long long total = 0;
  int found = 0;
  // The leading newline keeps "write_bytes: " from matching inside "cancelled_write_bytes: ".
  for (const char* key : {"\nread_bytes: ", "\nwrite_bytes: "}) {
    const std::size_t at = text.find(key);
    if (at == std::string::npos) continue;
    total += std::strtoll(text.c_str() + at + std::char_traits<char>::length(key), nullptr, 10);
    ++found;
  }
  p.io_bytes = found == 2 ? total : -1;
}

}  // namespace

std::vector<ProcessInfo> ReadProcesses(const std::string& root) {
  std::vector<ProcessInfo> all;
  DIR* dir = opendir((root + "/proc").c_str());
  if (!dir) return all;
  while (dirent* e = readdir(dir)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    // Names such as "self" give 0 or leave letters behind, so only whole positive numbers pass.
    if (pid <= 0 || *end) continue;
    ProcessInfo p;
    if (Stat(root, pid, p)) all.push_back(p);
  }
  closedir(dir);
  return all;
}

std::vector<ProcessInfo> ReadMembers(const std::set<long>& pids, const std::string& root) {
  std::vector<ProcessInfo> out;
  for (long pid : pids) {
    ProcessInfo p;
    if (!Stat(root, pid, p)) continue;
    Io(root, p);
    out.push_back(p);
  }
  return out;
}

std::vector<ProcessInfo> Family(const std::vector<ProcessInfo>& all, long target, const std::string& root) {
  std::set<long> members;
  std::map<long, std::vector<long>> children;
  for (const ProcessInfo& p : all) {
    children[p.ppid].push_back(p.pid);
    if (p.pid == target || p.session == target) members.insert(p.pid);
  }
  // A child with a session of its own is still reached through its parent; insert() lets each pid
  // be queued once, so the walk ends.
  std::vector<long> todo(members.begin(), members.end());
  while (!todo.empty()) {
    const long pid = todo.back();
    todo.pop_back();
    for (long child : children[pid])
      if (members.insert(child).second) todo.push_back(child);
  }
  std::vector<ProcessInfo> family;
  for (ProcessInfo p : all)
    if (members.count(p.pid)) {
      Io(root, p);
      family.push_back(p);
    }
  return family;
}

bool InFamily(long pid, long target, const std::string& root) {
  // Up the parents, as far as a chain of processes can reasonably go.
  for (int depth = 0; depth < 64 && pid > 1; ++depth) {
    // Compared before /proc is read, so the target matches even when it is already gone.
    if (pid == target) return true;
    ProcessInfo p;
    if (!Stat(root, pid, p)) return false;
    if (p.session == target) return true;
    pid = p.ppid;
  }
  return false;
}

const char* Impact(std::int64_t cpu_ms, std::int64_t io_bytes) {
  // Exactly 1000 ms is still "medium"; unreadable I/O (-1) leaves the CPU time to decide.
  if (cpu_ms > 1000 || io_bytes > 3000000) return "high";
  if (cpu_ms >= 300 || io_bytes >= 300000) return "medium";
  return "low";
}

}  // namespace posix
