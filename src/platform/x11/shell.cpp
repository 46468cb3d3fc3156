// The shell's open request on Linux: the target is started without a shell
// in between; a target that cannot be opened is shown to the user.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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

std::intptr_t ShellExecute(WindowId /*owner*/, const char* verb, const char* file, const char* params,
                           const char* directory, int /*show*/) {
  std::string target = file ? file : "";
  posix::OpenResult r;
  if (verb && *verb && std::strcmp(verb, "open") != 0) r.error = EINVAL;
  else r = posix::OpenTarget(target, params ? params : "", directory ? directory : "");
  std::string reason = r.reason;
  if (r.ok && r.helper) reason = AwaitHelper(r);
  else if (!r.ok && reason.empty()) reason = std::strerror(r.error);
  if (reason.empty()) return 42;
  std::string message = "Cannot open \"" + target + "\": " + reason + ".";
  std::fprintf(stderr, "%s\n", message.c_str());
  // The run has failed from here on, even if the display goes while the
  // box is up.
  SetExitCode(1);
  ErrorBox(x11::S().title, message);
  // The values the Windows shell gives for these failures.
  if (r.ok) return 31;  // SE_ERR_NOASSOC: the desktop could not open it
  switch (r.error) {
    case ENOENT: return 2;   // SE_ERR_FNF
    case EACCES: return 5;   // SE_ERR_ACCESSDENIED
    case ENOEXEC: return 11; // ERROR_BAD_FORMAT
    default: return 31;      // SE_ERR_NOASSOC
  }
}

}  // namespace plat
