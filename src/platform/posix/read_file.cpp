/*
 * Reads a regular file into a string: ReadFile opens and checks it, ReadRest appends chunks up to
 * a bound, and ReadSome retries interrupted reads.
 */
#include "platform/posix/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/fd.h"

namespace posix {

ssize_t ReadSome(int fd, void* buf, std::size_t size) {
  for (;;) {
    const ssize_t n = read(fd, buf, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool ReadRest(int fd, std::string& text, std::size_t limit) {
  char buf[16384];
  for (;;) {
    const ssize_t n = ReadSome(fd, buf, sizeof buf);
    if (n < 0) return false;
    if (n == 0) return true;
    // The room left stops at zero even if text came in longer than limit; with limit 10 and 8
    // bytes held, a read of 5 appends 2 and fails.
    if (static_cast<std::size_t>(n) > limit - std::min(limit, text.size())) {
      text.append(buf, std::min(static_cast<std::size_t>(n), limit - std::min(limit, text.size())));
      errno = EFBIG;
      return false;
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
}

bool ReadFile(const std::string& path, std::string& text, std::size_t limit, int open_flags, struct stat* opened) {
  text.clear();
  const Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | open_flags));
  struct stat st {};
  if (!fd.ok() || fstat(fd.fd, &st) != 0) return false;
  // Filled before the type check, so callers can inspect it even after a false return; a failed
  // open leaves it untouched.
  if (opened) *opened = st;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  return ReadRest(fd.fd, text, limit);
}

}  // namespace posix
