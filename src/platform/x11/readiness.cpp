// The readiness watch on X11: the XEMBED tray's selection (its owner, the
// MANAGER message that announces a new one, the owner's end), the GLib
// watcher for the bus tray and the network, and the load sampler. Nothing
// here runs until a wait starts.
#include "platform/x11/readiness.h"

#include <algorithm>
#include <string>

#include "platform/posix/glib_watch.h"
#include "platform/posix/system_load.h"
#include "platform/x11/event_loop.h"
#include "platform/x11/state.h"

namespace x11 {
namespace {

constexpr std::int64_t kSampleMs = 1000;

struct Watch {
  unsigned which = 0;  // 0: none
  Atom tray_selection = 0, manager = 0;
  Window tray_owner = 0;
  posix::GlibWatch glib;
  bool glib_bus = false;  // the watcher also looks at the session bus
  unsigned char glib_held = 0;
  posix::SettledWatch load;
  bool settled = false;
  std::int64_t next_sample = -1;
  unsigned told = 0;  // what the sink was last told (or WatchReadiness answered)
};

Watch w;

// Looks for the tray's owner again and follows it: its end is the tray's.
void FindTrayOwner() {
  State& x = S();
  XGrabServer(x.dpy);  // the owner cannot go between the look and the follow
  w.tray_owner = XGetSelectionOwner(x.dpy, w.tray_selection);
  if (w.tray_owner) XSelectInput(x.dpy, w.tray_owner, StructureNotifyMask);
  XUngrabServer(x.dpy);
  XFlush(x.dpy);
}

unsigned Held() {
  unsigned held = 0;
  if (w.tray_owner || (w.glib_held & posix::kBusTray)) held |= plat::kTray;
  if (w.glib_held & posix::kNetworkUp) held |= plat::kNetwork;
  if (w.settled) held |= plat::kSettled;
  return held & w.which;
}

void StartGlib() {
  const bool bus_tray = (w.which & plat::kTray) && !w.tray_owner;
  const bool network = w.which & plat::kNetwork;
  if (w.glib.pid >= 0 && (w.glib_bus || !bus_tray)) return;
  // One watcher at a time: one without the bus makes way for one with it.
  posix::StopGlibWatch(w.glib);
  w.glib_held = 0;
  w.glib_bus = bus_tray;
  if (bus_tray || network) posix::StartGlibWatch(bus_tray, network, w.glib);
}

}  // namespace

void ReadinessEvent(const XEvent& ev) {
  if (!(w.which & plat::kTray)) return;
  if (ev.type == ClientMessage && ev.xclient.window == S().root && ev.xclient.message_type == w.manager &&
      static_cast<Atom>(ev.xclient.data.l[1]) == w.tray_selection) {
    FindTrayOwner();
  } else if (ev.type == DestroyNotify && w.tray_owner && ev.xdestroywindow.window == w.tray_owner) {
    FindTrayOwner();
    if (!w.tray_owner) StartGlib();  // the bus may still have one
  }
}

void ReadinessWaitOn(std::vector<pollfd>& fds, std::int64_t& wake) {
  if (!w.which) return;
  if (w.glib.fd >= 0) fds.push_back({w.glib.fd, POLLIN, 0});
  if (w.next_sample >= 0) wake = wake < 0 ? w.next_sample : std::min(wake, w.next_sample);
}

bool ReadinessService(std::int64_t now, unsigned& held) {
  if (!w.which) return false;
  if (w.glib.fd >= 0) posix::ReadGlibWatch(w.glib, w.glib_held);
  if (w.next_sample >= 0 && now >= w.next_sample) {
    w.settled = w.load.Sample(now);
    w.next_sample = now + kSampleMs;
  }
  held = Held();
  if (held == w.told) return false;
  w.told = held;
  return true;
}

void FreeReadiness() {
  if (w.which & plat::kTray) {
    State& x = S();
    if (x.dpy) XSelectInput(x.dpy, x.root, NoEventMask);
  }
  posix::StopGlibWatch(w.glib);
  w = Watch{};
}

}  // namespace x11

namespace plat {

unsigned WatchReadiness(unsigned which) {
  x11::FreeReadiness();
  x11::Watch& w = x11::w;
  x11::State& x = x11::S();
  w.which = which & (kTray | kNetwork | kSettled);
  if (w.which & kTray) {
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(x.screen);
    w.tray_selection = XInternAtom(x.dpy, name.c_str(), False);
    w.manager = XInternAtom(x.dpy, "MANAGER", False);
    // MANAGER goes to the root window with StructureNotify.
    XSelectInput(x.dpy, x.root, StructureNotifyMask);
    x11::FindTrayOwner();
  }
  x11::StartGlib();
  if (w.which & kSettled) {
    const std::int64_t now = x11::NowMs();
    w.settled = w.load.Sample(now);
    w.next_sample = now + x11::kSampleMs;
  }
  w.told = x11::Held();
  return w.told;
}

void StopReadiness() { x11::FreeReadiness(); }

}  // namespace plat
