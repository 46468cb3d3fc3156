#include "setup/change/folder_trust.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/xdg/setup_paths.h"

namespace setup {
namespace {

std::string Parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

std::string Trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string Real(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Why the folder st (at path) can be changed by someone else, or "".
std::string Untrusted(const std::string& path, const struct stat& st, uid_t user, bool own_folder) {
  if (st.st_uid != user && st.st_uid != 0)
    return "the folder " + path + " belongs to another user (uid " + std::to_string(st.st_uid) +
           "), who could change what starts at your log-in";
  const bool others_write = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if (others_write && (own_folder || !(st.st_mode & S_ISVTX)))
    return "the folder " + path + " can be written by other users (mode " +
           [&] {
             char m[8];
             std::snprintf(m, sizeof m, "%04o", static_cast<unsigned>(st.st_mode & 07777));
             return std::string(m);
           }() +
           "), who could change what starts at your log-in: chmod go-w it";
  return {};
}

// Walks from start up to home (or its real path), else to the folder
// below /. own is the folder vornhale-setup writes in itself, which may not
// be sticky-and-shared: others could add entries to it.
std::string Walk(const std::string& start, const std::string& own, const std::string& home,
                 const std::string& real_home, uid_t user, int depth) {
  std::string p = Trimmed(start);
  for (;;) {
    if (p == "/") return {};
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) return "cannot look at " + p + ": " + std::strerror(errno);
    } else if (S_ISLNK(st.st_mode)) {
      // What the link leads to counts, and so does the folder holding it.
      if (depth > 8) return p + ": too many links";
      std::string real = Real(p);
      if (real.empty()) {
        // A link to nothing yet: where it leads, once something is made there.
        char to[PATH_MAX];
        const ssize_t n = readlink(p.c_str(), to, sizeof to - 1);
        if (n <= 0) return "cannot follow the link " + p + ": " + std::strerror(errno);
        real.assign(to, static_cast<std::size_t>(n));
        if (real[0] != '/') real = Parent(p) + "/" + real;
      }
      if (std::string why = Walk(real, p == own ? real : std::string(), home, real_home, user, depth + 1);
          !why.empty())
        return why;
    } else if (std::string why = Untrusted(p, st, user, p == own); !why.empty()) {
      return why;
    }
    if (p == home || p == real_home) return {};
    p = Parent(p);
  }
}

}  // namespace

Status HomeProblem(const Paths& p) {
  if (p.home.empty()) return Failed("HOME is not set");
  if (p.home[0] != '/') return Failed("HOME is not an absolute path (\"" + p.home + "\")");
  return Done();
}

Status CheckFolderChain(const std::string& path, const std::string& home, uid_t user) {
  const std::string h = Trimmed(home);
  const std::string why = Walk(path, Trimmed(path), h, Real(h), user, 0);
  return why.empty() ? Done() : Failed(why);
}

Status FoldersReady(const Paths& p) {
  if (p.Setups().empty() || p.Autostart().empty()) {
    const Status home = HomeProblem(p);
    return home.ok() ? Failed("the set-ups or the autostart folder cannot be known") : home;
  }
  // Without a home (both folders named by XDG variables) every folder up to / counts.
  const std::string home = HomeProblem(p).ok() ? p.home : "/";
  for (const std::string& dir : {p.Setups(), p.Autostart()})
    if (Status s = CheckFolderChain(dir, home, geteuid()); !s.ok()) return s;
  return Done();
}

}  // namespace setup
