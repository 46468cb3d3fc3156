#include "setup/safe_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "LaunchSettings.h"
#include "platform/posix/fd.h"
#include "platform/posix/read_file.h"
#include "setup/setup_paths.h"
#include <stdio.h>

namespace setup {
namespace {

using posix::Fd;

// "a" gives ".", "/a" gives "/", and "/x/a" gives "/x".
std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole string is the name.
std::string Base(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// text in a new temporary file in the folder dir, locked (LOCK_EX) for as
// long as the returned descriptor is open: remove takes only a temporary
// it can lock, one whose writer is gone. -1 (errno set) on failure.
int WriteTemp(int dir, std::string& name, const std::string& text) {
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    unsigned char r[6];
    if (getrandom(r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) return -1;
    name = kTempPrefix;
    for (unsigned char c : r) name += "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"[c % 64];
    fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd < 0) return -1;
  bool ok = flock(fd, LOCK_EX) == 0 && fchmod(fd, 0644) == 0;
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ok && fsync(fd) == 0;
  if (!ok) {
    const int saved = errno;
    unlinkat(dir, name.c_str(), 0);
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

// The folder of path, opened for the *At writers; -1 (errno set).
int OpenFolder(const std::string& path) {
  return open(Folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Sorts what the open set-up folder dir holds: the set-up's own files
// (the link to the program, the settings file, a temporary of ours, a
// regular file named in also_ours) go to ours; anything else is foreign
// (the last one met). False (errno set) when it cannot be listed.
bool ListSetupFolder(int dir, const std::vector<std::string>& also_ours, std::vector<std::string>& ours,
                     std::string& foreign) {
  const int listing = dup(dir);
  DIR* d = listing >= 0 ? fdopendir(listing) : nullptr;
  if (!d) {
    if (listing >= 0) close(listing);
    return false;
  }
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    struct stat f;
    const bool known = fstatat(dir, n.c_str(), &f, AT_SYMLINK_NOFOLLOW) == 0 &&
                       ((n == kLinkName && S_ISLNK(f.st_mode)) ||
                        (n == launch::kFileName && S_ISREG(f.st_mode)) ||
                        (n.compare(0, std::strlen(kTempPrefix), kTempPrefix) == 0 && S_ISREG(f.st_mode)) ||
                        (std::find(also_ours.begin(), also_ours.end(), n) != also_ours.end() &&
                         (S_ISREG(f.st_mode) || S_ISLNK(f.st_mode))));
    if (!known) foreign = n;
    else ours.push_back(n);
  }
  closedir(d);
  return true;
}

std::string HoldsForeign(const std::string& where, const std::string& foreign) {
  return where + " holds \"" + foreign + "\", which vornhale-setup did not make: left as it is";
}

}  // namespace

// Neither prefix begins the other, so a temporary file is not taken for a staging folder, nor the
// reverse.
const char kTempPrefix[] = ".vornhale-setup-";
const char kStagePrefix[] = ".vornhale-stage-";

bool IsStageName(const std::string& name) { return name.compare(0, std::strlen(kStagePrefix), kStagePrefix) == 0; }

int MakeStage(int setups, std::string& name) {
  // Shared with other makers, never with a sweep: a new folder is not
  // swept in the moment before its maker has locked it.
  Fd gate(openat(setups, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (gate.fd < 0 || flock(gate.fd, LOCK_SH) != 0) return -1;
  for (int tries = 0; tries < 100; ++tries) {
    unsigned char r[6];
    if (getrandom(r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) return -1;
    name = kStagePrefix;
    for (unsigned char c : r) name += "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"[c % 64];
    if (mkdirat(setups, name.c_str(), 0755) != 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    const int fd = openat(setups, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && flock(fd, LOCK_EX) == 0) return fd;
    const int saved = errno;
    if (fd >= 0) close(fd);
    unlinkat(setups, name.c_str(), AT_REMOVEDIR);
    errno = saved;
    return -1;
  }
  errno = EEXIST;
  return -1;
}

bool PublishStage(int setups, int stage, const std::string& stage_name, const std::string& name) {
  return fsync(stage) == 0 &&
         renameat2(setups, stage_name.c_str(), setups, name.c_str(), RENAME_NOREPLACE) == 0 && fsync(setups) == 0;
}

// Gives up silently where something cannot be removed. It goes one level deep: a folder inside the
// stage is not unlinked, and the stage then stays.
void DropStage(int setups, const std::string& stage_name) {
  Fd dir(openat(setups, stage_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.fd < 0) return;
  const int listing = dup(dir.fd);
  if (DIR* d = listing >= 0 ? fdopendir(listing) : nullptr) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) unlinkat(dir.fd, e->d_name, 0);
    closedir(d);
  } else if (listing >= 0) {
    close(listing);
  }
  unlinkat(setups, stage_name.c_str(), AT_REMOVEDIR);
}

int SweepStages(const std::string& setups) {
  Fd dir(open(setups.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.fd < 0 || flock(dir.fd, LOCK_EX) != 0) return 0;
  std::vector<std::string> stages;
  const int listing = dup(dir.fd);
  if (DIR* d = listing >= 0 ? fdopendir(listing) : nullptr) {
    while (dirent* e = readdir(d))
      if (IsStageName(e->d_name)) stages.push_back(e->d_name);
    closedir(d);
  } else if (listing >= 0) {
    close(listing);
  }
  int swept = 0;
  for (const std::string& s : stages) {
    Fd stage(openat(dir.fd, s.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // A staging folder still locked is being filled by a live command.
    if (stage.fd < 0 || flock(stage.fd, LOCK_EX | LOCK_NB) != 0) continue;
    DropStage(dir.fd, s);
    ++swept;
  }
  return swept;
}

bool MakeDirs(const std::string& path) {
  for (std::size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/')
      if (mkdir(path.substr(0, i).c_str(), 0755) != 0 && errno != EEXIST) return false;
  return true;
}

bool CreateFileAt(int dir, const std::string& name, const std::string& text) {
  std::string temp;
  Fd fd(WriteTemp(dir, temp, text));
  if (fd.fd < 0) return false;
  // link() gives the name only when it is free, whoever else is at work.
  const bool ok = linkat(dir, temp.c_str(), dir, name.c_str(), 0) == 0;
  const int saved = errno;
  unlinkat(dir, temp.c_str(), 0);
  errno = saved;
  return ok;
}

bool ReplaceFileAt(int dir, const std::string& name, const std::string& text) {
  std::string temp;
  Fd fd(WriteTemp(dir, temp, text));
  if (fd.fd < 0) return false;
  if (renameat(dir, temp.c_str(), dir, name.c_str()) == 0) return true;
  const int saved = errno;
  unlinkat(dir, temp.c_str(), 0);
  errno = saved;
  return false;
}

bool CreateFile(const std::string& path, const std::string& text) {
  Fd dir(OpenFolder(path));
  return dir.fd >= 0 && CreateFileAt(dir.fd, Base(path), text);
}

bool ReplaceFile(const std::string& path, const std::string& text) {
  Fd dir(OpenFolder(path));
  return dir.fd >= 0 && ReplaceFileAt(dir.fd, Base(path), text);
}

// The length must match too: the six is the number of characters RandomName adds, and the two have
// to change together.
bool IsOurTempName(const std::string& name) {
  const std::size_t prefix = std::strlen(kTempPrefix);
  return name.size() == prefix + 6 && name.compare(0, prefix, kTempPrefix) == 0;
}

int ClearLeftoverTemps(const std::string& folder) {
  Fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.fd < 0) return 0;
  const int listing = dup(dir.fd);
  DIR* d = listing >= 0 ? fdopendir(listing) : nullptr;
  if (!d) {
    if (listing >= 0) close(listing);
    return 0;
  }
  int cleared = 0;
  while (dirent* e = readdir(d)) {
    if (!IsOurTempName(e->d_name)) continue;
    Fd f(openat(dir.fd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    // A temporary still locked is being written by a live command.
    if (f.fd < 0 || fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        flock(f.fd, LOCK_EX | LOCK_NB) != 0)
      continue;
    if (unlinkat(dir.fd, e->d_name, 0) == 0) ++cleared;
  }
  closedir(d);
  return cleared;
}

bool ReadFile(const std::string& path, std::string& text) {
  return posix::ReadFile(path, text, kMaxReadBytes, O_NOFOLLOW);
}

std::string RemoveSetupFolder(const std::string& setups, const std::string& name, bool* absent,
                              const std::vector<std::string>& also_ours) {
  *absent = false;
  Fd parent(open(setups.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent.fd < 0) {
    if (errno != ENOENT) return setups + ": " + std::strerror(errno);
    *absent = true;
    return {};
  }
  struct stat st;
  if (fstatat(parent.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return name + ": " + std::strerror(errno);
    *absent = true;
    return {};
  }
  const std::string where = setups + "/" + name;
  if (!S_ISDIR(st.st_mode)) return where + " is not a folder (a link or a file in its place): left as it is";
  Fd dir(openat(parent.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.fd < 0) return where + ": " + std::strerror(errno);

  // First look at everything, then remove: a folder with anything else in
  // it is left whole.
  std::vector<std::string> ours;
  std::string foreign;
  if (!ListSetupFolder(dir.fd, also_ours, ours, foreign)) return where + ": " + std::strerror(errno);
  if (!foreign.empty()) return HoldsForeign(where, foreign);
  for (const std::string& n : ours)
    if (unlinkat(dir.fd, n.c_str(), 0) != 0 && errno != ENOENT) return where + "/" + n + ": " + std::strerror(errno);
  if (unlinkat(parent.fd, name.c_str(), AT_REMOVEDIR) != 0) return where + ": " + std::strerror(errno);
  return {};
}

std::string ForeignFileIn(const std::string& folder, const std::vector<std::string>& also_ours) {
  Fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  std::vector<std::string> ours;
  std::string foreign;
  if (dir.fd < 0 || !ListSetupFolder(dir.fd, also_ours, ours, foreign) || foreign.empty()) return {};
  return HoldsForeign(folder, foreign);
}

HoldSignals::HoldSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, s);
  sigprocmask(SIG_BLOCK, &held, &saved_);
}

int HoldSignals::Arrived() {
  sigset_t pending;
  sigpending(&pending);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    if (sigismember(&pending, s)) return s;
  return 0;
}

void HoldSignals::Honour(int s) {
  std::fflush(stdout);
  signal(s, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, s);
  sigprocmask(SIG_UNBLOCK, &one, nullptr);  // delivered here
  raise(s);
}

// Without Done(), a signal that waited acts inside this call unless the caller's own mask blocks
// it, so any undoing must be finished before the object goes.
HoldSignals::~HoldSignals() {
  // A whole change keeps them held: a signal now would only cut off the
  // report of what was done.
  if (!done_) sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace setup
