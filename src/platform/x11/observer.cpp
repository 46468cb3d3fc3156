#include "platform/x11/observer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <map>
#include <set>
#include <vector>

#include "platform/posix/child.h"
#include "platform/posix/fd.h"
#include "platform/readiness/window_process.h"
#include "platform/posix/process_family.h"
#include "core/record/record_store.h"

namespace x11 {
namespace {

// The processes of the family watched for their end at once; a larger
// family is looked at again when one of these ends.
constexpr std::size_t kWatchedMembers = 16;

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
  readiness::ServerPids server;  // whose each window is, as the X server says
  std::set<Window> unasked;      // windows made since the last turn (and still there), at most kMaxUnasked
  std::set<Window> ours;         // windows of the family's clients, followed, at most kMaxOurs
  std::map<long, posix::Fd> watched;  // pid -> its pidfd
  std::map<long, posix::ProcessInfo> seen;  // each member as last seen
  std::set<long> alive;  // the members alive at the last look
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

void StopWatchingWindows(Observer& o) {
  if (!o.dpy) return;
  XCloseDisplay(o.dpy);
  o.dpy = nullptr;
}

// The target's first window: noted, and windows watched no more.
void Counted(Observer& o) {
  o.report.window = posix::MonotonicMs();
  WriteLine(o, "window");
  StopWatchingWindows(o);
}

// Whether w is mapped now (in a frame not yet shown counts): asked after
// following it, so that a map that came before is seen here and one after
// it comes as an event.
bool Mapped(Observer& o, Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(o.dpy, w, &a) && a.map_state != IsUnmapped && a.c_class == InputOutput;
}

// The windows made since the last turn, asked about at once: whose client
// made each, as the server knows it. Only the family's are followed (and
// each looked at once), so a client making windows without pause costs two
// round trips a turn, never one a window.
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
    if (Mapped(o, windows[i])) Counted(o);
  }
}

// A window to ask about at the end of the turn (at once when too many wait).
void Unasked(Observer& o, Window w) {
  if (o.unasked.size() >= kMaxUnasked) AskWhose(o);
  if (o.dpy) o.unasked.insert(w);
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
  for (Window w : candidates) Unasked(o, w);
  AskWhose(o);
}

// One event, without a request that waits for the server.
void HandleEvent(Observer& o, const XEvent& ev) {
  switch (ev.type) {
    case CreateNotify:
      // A client's window is made as a child of the root, before any window
      // manager takes it into a frame: every one is seen here.
      if (ev.xcreatewindow.parent == DefaultRootWindow(o.dpy) && !ev.xcreatewindow.override_redirect)
        Unasked(o, ev.xcreatewindow.window);
      break;
    case MapNotify:
      // Ours, mapped itself (its own events) or as a top-level (the root's).
      if (!ev.xmap.override_redirect && o.ours.count(ev.xmap.window)) Counted(o);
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
  int queued = XEventsQueued(o.dpy, QueuedAfterReading);
  if (queued > kMaxQueued) {
    StopWatchingWindows(o);
    return;
  }
  for (int i = 0; i < queued && i < kEventsPerTurn && o.dpy; ++i) {
    XEvent ev;
    XNextEvent(o.dpy, &ev);
    HandleEvent(o, ev);
  }
  AskWhose(o);
}

[[noreturn]] void Finish(Observer& o) {
  // Not closed: XCloseDisplay waits for the server, which a flood of X
  // traffic can make take seconds; the connection goes with the process.
  o.dpy = nullptr;
  if (o.report.ended < 0) LookAtFamily(o);
  std::int64_t cpu = 0, io = 0;
  bool io_known = false;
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
  o.report.cpu_ms = o.seen.empty() ? -1 : cpu;
  o.report.io_bytes = io_known ? io : (o.seen.empty() ? -1 : 0);
  o.report.watched_until = posix::MonotonicMs();
  WriteLine(o, "target");
  _exit(0);
}

int DisplayLost(Display*) {
  the->dpy = nullptr;  // gone with the server: nothing to close
  Finish(*the);
}

[[noreturn]] void Observe(const std::string& display, pid_t target, std::int64_t opened, const posix::RunIdentity& id) {
  Observer o;
  the = &o;
  o.target = target;
  o.deadline = opened + kObserveMs;
  o.id = id;
  o.report.pid = target;
  o.dpy = XOpenDisplay(display.c_str());
  if (o.dpy) {
    XSetIOErrorHandler(DisplayLost);
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // windows come and go under us
    // Without X-Resource no window can be vouched for: none is counted
    // (the first window stays unknown), rather than trusting a property
    // any client can write.
    if (o.server.Available(o.dpy)) {
      XSelectInput(o.dpy, DefaultRootWindow(o.dpy), SubstructureNotifyMask);
      LookAtWindows(o);
    } else {
      StopWatchingWindows(o);
    }
  }
  if (!LookAtFamily(o)) o.report.ended = posix::MonotonicMs();
  // Every turn: the deadline, then the family's descriptors and the
  // display's, then one turn's events.
  while (o.report.ended < 0) {
    const std::int64_t left = o.deadline - posix::MonotonicMs();
    if (left <= 0) break;
    std::vector<pollfd> fds;
    const std::size_t members = o.dpy ? 1 : 0;  // where the family's descriptors begin
    if (o.dpy) fds.push_back({ConnectionNumber(o.dpy), POLLIN, 0});
    for (const auto& [pid, fd] : o.watched) fds.push_back({fd.fd, POLLIN, 0});
    // Events Xlib holds already are handled at once: no wait for more.
    const bool held = o.dpy && XEventsQueued(o.dpy, QueuedAlready) > 0;
    const int ready = poll(fds.data(), fds.size(), held ? 0 : static_cast<int>(left));
    if (o.dpy && (held || (ready > 0 && fds[0].revents != 0))) HandleEvents(o);
    if (ready <= 0) continue;
    bool member_ended = false;
    for (std::size_t i = members; i < fds.size(); ++i) member_ended |= fds[i].revents != 0;
    if (member_ended && !LookAtFamily(o)) o.report.ended = posix::MonotonicMs();
  }
  Finish(o);
}

}  // namespace

bool StartObserver(const std::string& display, pid_t target, std::int64_t opened_ms, const posix::RunIdentity& id) {
  // Nothing of the launcher's: no output streams (a session's log, a
  // caller waiting for them to close), no folder it could keep in use.
  posix::ChildSetup setup;
  setup.directory = "/";
  setup.stdio[0] = setup.stdio[1] = setup.stdio[2] = posix::ChildSetup::kDevNull;
  const pid_t pid = posix::StartChild(setup, [&](int error) {
    if (error) _exit(127);
    Observe(display, target, opened_ms, id);
  });
  return pid > 0;
}

}  // namespace x11
