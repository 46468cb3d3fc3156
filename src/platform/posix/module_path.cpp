// The running executable's full path on Linux: the path it was executed
// through, so that a symbolic link counts as the program's place (as the
// Windows loader reports the path as started). /proc is only a fallback.
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

// readlink and getcwd do not say how long the answer is: grow until it fits.
std::string ProcSelfExe() {
  std::vector<char> buf(256);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

std::string CurrentDirectory() {
  std::vector<char> buf(4096);
  for (;;) {
    if (getcwd(buf.data(), buf.size())) return buf.data();
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
}

// The name execve was given, made absolute against the current directory;
// the last part is not resolved.
std::string ExecutedPath() {
  const char* execfn = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (!execfn || !*execfn) return {};
  std::string path = execfn;
  if (path[0] == '/') return path;
  std::string cwd = CurrentDirectory();
  if (cwd.empty()) return {};
  while (path.compare(0, 2, "./") == 0) path.erase(0, 2);
  return cwd + (cwd.back() == '/' ? "" : "/") + path;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

namespace plat {

std::string ModuleFileName() {
  std::string executed = ExecutedPath();
  struct stat via_name, via_proc;
  const bool name_ok = !executed.empty() && stat(executed.c_str(), &via_name) == 0 && S_ISREG(via_name.st_mode);
  const bool proc_ok = stat("/proc/self/exe", &via_proc) == 0;
  // Started through the dynamic loader or from a descriptor, the executed
  // name is not this program: then /proc says which file we are.
  if (name_ok && (!proc_ok || SameFile(via_name, via_proc))) return executed;
  if (proc_ok) return ProcSelfExe();
  return {};
}

}  // namespace plat
