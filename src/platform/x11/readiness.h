// The readiness watch's part in the event pump: the judge (in the backend's
// State) gets the X events, its descriptors in the one wait and the time.
#pragma once

#include <X11/Xlib.h>
#include <poll.h>

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace x11 {

// Shows an X event to the watch; the event still goes on to others.
void ReadinessEvent(const XEvent& ev);
// What the watch waits on: its descriptors added to fds, wake lowered to
// when it must look (monotonic ms; -1: none).
void ReadinessWaitOn(std::vector<pollfd>& fds, std::int64_t& wake);
// After the wait: the descriptors it added, as poll left them.
void ReadinessPolled(const pollfd* fds, std::size_t n);
// Reads what came and looks at what is due; true, with what holds now,
// when that changed since it was last told.
bool ReadinessService(std::int64_t now, plat::Held& held);
// Stops the watch and frees the judge; for Shutdown too.
void FreeReadiness();

}  // namespace x11
