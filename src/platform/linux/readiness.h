// The readiness watch's part in the event pump: the one judge
// (platform/readiness/), made on the first wait on the X display the
// backend gives (none on Wayland), gets its descriptors in the one wait,
// the time and, on X, the display's events.
#pragma once

#include <poll.h>

#include <cstdint>
#include <vector>

#include "platform/platform.h"

union _XEvent;

namespace lnx {

// Shows an X event to the watch; the event still goes on to others.
void ReadinessXEvent(const _XEvent& ev);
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

}  // namespace lnx
