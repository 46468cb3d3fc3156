/* A stand-in system tray: takes the XEMBED tray selection of screen 0 when
   a line arrives on standard input, announces it with the MANAGER message
   as a tray does, prints the time it did so, and gives the
   selection up (its window destroyed) at the next line or end of input.
   Another selection may be named (_NET_WM_CM_S0: a stand-in compositing
   manager). With --owner it only prints the selection's owner (0: none);
   with --flicker it takes the selection and gives it up again, over and
   over, until it is killed; with --embed it takes it at once, shows its
   window and docks every icon that asks (SYSTEM_TRAY_REQUEST_DOCK), as
   a panel's tray does (reparented into its window, then mapped), until it
   is killed. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

int main(int argc, char** argv) {
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) return 1;
  int owner_only = argc > 1 && strcmp(argv[1], "--owner") == 0;
  int flicker = argc > 1 && strcmp(argv[1], "--flicker") == 0;
  int embed = argc > 1 && strcmp(argv[1], "--embed") == 0;
  const char* name =
      argc > 1 + owner_only + flicker + embed ? argv[1 + owner_only + flicker + embed] : "_NET_SYSTEM_TRAY_S0";
  Window root = DefaultRootWindow(dpy);
  Atom selection = XInternAtom(dpy, name, False);
  Atom manager = XInternAtom(dpy, "MANAGER", False);
  if (owner_only) {
    printf("%lu\n", (unsigned long)XGetSelectionOwner(dpy, selection));
    return 0;
  }
  if (flicker) {
    printf("ready\n");
    fflush(stdout);
    for (;;) {
      Window w = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
      XStoreName(dpy, w, "flickering tray");
      XSetSelectionOwner(dpy, selection, w, CurrentTime);
      XSync(dpy, False);
      XDestroyWindow(dpy, w);
      XSync(dpy, False);
    }
  }
  if (embed) {
    Window tray = XCreateSimpleWindow(dpy, root, 0, 0, 64, 32, 0, 0, 0);
    XSelectInput(dpy, tray, SubstructureNotifyMask);
    XMapWindow(dpy, tray);
    XSetSelectionOwner(dpy, selection, tray, CurrentTime);
    Atom opcode = XInternAtom(dpy, "_NET_SYSTEM_TRAY_OPCODE", False);
    XSync(dpy, False);
    printf("ready\n");
    fflush(stdout);
    for (;;) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type != ClientMessage || ev.xclient.message_type != opcode || ev.xclient.data.l[1] != 0) continue;
      Window icon = (Window)ev.xclient.data.l[2];
      XReparentWindow(dpy, icon, tray, 0, 0);
      XMapWindow(dpy, icon);
      XSync(dpy, False);
      struct timespec ts;
      clock_gettime(CLOCK_REALTIME, &ts);
      printf("docked %.6f\n", ts.tv_sec + ts.tv_nsec / 1e9);
      fflush(stdout);
    }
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
