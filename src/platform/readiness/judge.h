// The one judge of readiness: whether each condition of a wait holds, and
// when that changes. The program asks it through the X11 backend's event
// pump; vornhale-setup check asks it directly, with a display of its own.
// Both run the same watches with the same constants, so they never
// disagree on what holds.
#pragma once

#include <X11/Xlib.h>
#include <poll.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "platform/readiness/condition_watch.h"
#include "platform/readiness/glib_hub.h"

namespace readiness {

class Judge {
 public:
  // dpy: the display to look at, which outlives the judge; null: none
  // (the X conditions then never hold). wayland: the desktop is a Wayland
  // compositor's, drawn on natively.
  explicit Judge(Display* dpy, bool wayland = false);
  Judge(const Judge&) = delete;
  Judge& operator=(const Judge&) = delete;
  ~Judge();

  // Starts watching conditions, letting go of any watched before, and
  // answers what holds now.
  plat::Held Watch(const std::vector<plat::Condition>& conditions, std::int64_t now);
  void Stop();
  bool Watching() const { return !watches_.empty(); }

  // Its part in an event pump: its descriptors added to fds and wake
  // lowered to when it must look (monotonic ms; -1: none); after the wait,
  // the part of fds it added, as poll left them; each X event.
  void WaitOn(std::vector<pollfd>& fds, std::int64_t& wake);
  void Polled(const pollfd* fds, std::size_t n);
  void XEvent(const XEvent& ev);
  // Reads what came and looks at what is due; true, with what holds now,
  // when that changed since it was last answered.
  bool Service(std::int64_t now, plat::Held& held);

  plat::Held Held() const;
  // Each condition's watch as it stands, in the order given.
  Seen Look(std::size_t i) const;
  // Every condition has had its first answer.
  bool Answered() const;

 private:
  Desktop desktop_;
  GlibHub glib_;
  std::vector<std::unique_ptr<ConditionWatch>> watches_;
  std::size_t hub_fds_ = 0;              // how many descriptors the hub gave
  std::vector<std::size_t> fd_counts_;  // how many descriptors each watch gave
  std::vector<pollfd> polled_;          // their state after the last wait
  bool has_polled_ = false;
  plat::Held told_;
};

}  // namespace readiness
