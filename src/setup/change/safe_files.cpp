#include "setup/change/safe_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/posix/read_file.h"

namespace setup {
namespace {

using posix::Fd;

std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string Base(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// prefix and six random characters of a file name.
bool RandomName(const char* prefix, std::string& name) {
  unsigned char r[6];
  if (getrandom(r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) return false;
  name = prefix;
  for (unsigned char c : r) name += "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"[c % 64];
  return true;
}

bool WriteAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// text in a new file in the folder dir with mode, whole and synced, and
// given the name name only when it is free (link() never replaces). The
// file is made without a name (O_TMPFILE) where the system can, so no one
// can open it while it is written; else under a temporary name of mode
// 0600, which goes again whatever happens.
bool WriteNamed(int dir, const std::string& name, const std::string& text, mode_t mode) {
  Fd fd(openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (fd.ok()) {
    if (!WriteAll(fd.fd, text) || fchmod(fd.fd, mode) != 0 || fsync(fd.fd) != 0) return false;
    const std::string self = "/proc/self/fd/" + std::to_string(fd.fd);
    if (linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    // Without /proc the file cannot get its name: a temporary name instead.
    if (errno != ENOENT) return false;
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return false;
  }
  std::string temp;
  fd.Reset();
  for (int tries = 0; !fd.ok(); ++tries) {
    if (tries >= 100 || !RandomName(kTempPrefix, temp)) return false;
    fd.Reset(openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.ok() && errno != EEXIST) return false;
  }
  const bool ok = WriteAll(fd.fd, text) && fchmod(fd.fd, mode) == 0 && fsync(fd.fd) == 0 &&
                  linkat(dir, temp.c_str(), dir, name.c_str(), 0) == 0;
  const int saved = errno;
  unlinkat(dir, temp.c_str(), 0);
  errno = saved;
  return ok;
}

// Sorts what the open set-up folder dir holds: files named in own and
// temporaries of ours go to ours; the first other one is foreign. False
// (errno set) when it cannot be listed.
bool ListFolder(int dir, const std::vector<OwnFile>& own, std::vector<std::string>& ours, std::string& foreign) {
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
    bool known = fstatat(dir, n.c_str(), &f, AT_SYMLINK_NOFOLLOW) == 0 && IsOurTempName(n) && S_ISREG(f.st_mode);
    for (const OwnFile& o : own)
      known = known || (o.name == n && ((o.file && S_ISREG(f.st_mode)) || (o.link && S_ISLNK(f.st_mode))));
    if (!known && foreign.empty()) foreign = n;
    if (known) ours.push_back(n);
  }
  closedir(d);
  return true;
}

Status HoldsForeign(const std::string& where, const std::string& foreign) {
  return Failed(where + " holds \"" + foreign + "\", which vornhale-setup did not make: left as it is");
}

const int kHeld[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t HeldSet() {
  sigset_t held;
  sigemptyset(&held);
  for (int s : kHeld) sigaddset(&held, s);
  return held;
}

}  // namespace

Status SyncedNameIn(const std::string& path) {
  Fd dir(open(Folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.ok()) return DoneInDoubt(path + " is in place, but its folder cannot be opened to sync it (" +
                                    std::strerror(errno) + ")");
  return SyncedName(dir.fd, path);
}

Status SyncedName(int dir, const std::string& shown) {
  if (fsync(dir) == 0) return Done();
  return DoneInDoubt(shown + " is in place, but the system could not confirm it is on disk (" +
                     std::strerror(errno) + "): check it after the next start of the machine");
}

const char kTempPrefix[] = ".vornhale-setup-";
const char kStagePrefix[] = ".vornhale-stage-";

Status MakePrivateFolders(const std::string& path) {
  for (std::size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/')
      if (mkdir(path.substr(0, i).c_str(), 0700) != 0 && errno != EEXIST)
        return FromErrno("cannot make", path.substr(0, i));
  return Done();
}

Status OpenFolder(const std::string& path, posix::Fd& dir) {
  // A final link is followed: the folders vornhale-setup writes in are
  // links in dotfiles homes (GNU stow's ~/.config/autostart), and
  // FoldersReady has checked what each leads to and the folders holding it,
  // so no other user can swap it.
  dir.Reset(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return dir.ok() ? Done() : FromErrno("cannot open", path);
}

Status CreateFileAt(int dir, const std::string& name, const std::string& text, mode_t mode, const std::string& shown,
                    bool* taken, bool sync_name) {
  if (WriteNamed(dir, name, text, mode)) return sync_name ? SyncedName(dir, shown) : Done();
  if (taken) *taken = errno == EEXIST;
  return FromErrno("cannot write", shown);
}

Status ReplaceFileAt(int dir, const std::string& name, const std::string& text, mode_t mode,
                     const std::string& shown) {
  std::string temp;
  bool written = false;
  for (int tries = 0; !written && tries < 100; ++tries) {
    if (!RandomName(kTempPrefix, temp)) return FromErrno("cannot write", shown);
    written = WriteNamed(dir, temp, text, mode);
    if (!written && errno != EEXIST) return FromErrno("cannot write", shown);
  }
  if (!written) return FromErrno("cannot write", shown);
  if (renameat(dir, temp.c_str(), dir, name.c_str()) == 0) return SyncedName(dir, shown);
  const int saved = errno;
  unlinkat(dir, temp.c_str(), 0);
  return FromErrno("cannot write", shown, saved);
}

Status CreateFile(const std::string& path, const std::string& text, mode_t mode, bool* taken) {
  Fd dir;
  if (Status s = OpenFolder(Folder(path), dir); !s.ok()) return s;
  return CreateFileAt(dir.fd, Base(path), text, mode, path, taken);
}

Status ReplaceFile(const std::string& path, const std::string& text, mode_t mode) {
  Fd dir;
  if (Status s = OpenFolder(Folder(path), dir); !s.ok()) return s;
  return ReplaceFileAt(dir.fd, Base(path), text, mode, path);
}

bool IsOurTempName(const std::string& name) {
  const std::size_t prefix = std::strlen(kTempPrefix);
  return name.size() == prefix + 6 && name.compare(0, prefix, kTempPrefix) == 0;
}

std::string FreeTempName(const std::string& folder) {
  std::string name;
  for (int tries = 0; tries < 100 && RandomName(kTempPrefix, name); ++tries) {
    struct stat st;
    if (lstat((folder + "/" + name).c_str(), &st) != 0 && errno == ENOENT) return folder + "/" + name;
  }
  return {};
}

int ClearLeftoverTemps(const std::string& folder, bool follow_link) {
  Fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | (follow_link ? 0 : O_NOFOLLOW) | O_CLOEXEC));
  if (dir.fd < 0) return 0;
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
    struct stat st;
    if (fstatat(dir.fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != geteuid()) continue;
    // Only our own regular files and links: a link is a user's link entry
    // set aside while it was replaced, and kept under its own name as well.
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
    if (unlinkat(dir.fd, e->d_name, 0) == 0) ++cleared;
  }
  closedir(d);
  return cleared;
}

Status ReadFile(const std::string& path, std::string& text, bool follow_link) {
  if (posix::ReadFile(path, text, kMaxReadBytes, follow_link ? 0 : O_NOFOLLOW)) return Done();
  if (errno == EINVAL) return Failed("cannot read " + path + ": it is not a regular file");
  return FromErrno("cannot read", path);
}

Status OnlyOwnFiles(const std::string& folder, const std::vector<OwnFile>& own) {
  Fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  std::vector<std::string> ours;
  std::string foreign;
  if (dir.fd < 0 || !ListFolder(dir.fd, own, ours, foreign) || foreign.empty()) return Done();
  return HoldsForeign(folder, foreign);
}

Status RemoveOwnFolder(const std::string& setups, const std::string& name, const std::vector<OwnFile>& own,
                       bool* absent) {
  *absent = false;
  const std::string where = setups + "/" + name;
  Fd parent(open(setups.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent.fd < 0) {
    if (errno != ENOENT) return FromErrno("cannot open", setups);
    *absent = true;
    return Done();
  }
  struct stat st;
  if (fstatat(parent.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return FromErrno("cannot look at", where);
    *absent = true;
    return Done();
  }
  if (!S_ISDIR(st.st_mode)) return Failed(where + " is not a folder (a link or a file in its place): left as it is");
  Fd dir(openat(parent.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.fd < 0) return FromErrno("cannot open", where);
  // First look at everything, then remove: a folder with anything else in
  // it is left whole.
  std::vector<std::string> ours;
  std::string foreign;
  if (!ListFolder(dir.fd, own, ours, foreign)) return FromErrno("cannot list", where);
  if (!foreign.empty()) return HoldsForeign(where, foreign);
  for (const std::string& n : ours)
    if (unlinkat(dir.fd, n.c_str(), 0) != 0 && errno != ENOENT) return FromErrno("cannot remove", where + "/" + n);
  if (unlinkat(parent.fd, name.c_str(), AT_REMOVEDIR) != 0) return FromErrno("cannot remove", where);
  return Done();
}

bool IsStageName(const std::string& name) { return name.compare(0, std::strlen(kStagePrefix), kStagePrefix) == 0; }

Status MakeStage(int setups, std::string& name, posix::Fd& stage) {
  for (int tries = 0; tries < 100; ++tries) {
    if (!RandomName(kStagePrefix, name)) break;
    if (mkdirat(setups, name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      break;
    }
    stage.Reset(openat(setups, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (stage.ok()) return Done();
    const int saved = errno;
    unlinkat(setups, name.c_str(), AT_REMOVEDIR);
    errno = saved;
    break;
  }
  const int saved = errno;
  name.clear();
  return Failed(std::string("cannot make a folder in the set-ups folder: ") + std::strerror(saved));
}

Status PublishStage(int setups, int stage, const std::string& stage_name, const std::string& name,
                    const std::string& shown, bool* taken, bool* renamed) {
  *taken = *renamed = false;
  if (fsync(stage) != 0) return FromErrno("cannot make", shown);
  if (renameat2(setups, stage_name.c_str(), setups, name.c_str(), RENAME_NOREPLACE) != 0) {
    *taken = errno == EEXIST || errno == ENOTEMPTY;
    return FromErrno("cannot make", shown);
  }
  *renamed = true;
  return SyncedName(setups, shown);
}

Status ExchangeStage(int setups, int stage, const std::string& stage_name, const std::string& name,
                     const std::string& shown, bool* exchanged) {
  *exchanged = false;
  if (fsync(stage) != 0 || renameat2(setups, stage_name.c_str(), setups, name.c_str(), RENAME_EXCHANGE) != 0)
    return FromErrno("cannot replace", shown);
  *exchanged = true;
  return SyncedName(setups, shown);
}

Status StageAway(int setups, const std::string& name, std::string& aside, const std::string& shown) {
  for (int tries = 0; tries < 100 && RandomName(kStagePrefix, aside); ++tries) {
    if (renameat2(setups, name.c_str(), setups, aside.c_str(), RENAME_NOREPLACE) == 0) return Done();
    if (errno != EEXIST) break;
  }
  const int err = errno;
  aside.clear();
  return FromErrno("cannot remove", shown, err);
}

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
  Fd dir;
  if (!OpenFolder(setups, dir).ok()) return 0;
  if (dir.fd < 0) return 0;
  std::vector<std::string> stages;
  const int listing = dup(dir.fd);
  if (DIR* d = listing >= 0 ? fdopendir(listing) : nullptr) {
    while (dirent* e = readdir(d))
      if (IsStageName(e->d_name)) stages.push_back(e->d_name);
    closedir(d);
  } else if (listing >= 0) {
    close(listing);
  }
  for (const std::string& s : stages) DropStage(dir.fd, s);
  return static_cast<int>(stages.size());
}

HoldSignals::HoldSignals() {
  const sigset_t held = HeldSet();
  sigprocmask(SIG_BLOCK, &held, &saved_);
}

int HoldSignals::Arrived() {
  sigset_t pending;
  sigpending(&pending);
  for (int s : kHeld)
    if (sigismember(&pending, s)) return s;
  return 0;
}

int HoldSignals::Await(int ms) {
  const sigset_t held = HeldSet();
  const timespec wait{ms / 1000, (ms % 1000) * 1000000L};
  const int s = sigtimedwait(&held, nullptr, &wait);
  return s > 0 ? s : 0;
}

void HoldSignals::Honour(int s) {
  std::fflush(stdout);
  signal(s, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, s);
  raise(s);  // pending: delivered once unblocked
  sigprocmask(SIG_UNBLOCK, &one, nullptr);
  _exit(128 + s);  // only if the signal was ignored by default
}

HoldSignals::~HoldSignals() {
  // A whole change keeps them held: a signal now would only cut off the
  // report of what was done.
  if (!done_) sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace setup
