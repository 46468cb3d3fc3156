// The process behind a window, for naming a selection's owner (check) and
// for finding a started target's first window (the observer).
#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace readiness {

// The pid the window's client gave (_NET_WM_PID on the window, else on its
// client leader), else the one the X server knows for the client that made
// it (the X-Resource extension, through the one loader); 0 when neither
// tells. The caller has an X error handler in place: the window may be gone.
long WindowProcess(Display* dpy, Window w);

// What the X server itself says of windows (X-Resource), never what a
// client wrote in a property: a client can write any pid there.
class ServerPids {
 public:
  // False when the server or this machine lacks X-Resource (1.2).
  bool Available(Display* dpy);
  // For each of windows, the pid of the client that made it, as the server
  // knows it from the client's connection; 0 where it is not known (a
  // remote client, a window gone). Two round trips whatever the number of
  // windows: the clients and their resource ranges, then the pids of those
  // that made one of them.
  std::vector<long> Of(Display* dpy, const std::vector<Window>& windows);

 private:
  int known_ = -1;  // whether available: -1 not asked yet
};

}  // namespace readiness
