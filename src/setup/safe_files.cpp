#include "setup/safe_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "LaunchSettings.h"
#include "setup/setup_paths.h"

namespace setup {
namespace {

// Closes a descriptor however the scope ends.
struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// text in a new temporary file in path's folder; its name, or "" (errno set).
std::string WriteTemp(const std::string& path, const std::string& text) {
  std::string name = Folder(path) + "/" + kTempPrefix + "XXXXXX";
  const int fd = mkostemp(&name[0], O_CLOEXEC);
  if (fd < 0) return {};
  bool ok = fchmod(fd, 0644) == 0;
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ok && fsync(fd) == 0;
  const int saved = errno;
  close(fd);
  if (!ok) {
    unlink(name.c_str());
    errno = saved;
    return {};
  }
  return name;
}

}  // namespace

const char kTempPrefix[] = ".vornhale-setup-";

bool MakeDirs(const std::string& path) {
  for (std::size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/')
      if (mkdir(path.substr(0, i).c_str(), 0755) != 0 && errno != EEXIST) return false;
  return true;
}

bool CreateFile(const std::string& path, const std::string& text) {
  const std::string temp = WriteTemp(path, text);
  if (temp.empty()) return false;
  // link() gives the name only when it is free, whoever else is at work.
  const bool ok = link(temp.c_str(), path.c_str()) == 0;
  const int saved = errno;
  unlink(temp.c_str());
  errno = saved;
  return ok;
}

bool ReplaceFile(const std::string& path, const std::string& text) {
  const std::string temp = WriteTemp(path, text);
  if (temp.empty()) return false;
  if (std::rename(temp.c_str(), path.c_str()) == 0) return true;
  const int saved = errno;
  unlink(temp.c_str());
  errno = saved;
  return false;
}

bool ReadFile(const std::string& path, std::string& text) {
  Fd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat st;
  if (fd.fd < 0 || fstat(fd.fd, &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  text.clear();
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > (1u << 20)) {
      errno = EFBIG;
      return false;
    }
  }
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
  {
    const int listing = dup(dir.fd);
    DIR* d = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!d) {
      if (listing >= 0) close(listing);
      return where + ": " + std::strerror(errno);
    }
    std::string foreign;
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      struct stat f;
      const bool known = fstatat(dir.fd, n.c_str(), &f, AT_SYMLINK_NOFOLLOW) == 0 &&
                         ((n == kLinkName && S_ISLNK(f.st_mode)) ||
                          (n == launch::kFileName && S_ISREG(f.st_mode)) ||
                          (n.compare(0, std::strlen(kTempPrefix), kTempPrefix) == 0 && S_ISREG(f.st_mode)) ||
                          (std::find(also_ours.begin(), also_ours.end(), n) != also_ours.end() &&
                           S_ISREG(f.st_mode)));
      if (!known) foreign = n;
      else ours.push_back(n);
    }
    closedir(d);
    if (!foreign.empty())
      return where + " holds \"" + foreign + "\", which vornhale-setup did not make: left as it is";
  }
  for (const std::string& n : ours)
    if (unlinkat(dir.fd, n.c_str(), 0) != 0 && errno != ENOENT) return where + "/" + n + ": " + std::strerror(errno);
  if (unlinkat(parent.fd, name.c_str(), AT_REMOVEDIR) != 0) return where + ": " + std::strerror(errno);
  return {};
}

HoldSignals::HoldSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, s);
  sigprocmask(SIG_BLOCK, &held, &saved_);
}

HoldSignals::~HoldSignals() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace setup
