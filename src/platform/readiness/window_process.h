// The process behind a window, for naming a selection's owner (check) and
// for finding a started target's first window (the observer).
#pragma once

#include <X11/Xlib.h>

namespace readiness {

// The pid the window's client gave (_NET_WM_PID on the window, else on its
// client leader), else the one the X server knows for the client that made
// it (the X-Resource extension, through the one loader); 0 when neither
// tells. The caller has an X error handler in place: the window may be gone.
long WindowProcess(Display* dpy, Window w);

}  // namespace readiness
