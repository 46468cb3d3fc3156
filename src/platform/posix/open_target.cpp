#include "platform/posix/open_target.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/posix/child.h"
#include "platform/posix/command_line.h"
#include "platform/posix/desktop_entry.h"
#include "platform/posix/fd.h"


namespace posix {

const char kNoOpener[] = "the desktop's opener, xdg-open, is not installed";

namespace {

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
  const Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.ok()) return false;
  char head[256];
  const ssize_t n = read(fd.fd, head, sizeof head);
  if (n < 0) return false;
  std::string s(head, static_cast<std::size_t>(n));
  if (s.compare(0, 4, "\x7f" "ELF") == 0) return false;
  return s.substr(0, s.find('\n')).find('\0') == std::string::npos;
}

// Runs program (a path, never looked up) with args as a target; 0 or the
// errno that kept it from starting.
int Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& directory,
          pid_t& pid) {
  ChildSetup setup;
  setup.directory = directory;
  return StartProgram(setup, program, args, pid);
}

OpenResult Finish(int rc, pid_t pid, bool helper) {
  OpenResult r;
  r.ok = rc == 0;
  r.error = rc;
  if (r.ok) r.pid = pid;
  if (r.ok && helper) r.helper = pid;
  return r;
}

// The desktop's opener, which takes exactly one name: argv is
// {"xdg-open", name}.
OpenResult Opener(const std::vector<std::string>& argv, const std::string& directory) {
  std::string opener = FindOnPath(argv[0]);
  pid_t pid = 0;
  int rc = opener.empty() ? ENOENT : Spawn(opener, argv, directory, pid);
  OpenResult r = Finish(rc, pid, true);
  r.opener = r.ok;
  if (rc == ENOENT) r.reason = kNoOpener;
  return r;
}

// /bin/sh's arguments to run the file at path with args.
std::vector<std::string> ShellArgv(const std::string& path, std::vector<std::string>::const_iterator args,
                                   std::vector<std::string>::const_iterator end) {
  std::vector<std::string> argv{"sh", NotAnOption(path)};
  argv.insert(argv.end(), args, end);
  return argv;
}

// How file opens, from what the file system says of it: the one decision
// that OpenTarget acts on and PlanOpen tells. Every executable is kProgram
// here: whether the system will run it is known only by trying, which
// OpenTarget does (PlanOpen guesses it from the file's first bytes).
OpenPlan Decide(const std::string& file, const std::string& params) {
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
  const std::vector<std::string> args = SplitCommandLine(params);
  if (regular && text::EndsWithNoCase(plan.path, ".desktop")) {
    plan.way = Way::kDesktopEntry;
    plan.executable = plan.path;
    plan.argv = args;
  } else if (regular && access(plan.path.c_str(), X_OK) == 0) {
    plan.way = Way::kProgram;
    plan.executable = plan.path;
    plan.argv = {file};
    plan.argv.insert(plan.argv.end(), args.begin(), args.end());
  } else if (regular && (text::EndsWithNoCase(plan.path, ".bat") || text::EndsWithNoCase(plan.path, ".cmd"))) {
    plan.way = Way::kBatch;
    plan.executable = "/bin/sh";
    plan.argv = ShellArgv(plan.path, args.begin(), args.end());
  } else {
    // Documents, folders and the rest: the desktop's opener takes one name.
    return opener(plan.path);
  }
  return plan;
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
  using Way = OpenPlan::Way;
  const OpenPlan plan = Decide(file, params);
  pid_t pid = 0;
  switch (plan.way) {
    case Way::kNotFound:
      break;
    case Way::kOpener:
      return Opener(plan.argv, directory);
    case Way::kDesktopEntry:
      return StartDesktopEntry(plan.path, plan.argv, directory);
    case Way::kProgram: {
      const int rc = Spawn(plan.executable, plan.argv, directory, pid);
      // A script without "#!": the shell runs it, as execvp would have.
      if (rc != ENOEXEC || !LooksLikeText(plan.path)) return Finish(rc, pid, false);
      const std::vector<std::string> sh = ShellArgv(plan.path, plan.argv.begin() + 1, plan.argv.end());
      return Finish(Spawn("/bin/sh", sh, directory, pid), pid, false);
    }
    case Way::kShellScript:
    case Way::kBatch:
      return Finish(Spawn(plan.executable, plan.argv, directory, pid), pid, false);
  }
  OpenResult result;
  result.error = plan.error;
  return result;
}

OpenPlan PlanOpen(const std::string& file, const std::string& params) {
  OpenPlan plan = Decide(file, params);
  if (plan.way != OpenPlan::Way::kProgram) return plan;
  // What trying would show, told from the first bytes: a binary or a #!
  // script runs; other text is run by /bin/sh; anything else is refused.
  char head[4] = {};
  const ssize_t n = [&] {
    const Fd fd(open(plan.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    return fd.ok() ? read(fd.fd, head, sizeof head) : -1;
  }();
  const bool binary_or_interpreted =
      n >= 2 && (std::string(head, 2) == "#!" || (n == 4 && std::string(head, 4) == "\x7f" "ELF"));
  if (binary_or_interpreted) return plan;
  if (!LooksLikeText(plan.path)) {
    plan.error = ENOEXEC;
    return plan;
  }
  plan.way = OpenPlan::Way::kShellScript;
  plan.executable = "/bin/sh";
  plan.argv = ShellArgv(plan.path, plan.argv.begin() + 1, plan.argv.end());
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

void HelperReport::Take(std::string_view bytes) {
  for (char c : bytes) {
    // The markers come before any words.
    if (at_start_ && c == kStartedByte) {
      started_ = true;
    } else if (at_start_ && c == kOpenerByte) {
      opener_ = true;
    } else {
      at_start_ = false;
      if (reason_.size() < kKeep) reason_.push_back(c);
      else ++dropped_;
    }
  }
}

bool HelperReport::Drain(int fd) {
  char buf[4096];
  // A bounded share each time, so that a helper that never stops writing
  // cannot keep the caller from its other work.
  for (int reads = 0; reads < 64; ++reads) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      Take(std::string_view(buf, static_cast<std::size_t>(n)));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }
  return true;
}

std::string HelperReport::Reason() const {
  std::string reason = reason_;
  if (dropped_ > 0) {
    // Cut where a character begins, and say that it was cut.
    std::size_t lead = reason.size();
    while (lead > 0 && (static_cast<unsigned char>(reason[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead > 0) {
      const unsigned char c = static_cast<unsigned char>(reason[lead - 1]);
      const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (reason.size() - (lead - 1) < length) reason.resize(lead - 1);
    }
    reason += "...";
    return reason;
  }
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '.')) reason.pop_back();
  return reason;
}

std::string HelperReport::Ended(int status) const {
  if (started_ || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) return {};
  std::string reason = Reason();
  if (!reason.empty()) return reason;
  const bool starter = reports_start_ && !opener_;
  if (WIFSIGNALED(status))
    return starter ? "the starter of the desktop entry was killed" : "the desktop's opener was killed";
  if (starter) return "the starter of the desktop entry failed with status " + std::to_string(WEXITSTATUS(status));
  // xdg-open's exit codes.
  switch (WEXITSTATUS(status)) {
    case 1: return "the desktop's opener did not accept it";
    case 2: return "it was not found";
    case 3: return "no application is set up to open it";
    case 4: return "the application that opens it failed";
    default: return "the desktop's opener failed with status " + std::to_string(WEXITSTATUS(status));
  }
}

std::string HelperReport::Unfinished() const {
  if (!MustStopAtBound() || started_) return {};
  return "its application had not started after " + std::to_string(kHelperVerdictMs / 1000) +
         " seconds (GLib was still waiting, perhaps for a session bus that does not answer), so it was stopped";
}

}  // namespace posix
