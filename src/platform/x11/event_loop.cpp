// The message loop: X events, timers on the monotonic clock, and the
// termination signals, all waited for in one poll() with no idle wake-ups.
#include <poll.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <map>

#include "platform/posix/signals.h"
#include "platform/x11/event_loop.h"
#include "platform/x11/state.h"

namespace x11 {
namespace {

struct TimerEntry {
  std::uint32_t interval;
  std::int64_t due;  // monotonic milliseconds
};

constexpr std::size_t kMaxTimers = 10000;
// How long tearing down may wait on the X server once the run is over.
constexpr unsigned kEndingSeconds = 2;

std::map<plat::TimerId, TimerEntry>& Timers() {
  static std::map<plat::TimerId, TimerEntry> timers;
  return timers;
}

bool quit = false;

}  // namespace

std::int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Rounded up: a deadline counted from now is never met early.
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + (ts.tv_nsec + 999999) / 1000000;
}

bool WaitForInput(std::int64_t deadline, int extra_fd) {
  State& x = S();
  // poll()'s own timeout may come late by a thousandth of itself (5 ms on a
  // 5 s wait); a timer descriptor expires on time.
  static const int timer_fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  pollfd fds[4] = {{ConnectionNumber(x.dpy), POLLIN, 0},
                   {posix::CloseSignalFd(), POLLIN, 0},
                   {timer_fd, POLLIN, 0},
                   {extra_fd, POLLIN, 0}};
  int timeout = -1;
  if (deadline >= 0) {
    itimerspec at{};
    at.it_value.tv_sec = static_cast<time_t>(deadline / 1000);
    at.it_value.tv_nsec = static_cast<long>(deadline % 1000) * 1000000;
    if (deadline <= NowMs() || timer_fd < 0 || timerfd_settime(timer_fd, TFD_TIMER_ABSTIME, &at, nullptr) != 0) {
      std::int64_t left = deadline - NowMs();
      timeout = left <= 0 ? 0 : (left > INT_MAX ? INT_MAX : static_cast<int>(left));
    }
  }
  if (extra_fd < 0) fds[3].fd = -1;  // poll skips it
  poll(fds, 4, timeout);  // EINTR too: the caller looks again
  if (timer_fd >= 0) {
    std::uint64_t expired;
    ssize_t n = read(timer_fd, &expired, sizeof expired);  // clears it; nothing to read is fine
    (void)n;
    const itimerspec off{};
    timerfd_settime(timer_fd, 0, &off, nullptr);
  }
  return posix::ClosePending();
}

void BeginEnding() {
  posix::SetCloseEndsAtOnce(true);
  posix::EndAfter(kEndingSeconds);
}

}  // namespace x11

namespace plat {

using x11::S;

bool SetTimer(TimerId id, std::uint32_t milliseconds) {
  auto& timers = x11::Timers();
  if (timers.size() >= x11::kMaxTimers && !timers.count(id)) return false;
  timers[id] = {milliseconds, x11::NowMs() + milliseconds};
  return true;
}

void KillTimer(TimerId id) { x11::Timers().erase(id); }

void PostQuit() { x11::quit = true; }

void RunMessageLoop(EventSink& sink) {
  x11::State& x = S();
  x.sink = &sink;
  while (!x11::quit) {
    // A close request that came before a tick wins over it, even when it
    // only interrupted the wait: the handler's flag is looked at first.
    if (posix::TakeClosePending()) {
      sink.CloseRequest(0);
      continue;
    }
    if (XPending(x.dpy)) {
      XEvent ev;
      XNextEvent(x.dpy, &ev);
      x11::DispatchFormEvent(ev);
      continue;
    }
    // Due timers, earliest first, each once; the next tick counts from now
    // as on Windows, so a late loop does not fire a burst.
    auto& timers = x11::Timers();
    auto earliest = timers.end();
    for (auto it = timers.begin(); it != timers.end(); ++it)
      if (earliest == timers.end() || it->second.due < earliest->second.due) earliest = it;
    std::int64_t now = x11::NowMs();
    if (earliest != timers.end() && earliest->second.due <= now) {
      earliest->second.due = now + earliest->second.interval;
      sink.Timer(earliest->first);
      continue;
    }
    x11::WaitForInput(earliest == timers.end() ? -1 : earliest->second.due);
  }
  x.sink = nullptr;
  x11::BeginEnding();
  XFlush(x.dpy);
}

}  // namespace plat
