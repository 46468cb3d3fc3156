#include "platform/posix/open_target.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/command_line.h"
#include "platform/posix/desktop_entry.h"

extern char** environ;

namespace posix {

const char kNoOpener[] = "the desktop's opener, xdg-open, is not installed";

namespace {

bool HasSuffixNoCase(const std::string& s, const char* suffix) {
  std::size_t n = std::char_traits<char>::length(suffix);
  if (s.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char c = s[s.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// A name handed to another program as an argument is never one of its
// options: only a relative name can begin with '-', and "./" keeps it.
std::string NotAnOption(const std::string& name) { return !name.empty() && name[0] == '-' ? "./" + name : name; }

// A name with a folder is taken as it is; a bare name is looked for in the
// current directory, then on PATH, as the shell does. exists and st are the
// result of stat on the name itself; st is filled for the path returned.
std::string Resolve(const std::string& file, bool exists, struct stat& st, int& err) {
  if (exists) return file.find('/') == std::string::npos ? "./" + file : NotAnOption(file);
  err = errno;
  if (file.find('/') != std::string::npos) return {};
  std::string found = FindOnPath(file);
  if (found.empty() || stat(found.c_str(), &st) != 0) {
    err = ENOENT;
    return {};
  }
  return found;
}

// What a shell would take for a script: no NUL in its first line, and not
// an object file of some other machine.
bool LooksLikeText(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char head[256];
  ssize_t n = read(fd, head, sizeof head);
  close(fd);
  if (n < 0) return false;
  std::string s(head, static_cast<std::size_t>(n));
  if (s.compare(0, 4, "\x7f" "ELF") == 0) return false;
  return s.substr(0, s.find('\n')).find('\0') == std::string::npos;
}

int Spawn(const std::string& program, bool search_path, const std::vector<std::string>& args,
          const std::string& directory, pid_t& pid) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  int rc = posix_spawn_file_actions_init(&actions);
  if (rc != 0) return rc;
  rc = posix_spawnattr_init(&attr);
  if (rc != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return rc;
  }
  // Nothing of ours beyond the standard streams reaches the target.
  rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (rc == 0 && !directory.empty()) rc = posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &none);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &all);
  // Its own session: the target outlives us and our terminal.
  if (rc == 0) rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (rc == 0)
    rc = search_path ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ)
                     : posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

OpenResult Finish(int rc, pid_t pid, bool helper) {
  OpenResult r;
  r.ok = rc == 0;
  r.error = rc;
  if (r.ok && helper) r.helper = pid;
  return r;
}

// The desktop's opener, which takes exactly one name.
OpenResult Opener(const std::string& name, const std::string& directory) {
  pid_t pid = 0;
  int rc = Spawn("xdg-open", true, {"xdg-open", NotAnOption(name)}, directory, pid);
  OpenResult r = Finish(rc, pid, true);
  r.opener = r.ok;
  if (rc == ENOENT) r.reason = kNoOpener;
  return r;
}

}  // namespace

bool LooksLikeUrl(const std::string& s) {
  std::size_t i = 0;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (s.empty() || !alpha(s[0])) return false;
  while (i < s.size() && (alpha(s[i]) || (s[i] >= '0' && s[i] <= '9') || s[i] == '+' ||
                          s[i] == '-' || s[i] == '.'))
    ++i;
  return i >= 2 && i < s.size() && s[i] == ':';
}

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t start = 0;;) {
    std::size_t end = dirs.find(':', start);
    std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (end == std::string::npos) return {};
    start = end + 1;
  }
}

OpenResult OpenTarget(const std::string& file, const std::string& params, const std::string& directory) {
  OpenResult result;
  if (file.empty()) {
    result.error = ENOENT;
    return result;
  }
  struct stat st;
  const bool exists = stat(file.c_str(), &st) == 0;
  if (!exists && LooksLikeUrl(file)) return Opener(file, directory);

  int err = 0;
  std::string path = Resolve(file, exists, st, err);
  if (path.empty()) {
    result.error = err;
    return result;
  }
  const bool regular = S_ISREG(st.st_mode);
  std::vector<std::string> args = SplitCommandLine(params);
  if (regular && HasSuffixNoCase(path, ".desktop")) return StartDesktopEntry(path, args, directory);

  const bool executable = regular && access(path.c_str(), X_OK) == 0;
  pid_t pid = 0;
  if (executable) {
    std::vector<std::string> argv{file};
    argv.insert(argv.end(), args.begin(), args.end());
    int rc = Spawn(path, false, argv, directory, pid);
    // A script without "#!": the shell runs it, as execvp would have.
    if (rc != ENOEXEC || !LooksLikeText(path)) return Finish(rc, pid, false);
  } else if (!(regular && (HasSuffixNoCase(path, ".bat") || HasSuffixNoCase(path, ".cmd")))) {
    // Documents, folders and the rest: the desktop's opener takes one name.
    return Opener(path, directory);
  }
  std::vector<std::string> argv{"sh", NotAnOption(path)};
  argv.insert(argv.end(), args.begin(), args.end());
  return Finish(Spawn("/bin/sh", false, argv, directory, pid), pid, false);
}

OpenPlan PlanOpen(const std::string& file, const std::string& params) {
  using Way = OpenPlan::Way;
  OpenPlan plan;
  auto opener = [&](const std::string& name) {
    plan.way = Way::kOpener;
    plan.executable = "xdg-open";
    plan.argv = {"xdg-open", NotAnOption(name)};
    return plan;
  };
  if (file.empty()) {
    plan.error = ENOENT;
    return plan;
  }
  struct stat st;
  const bool exists = stat(file.c_str(), &st) == 0;
  if (!exists && LooksLikeUrl(file)) {
    plan.path = file;
    return opener(file);
  }
  int err = 0;
  plan.path = Resolve(file, exists, st, err);
  if (plan.path.empty()) {
    plan.error = err;
    return plan;
  }
  const bool regular = S_ISREG(st.st_mode);
  std::vector<std::string> args = SplitCommandLine(params);
  if (regular && HasSuffixNoCase(plan.path, ".desktop")) {
    plan.way = Way::kDesktopEntry;
    plan.executable = plan.path;
    plan.argv = args;
    return plan;
  }
  if (regular && access(plan.path.c_str(), X_OK) == 0) {
    char head[4] = {};
    int fd = open(plan.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    ssize_t n = fd < 0 ? -1 : read(fd, head, sizeof head);
    if (fd >= 0) close(fd);
    const bool binary_or_interpreted =
        n >= 2 && (std::string(head, 2) == "#!" || (n == 4 && std::string(head, 4) == "\x7f" "ELF"));
    if (binary_or_interpreted || !LooksLikeText(plan.path)) {
      plan.way = Way::kProgram;
      plan.executable = plan.path;
      plan.argv = {file};
      plan.argv.insert(plan.argv.end(), args.begin(), args.end());
      if (!binary_or_interpreted) plan.error = ENOEXEC;
      return plan;
    }
    plan.way = Way::kShellScript;
  } else if (regular && (HasSuffixNoCase(plan.path, ".bat") || HasSuffixNoCase(plan.path, ".cmd"))) {
    plan.way = Way::kBatch;
  } else {
    return opener(plan.path);
  }
  plan.executable = "/bin/sh";
  plan.argv = {"sh", NotAnOption(plan.path)};
  plan.argv.insert(plan.argv.end(), args.begin(), args.end());
  return plan;
}

int HelperEndFd(pid_t helper) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, helper, 0));  // close-on-exec by itself
#else
  (void)helper;
  return -1;
#endif
}

std::string HelperVerdict(int status, int reason_fd) {
  std::string reason;
  if (reason_fd >= 0) {
    char buf[512];
    ssize_t n;
    while (reason.size() < 4096 && (n = read(reason_fd, buf, sizeof buf)) > 0) reason.append(buf, static_cast<std::size_t>(n));
    close(reason_fd);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '.')) reason.pop_back();
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (!reason.empty()) return reason;
  if (WIFSIGNALED(status)) return "the desktop's opener was killed";
  // xdg-open's exit codes.
  switch (WEXITSTATUS(status)) {
    case 1: return "the desktop's opener did not accept it";
    case 2: return "it was not found";
    case 3: return "no application is set up to open it";
    case 4: return "the application that opens it failed";
    default: return "the desktop's opener failed with status " + std::to_string(WEXITSTATUS(status));
  }
}

}  // namespace posix
