// The running executable's full path on Linux: the path it was executed
// through, so that a symbolic link counts as the program's place (as the
// Windows loader reports the path as started), once it is known to name the
// file that is really running: the one mapped at the main program's headers.
#include <elf.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/platform.h"
#include "platform/posix/path.h"
#include "platform/posix/read_file.h"

namespace {

// readlink does not say how long the answer is: grow until it fits.
std::string ProcSelfExe() {
  std::vector<char> buf(256);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

// The name execve was given (or the dynamic loader, when it was started in
// our place), made absolute against the current directory; the last part is
// not resolved.
std::string ExecutedPath() {
  const char* execfn = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (!execfn || !*execfn) return {};
  std::string path = execfn;
  if (path[0] == '/') return path;
  std::string cwd = posix::CurrentDirectory();
  if (cwd.empty()) return {};
  while (path.compare(0, 2, "./") == 0) path.erase(0, 2);
  return cwd + (cwd.back() == '/' ? "" : "/") + path;
}

// The main program's headers in memory, and whether it names an
// interpreter (the dynamic loader).
struct MainProgram {
  std::uintptr_t headers = 0;
  bool dynamic = false;
};

MainProgram FindMainProgram() {
  MainProgram main;
  // The first object listed is the main program.
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto* m = static_cast<MainProgram*>(data);
        m->headers = reinterpret_cast<std::uintptr_t>(info->dlpi_phdr);
        for (int i = 0; i < info->dlpi_phnum; ++i)
          if (info->dlpi_phdr[i].p_type == PT_INTERP) m->dynamic = true;
        return 1;
      },
      &main);
  return main;
}

// The file mapped at address, from /proc/self/maps: its device, inode and
// the name the kernel gives it. False without /proc.
struct MappedFile {
  dev_t dev = 0;
  ino_t ino = 0;
  std::string name;
};

bool FileMappedAt(std::uintptr_t address, MappedFile& file) {
  std::string maps;
  if (!posix::ReadFile("/proc/self/maps", maps)) return false;
  for (std::size_t at = 0; at < maps.size();) {
    std::size_t end = maps.find('\n', at);
    if (end == std::string::npos) end = maps.size();
    const std::string line = maps.substr(at, end - at);
    at = end + 1;
    unsigned long long start = 0, stop = 0, inode = 0;
    unsigned major_dev = 0, minor_dev = 0;
    int name_at = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx %*s %*s %x:%x %llu %n", &start, &stop, &major_dev, &minor_dev, &inode,
                    &name_at) < 5)
      continue;
    if (address < start || address >= stop) continue;
    file.dev = makedev(major_dev, minor_dev);
    file.ino = static_cast<ino_t>(inode);
    file.name = line.substr(static_cast<std::size_t>(name_at));
    return inode != 0;
  }
  return false;
}

bool IsFile(const std::string& path, const MappedFile& file) {
  struct stat st;
  return !path.empty() && path[0] == '/' && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         st.st_dev == file.dev && st.st_ino == file.ino;
}

// The kernel writes a line break in a name as \012.
std::string Unescaped(std::string name) {
  for (std::size_t at; (at = name.find("\\012")) != std::string::npos;) name.replace(at, 4, "\n");
  return name;
}

}  // namespace

namespace plat {

std::string ModuleFileName() {
  const std::string executed = ExecutedPath();
  const MainProgram main = FindMainProgram();
  MappedFile own;
  if (main.headers && FileMappedAt(main.headers, own)) {
    // The name we were started through, if it is us; else the kernel's names
    // for us (started from a descriptor, or through the dynamic loader).
    for (const std::string& name : {executed, ProcSelfExe(), Unescaped(own.name), own.name})
      if (IsFile(name, own)) return name;
    // Replaced while starting (an upgrade): the folder is still ours.
    const std::string deleted = " (deleted)";
    if (own.name.size() > deleted.size() && text::EndsWith(own.name, deleted))
      return own.name.substr(0, own.name.size() - deleted.size());
    return {};
  }
  // Without /proc the executed name is all there is; but when the kernel
  // started the dynamic loader in our place (no loader was mapped for us),
  // that name may be the loader's.
  if (main.dynamic && getauxval(AT_BASE) == 0) return {};
  struct stat st;
  if (!executed.empty() && stat(executed.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return executed;
  return {};
}

}  // namespace plat
