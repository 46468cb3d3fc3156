// The shell's open request on Linux: the target is started without a shell
// in between; a target that cannot be opened is shown to the user.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/posix/fd.h"
#include "platform/posix/open_target.h"
#include "core/record/record_store.h"
#include "core/record/run_record.h"
#include "platform/linux/backend.h"
#include "platform/linux/observer.h"

namespace {

// The helper's verdict, awaited within its bound while X events are still
// served; no timer is delivered meanwhile, so no second launch can start.
// What it writes is read as it comes, so that it never blocks on a full
// pipe. "" when it succeeded, or when an opener is still at work at the
// bound; a starter that has not said it started by then is stopped with
// everything it began, so nothing starts after the verdict.
std::string AwaitHelper(const posix::OpenResult& r) {
  posix::HelperReport report(r.reports_start);
  posix::Fd reason(r.reason_fd);
  const posix::Fd end(posix::HelperEndFd(r.helper));
  std::string verdict;
  bool decided = false;
  // What the helper said, and whether it has ended (or is no child of ours
  // any more).
  auto look = [&] {
    if (reason.ok() && !report.Drain(reason.fd)) reason.Reset();
    if (report.Started()) return decided = true;  // it ends by itself
    int status = 0;
    pid_t done = waitpid(r.helper, &status, WNOHANG);
    if (done == r.helper) {
      if (reason.ok()) report.Drain(reason.fd);
      verdict = report.Ended(status);
    }
    return decided = done != 0;
  };
  const std::int64_t deadline = lnx::NowMs() + posix::kHelperVerdictMs;
  // The reason pipe is watched until it ends, which it does when the helper
  // ends or hands over to the opener; then the helper's end is.
  while (!look()) {
    lnx::Pump wait;
    wait.deadline = deadline;
    wait.watch_fd = reason.ok() ? reason.fd : end.fd;
    // Without a descriptor for the helper's end, look again now and then.
    if (wait.watch_fd < 0) wait.recheck_ms = 20;
    const bool watching_reason = reason.ok();
    wait.stop = [&] { return look() || (watching_reason && !reason.ok()); };
    if (lnx::RunPump(wait, lnx::Active()->PumpConnection()) == lnx::PumpEnd::Deadline) break;
  }
  if (!decided && !look() && report.MustStopAtBound()) {
    // Its session's process group: the starter and whatever it began.
    kill(-r.helper, SIGKILL);
    kill(r.helper, SIGKILL);
    while (waitpid(r.helper, nullptr, 0) < 0 && errno == EINTR) {
    }
    verdict = report.Unfinished();
  }
  return verdict;
}

// The target's first minute watched by an observer of its own, which is
// left running when we end.
void Observe(pid_t pid, const std::string& file) {
  if (pid <= 0 || !posix::RecordWanted()) return;  // the observer only writes the record
  const posix::RunIdentity& id = posix::Identity();
  if (id.folder.empty() || !posix::PrepareRecordFolder(id.folder).empty()) return;  // said with the record
  // Without a display it still watches the family (and a tray icon).
  const lnx::Backend* b = lnx::Active();
  lnx::ObservedDesktop desktop;
  desktop.x_display = b ? b->ObserverDisplay() : std::string();
  desktop.wayland = b == &lnx::WaylandBackend();
  desktop.file = file;
  lnx::StartObserver(desktop, pid, posix::MonotonicMs(), id);
}

}  // namespace

namespace plat {

OpenOutcome Open(const std::string& file, const std::string& params) {
  posix::OpenResult r = posix::OpenTarget(file, params, "");
  // Handed over: the splash has done its job while the verdict is awaited.
  // A document's open counts from here, and its window is watched for
  // already: an opener may stay in the foreground while its viewer runs.
  const bool handed = r.ok && r.opener;
  if (r.opener) lnx::Active()->WithdrawForms();
  if (handed) {
    posix::NoteHanded();
    Observe(r.pid, file);
  }
  std::string reason = r.reason;
  if (r.ok && r.helper) reason = AwaitHelper(r);
  else if (!r.ok && reason.empty()) reason = std::strerror(r.error);
  OpenOutcome out;
  if (reason.empty()) {
    posix::NoteOpened(r.pid);
    if (!handed) Observe(r.pid, file);
    return out;
  }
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
