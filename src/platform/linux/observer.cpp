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
// While a turn is held, the family's members known are sampled once a
// second; the whole of /proc (a few hundred processes) is read for
// members new since only when these read as settled.

// What bounds the observer, whatever the X traffic: the events handled in
// one turn; the events Xlib may hold (about 200 bytes each: some 13 MB),
// past which windows are watched no more; the windows waiting to be asked
// about; the family's windows followed.
constexpr int kEventsPerTurn = 16384;
constexpr int kMaxQueued = 65536;
constexpr std::size_t kMaxUnasked = 4096;
constexpr std::size_t kMaxOurs = 256;

struct Observer {
  pid_t target = 0;
  std::int64_t deadline = 0;
  posix::RunIdentity id;
  posix::TargetReport report;
  Display* dpy = nullptr;
  Atom xembed_info = 0;
  posix::GlibWatch tray_items;  // the status-notifier items on the session bus
  readiness::ServerPids server;  // whose each window is, as the X server says
  std::set<Window> unasked;      // windows made since the last turn (and still there), at most kMaxUnasked
  std::set<Window> ours;         // windows of the family's clients, followed, at most kMaxOurs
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
    // The members known; when they read as settled, the whole family
    // again before the turn goes back on it: a member new since (a child
    // at work while its parent waits) keeps the start in progress.
    auto sample = [&] {
      std::int64_t cpu = 0, io = 0;
      bool io_known = false;
      FamilyCost(o, cpu, io, io_known);
      o.settling.Sample(now, cpu, io_known ? io : 0);
      return o.settling.Settled();
    };
    if (!LookAtMembers(o)) o.report.ended = now;
    settled = sample();
    if (settled && !o.report.ended) {
      if (LookAtFamily(o)) settled = sample();
      else o.report.ended = now;
    }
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

// A window of the family's clients shown: the target's first window, or
// its tray icon.
void Counted(Observer& o, Window w) {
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

// Whether w is mapped now (in a frame not yet shown counts): asked after
// following it, so that a map that came before is seen here and one after
// it comes as an event.
bool Mapped(Observer& o, Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(o.dpy, w, &a) && a.map_state != IsUnmapped && a.c_class == InputOutput;
}

// The windows made since the last turn, asked about at once: whose client
// made each, as the server knows it (X-Resource), never what a property
// says. Only the family's are followed (and each looked at once), so a
// client making windows without pause costs two round trips a turn, never
// one a window.
void AskWhose(Observer& o) {
  if (!o.dpy || o.unasked.empty()) return;
  const std::vector<Window> windows(o.unasked.begin(), o.unasked.end());
  o.unasked.clear();
  const std::vector<long> pids = o.server.Of(o.dpy, windows);
  std::map<long, bool> family;  // each pid judged once a turn
  for (std::size_t i = 0; i < windows.size() && o.dpy; ++i) {
    if (pids[i] <= 0) continue;
    auto judged = family.find(pids[i]);
    if (judged == family.end()) judged = family.emplace(pids[i], posix::InFamily(pids[i], o.target)).first;
    if (!judged->second || o.ours.count(windows[i])) continue;
    if (o.ours.size() >= kMaxOurs) break;
    o.ours.insert(windows[i]);
    XSelectInput(o.dpy, windows[i], StructureNotifyMask);
    if (Mapped(o, windows[i])) Counted(o, windows[i]);
  }
}

// A window to ask about at the end of the turn (at once when too many wait).
void Unasked(Observer& o, Window w) {
  if (o.unasked.size() >= kMaxUnasked && posix::MonotonicMs() < o.deadline) AskWhose(o);
  if (o.unasked.size() >= kMaxUnasked) return;
  if (o.dpy) o.unasked.insert(w);
}

// The windows there already: the target may have been quicker than we.
void LookAtWindows(Observer& o) {
  Window root = DefaultRootWindow(o.dpy), parent, *top = nullptr;
  unsigned n = 0;
  if (!XQueryTree(o.dpy, root, &root, &parent, &top, &n)) return;
  std::vector<Window> candidates(top, top + n);
  if (top) XFree(top);
  // A window manager's frames (and a tray) hold the clients one level down.
  for (std::size_t i = 0, frames = candidates.size(); i < frames; ++i) {
    Window* inner = nullptr;
    unsigned m = 0;
    Window r, p;
    if (XQueryTree(o.dpy, candidates[i], &r, &p, &inner, &m) && inner) {
      candidates.insert(candidates.end(), inner, inner + m);
      XFree(inner);
    }
  }
  for (Window w : candidates) Unasked(o, w);
  AskWhose(o);
}

// One event, without a request that waits for the server.
void HandleEvent(Observer& o, const XEvent& ev) {
  switch (ev.type) {
    case CreateNotify:
      // A client's window is made as a child of the root, before a window
      // manager or a tray takes it in: every one is seen here.
      if (ev.xcreatewindow.parent == DefaultRootWindow(o.dpy) && !ev.xcreatewindow.override_redirect)
        Unasked(o, ev.xcreatewindow.window);
      break;
    case MapNotify:
      // Ours, mapped itself (its own events) or as a top-level (the root's).
      if (!ev.xmap.override_redirect && o.ours.count(ev.xmap.window)) Counted(o, ev.xmap.window);
      break;
    case DestroyNotify:
      // Gone before it was asked about: never asked.
      o.unasked.erase(ev.xdestroywindow.window);
      o.ours.erase(ev.xdestroywindow.window);
      break;
  }
}

// One turn's events: those Xlib has or can read without waiting, at most
// kEventsPerTurn, so the deadline and the family are looked at between
// turns whatever the traffic. Xlib's queue is bounded too: past
// kMaxQueued events (the X traffic outruns us) windows are watched no
// more, and the first window stays unknown.
void HandleEvents(Observer& o) {
  if (!o.dpy) return;
  const int queued = XEventsQueued(o.dpy, QueuedAfterReading);
  if (queued > kMaxQueued) {
    XCloseDisplay(o.dpy);
    o.dpy = nullptr;
    return;
  }
  for (int i = 0; i < queued && i < kEventsPerTurn && o.dpy; ++i) {
    // The deadline is looked at within a turn too: the rest waits for no one.
    if (i % 1024 == 1023 && posix::MonotonicMs() >= o.deadline) return;
    XEvent ev;
    XNextEvent(o.dpy, &ev);
    HandleEvent(o, ev);
  }
  if (posix::MonotonicMs() < o.deadline) AskWhose(o);
}

[[noreturn]] void Finish(Observer& o) {
  // The display not closed: XCloseDisplay waits for the server, which a
  // flood of X traffic can make take seconds; it goes with the process.
  o.dpy = nullptr;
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
    o.xembed_info = XInternAtom(o.dpy, "_XEMBED_INFO", False);
    // Without X-Resource no window can be vouched for: none is counted
    // (the first window stays unknown), rather than trusting a property
    // any client can write.
    if (o.server.Available(o.dpy)) {
      XSelectInput(o.dpy, DefaultRootWindow(o.dpy), SubstructureNotifyMask);
      LookAtWindows(o);
    } else {
      XCloseDisplay(o.dpy);
      o.dpy = nullptr;
    }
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
  // Every turn: the deadline, then every descriptor (the display's, the
  // tray items', the toplevels', the family's), then one turn's events.
  while (!o.report.ended) {
    const std::int64_t now = posix::MonotonicMs();
    LookAtTurn(o, now);
    std::int64_t left = o.deadline - now;
    if (left <= 0) break;
    // While the turn is held: its next sample, or its cap.
    if (o.turn >= 0) left = std::min(left, std::max<std::int64_t>(0, std::min(o.settling.NextSample(), o.settling.Cap()) - now));
    std::vector<pollfd> fds;
    const bool x = o.dpy != nullptr;
    if (x) fds.push_back({ConnectionNumber(o.dpy), POLLIN, 0});
    const int items_fd = o.tray_items.fd;
    const std::size_t items_at = fds.size();
    if (items_fd >= 0) fds.push_back({items_fd, POLLIN, 0});
    if (o.toplevels_done) o.toplevels.reset();
    const std::size_t toplevels_at = fds.size();
    if (o.toplevels) fds.push_back({o.toplevels->Fd(), POLLIN, 0});
    const bool toplevels = o.toplevels != nullptr;
    const std::size_t members = fds.size();
    for (const auto& [pid, fd] : o.watched) fds.push_back({fd.fd, POLLIN, 0});
    // Events Xlib holds already are handled at once: no wait for more.
    const bool held = x && XEventsQueued(o.dpy, QueuedAlready) > 0;
    const int ready = poll(fds.data(), fds.size(), held ? 0 : static_cast<int>(left));
    if (o.dpy && (held || (ready > 0 && fds[0].revents != 0))) HandleEvents(o);
    if (ready <= 0) continue;
    if (items_fd >= 0 && fds[items_at].revents && o.tray_items.fd >= 0) ConsiderItems(o);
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
