/* A stand-in system tray: takes the XEMBED tray selection of screen 0 when
   a line arrives on standard input, announces it with the MANAGER message
   as a tray does, prints the time it did so, and gives the
   selection up (its window destroyed) at the next line or end of input.
   With --owner it only prints the selection's owner (0: none). */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <time.h>

int main(int argc, char** argv) {
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) return 1;
  Window root = DefaultRootWindow(dpy);
  Atom selection = XInternAtom(dpy, "_NET_SYSTEM_TRAY_S0", False);
  Atom manager = XInternAtom(dpy, "MANAGER", False);
  if (argc > 1) {
    printf("%lu\n", (unsigned long)XGetSelectionOwner(dpy, selection));
    return 0;
  }
  char line[64];
  printf("ready\n");
  fflush(stdout);
  if (!fgets(line, sizeof line, stdin)) return 0;
  Window w = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
  XClassHint hint = {(char*)"fake-tray", (char*)"FakeTray"};
  XSetClassHint(dpy, w, &hint);
  XSetSelectionOwner(dpy, selection, w, CurrentTime);
  XEvent ev = {0};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = root;
  ev.xclient.message_type = manager;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = CurrentTime;
  ev.xclient.data.l[1] = (long)selection;
  ev.xclient.data.l[2] = (long)w;
  XSendEvent(dpy, root, False, StructureNotifyMask, &ev);
  XSync(dpy, False);
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  printf("owned %.6f\n", ts.tv_sec + ts.tv_nsec / 1e9);
  fflush(stdout);
  fgets(line, sizeof line, stdin);
  XDestroyWindow(dpy, w);
  XSync(dpy, False);
  printf("gone\n");
  fflush(stdout);
  fgets(line, sizeof line, stdin);
  XCloseDisplay(dpy);
  return 0;
}
