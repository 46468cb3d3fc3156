#include "setup/model/readiness_report.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "core/conditions/LaunchConditions.h"
#include "core/settings/LaunchSettings.h"
#include "platform/posix/clock.h"
#include "platform/posix/read_file.h"
#include "platform/posix/signals.h"
#include "platform/posix/system_load.h"
#include "platform/readiness/judge.h"
#include "setup/model/splash_here.h"
#include "platform/readiness/window_process.h"

namespace setup {
namespace {

using plat::ConditionKind;

// As the program: a display that accepts the connection and never answers
// ends the wait after this long, saying so.
constexpr unsigned kAnswerSeconds = 10;
// How long the first answers (the bus's, the network monitor's) may take.
constexpr std::int64_t kFirstAnswerMs = 3000;

std::int64_t NowMs() { return posix::MonotonicMs(); }

// Another client's windows come and go as they will: a request on one that
// is gone is no fault of ours, and no error may end the report.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

bool Asks(const std::vector<plat::Condition>& conditions, ConditionKind kind) {
  for (const plat::Condition& c : conditions)
    if (c.kind == kind) return true;
  return false;
}

std::string Property(Display* dpy, Window w, Atom property, Atom type) {
  Atom got = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(dpy, w, property, 0, 1024, False, type, &got, &format, &n, &after, &data) == Success &&
      data && got == type && format == 8)
    out.assign(reinterpret_cast<char*>(data), n);
  if (data) XFree(data);
  return out;
}

// A process's command as a user knows it: its program's name.
std::string Command(long pid) {
  std::string text;
  const std::string dir = "/proc/" + std::to_string(pid);
  if (posix::ReadFile(dir + "/cmdline", text, 4096) && !text.empty()) {
    std::string first = text.substr(0, text.find('\0'));
    first = first.substr(first.find_last_of('/') + 1);
    if (!first.empty()) return first;
  }
  if (posix::ReadFile(dir + "/comm", text, 4096)) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  return "";
}

// Who owns a selection, as a user can tell: the program that runs it, or
// its window's name; never a bare window number.
std::string OwnerName(Display* dpy, Window w) {
  const long pid = readiness::WindowProcess(dpy, w);
  const std::string command = pid > 0 ? Command(pid) : "";
  if (!command.empty()) return command + " (process " + std::to_string(pid) + ")";
  std::string name = Property(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), XInternAtom(dpy, "UTF8_STRING", False));
  if (name.empty()) name = Property(dpy, w, XA_WM_NAME, XA_STRING);
  if (!name.empty()) return "the window \"" + name + "\"";
  XClassHint hint{nullptr, nullptr};
  if (XGetClassHint(dpy, w, &hint)) {
    if (hint.res_class) name = hint.res_class;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  if (!name.empty()) return "a window of class " + name;
  return "a window that gives no name and no process";
}

// The interface of a default route, as the kernel lists it (IPv4, then
// IPv6); "" when it lists none. Only to name it: whether the network is
// there is the judge's answer.
std::string DefaultRouteDevice() {
  std::string text;
  if (posix::ReadFile("/proc/net/route", text, 1 << 20)) {
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    for (std::size_t at = text.find('\n'); at != std::string::npos && at + 1 < text.size();) {
      const std::size_t end = text.find('\n', at + 1);
      char dev[64] = "", dest[16] = "", mask[16] = "";
      unsigned flags = 0;
      const std::string line = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
      if (std::sscanf(line.c_str(), "%63s %15s %*s %x %*s %*s %*s %15s", dev, dest, &flags, mask) == 4 &&
          std::string(dest) == "00000000" && std::string(mask) == "00000000" && (flags & 1))
        return dev;
      at = end;
    }
  }
  if (posix::ReadFile("/proc/net/ipv6_route", text, 1 << 20)) {
    // destination length source length next-hop metric refcnt use flags device
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      char dest[40] = "", len[4] = "", dev[64] = "";
      unsigned flags = 0;
      if (std::sscanf(text.substr(at, end - at).c_str(), "%39s %3s %*s %*s %*s %*s %*s %*s %x %63s", dest, len, &flags,
                      dev) == 4 &&
          std::string(dest) == std::string(32, '0') && std::string(len) == "00" && (flags & 1) && !(flags & 0x200))
        return dev;
      at = end + 1;
    }
  }
  return "";
}

// What check says of one condition, from what the judge saw.
std::string Verdict(const plat::Condition& c, const readiness::Seen& seen, Display* dpy, int screen,
                    std::int64_t ceiling) {
  const std::string screen_no = std::to_string(screen);
  const std::string at_ceiling = "opens at its ceiling (" + std::to_string(ceiling) + " s)";
  if (!seen.answered) return "not known: no answer within " + std::to_string(kFirstAnswerMs / 1000) + " s";
  // The kinds whose words need more than what the watch saw: the display,
  // the routes, a state that never changes.
  if (c.kind == ConditionKind::Tray) {
    if (seen.owner) return "held by " + OwnerName(dpy, seen.owner);
    if (seen.holds) return "held by a status-notifier host on the session bus";
    const std::string desktop = launch::TraylessDesktop(std::getenv("XDG_CURRENT_DESKTOP"));
    const std::string looked = dpy                       ? "no owner of _NET_SYSTEM_TRAY_S" + screen_no
                               : LookForSplash().wayland ? "on Wayland no X tray is looked at"
                                                         : "no X display";
    return "none now (" + looked + ", and no status-notifier host on the session bus" +
           (desktop.empty() ? "" : "; " + desktop + " shows no tray without an extension") + "): " + at_ceiling +
           " unless a tray appears";
  }
  if (c.kind == ConditionKind::Compositor) {
    if (seen.holds && !seen.owner) return "held: " + seen.detail;
    if (seen.owner) return "held by " + OwnerName(dpy, seen.owner);
    if (!dpy) return "never here (no X display to look at): " + at_ceiling;
    return "none now (no owner of _NET_WM_CM_S" + screen_no + ")";
  }
  if (c.kind == ConditionKind::Network && seen.holds) {
    const std::string dev = DefaultRouteDevice();
    if (!dev.empty()) return "held: a default route via " + dev;
  }
  if (c.kind == ConditionKind::Settled && seen.detail == "this system shows no load counters")
    return "never (" + seen.detail + ")";
  if (c.kind == ConditionKind::Turn && seen.detail.rfind("no queue", 0) == 0)
    return "held at once (" + seen.detail + ")";  // never waits
  // The rest as the kinds' table words it.
  const launch::ConditionWord& w = launch::WordsOf(c.kind);
  const char* words = seen.holds ? w.held : w.not_held;
  if (words) return launch::Filled(words, seen.detail);
  return seen.holds ? "held" : "none now";
}


void JudgeNow(const std::vector<plat::Condition>& conditions,
              const std::function<void(const readiness::Judge& judge, Display* dpy, int screen)>& seen) {
  // The program's own judge, on a display of our own where a condition
  // needs one. What was said so far is out before a display that never
  // answers can end us.
  Display* dpy = nullptr;
  // The program draws on a Wayland display first, and then looks at no X
  // display (nor does this, which would start Xwayland on demand).
  const bool wayland = LookForSplash().wayland;
  if (!wayland && (Asks(conditions, ConditionKind::Tray) || Asks(conditions, ConditionKind::Compositor))) {
    const char* name = XDisplayName(nullptr);
    std::fflush(stdout);
    posix::InstallEndAlarm();
    posix::EndAfter(kAnswerSeconds, 1,
                    std::string("vornhale-setup: display \"") + (name ? name : "") + "\" does not answer\n");
    // As the program: only a display the environment names.
    const char* named = std::getenv("DISPLAY");
    dpy = named && *named ? XOpenDisplay(nullptr) : nullptr;
    if (dpy) XSetErrorHandler(IgnoreXError);
  }
  const int screen = dpy ? DefaultScreen(dpy) : 0;
  {
    readiness::Judge judge(dpy, wayland);
    const std::int64_t start = NowMs();
    // Until every condition has its first answer (settled: a whole window
    // of load), as the program would see it; the display's answers bounded
    // all along.
    const std::int64_t end =
        start + kFirstAnswerMs + (Asks(conditions, ConditionKind::Settled) ? posix::kSettledWindowMs : 0);
    if (dpy)
      posix::EndAfter(kAnswerSeconds + static_cast<unsigned>((end - start) / 1000), 1,
                      std::string("vornhale-setup: display \"") + DisplayString(dpy) + "\" does not answer\n");
    judge.Watch(conditions, start);
    plat::Held held;
    for (;;) {
      // A client that changes a selection without pause cannot hold the
      // report: so many events a round, then the time is looked at.
      for (int n = 0; n < 64 && dpy && XPending(dpy); ++n) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        judge.XEvent(ev);
      }
      judge.Service(NowMs(), held);
      if (judge.Answered() || NowMs() >= end) break;
      std::vector<pollfd> fds;
      if (dpy) fds.push_back({ConnectionNumber(dpy), POLLIN, 0});
      std::int64_t wake = end;
      judge.WaitOn(fds, wake);
      // Events Xlib holds already are not on the socket for poll to see.
      const std::int64_t left =
          dpy && XQLength(dpy) > 0 ? 0 : std::max<std::int64_t>(0, std::min(wake, end) - NowMs());
      if (poll(fds.data(), fds.size(), static_cast<int>(left)) < 0)
        for (pollfd& p : fds) p.revents = 0;
      if (fds.size() > (dpy ? 1u : 0u)) judge.Polled(fds.data() + (dpy ? 1 : 0), fds.size() - (dpy ? 1 : 0));
    }
    seen(judge, dpy, screen);
  }
  if (dpy) XCloseDisplay(dpy);
  posix::CancelEnd();
}

}  // namespace

void ReadinessReport(const TIniFile& ini, std::int32_t delay,
                     const std::function<void(const char* label, const std::string& text)>& line) {
  std::vector<std::string> complaints;
  const launch::Readiness r = launch::ReadReadiness(ini, delay, complaints);
  for (const std::string& c : complaints) line("Note:", c);
  if (r.conditions.empty()) return;
  line("Then:", "waits until these hold: " + launch::ConditionList(r.conditions, ", "));
  JudgeNow(r.conditions, [&](const readiness::Judge& judge, Display* dpy, int screen) {
    for (std::size_t i = 0; i < r.conditions.size(); ++i)
      line("", launch::ConditionText(r.conditions[i]) + ": " +
                   Verdict(r.conditions[i], judge.Look(i), dpy, screen, r.max_delay));
  });
  line("Ceiling:", std::to_string(r.max_delay) + " s from the start, then opened anyway");
}

TrayHere TrayNow() {
  TrayHere t;
  JudgeNow({{ConditionKind::Tray, ""}}, [&](const readiness::Judge& judge, Display* dpy, int) {
    const readiness::Seen seen = judge.Look(0);
    t.display = dpy != nullptr;
    t.answered = seen.answered;
    t.x_tray = seen.owner != 0;
    t.host = seen.holds && !seen.owner;
  });
  return t;
}

std::string TraylessNow() {
  const std::string desktop = launch::TraylessDesktop(std::getenv("XDG_CURRENT_DESKTOP"));
  if (desktop.empty()) return "";
  const TrayHere t = TrayNow();
  // No answer: nothing known to say.
  return !t.answered || t.x_tray || t.host ? "" : desktop;
}

}  // namespace setup
