#include "setup/change/change_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/posix/clock.h"
#include "setup/commands/report.h"
#include "setup/change/safe_files.h"

namespace setup {
namespace {

std::int64_t NowMs() { return posix::MonotonicMs(); }

// "another vornhale-setup (process N) is changing NAME", from what the
// holder wrote into the lock: its process and what it changes.
std::string Holder(int fd) {
  char buf[256];
  const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
  const std::string text(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  const std::size_t blank = text.find(' ');
  if (blank == std::string::npos || blank == 0) return "another vornhale-setup is changing your set-ups";
  std::string what = text.substr(blank + 1);
  if (!what.empty() && what.back() == '\n') what.pop_back();
  return "another vornhale-setup (process " + text.substr(0, blank) + ") is changing " + Printable(what);
}

}  // namespace

Status ChangeLock::Take(const std::string& path, const std::string& what, int wait_ms) {
  const std::int64_t end = NowMs() + std::max(wait_ms, 0);
  for (;;) {
    posix::Fd fd(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!fd.ok()) return FromErrno("cannot open the lock", path);
    struct stat st;
    if (fstat(fd.fd, &st) != 0) return FromErrno("cannot look at the lock", path);
    // Made by this user alone, so no one else ever had it open.
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)
      return Failed(path + " is not a lock vornhale-setup made (another owner, mode or kind): remove it");
    while (flock(fd.fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) return FromErrno("cannot lock", path);
      const std::int64_t left = end - NowMs();
      if (left <= 0)
        return Failed(Holder(fd.fd) + "; waited " + std::to_string(wait_ms / 1000) +
                      " s: try again once it has finished");
      if (const int sig = HoldSignals::Await(static_cast<int>(std::min<std::int64_t>(left, 100))))
        HoldSignals::Honour(sig);
    }
    // The holder before removed the file as it let go: take the one there now.
    struct stat now;
    if (stat(path.c_str(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) continue;
    const std::string who = std::to_string(getpid()) + " " + what + "\n";
    const ssize_t n = ftruncate(fd.fd, 0) == 0 ? pwrite(fd.fd, who.data(), who.size(), 0) : -1;
    if (n != static_cast<ssize_t>(who.size())) {
      const int err = n < 0 ? errno : EIO;
      // Held, and not taken: it goes, as a released lock does, and leaves
      // no empty .lock behind.
      unlink(path.c_str());
      return FromErrno("cannot write the lock", path, err);
    }
    fd_ = std::move(fd);
    path_ = path;
    return Done();
  }
}

void ChangeLock::Release() {
  if (!fd_.ok()) return;
  // Removed while held: a command waiting on this file then takes a new one.
  struct stat held, now;
  if (fstat(fd_.fd, &held) == 0 && stat(path_.c_str(), &now) == 0 && held.st_ino == now.st_ino &&
      held.st_dev == now.st_dev)
    unlink(path_.c_str());
  fd_.Reset();
}

}  // namespace setup
