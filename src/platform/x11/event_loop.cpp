// The message loop: X events, timers on the monotonic clock, and the
// termination signals, all waited for in one poll() with no idle wake-ups.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

#include "platform/x11/event_loop.h"
#include "platform/x11/x11_state.h"

namespace x11 {
namespace {

struct TimerEntry {
  std::uint32_t interval;
  std::int64_t due;  // monotonic milliseconds
};

constexpr std::size_t kMaxTimers = 10000;

std::map<plat::TimerId, TimerEntry>& Timers() {
  static std::map<plat::TimerId, TimerEntry> timers;
  return timers;
}

bool quit = false;
bool close_pending = false;  // a termination signal, to be delivered
int signal_pipe[2] = {-1, -1};

void OnSignal(int) {
  int saved = errno;
  char c = 1;
  ssize_t n = write(signal_pipe[1], &c, 1);
  (void)n;
  errno = saved;
}

void InstallSignals() {
  if (signal_pipe[0] >= 0) return;
  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

bool DrainSignals() {
  char buf[64];
  bool any = false;
  while (read(signal_pipe[0], buf, sizeof buf) > 0) any = true;
  return any;
}

}  // namespace

std::int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool WaitForInput(std::int64_t deadline) {
  Display_& x = X();
  InstallSignals();
  pollfd fds[2] = {{ConnectionNumber(x.dpy), POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
  int timeout = -1;
  if (deadline >= 0) {
    std::int64_t left = deadline - NowMs();
    timeout = left <= 0 ? 0 : (left > INT_MAX ? INT_MAX : static_cast<int>(left));
  }
  int n = poll(fds, 2, timeout);
  if (n < 0) return false;  // EINTR: the caller looks again
  if (fds[1].revents & POLLIN) {
    if (DrainSignals()) close_pending = true;
  }
  return close_pending;
}

bool TakeClosePending() {
  bool was = close_pending;
  close_pending = false;
  return was;
}


}  // namespace x11

namespace plat {

using x11::X;

bool SetTimer(TimerId id, std::uint32_t milliseconds) {
  auto& timers = x11::Timers();
  if (timers.size() >= x11::kMaxTimers && !timers.count(id)) return false;
  timers[id] = {milliseconds, x11::NowMs() + milliseconds};
  return true;
}

void KillTimer(TimerId id) { x11::Timers().erase(id); }

void PostQuit() { x11::quit = true; }

void RunMessageLoop(EventSink& sink) {
  x11::Display_& x = X();
  x.sink = &sink;
  x11::InstallSignals();
  while (!x11::quit) {
    if (x11::TakeClosePending()) {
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
  XFlush(x.dpy);
  x.sink = nullptr;
}

}  // namespace plat
