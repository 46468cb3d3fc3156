#include "setup/model/running.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/record/login_session.h"
#include "platform/posix/command_line.h"
#include "platform/posix/open_target.h"
#include "platform/posix/read_file.h"
#include "setup/model/entry_file.h"
#include "setup/model/records_view.h"

namespace setup {
namespace {

std::string Real(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return {};
  std::string out = real;
  std::free(real);
  return out;
}

// What the target's process is known by: the program it executes, or a
// script it runs (an interpreter's first argument), with the arguments it
// is given. One program serves many set-ups (python3 with a script, flatpak
// with an app, xterm with a title): only the same arguments are the same
// application.
struct Wanted {
  std::string executable, script;
  std::vector<std::string> args;
  // An entry's Exec: its fixed words in order among the process's (field
  // codes are expanded or dropped when it is started); else exactly these.
  bool words_in_order = false;
};

Wanted WantedOf(const SetupState& s) {
  Wanted w;
  const posix::OpenPlan plan = posix::PlanOpen(s.target, s.params);
  using Way = posix::OpenPlan::Way;
  switch (plan.way) {
    case Way::kProgram: {
      const std::string found = plan.executable.find('/') == std::string::npos ? posix::FindOnPath(plan.executable)
                                                                               : plan.executable;
      w.executable = Real(found);
      w.script = w.executable;  // a script with "#!": its interpreter runs it by name
      w.args.assign(plan.argv.begin() + (plan.argv.empty() ? 0 : 1), plan.argv.end());
      break;
    }
    case Way::kShellScript:
    case Way::kBatch:
      w.script = Real(plan.path);
      w.args = posix::SplitCommandLine(s.params);
      break;
    case Way::kDesktopEntry: {
      EntryFile e;
      if (e.Read(plan.path).ok()) {
        w.executable = Real(e.Program());
        w.args = e.FixedArguments();
        w.words_in_order = true;
      }
      break;
    }
    case Way::kOpener:  // a document: many may be open in one viewer
    case Way::kNotFound:
      break;
  }
  return w;
}

// The arguments of a process, "" each where unreadable.
std::vector<std::string> Arguments(const std::string& pid) {
  std::string text;
  std::vector<std::string> out;
  if (!posix::ReadFile("/proc/" + pid + "/cmdline", text, 65536)) return out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\0', at);
    out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

// Whether process pid shows on this desktop: the display and Wayland
// socket in its environment are ours (a copy on another display is no
// second icon here). Without either of ours, any.
bool OnThisDesktop(const std::string& pid) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && (!wayland || !*wayland)) return true;
  std::string env;
  if (!posix::ReadFile("/proc/" + pid + "/environ", env, 1 << 20)) return false;
  auto value = [&env](const std::string& name) -> std::string {
    const std::string key = name + "=";
    for (std::size_t at = 0; at < env.size();) {
      const std::size_t end = std::min(env.find('\0', at), env.size());
      if (env.compare(at, key.size(), key) == 0) return env.substr(at + key.size(), end - at - key.size());
      at = end + 1;
    }
    return {};
  };
  return (display && *display && value("DISPLAY") == display) ||
         (wayland && *wayland && value("WAYLAND_DISPLAY") == wayland);
}

// Whether a process's arguments after the program (or script) are the
// wanted ones.
bool SameArguments(const Wanted& w, const std::vector<std::string>& args, std::size_t from) {
  if (!w.words_in_order) return args.size() >= from && std::equal(args.begin() + from, args.end(), w.args.begin(), w.args.end());
  std::size_t at = from;
  for (const std::string& word : w.args) {
    while (at < args.size() && args[at] != word) ++at;
    if (at++ >= args.size()) return false;
  }
  return true;
}

}  // namespace

std::string AlreadyRunning(const Paths& p, const SetupState& s) {
  const std::vector<posix::Start> starts = AllStarts(p);
  if (const posix::Start* last = LatestOf(starts, s.files.name); last && ProgressOf(*last) == Progress::kWaiting)
    return "a start of it is on screen already (process " + std::to_string(last->launcher) + ", " +
           WaitingWords(*last, posix::WallClockMs()) + ")";
  if (!s.settings || s.target.empty()) return {};
  const Wanted w = WantedOf(s);
  if (w.executable.empty() && w.script.empty()) return {};
  DIR* d = opendir("/proc");
  if (!d) return {};
  std::string found;
  while (dirent* e = readdir(d)) {
    const std::string pid = e->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (std::atol(pid.c_str()) == static_cast<long>(getpid())) continue;
    struct stat st;
    if (stat(("/proc/" + pid).c_str(), &st) != 0 || st.st_uid != getuid()) continue;
    bool match = false;
    const std::vector<std::string> args = Arguments(pid);
    if (!w.executable.empty()) {
      char link[4096];
      const ssize_t n = readlink(("/proc/" + pid + "/exe").c_str(), link, sizeof link - 1);
      match = n > 0 && std::string(link, static_cast<std::size_t>(n)) == w.executable && SameArguments(w, args, 1);
    }
    if (!match && !w.script.empty()) {
      for (std::size_t i = 0; i < args.size() && i < 3 && !match; ++i)
        match = (args[i] == w.script || (args[i].find('/') != std::string::npos && Real(args[i]) == w.script)) &&
                SameArguments(w, args, i + 1);
    }
    if (match && OnThisDesktop(pid)) {
      found = "its target runs already (process " + pid + ", " + (w.executable.empty() ? w.script : w.executable) + ")";
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace setup
