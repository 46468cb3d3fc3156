// The shell's open request on Linux: the target is started without a shell
// in between; a target that cannot be opened is shown to the user.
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
// "" when it succeeded or is still at work when the bound runs out.
std::string AwaitHelper(const posix::OpenResult& r) {
  x11::State& x = x11::S();
  const int end_fd = posix::HelperEndFd(r.helper);
  const std::int64_t deadline = x11::NowMs() + posix::kHelperVerdictMs;
  std::string verdict;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(r.helper, &status, WNOHANG);
    if (done == r.helper) {
      verdict = posix::HelperVerdict(status, r.reason_fd);
      break;
    }
    std::int64_t now = x11::NowMs();
    if (done < 0 || now >= deadline) {
      if (r.reason_fd >= 0) close(r.reason_fd);
      break;
    }
    while (XPending(x.dpy)) {
      XEvent ev;
      XNextEvent(x.dpy, &ev);
      x11::DispatchFormEvent(ev);
    }
    // Without a descriptor for the helper's end, look again now and then.
    x11::WaitForInput(end_fd >= 0 ? deadline : std::min(deadline, now + 20), end_fd);
  }
  if (end_fd >= 0) close(end_fd);
  return verdict;
}

}  // namespace

namespace plat {

OpenOutcome Open(const std::string& file, const std::string& params) {
  posix::OpenResult r = posix::OpenTarget(file, params, "");
  // Handed over: the splash has done its job while the verdict is awaited.
  if (r.opener) x11::WithdrawForms();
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
