// The X connection's side of the one event pump (platform/linux/pump.h):
// the message loop, the modal error box and the wait for the opener's
// verdict all pull X events through it.
#pragma once

#include <X11/Xlib.h>

#include <functional>

#include "platform/linux/pump.h"

namespace x11 {

using lnx::NowMs;
using lnx::OnClose;
using lnx::PumpEnd;

struct Pump : lnx::Pump {
  // Sees every X event first; true when it took it. The rest go to our forms.
  std::function<bool(const XEvent&)> filter;
};

// The connection as the pump serves it: each X event shown to the
// readiness watch, then to filter (when given), then to our forms.
lnx::Connection PumpConnection(std::function<bool(const XEvent&)> filter = {});

PumpEnd RunPump(const Pump& rules);

}  // namespace x11
