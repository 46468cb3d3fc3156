// A started target's family of processes as /proc shows them, and what
// they have cost so far: for the observer of a target.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace posix {

struct ProcessInfo {
  long pid = 0, ppid = 0, session = 0;
  bool ended = false;  // a zombie: ended, not yet waited for
  // CPU time, its own and that of the children it has waited for, in ms.
  std::int64_t cpu_ms = 0;
  // Bytes read from and written to storage (read_bytes + write_bytes of
  // /proc/PID/io), the waited-for children's included; -1 when unreadable.
  std::int64_t io_bytes = -1;
};

// Every process /proc shows (root stands for "/", for tests).
std::vector<ProcessInfo> ReadProcesses(const std::string& root = "");

// The family of target among all: target itself, every process of its
// session (a target is started as a session leader, and what it starts
// stays in that session even when its parent has ended, as an opener's
// application does), and the descendants of these; their I/O read too.
std::vector<ProcessInfo> Family(const std::vector<ProcessInfo>& all, long target, const std::string& root = "");

// These processes only, as /proc shows them now, their I/O read too (those
// gone are left out).
std::vector<ProcessInfo> ReadMembers(const std::set<long>& pids, const std::string& root = "");

// Whether process pid belongs to target's family, read from /proc now.
bool InFamily(long pid, long target, const std::string& root = "");

// The start's weight by its first minute's cost: "high" above 1 s of CPU
// or 3 MB of storage I/O, "medium" from 300 ms or 300 KB, else "low".
const char* Impact(std::int64_t cpu_ms, std::int64_t io_bytes);

}  // namespace posix
