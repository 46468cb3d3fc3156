// One condition's watch, as the judge runs it: its descriptors in the one
// wait, its X events, its answer. Each kind of condition has one, in a file
// of its own, made by its New<Kind>Watch (declared here for every kind
// core/conditions/kinds.def lists). A new kind's steps are in
// doc/HACKING.md.
#pragma once

#include <X11/Xlib.h>
#include <poll.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace readiness {

class GlibHub;

// The display the watches look at (dpy null: none) and what it offers.
struct Desktop {
  Display* dpy = nullptr;
  int screen = 0;
  Window root = 0;
  int xfixes_event = -1;  // the XFixes extension's first event; -1: the server has none
  bool wayland = false;   // the desktop is a Wayland compositor's (which composites by its nature)
};
// Fills in the rest for a display that is open (or null).
Desktop DesktopOf(Display* dpy);

// What a watch saw, for whoever tells it (vornhale-setup check).
struct Seen {
  bool holds = false;
  bool answered = false;    // its first answer came (a bus's, a full load window)
  unsigned long owner = 0;  // an X selection's owner that makes it hold; 0: none
  std::string detail;       // what else is worth telling, in a few words
};

class ConditionWatch {
 public:
  virtual ~ConditionWatch() = default;
  // Its descriptors, to be waited on, and when it must look again
  // (monotonic ms, lowered; -1: not for time).
  virtual void WaitOn(std::vector<pollfd>& /*fds*/, std::int64_t& /*wake*/) {}
  // After a wait, or between X events: its descriptors as the wait left
  // them (revents 0 when none came, n 0 when it has none), and now.
  virtual void Service(const pollfd* /*polled*/, std::size_t /*n*/, std::int64_t /*now*/) {}
  virtual void XEvent(const XEvent& /*ev*/) {}
  // Whether every other condition of the wait holds, told after each
  // service (the turn's queue orders launches by when that came).
  virtual void OthersHold(bool /*hold*/, std::int64_t /*now*/) {}
  virtual Seen Look() const = 0;
};

// What a watch is started with: its condition, the display, the GLib
// watcher, now, and whether it is for a launch that acts on it (takes its
// turn) or for a look (vornhale-setup check).
struct WatchStart {
  const plat::Condition& condition;
  Desktop& desktop;
  GlibHub& glib;
  std::int64_t now;
  bool launching;
};

// The watch of start.condition, started now.
std::unique_ptr<ConditionWatch> NewWatch(const WatchStart& start);

// Each kind's own (one file each); a kind that lacks one fails to link,
// naming it.
#define KIND(kind, ...) std::unique_ptr<ConditionWatch> New##kind##Watch(const WatchStart& start);
#include "core/conditions/kinds.def"

}  // namespace readiness
