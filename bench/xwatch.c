/* Prints the monotonic time in seconds at which the first new top-level
 * window on the display was mapped, then exits:
 *   xwatch  ->  "map 1234.567890"
 * The server sends the window its first Expose in the same step, so this is
 * when the program is asked to paint. (Selecting Expose on another client's
 * window races with that client: a window created and mapped in one
 * request buffer is exposed before our selection arrives.)
 * Start it before the program under test; it prints "ready" once watching. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <time.h>

static double now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

int main(void) {
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) return 1;
  Window root = DefaultRootWindow(dpy);
  XSelectInput(dpy, root, SubstructureNotifyMask);
  XSync(dpy, False);
  printf("ready\n");
  fflush(stdout);
  for (;;) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (ev.type == MapNotify && ev.xmap.event == root) {
      printf("map %.6f\n", now());
      fflush(stdout);
      return 0;
    }
  }
}
