#include "core/record/record_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/xdg/base_dirs.h"
#include "platform/posix/fd.h"

namespace posix {
namespace {

// How long a writer tries for the rotation's lock before it appends to the
// full file anyway: the lock is held only for one rename.
constexpr int kLockTries = 100;  // of 1 ms each

std::string Why(const std::string& what, const std::string& path) { return what + " " + path + ": " + std::strerror(errno); }

// Makes path and its missing parents (0700, as the XDG rules ask for the
// state folder) and opens it. A folder that is not ours is refused; one
// others may read is made private.
std::string OpenFolder(const std::string& path, Fd& dir) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return Why("cannot make", part);
    if (slash == std::string::npos) break;
  }
  dir.Reset(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.ok()) return Why("cannot open", path);
  struct stat st;
  if (fstat(dir.fd, &st) != 0) return Why("cannot read", path);
  if (st.st_uid != geteuid()) return path + " belongs to another user";
  if ((st.st_mode & 077) != 0 && fchmod(dir.fd, 0700) != 0) return Why("cannot make private", path);
  return "";
}

std::string OpenFile(int dir, const std::string& folder, Fd& file, struct stat& st) {
  const std::string path = folder + "/" + kRecordFile;
  // Without blocking: a FIFO in the file's place must not hold the run.
  file.Reset(openat(dir, kRecordFile, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                    0600));
  if (!file.ok()) return Why("cannot open", path);
  if (fstat(file.fd, &st) != 0) return Why("cannot read", path);
  if (!S_ISREG(st.st_mode)) return path + " is not a file";
  if (st.st_uid != geteuid()) return path + " belongs to another user";
  if ((st.st_mode & 077) != 0 && fchmod(file.fd, 0600) != 0) return Why("cannot make private", path);
  return "";
}

bool TakeLock(int dir) {
  for (int i = 0; i < kLockTries; ++i) {
    if (flock(dir, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    const timespec ms{0, 1000000};
    nanosleep(&ms, nullptr);
  }
  return false;
}

// The full file becomes the older one, unless another writer has rotated it
// already: only the file still under the name, and still full, is moved.
// Writers that opened it before keep appending to it under its new name.
void Rotate(int dir, const struct stat& opened) {
  if (!TakeLock(dir)) return;
  struct stat now;
  if (fstatat(dir, kRecordFile, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == opened.st_ino &&
      now.st_dev == opened.st_dev && static_cast<std::size_t>(now.st_size) >= kRotateAt)
    renameat(dir, kRecordFile, dir, kOlderRecordFile);
  flock(dir, LOCK_UN);
}

}  // namespace

std::string RecordFolder() { return xdg::RecordFolder(xdg::StateHome()); }

std::string PrepareRecordFolder(const std::string& folder) {
  Fd dir;
  return folder.empty() ? "no folder for the record of starts" : OpenFolder(folder, dir);
}

std::string AppendRecord(const std::string& folder, const std::string& line) {
  if (folder.empty()) return "no folder for the record of starts (neither XDG_STATE_HOME nor HOME is set)";
  if (line.size() + 1 > kMaxLine) return "a record line is too long";
  Fd dir;
  if (std::string why = OpenFolder(folder, dir); !why.empty()) return why;
  Fd file;
  struct stat st;
  if (std::string why = OpenFile(dir.fd, folder, file, st); !why.empty()) return why;
  if (static_cast<std::size_t>(st.st_size) >= kRotateAt) {
    Rotate(dir.fd, st);
    if (std::string why = OpenFile(dir.fd, folder, file, st); !why.empty()) return why;
  }
  const std::string out = line + "\n";
  ssize_t n;
  while ((n = write(file.fd, out.data(), out.size())) < 0 && errno == EINTR) {
  }
  if (n < 0) return Why("cannot write", folder + "/" + kRecordFile);
  if (static_cast<std::size_t>(n) != out.size()) return "the disk holding " + folder + " is full";
  return "";
}

}  // namespace posix
