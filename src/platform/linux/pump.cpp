// The event pump: the display's events, timers on the monotonic clock, the
// termination signals and one more descriptor, all waited for in one
// poll() with no idle wake-ups.
#include "platform/linux/pump.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <vector>

#include "core/record/run_record.h"
#include "platform/linux/backend.h"
#include "platform/linux/readiness.h"
#include "platform/linux/record.h"
#include "platform/posix/clock.h"
#include "platform/posix/signals.h"

namespace lnx {
namespace {

constexpr std::size_t kMaxTimers = 10000;
// How long tearing down may wait on the display once the run is over.
constexpr unsigned kEndingSeconds = 2;

struct TimerEntry {
  std::uint32_t interval;
  std::int64_t due;  // monotonic milliseconds
};

// The message loop's state, for both backends.
struct Loop {
  plat::EventSink* sink = nullptr;  // while the message loop runs
  bool quit = false;
  bool starting = true;
  std::map<plat::TimerId, TimerEntry> timers;
  int wait_timer_fd = -1;  // wakes a wait on time; made with the first wait
};

Loop& L() {
  static Loop loop;
  return loop;
}

// Blocks until display input, a termination signal, input on watch_fd
// (when not -1), on the readiness watch (when asked), or wake (monotonic
// ms; -1: none).
void Wait(const Connection& c, std::int64_t wake, int watch_fd, bool readiness) {
  Loop& l = L();
  // poll()'s own timeout may come late by a thousandth of itself (5 ms on a
  // 5 s wait); a timer descriptor expires on time.
  if (l.wait_timer_fd < 0) l.wait_timer_fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  const int timer_fd = l.wait_timer_fd;
  std::vector<pollfd> fds = {{c.fd, POLLIN, 0},
                             {posix::CloseSignalFd(), POLLIN, 0},
                             {timer_fd, POLLIN, 0},
                             {watch_fd, POLLIN, 0}};  // poll skips a -1
  const std::size_t watched = fds.size();
  if (readiness) ReadinessWaitOn(fds, wake);
  int timeout = -1;
  if (wake >= 0) {
    itimerspec at{};
    at.it_value.tv_sec = static_cast<time_t>(wake / 1000);
    at.it_value.tv_nsec = static_cast<long>(wake % 1000) * 1000000;
    if (wake <= NowMs() || timer_fd < 0 || timerfd_settime(timer_fd, TFD_TIMER_ABSTIME, &at, nullptr) != 0) {
      std::int64_t left = wake - NowMs();
      timeout = left <= 0 ? 0 : (left > INT_MAX ? INT_MAX : static_cast<int>(left));
    }
  }
  // EINTR too: the caller looks again.
  if (poll(fds.data(), fds.size(), timeout) < 0)
    for (pollfd& p : fds) p.revents = 0;
  if (c.done) c.done(fds[0].revents);
  if (readiness) ReadinessPolled(fds.data() + watched, fds.size() - watched);
  if (timer_fd >= 0) {
    std::uint64_t expired;
    ssize_t n = read(timer_fd, &expired, sizeof expired);  // clears it; nothing to read is fine
    (void)n;
    const itimerspec off{};
    timerfd_settime(timer_fd, 0, &off, nullptr);
  }
  posix::DrainCloseSignalFd();  // so that the next poll() waits again
}

// Delivers the earliest due timer, if one is due; otherwise lowers wake to
// when the next one is. The next tick counts from now, as on Windows, so a
// late loop does not fire a burst.
bool Tick(std::int64_t now, std::int64_t& wake) {
  Loop& l = L();
  auto& timers = l.timers;
  auto earliest = timers.end();
  for (auto it = timers.begin(); it != timers.end(); ++it)
    if (earliest == timers.end() || it->second.due < earliest->second.due) earliest = it;
  if (earliest == timers.end()) return false;
  if (earliest->second.due > now) {
    wake = wake < 0 ? earliest->second.due : std::min(wake, earliest->second.due);
    return false;
  }
  if (l.starting) {
    // The first tick may launch: from here a close request is delivered
    // like any other, and the display's answers are no longer bounded.
    l.starting = false;
    posix::SetCloseEndsAtOnce(false);
    if (posix::ClosePending()) return true;  // it came first: it wins
  }
  earliest->second.due = now + earliest->second.interval;
  if (l.sink) l.sink->Timer(earliest->first);
  return true;
}

}  // namespace

std::int64_t NowMs() { return posix::MonotonicMs(); }

plat::EventSink* Sink() { return L().sink; }
bool Starting() { return L().starting; }

PumpEnd RunPump(const Pump& rules, const Connection& c) {
  Loop& l = L();
  for (;;) {
    if (rules.stop && rules.stop()) return PumpEnd::Stopped;
    // A close request that came before a tick wins over it, even when it
    // only interrupted the wait: the handler's flag is looked at first.
    if (rules.close != OnClose::Hold && posix::ClosePending()) {
      if (rules.close == OnClose::Stop) return PumpEnd::Close;
      posix::TakeClosePending();
      posix::NoteCloseHow(posix::CloseSignalName());
      if (l.sink) l.sink->CloseRequest(0);
      continue;
    }
    if (c.dispatch && c.dispatch()) continue;
    const std::int64_t now = NowMs();
    if (rules.deadline >= 0 && now >= rules.deadline) return PumpEnd::Deadline;
    std::int64_t wake = rules.deadline;
    // What the readiness watch saw is told where ticks are: not while a
    // box is up.
    plat::Held held;
    if (rules.ticks && ReadinessService(now, held)) {
      if (l.sink) l.sink->ReadinessChanged(held);
      continue;
    }
    if (rules.ticks && Tick(now, wake)) continue;
    if (rules.recheck_ms >= 0) wake = wake < 0 ? now + rules.recheck_ms : std::min(wake, now + rules.recheck_ms);
    if (c.prepare && !c.prepare()) continue;
    Wait(c, wake, rules.watch_fd, rules.ticks);
  }
}

void FreeWaitTimer() {
  Loop& l = L();
  if (l.wait_timer_fd >= 0) close(l.wait_timer_fd);
  l.wait_timer_fd = -1;
}

void BeginEnding() {
  posix::SetCloseEndsAtOnce(true);
  posix::EndAfter(kEndingSeconds);
}

}  // namespace lnx

namespace plat {

bool SetTimer(TimerId id, std::uint32_t milliseconds) {
  auto& timers = lnx::L().timers;
  if (timers.size() >= lnx::kMaxTimers && !timers.count(id)) return false;
  timers[id] = {milliseconds, lnx::NowMs() + milliseconds};
  return true;
}

void KillTimer(TimerId id) { lnx::L().timers.erase(id); }

void PostQuit() { lnx::L().quit = true; }

void RunMessageLoop(EventSink& sink) {
  lnx::Loop& l = lnx::L();
  const lnx::Backend* b = lnx::Active();
  if (!b) return;
  l.sink = &sink;
  lnx::Pump loop;
  loop.ticks = true;
  loop.close = lnx::OnClose::Deliver;
  loop.stop = [&l] { return l.quit; };
  lnx::RunPump(loop, b->PumpConnection());
  l.sink = nullptr;
  lnx::FinishRecord();  // before the end's bound: a close request then ends at once
  lnx::BeginEnding();
  b->Flush();
}

}  // namespace plat
