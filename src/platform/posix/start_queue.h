// The start-up queue (WaitFor=turn): at most K starts of a log-in in
// progress at once, agreed among the launchers themselves through a folder
// of small files, with no process of its own.
//
// A turn is an open file description of a slot file ("slot.I") that holds
// a write lock on it (an OFD lock: fcntl F_OFD_SETLK). The kernel frees it
// when the last descriptor of that description is closed, so a launcher (or
// the observer it hands the descriptor to) that dies gives its turn back.
// A launcher waiting for a turn holds a ticket ("t.SECOND.WEIGHT.COST.PID"),
// locked the same way: a ticket whose lock is free is a dead launcher's and
// is swept. The order of the tickets is their name's: the second (after
// log-in) their other waits ended, then the lighter past impact, then the
// lower process id. Waiters sleep on inotify of the folder and look again
// when a slot file's last writer closes it (a turn given back) or a ticket
// comes or goes, never on a clock. Taking a turn is done under the folder's
// short lock ("lock"), tried without blocking and retried within a bound,
// so that two launchers never take the last slot at once.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/posix/fd.h"

namespace posix {

// The queue's folder: $XDG_RUNTIME_DIR/vornhale/queue, else the record's
// folder's "queue" (the runtime folder missing); made private (0700), and
// refused when it is another user's: "" then, with why.
std::string QueueFolder(std::string& why);

// How many CPUs this session may use: the CPUs of its affinity, bounded by
// its cgroup's CPU quota (cpu.max of cgroup v2 at each level, or the cpu
// controller's cfs quota of v1). root stands for "/" (tests); affinity is
// the count sched_getaffinity gives (0: ask it).
int SessionCpus(const std::string& root = "", int affinity = 0);
// The CPUs a quota allows: cpu.max's "QUOTA PERIOD" (or "max PERIOD"),
// rounded up; 0 when unbounded or unreadable.
int QuotaCpus(const std::string& cpu_max);

// A ticket's place in the order: a smaller key comes first.
struct TicketKey {
  std::int64_t second = 0;  // its other waits ended, in seconds after log-in
  int weight = 1;           // the past impact: 0 low, 1 medium or unknown, 2 high
  std::int64_t cost = 0;    // the past CPU ms plus a ms per 100 KB of I/O, among equal weights
  long pid = 0;
  bool operator<(const TicketKey& o) const;
};
std::string TicketName(const TicketKey& k);
bool ParseTicketName(const std::string& name, TicketKey& k);
// The weight of a past start's impact word ("low", "medium", "high", "").
int ImpactWeight(const std::string& impact);

// A ticket taken this close to another is compared with it before either
// takes a turn: launchers whose waits end in the same moment at log-in
// arrive a few ms apart, and the lightest must not lose to the quickest.
constexpr std::int64_t kGatherMs = 200;
// How soon a launcher looks again when the folder's lock was held, and how
// many times it tries before it waits for the next change.
constexpr std::int64_t kLockRetryMs = 10;

class StartQueue {
 public:
  StartQueue(std::string folder, int at_once);
  StartQueue(const StartQueue&) = delete;
  StartQueue& operator=(const StartQueue&) = delete;
  ~StartQueue();  // its ticket given up; a turn not taken out is given back

  // Opens the folder and its watch: "" when it can be used, else why.
  std::string Open();
  int WatchFd() const { return watch_.fd; }
  // Reads what the watch says (nothing to act on: the caller looks again).
  void Drain();

  // Takes a ticket; false when none could be made.
  bool Join(const TicketKey& key, std::int64_t now);
  bool Joined() const { return ticket_.ok(); }
  // Takes a turn when it is this ticket's: fewer than K in progress and
  // fewer tickets ahead than free turns, and the ticket kGatherMs old.
  // True when taken.
  bool TryTake(std::int64_t now);
  bool Holding() const { return slot_.ok(); }
  // When to look again for time's sake (monotonic ms; -1: only on a change).
  std::int64_t NextLook() const { return next_look_; }

  // The turns in progress now (the slot files whose lock is held), and
  // the live tickets, read as they are.
  int InProgress();
  int Waiting();
  int AtOnce() const { return at_once_; }
  const std::string& Folder() const { return folder_; }

  // The turn, taken out (to outlive the queue: the observer holds it).
  Fd TakeTurn();

 private:
  // A slot file's probe descriptor, opened once (read-only, so that
  // closing it never wakes the others).
  int Probe(int i);
  bool Locked(int fd);
  std::vector<TicketKey> LiveTickets();

  std::string folder_;
  int at_once_;
  Fd dir_, watch_, lock_, ticket_, slot_;
  std::vector<Fd> probes_;
  std::map<std::string, Fd> ticket_probes_;  // by name: others' tickets, read-only
  std::string ticket_name_;
  TicketKey key_;
  std::int64_t joined_ = 0, next_look_ = -1;
  int lock_misses_ = 0;
};

// settled one at a time: a launch whose wait for a settled system is over
// takes the "go" in folder (its file "settled.last" holds the monotonic ms
// of the last go, under a lock tried a bounded number of times) only when
// the whole window it judged lies after the last go; so the next one opens
// only once the system has settled again after the last opened. False
// when another went within the window (or the lock stayed busy).
bool TakeSettledGo(const std::string& folder, std::int64_t window_start_ms, std::int64_t now_ms);

// The turn this process holds, kept from the wait until the open hands it
// to the observer: one per process.
void KeepTurn(Fd turn);
// Its descriptor (-1: none held).
int HeldTurn();
// Gives it back (closes this process's descriptor of it).
void GiveBackTurn();

}  // namespace posix
