// Whether this session's Wayland display can be reached, found as
// libwayland finds it (WAYLAND_DISPLAY, a name in XDG_RUNTIME_DIR or an
// absolute path): the one rule of which display the program draws on,
// shared with vornhale-setup check, so that the two judge the same desktop.
#pragma once

namespace posix {

// Connects to the display's socket and lets go at once; false when
// WAYLAND_DISPLAY is unset or empty, or nothing listens there.
bool WaylandDisplayReachable();

}  // namespace posix
