// The readiness watch's part in the event pump: the tray's X events, the
// GLib watcher's reports and the load samples all come through it.
#pragma once

#include <X11/Xlib.h>
#include <poll.h>

#include <cstdint>
#include <vector>

namespace x11 {

// Takes an X event the tray watch wants; the event still goes on to others.
void ReadinessEvent(const XEvent& ev);
// What the watch waits on: its descriptors added to fds, wake lowered to
// its next sample (monotonic ms; -1: none).
void ReadinessWaitOn(std::vector<pollfd>& fds, std::int64_t& wake);
// Reads what came and samples what is due; true, with what holds now, when
// that changed since it was last told.
bool ReadinessService(std::int64_t now, unsigned& held);
// Stops every watch; for Shutdown too.
void FreeReadiness();

}  // namespace x11
