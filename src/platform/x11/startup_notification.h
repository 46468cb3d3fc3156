// Good manners towards the desktop session we were started in: the
// startup-notification sequence a launcher began for us is completed, and
// our window takes the keyboard focus only when the launch asked for it.
#pragma once

#include <X11/Xlib.h>

namespace x11 {

// On a new top-level window, before it is mapped: the launch's user time
// (_NET_WM_USER_TIME: the id's timestamp, else 0, which tells the window
// manager not to give it the focus) and the launch's id.
void SetLaunchProperties(Window w);

// Ends the startup-notification sequence we were started with, once: our
// window is up. Nothing when we were started without one.
void CompleteStartup();

}  // namespace x11
