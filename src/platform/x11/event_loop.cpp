// X events into the one event pump.
#include "platform/x11/event_loop.h"

#include "platform/linux/readiness.h"
#include "platform/x11/state.h"

namespace x11 {

lnx::Connection PumpConnection(std::function<bool(const XEvent&)> filter) {
  lnx::Connection c;
  c.fd = ConnectionNumber(S().dpy);
  // XPending sends what is queued and reads what has come.
  c.dispatch = [filter = std::move(filter)] {
    ::Display* dpy = S().dpy;
    if (!XPending(dpy)) return false;
    XEvent ev;
    XNextEvent(dpy, &ev);
    lnx::ReadinessXEvent(ev);
    if (!filter || !filter(ev)) DispatchFormEvent(ev);
    return true;
  };
  return c;
}

PumpEnd RunPump(const Pump& rules) { return lnx::RunPump(rules, PumpConnection(rules.filter)); }

}  // namespace x11
