#include "platform/posix/start_queue.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <tuple>

#include "core/record/record_store.h"
#include "platform/posix/read_file.h"

namespace posix {
namespace {

constexpr char kLockFile[] = "lock";
constexpr char kSlotPrefix[] = "slot.";
constexpr char kTicketPrefix[] = "t.";
constexpr char kNewTicketPrefix[] = ".new.";
// Slot files are looked at up to this index at most (a launcher's K beyond
// it is bounded here): a folder crowded by another user's mistake cannot
// make a wait read without end.
constexpr int kMaxSlots = 256;
// A staging ticket older than this whose lock is free is a dead launcher's.
constexpr int kStaleNewSeconds = 10;
constexpr int kLockTries = 20;

Fd turn_held;  // the turn this process holds (KeepTurn)

flock WholeFile(short type) {
  flock l{};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  return l;
}

bool LockNow(int fd) {
  flock l = WholeFile(F_WRLCK);
  return fcntl(fd, F_OFD_SETLK, &l) == 0;
}

void Unlock(int fd) {
  flock l = WholeFile(F_UNLCK);
  fcntl(fd, F_OFD_SETLK, &l);
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// The cgroup paths this process is in: v2's ("0::/path"), and v1's cpu
// controller's.
void CgroupPaths(const std::string& text, std::string& v2, std::string& v1_cpu) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t c1 = line.find(':'), c2 = c1 == std::string::npos ? c1 : line.find(':', c1 + 1);
    if (c2 == std::string::npos) continue;
    const std::string controllers = line.substr(c1 + 1, c2 - c1 - 1), path = line.substr(c2 + 1);
    if (line.compare(0, c1, "0") == 0 && controllers.empty()) v2 = path;
    for (std::size_t p = 0; p <= controllers.size();) {
      std::size_t q = controllers.find(',', p);
      if (q == std::string::npos) q = controllers.size();
      if (controllers.compare(p, q - p, "cpu") == 0) v1_cpu = path;
      p = q + 1;
    }
  }
}

// The smallest quota on the way from path up to the hierarchy's root.
int SmallestQuota(const std::string& mount, std::string path, bool v2) {
  int best = 0;
  for (;;) {
    std::string text;
    int cpus = 0;
    if (v2) {
      if (ReadFile(mount + path + "/cpu.max", text, 256)) cpus = QuotaCpus(text);
    } else {
      std::string period;
      if (ReadFile(mount + path + "/cpu.cfs_quota_us", text, 64) &&
          ReadFile(mount + path + "/cpu.cfs_period_us", period, 64))
        cpus = QuotaCpus(Trimmed(text) + " " + Trimmed(period));
    }
    if (cpus > 0 && (best == 0 || cpus < best)) best = cpus;
    if (path.empty() || path == "/") break;
    const std::size_t slash = path.find_last_of('/');
    path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  }
  return best;
}

// The folder's names from the start: a duplicate shares the offset the
// last listing left at the end.
DIR* OpenListing(int dir) {
  const int fd = dup(dir);
  if (fd < 0) return nullptr;
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return nullptr;
  }
  rewinddir(d);
  return d;
}

}  // namespace

std::string QueueFolder(std::string& why) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder;
  if (runtime && runtime[0] == '/') {
    folder = std::string(runtime) + "/vornhale/queue";
  } else {
    const std::string record = RecordFolder();
    if (record.empty()) {
      why = "no runtime folder (XDG_RUNTIME_DIR), nor HOME, for the queue";
      return "";
    }
    folder = record + "/queue";
  }
  why = PrepareRecordFolder(folder);
  return why.empty() ? folder : "";
}

int QuotaCpus(const std::string& cpu_max) {
  long long quota = 0, period = 0;
  if (std::sscanf(cpu_max.c_str(), "%lld %lld", &quota, &period) != 2 || quota <= 0 || period <= 0) return 0;
  return static_cast<int>(std::min<long long>(4096, (quota + period - 1) / period));
}

int SessionCpus(const std::string& root, int affinity) {
  if (affinity <= 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    affinity = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  }
  int cpus = std::max(1, affinity);
  std::string text, v2, v1;
  if (ReadFile(root + "/proc/self/cgroup", text, 1 << 16)) CgroupPaths(text, v2, v1);
  int quota = 0;
  if (!v2.empty()) {
    quota = SmallestQuota(root + "/sys/fs/cgroup", v2, true);
    if (!quota) quota = SmallestQuota(root + "/sys/fs/cgroup/unified", v2, true);  // a hybrid layout
  }
  if (!quota && !v1.empty()) quota = SmallestQuota(root + "/sys/fs/cgroup/cpu", v1, false);
  if (quota > 0) cpus = std::min(cpus, quota);
  return cpus;
}

bool TicketKey::operator<(const TicketKey& o) const {
  return std::tie(second, weight, cost, pid) < std::tie(o.second, o.weight, o.cost, o.pid);
}

std::string TicketName(const TicketKey& k) {
  return std::string(kTicketPrefix) + std::to_string(k.second) + "." + std::to_string(k.weight) + "." +
         std::to_string(k.cost) + "." + std::to_string(k.pid);
}

bool ParseTicketName(const std::string& name, TicketKey& k) {
  if (name.compare(0, 2, kTicketPrefix) != 0) return false;
  long long second = 0, cost = 0;
  int weight = 0;
  long pid = 0;
  int used = 0;
  if (std::sscanf(name.c_str() + 2, "%lld.%d.%lld.%ld%n", &second, &weight, &cost, &pid, &used) != 4) return false;
  if (name.c_str()[2 + used] != '\0' || pid <= 0) return false;
  k = {second, weight, cost, pid};
  return true;
}

int ImpactWeight(const std::string& impact) {
  if (impact == "low") return 0;
  if (impact == "high") return 2;
  return 1;
}

StartQueue::StartQueue(std::string folder, int at_once)
    : folder_(std::move(folder)), at_once_(std::max(1, std::min(at_once, kMaxSlots))) {}

StartQueue::~StartQueue() {
  if (ticket_.ok()) unlinkat(dir_.fd, ticket_name_.c_str(), 0);
}

std::string StartQueue::Open() {
  dir_.Reset(open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir_.ok()) return "cannot open " + folder_;
  struct stat st;
  if (fstat(dir_.fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0)
    return folder_ + " is not a private folder of this user's";
  lock_.Reset(openat(dir_.fd, kLockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
  if (!lock_.ok()) return "cannot open " + folder_ + "/" + kLockFile;
  watch_.Reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  // A turn given back closes a slot file written to; a ticket comes by a
  // rename and goes by an unlink. Probes are read-only: their closing is
  // not watched.
  if (!watch_.ok() ||
      inotify_add_watch(watch_.fd, folder_.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_CREATE) < 0)
    watch_.Reset();
  probes_.resize(at_once_);
  return "";
}

void StartQueue::Drain() {
  if (!watch_.ok()) return;
  char events[4096];
  while (read(watch_.fd, events, sizeof events) > 0) {
  }
}

int StartQueue::Probe(int i) {
  if (static_cast<std::size_t>(i) >= probes_.size()) probes_.resize(i + 1);
  Fd& p = probes_[i];
  if (!p.ok()) {
    const std::string name = kSlotPrefix + std::to_string(i);
    p.Reset(openat(dir_.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!p.ok() && errno == ENOENT) {
      // Made once, written to by nobody: only a holder's descriptor is a writer's.
      Fd made(openat(dir_.fd, name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
      p = std::move(made);
    }
  }
  return p.fd;
}

bool StartQueue::Locked(int fd) {
  flock l = WholeFile(F_WRLCK);
  return fd >= 0 && fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
}

int StartQueue::InProgress() {
  if (!dir_.ok()) return 0;
  // Every slot file there is, whatever K the launcher that made it had.
  int n = 0, top = at_once_;
  if (DIR* d = OpenListing(dir_.fd)) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.compare(0, 5, kSlotPrefix) != 0) continue;
      char* end = nullptr;
      const long i = std::strtol(name.c_str() + 5, &end, 10);
      if (*end == '\0' && i >= 0 && i < kMaxSlots) top = std::max(top, static_cast<int>(i) + 1);
    }
    closedir(d);
  }
  for (int i = 0; i < top; ++i)
    if (Locked(Probe(i))) ++n;
  return n;
}

std::vector<TicketKey> StartQueue::LiveTickets() {
  std::vector<TicketKey> live;
  if (!dir_.ok()) return live;
  const time_t now = time(nullptr);
  DIR* d = OpenListing(dir_.fd);
  if (!d) return live;
  std::set<std::string> seen;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    TicketKey k;
    const bool ticket = ParseTicketName(name, k);
    const bool staging = name.compare(0, 5, kNewTicketPrefix) == 0;
    if (!ticket && !staging) continue;
    if (ticket && name == ticket_name_ && ticket_.ok()) {
      live.push_back(k);
      continue;
    }
    // Each ticket's probe is opened once and kept while the ticket is there.
    auto it = ticket_probes_.find(name);
    if (it == ticket_probes_.end()) {
      Fd f(openat(dir_.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
      if (!f.ok()) continue;
      it = ticket_probes_.emplace(name, std::move(f)).first;
    }
    seen.insert(name);
    if (!Locked(it->second.fd)) {
      // The probe may be of a file gone since, and the name another's now:
      // looked at afresh before it is swept.
      it->second.Reset(openat(dir_.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
      if (!it->second.ok()) continue;
    }
    if (Locked(it->second.fd)) {
      if (ticket) live.push_back(k);
      continue;
    }
    struct stat st;
    if (ticket || (fstat(it->second.fd, &st) == 0 && now - st.st_mtime > kStaleNewSeconds))
      unlinkat(dir_.fd, name.c_str(), 0);  // a dead launcher's
  }
  closedir(d);
  for (auto p = ticket_probes_.begin(); p != ticket_probes_.end();)
    p = seen.count(p->first) ? std::next(p) : ticket_probes_.erase(p);
  std::sort(live.begin(), live.end());
  return live;
}

int StartQueue::Waiting() { return static_cast<int>(LiveTickets().size()); }

bool StartQueue::Join(const TicketKey& key, std::int64_t now) {
  if (!dir_.ok() || ticket_.ok()) return ticket_.ok();
  // Made and locked under a staging name, then named: no one can see it
  // unlocked and sweep it.
  const std::string staging = kNewTicketPrefix + std::to_string(key.pid);
  unlinkat(dir_.fd, staging.c_str(), 0);
  Fd f(openat(dir_.fd, staging.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
  if (!f.ok()) return false;
  const std::string name = TicketName(key);
  if (!LockNow(f.fd) || renameat(dir_.fd, staging.c_str(), dir_.fd, name.c_str()) != 0) {
    unlinkat(dir_.fd, staging.c_str(), 0);
    return false;
  }
  ticket_ = std::move(f);
  ticket_name_ = name;
  key_ = key;
  joined_ = now;
  next_look_ = now + kGatherMs;
  return true;
}

bool StartQueue::TryTake(std::int64_t now) {
  if (slot_.ok()) return true;
  if (!ticket_.ok()) return false;
  next_look_ = -1;
  if (now < joined_ + kGatherMs) {
    next_look_ = joined_ + kGatherMs;
    return false;
  }
  // Most looks find every turn taken (each change wakes every waiter): that
  // is told by the slots' locks alone, without the folder's lock or the tickets.
  if (InProgress() >= at_once_) return false;
  if (!LockNow(lock_.fd)) {
    // Held for a few reads by another launcher: look again soon, a bounded
    // number of times; a change in the folder wakes us anyway.
    if (++lock_misses_ <= kLockTries) next_look_ = now + kLockRetryMs;
    return false;
  }
  lock_misses_ = 0;
  const int in_progress = InProgress();
  const std::vector<TicketKey> live = LiveTickets();
  std::size_t ahead = 0;
  while (ahead < live.size() && live[ahead] < key_) ++ahead;
  bool taken = false;
  if (in_progress < at_once_ && static_cast<int>(ahead) < at_once_ - in_progress) {
    for (int i = 0; i < at_once_ && !taken; ++i) {
      if (Locked(Probe(i))) continue;
      const std::string name = kSlotPrefix + std::to_string(i);
      Fd s(openat(dir_.fd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
      if (s.ok() && LockNow(s.fd)) {
        slot_ = std::move(s);
        taken = true;
      }
    }
  }
  if (taken) {
    unlinkat(dir_.fd, ticket_name_.c_str(), 0);
    ticket_.Reset();
    ticket_name_.clear();
  }
  Unlock(lock_.fd);
  return taken;
}

Fd StartQueue::TakeTurn() { return std::move(slot_); }

bool TakeSettledGo(const std::string& folder, std::int64_t window_start_ms, std::int64_t now_ms) {
  Fd f(open((folder + "/settled.last").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
  if (!f.ok()) return true;  // no shared state: as before, each by itself
  bool locked = false;
  for (int i = 0; i < kLockTries && !(locked = LockNow(f.fd)); ++i) {
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  if (!locked) return false;
  char text[32] = {};
  const ssize_t n = pread(f.fd, text, sizeof text - 1, 0);
  const long long last = n > 0 ? std::strtoll(text, nullptr, 10) : 0;
  bool go = last <= window_start_ms || last > now_ms;  // (later than now: from before a reboot)
  if (go) {
    const std::string stamp = std::to_string(now_ms) + "\n";
    go = ftruncate(f.fd, 0) == 0 && pwrite(f.fd, stamp.data(), stamp.size(), 0) == static_cast<ssize_t>(stamp.size());
  }
  Unlock(f.fd);
  return go;
}

void KeepTurn(Fd turn) { turn_held = std::move(turn); }
int HeldTurn() { return turn_held.fd; }
void GiveBackTurn() { turn_held.Reset(); }

}  // namespace posix
