/* A tray app whose icon is an XEmbed one, as GTK's GtkStatusIcon makes:
   after the seconds given (default 1) it makes a small window that says it
   is an XEmbed client (_XEMBED_INFO), asks the tray (the owner of
   _NET_SYSTEM_TRAY_S0) to dock it, prints the time it asked, and runs
   until it is killed. It never maps the window itself: the tray does. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) return 1;
  usleep((useconds_t)((argc > 1 ? atof(argv[1]) : 1.0) * 1e6));
  Window root = DefaultRootWindow(dpy);
  Window icon = XCreateSimpleWindow(dpy, root, 0, 0, 22, 22, 0, 0, 0xFFFFFF);
  long info[2] = {0, 1}; /* version 0, XEMBED_MAPPED */
  Atom xembed_info = XInternAtom(dpy, "_XEMBED_INFO", False);
  XChangeProperty(dpy, icon, xembed_info, xembed_info, 32, PropModeReplace, (unsigned char*)info, 2);
  long pid = (long)getpid();
  XChangeProperty(dpy, icon, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  (unsigned char*)&pid, 1);
  Window tray = XGetSelectionOwner(dpy, XInternAtom(dpy, "_NET_SYSTEM_TRAY_S0", False));
  if (tray) {
    XEvent ev = {0};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = tray;
    ev.xclient.message_type = XInternAtom(dpy, "_NET_SYSTEM_TRAY_OPCODE", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = CurrentTime;
    ev.xclient.data.l[1] = 0; /* SYSTEM_TRAY_REQUEST_DOCK */
    ev.xclient.data.l[2] = (long)icon;
    XSendEvent(dpy, tray, False, NoEventMask, &ev);
  }
  XSync(dpy, False);
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  printf("asked %.6f\n", ts.tv_sec + ts.tv_nsec / 1e9);
  fflush(stdout);
  for (;;) pause();
}
