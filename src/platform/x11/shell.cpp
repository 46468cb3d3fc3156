// The shell's open request on Linux: the target is started without a shell
// in between; a target that cannot be opened is shown to the user.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/posix/open_target.h"
#include "platform/x11/event_loop.h"
#include "platform/x11/state.h"

namespace {

// The helper's verdict, awaited within its bound while the window is kept
// painted; no timer is delivered meanwhile, so no second launch can start.
// What it writes is read as it comes, so that it never blocks on a full
// pipe. "" when it succeeded, or when an opener is still at work at the
// bound; a starter that has not said it started by then is stopped with
// everything it started, so nothing starts after the verdict.
std::string AwaitHelper(const posix::OpenResult& r) {
  x11::State& x = x11::S();
  posix::HelperReport report(r.reports_start);
  int reason_fd = r.reason_fd;
  const int end_fd = posix::HelperEndFd(r.helper);
  const std::int64_t deadline = x11::NowMs() + posix::kHelperVerdictMs;
  std::string verdict;
  for (;;) {
    if (reason_fd >= 0 && !report.Drain(reason_fd)) {
      close(reason_fd);
      reason_fd = -1;
    }
    if (report.Started()) break;  // it ends by itself
    int status = 0;
    pid_t done = waitpid(r.helper, &status, WNOHANG);
    if (done == r.helper) {
      if (reason_fd >= 0) report.Drain(reason_fd);
      verdict = report.Ended(status);
      break;
    }
    std::int64_t now = x11::NowMs();
    if (done < 0 || now >= deadline) {
      if (done == 0 && report.MustStopAtBound()) {
        // Its session's process group: the starter and whatever it began.
        kill(-r.helper, SIGKILL);
        kill(r.helper, SIGKILL);
        while (waitpid(r.helper, &status, 0) < 0 && errno == EINTR) {
        }
        verdict = report.Unfinished();
      }
      break;
    }
    while (XPending(x.dpy)) {
      XEvent ev;
      XNextEvent(x.dpy, &ev);
      x11::DispatchFormEvent(ev);
    }
    // The reason pipe ends when the helper ends or hands over to the opener;
    // then its end is watched, or, without a descriptor for that, looked at
    // now and then.
    const int watch = reason_fd >= 0 ? reason_fd : end_fd;
    x11::WaitForInput(watch >= 0 ? deadline : std::min(deadline, now + 20), watch);
  }
  if (reason_fd >= 0) close(reason_fd);
  if (end_fd >= 0) close(end_fd);
  return verdict;
}

}  // namespace

namespace plat {

OpenOutcome Open(const std::string& file, const std::string& params) {
  posix::OpenResult r = posix::OpenTarget(file, params, "");
  std::string reason = r.reason;
  if (r.ok && r.helper) reason = AwaitHelper(r);
  else if (!r.ok && reason.empty()) reason = std::strerror(r.error);
  OpenOutcome out;
  if (reason.empty()) return out;
  out.message = "Cannot open \"" + file + "\": " + reason + ".";
  // The values the Windows shell gives for these failures.
  if (r.ok) out.code = 31;  // SE_ERR_NOASSOC: the desktop could not open it
  else if (r.error == ENOENT) out.code = 2;   // SE_ERR_FNF
  else if (r.error == EACCES) out.code = 5;   // SE_ERR_ACCESSDENIED
  else if (r.error == ENOEXEC) out.code = 11; // ERROR_BAD_FORMAT
  else out.code = 31;                         // SE_ERR_NOASSOC
  return out;
}

}  // namespace plat
