#include "platform/posix/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "core/record/run_record.h"

namespace posix {
namespace {

volatile sig_atomic_t close_pending = 0;
volatile sig_atomic_t close_ends_at_once = 0;
volatile sig_atomic_t exit_code = 0;
volatile sig_atomic_t close_signal = 0;  // the last one that came
int close_pipe[2] = {-1, -1};

// What the alarm says and ends with; written before it is armed, so the
// handler reads it whole. No allocation there: a fixed buffer.
char end_line[512];
volatile sig_atomic_t end_line_size = 0;
volatile sig_atomic_t end_code = -1;
volatile sig_atomic_t end_armed = 0;

// How a run ended by sig is recorded.
const char* EndedBy(int sig) {
  switch (sig) {
    case SIGTERM: return "ended by SIGTERM";
    case SIGHUP: return "ended by SIGHUP";
    case SIGINT: return "ended by SIGINT";
  }
  return "ended by a signal";
}

void EndAtOnce() {
  WriteLastWords("cancelled", EndedBy(close_signal));
  _exit(exit_code);
}

void OnCloseSignal(int sig) {
  close_signal = sig;
  if (close_ends_at_once) EndAtOnce();
  int saved = errno;
  close_pending = 1;
  char c = 1;
  ssize_t n = write(close_pipe[1], &c, 1);  // wakes a poll(); a full pipe is as good
  (void)n;
  errno = saved;
}

void OnEndAlarm(int) {
  if (end_line_size > 0) {
    ssize_t n = write(2, end_line, static_cast<std::size_t>(end_line_size));
    (void)n;
  }
  WriteLastWords(end_code == 1 || (end_code < 0 && exit_code == 1) ? "failed" : "cancelled",
                 "the display did not answer");
  _exit(end_code < 0 ? exit_code : end_code);
}

}  // namespace

void InstallEndAlarm() {
  struct sigaction alarm_sa {};
  alarm_sa.sa_handler = OnEndAlarm;
  sigemptyset(&alarm_sa.sa_mask);
  sigaction(SIGALRM, &alarm_sa, nullptr);
  sigset_t alarm_set;
  sigemptyset(&alarm_set);
  sigaddset(&alarm_set, SIGALRM);
  sigprocmask(SIG_UNBLOCK, &alarm_set, nullptr);
}

void InstallCloseSignals() {
  if (close_pipe[0] >= 0) return;
  if (pipe2(close_pipe, O_CLOEXEC | O_NONBLOCK) != 0) close_pipe[0] = close_pipe[1] = -1;

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);

  InstallEndAlarm();

  struct sigaction sa {};
  sa.sa_handler = OnCloseSignal;
  sigemptyset(&sa.sa_mask);
  sigset_t ours;
  sigemptyset(&ours);
  sigaddset(&ours, SIGALRM);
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

const char* CloseSignalName() { return close_signal ? EndedBy(close_signal) : ""; }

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
  if (on && close_pending) EndAtOnce();
}

void EndAfter(unsigned seconds, int code, std::string_view line) {
  CancelEnd();  // the handler must not read the line while it is written
  if (seconds == 0) return;
  const std::size_t size = std::min(line.size(), sizeof end_line);
  if (size) std::memcpy(end_line, line.data(), size);  // an empty view may hold no pointer
  end_line_size = static_cast<sig_atomic_t>(size);
  end_code = code;
  end_armed = 1;
  alarm(seconds);
}

void CancelEnd() {
  alarm(0);
  end_armed = 0;
}

bool EndArmed() { return end_armed != 0; }

}  // namespace posix
