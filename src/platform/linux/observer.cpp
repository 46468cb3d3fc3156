#include "platform/linux/observer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <set>
#include <vector>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "platform/linux/sway_tree.h"
#include "platform/posix/child.h"
#include "platform/posix/fd.h"
#include "platform/posix/library.h"
#include "platform/wayland/toplevels.h"
#include "platform/readiness/window_process.h"
#include "platform/posix/process_family.h"
#include "platform/posix/start_settling.h"
#include "platform/posix/tray_items.h"
#include "core/record/record_line.h"
#include "core/record/record_store.h"

namespace lnx {
namespace {

// The processes of the family watched for their end at once; a larger
// family is looked at again when one of these ends.
constexpr std::size_t kWatchedMembers = 16;
// While a turn is held, the family is sampled once a second; every this
// many samples the whole of /proc is read for new members.
constexpr unsigned kFullLookEvery = 3;

struct Observer {
  pid_t target = 0;
  std::int64_t deadline = 0;
  posix::RunIdentity id;
  posix::TargetReport report;
  Display* dpy = nullptr;
  Atom net_wm_pid = 0, xembed_info = 0;
  posix::GlibWatch tray_items;  // the status-notifier items on the session bus
  // The X-Resource extension's client ids, loaded when first needed.
  std::set<Window> mapped;  // top-level windows seen mapped, not yet ours
  std::map<long, posix::Fd> watched;  // pid -> its pidfd
  std::map<long, posix::ProcessInfo> seen;  // each member as last seen
  std::set<long> alive;  // the members alive at the last look
  // On Wayland: the compositor's toplevels, and the target as it was
  // asked to open (its names are app ids its window may carry).
  std::unique_ptr<wl::Toplevels> toplevels;
  bool toplevels_done = false;  // let go of once it is no longer at work
  // The app ids the compositor has described since the last look: judged
  // together, with one look at the compositor's views and at the family,
  // so that a desktop of many windows costs one look, not one per window.
  std::set<std::string> new_toplevels;
  std::string file;
  // The turn in the start-up queue, held until the start is ready,
  // settled, ended or capped (-1: none held, or given back).
  int turn = -1;
  posix::StartSettling settling{0};
  unsigned samples = 0;
};

Observer* the = nullptr;  // for the display's end

int PidFd(long pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// Looks at the family again: what each member has cost, and which to
// watch for their end. False when none is left.
bool LookAtFamily(Observer& o) {
  const std::vector<posix::ProcessInfo> family = posix::Family(posix::ReadProcesses(), o.target);
  for (const posix::ProcessInfo& p : family) o.seen[p.pid] = p;
  for (auto it = o.watched.begin(); it != o.watched.end();) {
    pollfd fd{it->second.fd, POLLIN, 0};
    it = poll(&fd, 1, 0) == 1 ? o.watched.erase(it) : std::next(it);
  }
  o.alive.clear();
  for (const posix::ProcessInfo& p : family) {
    if (p.ended) continue;
    o.alive.insert(p.pid);
    if (o.watched.size() >= kWatchedMembers || o.watched.count(p.pid)) continue;
    posix::Fd fd(PidFd(p.pid));
    if (fd.ok()) o.watched.emplace(p.pid, std::move(fd));
  }
  return !o.alive.empty();
}

void WriteLine(Observer& o, const char* kind) { posix::AppendRecord(o.id.folder, posix::TargetLine(o.id, kind, o.report)); }

// Looks again at the members alive at the last look only: their cost now,
// and whether any is left.
bool LookAtMembers(Observer& o) {
  const std::vector<posix::ProcessInfo> now = posix::ReadMembers(o.alive);
  std::set<long> alive;
  for (const posix::ProcessInfo& p : now) {
    o.seen[p.pid] = p;
    if (!p.ended) alive.insert(p.pid);
  }
  o.alive = alive;
  return !o.alive.empty() || LookAtFamily(o);
}

// What the family has cost so far: each member's own figures, those
// waited for counted in their parent's.
void FamilyCost(const Observer& o, std::int64_t& cpu, std::int64_t& io, bool& io_known) {
  cpu = io = 0;
  io_known = false;
  for (const auto& [pid, p] : o.seen) {
    // A member that has ended and whose parent is of the family was (as a
    // rule) waited for: its cost is in its parent's figures already.
    if (!o.alive.count(pid) && o.seen.count(p.ppid)) continue;
    cpu += p.cpu_ms;
    if (p.io_bytes >= 0) {
      io += p.io_bytes;
      io_known = true;
    }
  }
}

// Gives the turn back. told: a line that follows at once says it (the
// first window's or tray icon's, the last); else a line of its own does,
// so that the record shows it while the watch goes on.
void FreeTurn(Observer& o, const char* why, bool told = false) {
  if (o.turn < 0 || !why) return;
  close(o.turn);  // the last descriptor of it: the kernel frees the lock, the waiting launchers wake
  o.turn = -1;
  o.report.turn_freed = posix::MonotonicMs();
  o.report.turn_freed_by = why;
  if (!told) WriteLine(o, posix::kTurnLine);
}

// Whether the turn is due back now: ready, ended, capped, or settled by a
// sample taken when due.
void LookAtTurn(Observer& o, std::int64_t now) {
  if (o.turn < 0) return;
  const bool ready = o.report.window || o.report.tray_icon;
  bool settled = false;
  if (!ready && !o.report.ended && now >= o.settling.NextSample()) {
    // The whole of /proc (a few hundred processes) every few samples, for
    // members new since; between, the members known.
    if (++o.samples % kFullLookEvery == 1 ? !LookAtFamily(o) : !LookAtMembers(o)) o.report.ended = now;
    std::int64_t cpu = 0, io = 0;
    bool io_known = false;
    FamilyCost(o, cpu, io, io_known);
    o.settling.Sample(now, cpu, io_known ? io : 0);
    settled = o.settling.Settled();
  }
  FreeTurn(o, posix::TurnFreedBy(ready, o.report.ended.has_value(), settled, now >= o.settling.Cap()));
}

void StopWatchingWindows(Observer& o) {
  posix::StopGlibWatch(o.tray_items);
  o.toplevels_done = true;  // it may be telling us right now
  if (!o.dpy) return;
  XCloseDisplay(o.dpy);
  o.dpy = nullptr;
}

// The target can be seen, as a window or a tray icon: said at once (an
// after:NAME waits for it), and nothing more is looked for.
void Seen(Observer& o, const char* kind) {
  // Ready: the turn goes back with this line.
  FreeTurn(o, std::string(kind) == posix::kTrayIconLine ? "tray_icon" : "window", true);
  WriteLine(o, kind);
  StopWatchingWindows(o);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Base(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The names the target's window may carry as its app id, in lower case: a
// desktop entry's id and StartupWMClass, else the target's file name, and
// the executables of the family now (a launcher script's child included).
std::vector<std::string> TargetNames(const Observer& o) {
  std::vector<std::string> names;
  const std::string base = Base(o.file);
  constexpr std::size_t kDesktop = sizeof ".desktop" - 1;
  if (base.size() > kDesktop && base.compare(base.size() - kDesktop, kDesktop, ".desktop") == 0) {
    names.push_back(base.substr(0, base.size() - kDesktop));
    if (const posix::Gio* g = posix::LoadGio()) {
      void* kf = g->key_file_new();
      if (g->key_file_load_from_file(kf, o.file.c_str(), 0, nullptr)) {
        if (char* wm = g->key_file_get_string(kf, "Desktop Entry", "StartupWMClass", nullptr)) {
          names.push_back(wm);
          g->free(wm);
        }
      }
      g->key_file_free(kf);
    }
  } else if (!base.empty()) {
    names.push_back(base);
  }
  for (const posix::ProcessInfo& p : posix::Family(posix::ReadProcesses(), o.target)) {
    char exe[4096];
    const ssize_t n = readlink(("/proc/" + std::to_string(p.pid) + "/exe").c_str(), exe, sizeof exe - 1);
    if (n > 0) names.push_back(Base(std::string(exe, static_cast<std::size_t>(n))));
  }
  for (std::string& n : names) n = Lower(n);
  return names;
}

// Whether a toplevel with app_id is the target's: by the pid of its view
// where the compositor tells it (sway's IPC), else by its app id against
// the target's names, whole or as the last part of a reversed domain name
// (org.gnome.TextEditor: texteditor).
// A look at the desktop for judging a batch of toplevels: each part made
// when first needed, once.
struct Look {
  const std::vector<SwayView>* views = nullptr;  // sway's; null: it tells none
  std::optional<std::set<long>> family;
  std::optional<std::vector<std::string>> names;  // TargetNames
};

bool TargetsToplevel(const Observer& o, const std::string& app_id, Look& look) {
  if (look.views) {
    bool named = false;
    for (const SwayView& v : *look.views) {
      if (v.app_id != app_id) continue;
      named = true;
      if (v.pid <= 0) continue;
      if (!look.family) {
        look.family.emplace();
        for (const posix::ProcessInfo& p : posix::Family(posix::ReadProcesses(), o.target)) look.family->insert(p.pid);
      }
      if (look.family->count(v.pid)) return true;
    }
    if (named) return false;  // its processes are known: none is the target's
  }
  if (app_id.empty()) return false;
  const std::string id = Lower(app_id);
  const std::size_t dot = id.rfind('.');
  const std::string last = dot == std::string::npos ? id : id.substr(dot + 1);
  if (!look.names) look.names = TargetNames(o);
  const std::vector<std::string>& names = *look.names;
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n == id || n == last; });
}

// The toplevels the compositor has described since the last look: the
// target's first window, if one of them is the target's.
void ConsiderToplevels(Observer& o) {
  std::set<std::string> ids;
  ids.swap(o.new_toplevels);
  if (ids.empty() || o.report.window || o.report.tray_icon) return;
  std::vector<SwayView> views;
  Look look;
  if (SwayViews(views)) look.views = &views;
  for (const std::string& app_id : ids) {
    if (!TargetsToplevel(o, app_id, look)) continue;
    o.report.window = posix::MonotonicMs();
    o.report.window_kind = posix::kWaylandWindowLine;
    Seen(o, posix::kWaylandWindowLine);
    return;
  }
}

// A window an XEmbed tray icon is drawn in: it says so itself.
bool IsXEmbedIcon(Observer& o, Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  const bool has = XGetWindowProperty(o.dpy, w, o.xembed_info, 0, 2, False, AnyPropertyType, &type, &format, &n,
                                      &after, &data) == Success && type != None;
  if (data) XFree(data);
  return has;
}

// A top-level window shown: the target's first, if its client is of the family.
void Consider(Observer& o, Window w) {
  const long pid = readiness::WindowProcess(o.dpy, w);
  if (pid <= 0 || !posix::InFamily(pid, o.target)) return;
  if (IsXEmbedIcon(o, w)) {
    o.report.tray_icon = posix::MonotonicMs();
    o.report.tray_kind = "xembed";
    Seen(o, posix::kTrayIconLine);
    return;
  }
  o.report.window = posix::MonotonicMs();
  Seen(o, "window");
}

// Status-notifier items registered, by the process of each: the target's
// first tray icon, if one is of the family.
void ConsiderItems(Observer& o) {
  std::vector<pid_t> pids;
  if (!posix::ReadTrayItemWatch(o.tray_items, pids)) posix::StopGlibWatch(o.tray_items);
  for (pid_t pid : pids) {
    if (!posix::InFamily(pid, o.target)) continue;
    o.report.tray_icon = posix::MonotonicMs();
    o.report.tray_kind = "status_notifier";
    Seen(o, posix::kTrayIconLine);
    return;
  }
}

void Follow(Observer& o, Window w) {
  XSelectInput(o.dpy, w, StructureNotifyMask | PropertyChangeMask);
}

// Whether w is mapped now (in a frame not yet shown counts): asked after
// following it, so that a map that came before is seen here and one after
// it comes as an event.
bool Mapped(Observer& o, Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(o.dpy, w, &a) && a.map_state != IsUnmapped && a.c_class == InputOutput;
}

// A top-level window (or a window manager's frame) was mapped: it, or the
// client in it, may be the target's, mapped before we followed it.
void ConsiderWithClients(Observer& o, Window top) {
  std::vector<Window> candidates{top};
  Window r, p, *inner = nullptr;
  unsigned m = 0;
  if (XQueryTree(o.dpy, top, &r, &p, &inner, &m) && inner) {
    candidates.insert(candidates.end(), inner, inner + m);
    XFree(inner);
  }
  for (Window w : candidates) {
    if (!o.dpy) return;
    if (!o.mapped.count(w) && Mapped(o, w)) {
      o.mapped.insert(w);
      Consider(o, w);
    }
  }
}

// The windows there already: the target may have been quicker than we.
void LookAtWindows(Observer& o) {
  Window root = DefaultRootWindow(o.dpy), parent, *top = nullptr;
  unsigned n = 0;
  if (!XQueryTree(o.dpy, root, &root, &parent, &top, &n)) return;
  std::vector<Window> candidates(top, top + n);
  if (top) XFree(top);
  // A window manager's frames hold the clients one level down.
  for (std::size_t i = 0, frames = candidates.size(); i < frames; ++i) {
    Window* inner = nullptr;
    unsigned m = 0;
    Window r, p;
    if (XQueryTree(o.dpy, candidates[i], &r, &p, &inner, &m) && inner) {
      candidates.insert(candidates.end(), inner, inner + m);
      XFree(inner);
    }
  }
  for (Window w : candidates) {
    if (!o.dpy) return;
    Follow(o, w);
    if (Mapped(o, w)) {
      o.mapped.insert(w);
      Consider(o, w);
    }
  }
}

void HandleEvent(Observer& o, const XEvent& ev) {
  switch (ev.type) {
    case CreateNotify:
      if (ev.xcreatewindow.parent == DefaultRootWindow(o.dpy) && !ev.xcreatewindow.override_redirect) {
        Follow(o, ev.xcreatewindow.window);
        if (Mapped(o, ev.xcreatewindow.window)) ConsiderWithClients(o, ev.xcreatewindow.window);
      }
      break;
    case MapNotify:
      if (ev.xmap.override_redirect) break;
      if (ev.xmap.event == ev.xmap.window) {
        o.mapped.insert(ev.xmap.window);
        Consider(o, ev.xmap.window);
      } else if (ev.xmap.event == DefaultRootWindow(o.dpy)) {
        ConsiderWithClients(o, ev.xmap.window);  // a frame: its client's own map may have come before we followed it
      }
      break;
    case ReparentNotify:
      // A client taken into a frame, already mapped: no map of its own follows.
      if (!o.mapped.count(ev.xreparent.window) && Mapped(o, ev.xreparent.window)) {
        o.mapped.insert(ev.xreparent.window);
        Consider(o, ev.xreparent.window);
      }
      break;
    case PropertyNotify:
      // A client may name its pid only after mapping.
      if (ev.xproperty.atom == o.net_wm_pid && o.mapped.count(ev.xproperty.window)) Consider(o, ev.xproperty.window);
      break;
    case DestroyNotify:
      o.mapped.erase(ev.xdestroywindow.window);
      break;
  }
}

[[noreturn]] void Finish(Observer& o) {
  StopWatchingWindows(o);
  if (!o.report.ended) LookAtFamily(o);
  // The watch is over: nothing holds the turn past it.
  FreeTurn(o, o.report.ended ? "ended" : "cap", true);
  std::int64_t cpu = 0, io = 0;
  bool io_known = false;
  FamilyCost(o, cpu, io, io_known);
  if (!o.seen.empty()) o.report.cpu_ms = cpu;
  if (io_known || !o.seen.empty()) o.report.io_bytes = io_known ? io : 0;
  o.report.watched_until = posix::MonotonicMs();
  WriteLine(o, "target");
  _exit(0);
}

int DisplayLost(Display*) {
  the->dpy = nullptr;  // gone with the server: nothing to close
  Finish(*the);
}

[[noreturn]] void Observe(const ObservedDesktop& desktop, pid_t target, std::int64_t opened, const posix::RunIdentity& id,
                          int turn) {
  Observer o;
  the = &o;
  o.turn = turn;
  o.settling = posix::StartSettling(opened);
  o.target = target;
  o.deadline = opened + kObserveMs;
  o.id = id;
  o.report.pid = target;
  o.file = desktop.file;
  if (!desktop.x_display.empty()) o.dpy = XOpenDisplay(desktop.x_display.c_str());
  if (o.dpy) {
    XSetIOErrorHandler(DisplayLost);
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // windows come and go under us
    o.net_wm_pid = XInternAtom(o.dpy, "_NET_WM_PID", False);
    o.xembed_info = XInternAtom(o.dpy, "_XEMBED_INFO", False);
    XSelectInput(o.dpy, DefaultRootWindow(o.dpy), SubstructureNotifyMask);
    LookAtWindows(o);
  }
  // A tray icon counts as a window does: watched beside the windows, with
  // or without a display.
  if (!o.report.window && !o.report.tray_icon) posix::StartTrayItemWatch(o.tray_items);
  if (desktop.wayland && !o.report.window && !o.report.tray_icon) {
    o.toplevels = std::make_unique<wl::Toplevels>([&o](const std::string& app_id, const std::string&) {
      o.new_toplevels.insert(app_id);
    });
    // The toplevels there already are told as it starts (and one of them
    // may be the target's, which stops the watch).
    const bool started = o.toplevels->Start();
    ConsiderToplevels(o);
    if (!started || o.toplevels_done) o.toplevels.reset();
  }
  if (!LookAtFamily(o)) o.report.ended = posix::MonotonicMs();
  while (!o.report.ended) {
    while (o.dpy && XPending(o.dpy)) {
      XEvent ev;
      XNextEvent(o.dpy, &ev);
      HandleEvent(o, ev);
    }
    const std::int64_t now = posix::MonotonicMs();
    LookAtTurn(o, now);
    std::int64_t left = o.deadline - now;
    if (left <= 0) break;
    // While the turn is held: its next sample, or its cap.
    if (o.turn >= 0) left = std::min(left, std::max<std::int64_t>(0, std::min(o.settling.NextSample(), o.settling.Cap()) - now));
    std::vector<pollfd> fds;
    if (o.dpy) fds.push_back({ConnectionNumber(o.dpy), POLLIN, 0});
    const int items_fd = o.tray_items.fd;
    const std::size_t items_at = fds.size();
    if (items_fd >= 0) fds.push_back({items_fd, POLLIN, 0});
    if (o.toplevels_done) o.toplevels.reset();
    const std::size_t toplevels_at = fds.size();
    if (o.toplevels) fds.push_back({o.toplevels->Fd(), POLLIN, 0});
    const bool toplevels = o.toplevels != nullptr;
    const std::size_t members = fds.size();
    for (const auto& [pid, fd] : o.watched) fds.push_back({fd.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), static_cast<int>(left)) <= 0) continue;
    if (items_fd >= 0 && fds[items_at].revents) ConsiderItems(o);
    // What came on the list (a target's toplevel ends the watch in it).
    if (toplevels && fds[toplevels_at].revents) {
      const bool alive = o.toplevels->Dispatch();
      ConsiderToplevels(o);
      if (!alive || o.toplevels_done) o.toplevels.reset();
    }
    bool member_ended = false;
    for (std::size_t i = members; i < fds.size(); ++i) member_ended |= fds[i].revents != 0;
    if (member_ended && !LookAtFamily(o)) o.report.ended = posix::MonotonicMs();
  }
  Finish(o);
}

}  // namespace

bool StartObserver(const ObservedDesktop& desktop, pid_t target, std::int64_t opened_ms, const posix::RunIdentity& id,
                   int turn) {
  // Nothing of the launcher's: no output streams (a session's log, a
  // caller waiting for them to close), no folder it could keep in use.
  posix::ChildSetup setup;
  setup.directory = "/";
  setup.stdio[0] = setup.stdio[1] = setup.stdio[2] = posix::ChildSetup::kDevNull;
  setup.keep_fd = turn;
  const pid_t pid = posix::StartChild(setup, [&](int error) {
    if (error) _exit(127);
    Observe(desktop, target, opened_ms, id, turn);
  });
  return pid > 0;
}

}  // namespace lnx
