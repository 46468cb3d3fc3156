#include "platform/posix/child.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace posix {

namespace {

// The C library refuses to touch the signals it keeps for itself (32 and
// 33 in glibc) and its posix_spawn sets them to "ignored" in every child;
// the kernel takes them like any other. An all-zero action is SIG_DFL with
// no flags, whatever the architecture's layout of the structure.
void DefaultSignalHandling() {
  const unsigned long zero_action[8] = {};
  const unsigned long zero_set[2] = {};
  constexpr long kKernelSetSize = _NSIG / 8;
  for (int sig = 1; sig < _NSIG; ++sig) syscall(SYS_rt_sigaction, sig, zero_action, nullptr, kKernelSetSize);
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, zero_set, nullptr, kKernelSetSize);
}

}  // namespace

pid_t StartChild(const std::string& directory, int keep_fd, const std::function<void(int)>& body) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  // From here only calls that are safe in a child of a forked process.
  setsid();
  DefaultSignalHandling();
  if (keep_fd > 3) close_range(3, static_cast<unsigned>(keep_fd) - 1, 0);
  close_range(keep_fd >= 3 ? static_cast<unsigned>(keep_fd) + 1 : 3U, ~0U, 0);
  int setup_error = 0;
  if (!directory.empty() && chdir(directory.c_str()) != 0) setup_error = errno;
  body(setup_error);
  _exit(127);
}

}  // namespace posix
