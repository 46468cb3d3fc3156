// check NAME|FOLDER: what the program will do with a folder's settings
// file, found by the program's own reader, rules and opener: the delay and
// why, the target and how it is opened, the exact arguments, and why it
// would fail.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "core/settings/LaunchSettings.h"
#include "base/text.h"
#include "platform/posix/child.h"
#include "setup/model/readiness_report.h"
#include "forms/IniFiles.h"
#include "forms/SysUtils.h"
#include "platform/posix/command_line.h"
#include "platform/posix/desktop_entry.h"
#include "platform/posix/open_target.h"
#include "setup/model/entry_file.h"
#include "setup/commands/report.h"
#include "setup/model/setup_files.h"
#include "setup/model/setup_state.h"
#include "setup/model/records_view.h"
#include "setup/model/splash_here.h"
#include "platform/posix/glib_watch.h"
#include "setup/commands/verbs.h"
#include "setup/model/setup_names.h"
#include "setup/model/records_view.h"
#include "core/record/login_session.h"

namespace setup {
namespace {

using Way = posix::OpenPlan::Way;

// The first line a command prints, or "" (not installed, failed, silent).
std::string FirstLine(const std::vector<std::string>& args) {
  std::string text;
  if (!posix::ProgramOutput(args, text)) return {};
  text = text.substr(0, text.find('\n'));
  return text.substr(0, text.find(';'));  // "text/plain; charset=..." is text/plain
}

struct Report {
  std::vector<std::string> failures;
  // Every value escaped: a name or parameter cannot draw on the terminal.
  void Line(const char* label, const std::string& text) { std::printf("%-10s %s\n", label, Printable(text, false).c_str()); }
  void More(const std::string& text) { std::printf("%-10s %s\n", "", Printable(text, false).c_str()); }
  void Fails(const std::string& why) { failures.push_back(why); }
};

void ExplainDelay(const TIniFile& ini, Report& r) {
  const std::string raw = ini.ReadString(launch::kSection, launch::kDelayKey, "");
  const bool present = !(raw.empty() && ini.ReadString(launch::kSection, launch::kDelayKey, "?") == "?");
  const std::int32_t delay = launch::ReadDelay(ini);
  std::int32_t parsed = 0;
  std::string why;
  if (!present)
    why = "Delay is not set, so the default";
  else if (!TryStrToInt(raw, parsed))
    why = "Delay=" + text::ShellQuoted(raw) + " is not a whole number, so the default";
  else
    why = "Delay=" + raw;
  const std::uint32_t ms = launch::IntervalMs(delay);
  std::string wait = std::to_string(delay) + " s";
  if (ms == 0 && !launch::ParseConditions(ini.ReadString(launch::kSection, launch::kWaitForKey, ""), nullptr).empty()) {
    r.Line("Delay:", wait + " (" + why + "): no fixed wait, only the conditions below");
    return;
  }
  if (ms == 0) {
    r.Line("Delay:", wait + " (" + why + ")");
    r.More("a wait of 0 ms arms nothing: the window stays until it is closed, nothing is opened");
    r.Fails("the delay arms no timer");
    return;
  }
  if (delay < launch::kMinDelay || delay > launch::kMaxDelay) {
    // The interval is the delay times 1000 in 32-bit milliseconds.
    char days[32];
    std::snprintf(days, sizeof days, "%.1f", ms / 86400000.0);
    r.Line("Delay:", why + ": the interval wraps to " + std::to_string(ms) + " ms, about " + days + " days");
    return;
  }
  r.Line("Delay:", wait + " (" + why + ")");
}

void ExplainEntry(const posix::OpenPlan& plan, Report& r);

void ExplainOpener(const posix::OpenPlan& plan, const std::string& params, Report& r) {
  const bool url = plan.path.find('/') != 0 && posix::LooksLikeUrl(plan.path);
  std::string type;
  if (url)
    type = "x-scheme-handler/" + plan.path.substr(0, plan.path.find(':'));
  else
    type = FirstLine({"xdg-mime", "query", "filetype", plan.path});
  struct stat st;
  const bool folder = !url && stat(plan.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  r.Line("Opened as:", std::string(url ? "a URL" : folder ? "a folder" : "a document") +
                           ", by the desktop's opener, xdg-open");
  if (posix::FindOnPath("xdg-open").empty()) {
    r.Fails(posix::kNoOpener);
    return;
  }
  if (type.empty()) type = folder ? "inode/directory" : "";
  const std::string handler = type.empty() ? "" : FirstLine({"xdg-mime", "query", "default", type});
  if (!handler.empty())
    r.Line("Handler:", handler + " (for " + type + ")");
  else {
    r.Line("Handler:", "none set up" + (type.empty() ? std::string() : " for " + type));
    r.Fails("no application is set up to open it");
  }
  if (!posix::SplitCommandLine(params).empty())
    r.More("the parameters are not passed: the opener takes only the target");
}

void ExplainEntry(const posix::OpenPlan& plan, Report& r) {
  // Read within bounds first: the program's own checks below read it whole.
  EntryFile f;
  if (Status s = f.Read(plan.path); !s.ok()) {
    r.Line("Opened as:", "a desktop entry");
    r.Fails("the desktop entry " + plan.path + " cannot be used: " + s.text);
    return;
  }
  const std::string type = f.String("Type");
  if (type == "Link") {
    r.Line("Opened as:", "a link entry: its URL " + text::ShellQuoted(f.String("URL")) + " goes to xdg-open");
  } else if (type == "Application") {
    r.Line("Opened as:", "a desktop entry, started by GLib as a session starts it");
    r.Line("Command:", "Exec=" + f.Value("Exec") + (f.Bool("DBusActivatable") ? "  (or over D-Bus)" : ""));
    if (!plan.argv.empty()) r.More("its %f %F %u %U field codes get the files below");
  } else {
    r.Line("Opened as:", "a desktop entry");
  }
  // The very checks the program makes before it starts the entry.
  if (std::string why = posix::WhyEntryWillNotStart(plan.path, plan.argv); !why.empty()) r.Fails(why);
}

// The folder to check: a set-up's by name, else the folder named.
bool FolderOf(const Paths& p, const std::string& arg, std::string& folder) {
  struct stat st;
  if (arg.find('/') == std::string::npos && arg != "." && arg != ".." && !p.Setups().empty() &&
      stat(FilesOf(p, arg).folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    folder = FilesOf(p, arg).folder;
    return true;
  }
  if (stat(arg.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // As the program names it: its real folder.
  char* real = realpath(arg.c_str(), nullptr);
  if (!real) return false;
  folder = real;
  std::free(real);
  return true;
}

// A set-up's own state: whether a session will start it at all, once, and
// delayed.
void ExplainLogIn(const Paths& p, const std::string& name, Report& r) {
  const SetupState s = Inspect(p, name);
  if (!s.look.record_error.empty())
    r.Fails(s.look.record_error + " (remove " + name + " gives back what it can without it)");
  if (!s.entry) {
    r.Fails("no entry starts the set-up at log-in" +
            std::string(s.adopted ? " (vornhale-setup adopt " + name + " puts it right)"
                                  : " (remove it and add it again)"));
  } else if (s.hidden) {
    r.Fails("the set-up is disabled: nothing starts it at log-in (vornhale-setup enable " + name + ")");
  } else if (!s.not_here.empty()) {
    r.Fails("a log-in here will not start it: " + s.not_here);
  }
  for (const std::string& fault : s.health.faults) r.Fails(fault);
  // A stale copy is still what is opened: said, and judged below as it is.
  if (!s.health.stale.empty()) r.Line("Note:", s.health.stale);
  // A start of it on screen now says where it is.
  const std::vector<posix::Start> starts = AllStarts(p);
  if (const posix::Start* last = LatestOf(starts, name); last && ProgressOf(*last) == Progress::kWaiting) {
    const std::string words = WaitingWords(*last, posix::WallClockMs());
    r.Line("Now:", words.compare(0, 8, "waiting ") == 0 ? "it is waiting now " + words.substr(8) : "it is now " + words);
  }
  for (const std::string& w : s.lost_afters)
    r.Line("Note:", "after:" + w + " names no set-up (removed?): it never holds, so the target opens at "
                    "the ceiling");
}

// What the observer can see of the target in this session, which is when
// after:NAME holds on it and what log and timeline show as ready.
void ExplainSeen(const SplashHere& here, Report& r) {
  const bool display = here.none.empty(), x = display && !here.wayland;
  std::vector<std::string> kinds;
  if (x) kinds.push_back("its first X window");
  // On Wayland the observer looks at no X display (that would start
  // Xwayland), only at the compositor's list of windows, where it keeps one.
  if (display && here.wayland && here.toplevels)
    kinds.push_back(std::string("its first native Wayland window (the compositor's list of windows, ") +
                    (std::getenv("SWAYSOCK") ? "by the process sway names for it)" : "by its app id)"));
  std::string icons;
  if (x) icons = "an XEmbed icon in an X tray";
  if (posix::SessionBusKnown()) icons += std::string(icons.empty() ? "" : " or ") + "a status-notifier item on the session bus";
  if (!icons.empty()) kinds.push_back("its first tray icon (" + icons + ")");
  std::string text;
  for (const std::string& k : kinds) text += (text.empty() ? "" : ", or ") + k;
  if (text.empty())
    r.Line("Ready at:", "when it ends, or after its first minute (no display and no session bus to see it on)");
  else
    r.Line("Ready at:", text + "; else when it ends, or after its first minute");
}

// An XEmbed-only tray app under a tray that shows status-notifier items
// only: its icon never shows. Whether an app has an XEmbed icon cannot be
// known before it runs (a binary's libraries or its entry do not tell); its
// last start tells: an XEmbed icon, or nothing seen for a whole minute.
void ExplainTrayKind(const Paths& p, const std::string& name, Report& r) {
  const std::vector<posix::Start> starts = AllStarts(p);
  const posix::Start* last = LatestOf(starts, name);
  if (!last || !last->observed) return;
  const bool xembed = last->tray_kind == "xembed";
  // Alive for its whole first minute and never seen (one that ended is no tray app).
  const bool unseen = last->SeenAs().empty() && !last->ended;
  if (!xembed && !unseen) return;
  const TrayHere tray = TrayNow();
  if (tray.x_tray || !tray.host) return;
  r.Line("Note:", std::string("its last start ") +
                      (xembed ? "showed an XEmbed tray icon" : "showed no window and no status-notifier item in its "
                                                               "first minute") +
                      "; this session's tray is a status-notifier host with no X tray, which shows no XEmbed icon" +
                      (xembed ? "" : ": if it is a tray app, its icon will not show"));
}

}  // namespace

int Check(const Context& c, const Args& a) {
  std::string folder;
  if (!FolderOf(c.paths, a[0], folder))
    return Say(kRefused, "there is no set-up or folder named \"" + a[0] + "\"" +
                             DidYouMean(LookUpSetup(c.paths, a[0]).near));
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::string settings = folder + "/" + launch::kFileName;
  Report r;
  // A set-up's: what a session will really do with it.
  const bool set_up = a[0].find('/') == std::string::npos && folder == FilesOf(c.paths, a[0]).folder;
  if (set_up) ExplainLogIn(c.paths, a[0], r);
  std::string splash;
  SplashHere here;
  bool splash_known = false;
  struct stat st;
  r.Line("Settings:", settings + (stat(settings.c_str(), &st) == 0 ? "" : " (none: every setting is its default)"));
  const std::string link = folder + "/" + kLinkName;
  if (lstat(link.c_str(), &st) == 0 && access(link.c_str(), X_OK) != 0) {
    r.Line("Program:", link + " leads nowhere (the program was removed?)");
    r.Fails("the program itself is missing: nothing starts");
  }
  try {
    TIniFile ini(settings);
    ExplainDelay(ini, r);
    // Said before the conditions: without a display some cannot be judged.
    here = LookForSplash();
    splash = here.none;
    splash_known = true;
    if (!splash.empty())
      r.Line("Splash:", "none here: " + splash + "; the program waits and opens the target all the same");
    ReadinessReport(ini, launch::ReadDelay(ini), [&r](const char* label, const std::string& text) { r.Line(label, text); });
    const std::string target = launch::ReadTarget(ini, folder + "/");
    const std::string params = launch::ReadParams(ini);
    r.Line("Target:", text::ShellQuoted(target));
    if (!target.empty() && target[0] != '/' && !posix::LooksLikeUrl(target))
      r.More("a relative name: looked for in the current folder when it runs (at log-in, usually your home)");
    const posix::OpenPlan plan = posix::PlanOpen(target, params);
    switch (plan.way) {
      case Way::kNotFound:
        r.Line("Opened as:", "nothing: it cannot be found");
        r.Fails(target.empty() ? "the target is empty" : std::strerror(plan.error));
        break;
      case Way::kProgram:
        r.Line("Opened as:", "a program, started directly");
        if (plan.error) r.Fails(std::strerror(plan.error));
        break;
      case Way::kShellScript:
        r.Line("Opened as:", "a script without a #! line, run by /bin/sh");
        break;
      case Way::kBatch:
        r.Line("Opened as:", "a .bat/.cmd file, run as commands by /bin/sh");
        break;
      case Way::kDesktopEntry:
        ExplainEntry(plan, r);
        break;
      case Way::kOpener:
        ExplainOpener(plan, params, r);
        break;
    }
    if (plan.way != Way::kNotFound) {
      r.Line(plan.way == Way::kDesktopEntry ? "Files:" : "Runs:",
             plan.way == Way::kDesktopEntry ? std::to_string(plan.argv.size()) + " given to the entry"
                                            : plan.executable);
      for (std::size_t i = 0; i < plan.argv.size(); ++i)
        r.More("[" + std::to_string(i) + "] " + text::ShellQuoted(plan.argv[i]));
    }
  } catch (const std::exception& e) {
    r.Fails(std::string("the settings file cannot be read: ") + e.what());
  }
  if (splash_known) ExplainSeen(here, r);
  if (set_up) ExplainTrayKind(c.paths, a[0], r);
  if (r.failures.empty()) {
    r.Line("Result:", "it will be opened");
    return 0;
  }
  for (const std::string& why : r.failures) r.Line("Result:", "it will fail: " + why);
  return kFailed;
}

}  // namespace setup
