// One condition's watch, as the judge runs it: its descriptors in the one
// wait, its X events, its answer. Each kind of condition has one, made by
// NewWatch (make_watch.cpp). A new kind is one more class and its case
// there, plus its word, its Windows answer and check's verdict: the steps
// are in doc/HACKING.md.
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
  virtual Seen Look() const = 0;
};

// The watch of c, started now.
std::unique_ptr<ConditionWatch> NewWatch(const plat::Condition& c, Desktop& desktop, GlibHub& glib,
                                         std::int64_t now);

// Each kind's own (one file each).
std::unique_ptr<ConditionWatch> NewTrayWatch(Desktop& desktop, GlibHub& glib);
std::unique_ptr<ConditionWatch> NewCompositorWatch(Desktop& desktop);
std::unique_ptr<ConditionWatch> NewNetworkWatch(GlibHub& glib);
std::unique_ptr<ConditionWatch> NewSettledWatch(std::int64_t now);
std::unique_ptr<ConditionWatch> NewBusNameWatch(const std::string& name, GlibHub& glib);
std::unique_ptr<ConditionWatch> NewMountWatch(const std::string& path);
std::unique_ptr<ConditionWatch> NewAfterWatch(const std::string& setup);

}  // namespace readiness
