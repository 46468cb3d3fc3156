#include "platform/posix/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/clock.h"
#include "platform/posix/fd.h"
#include "platform/posix/open_target.h"
#include "platform/posix/read_file.h"

extern char** environ;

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

// The child's standard descriptors as set up asks; 0 or the errno.
int SetStdio(const ChildSetup& setup) {
  for (int target = 0; target < 3; ++target) {
    int from = setup.stdio[target];
    if (from == ChildSetup::kOurs) continue;
    if (from == ChildSetup::kDevNull) {
      from = open("/dev/null", target == 0 ? O_RDONLY : O_WRONLY);
      if (from < 0) return errno;
      if (from == target) continue;
      const int rc = dup2(from, target);
      close(from);
      if (rc < 0) return errno;
    } else if (from != target && dup2(from, target) < 0) {
      return errno;
    }
  }
  return 0;
}

std::int64_t NowMs() { return posix::MonotonicMs(); }

}  // namespace

pid_t StartChild(const ChildSetup& setup, const std::function<void(int)>& body) {
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid != 0) return pid;
  // From here only calls that are safe in a child of a forked process.
  if (setup.ends_with_us) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);  // we ended before it was asked
  }
  if (setup.new_session) setsid();
  DefaultSignalHandling();
  int setup_error = SetStdio(setup);
  const int keep = setup.keep_fd;
  if (keep > 3) close_range(3, static_cast<unsigned>(keep) - 1, 0);
  close_range(keep >= 3 ? static_cast<unsigned>(keep) + 1 : 3U, ~0U, 0);
  if (!setup_error && !setup.directory.empty() && chdir(setup.directory.c_str()) != 0) setup_error = errno;
  body(setup_error);
  _exit(127);
}

int StartProgram(const ChildSetup& setup, const std::string& path, const std::vector<std::string>& args, pid_t& pid) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The child says through this pipe why exec failed; a successful exec
  // closes it unwritten.
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return errno;
  const Fd failure_read(ends[0]);
  Fd failure_write(ends[1]);
  ChildSetup with_pipe = setup;
  with_pipe.keep_fd = failure_write.fd;
  pid = StartChild(with_pipe, [&](int setup_error) {
    if (setup_error == 0) execve(path.c_str(), argv.data(), environ);
    int e = setup_error ? setup_error : errno;
    ssize_t n = write(failure_write.fd, &e, sizeof e);
    (void)n;
    _exit(127);
  });
  if (pid < 0) return errno;
  failure_write.Reset();
  int e = 0;
  if (ReadSome(failure_read.fd, &e, sizeof e) == static_cast<ssize_t>(sizeof e)) {
    WaitChild(pid);
    pid = -1;
    return e;
  }
  return 0;
}

bool ProgramOutput(const std::vector<std::string>& argv, std::string& output, std::size_t limit, int timeout_ms) {
  output.clear();
  if (argv.empty()) return false;
  const std::string path = argv[0].find('/') == std::string::npos ? FindOnPath(argv[0]) : argv[0];
  if (path.empty()) return false;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  const Fd out_read(ends[0]);
  Fd out_write(ends[1]);
  ChildSetup setup;
  setup.stdio[0] = setup.stdio[2] = ChildSetup::kDevNull;
  setup.stdio[1] = out_write.fd;
  pid_t pid = -1;
  if (StartProgram(setup, path, argv, pid) != 0) return false;
  out_write.Reset();
  fcntl(out_read.fd, F_SETFL, O_NONBLOCK);
  const std::int64_t end = NowMs() + timeout_ms;
  bool whole = false;
  for (std::int64_t left; !whole && (left = end - NowMs()) > 0;) {
    pollfd p{out_read.fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
    if (ReadRest(out_read.fd, output, limit)) whole = true;
    else if (errno != EAGAIN) break;
  }
  if (!whole) kill(-pid, SIGKILL);  // too slow, or too much to say
  const int status = WaitChild(pid);
  return whole && status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int WaitChild(pid_t pid) {
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, 0) == pid) return status;
    if (errno != EINTR) return -1;
  }
}

}  // namespace posix
