#include "platform/posix/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace posix {
namespace {

volatile sig_atomic_t close_pending = 0;
volatile sig_atomic_t close_ends_at_once = 0;
volatile sig_atomic_t exit_code = 0;
int close_pipe[2] = {-1, -1};

void OnCloseSignal(int) {
  if (close_ends_at_once) _exit(exit_code);
  int saved = errno;
  close_pending = 1;
  char c = 1;
  ssize_t n = write(close_pipe[1], &c, 1);  // wakes a poll(); a full pipe is as good
  (void)n;
  errno = saved;
}

void OnEndAlarm(int) { _exit(exit_code); }

}  // namespace

void InstallCloseSignals() {
  if (close_pipe[0] >= 0) return;
  if (pipe2(close_pipe, O_CLOEXEC | O_NONBLOCK) != 0) close_pipe[0] = close_pipe[1] = -1;

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);

  struct sigaction sa {};
  sa.sa_handler = OnCloseSignal;
  sigemptyset(&sa.sa_mask);
  sigset_t ours;
  sigemptyset(&ours);
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    // Started in the background with these ignored: they stay ignored.
    if (sig != SIGTERM && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
    sigaddset(&ours, sig);
  }
  // A parent may have blocked them; a close request must still get through.
  sigprocmask(SIG_UNBLOCK, &ours, nullptr);
}

int CloseSignalFd() { return close_pipe[0]; }

void DrainCloseSignalFd() {
  char buf[64];
  if (close_pipe[0] >= 0)
    while (read(close_pipe[0], buf, sizeof buf) > 0) {
    }
}

bool ClosePending() { return close_pending != 0; }

bool TakeClosePending() {
  if (!close_pending) return false;
  close_pending = 0;
  return true;
}

void SetExitCode(int code) { exit_code = code; }
int ExitCode() { return exit_code; }

void SetCloseEndsAtOnce(bool on) {
  close_ends_at_once = on;
  // A request that came while it was off is honoured now.
  if (on && close_pending) _exit(exit_code);
}

void EndAfter(unsigned seconds) {
  struct sigaction sa {};
  sa.sa_handler = OnEndAlarm;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGALRM, &sa, nullptr);
  alarm(seconds);
}

}  // namespace posix
