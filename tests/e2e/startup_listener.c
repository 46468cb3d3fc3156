/* Listens on the root window for startup-notification messages, as a
 * desktop's launcher does: pieces of 20 bytes in client messages of type
 * _NET_STARTUP_INFO_BEGIN (the first) and _NET_STARTUP_INFO (the rest),
 * told apart by the window they name, a message ending at its NUL.
 * Prints "ready" once it listens, then each whole message as
 * "<length> <bytes>\n". Ends when its standard input closes (after a round
 * trip, so that every message sent before is in) or after 60 s. */
#include <X11/Xlib.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#define SENDERS 16
#define MAX 65536

static struct {
  Window window;
  size_t length;
  char text[MAX];
} senders[SENDERS];

static Atom begin, more;

static void take(const XClientMessageEvent* e) {
  int i, slot = -1;
  if (e->format != 8 || (e->message_type != begin && e->message_type != more)) return;
  for (i = 0; i < SENDERS; ++i)
    if (senders[i].window == e->window) slot = i;
  if (e->message_type == begin) {
    if (slot < 0)
      for (i = 0; i < SENDERS && slot < 0; ++i)
        if (!senders[i].window) slot = i;
    if (slot < 0) return;
    senders[slot].window = e->window;
    senders[slot].length = 0;
  }
  if (slot < 0) return; /* a continuation without its beginning */
  for (i = 0; i < 20; ++i) {
    if (e->data.b[i] == '\0') {
      printf("%zu ", senders[slot].length);
      fwrite(senders[slot].text, 1, senders[slot].length, stdout);
      putchar('\n');
      fflush(stdout);
      senders[slot].window = 0;
      return;
    }
    if (senders[slot].length < MAX) senders[slot].text[senders[slot].length++] = e->data.b[i];
  }
}

static void drain(Display* dpy) {
  while (XPending(dpy)) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (ev.type == ClientMessage) take(&ev.xclient);
  }
}

int main(void) {
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) return 1;
  begin = XInternAtom(dpy, "_NET_STARTUP_INFO_BEGIN", False);
  more = XInternAtom(dpy, "_NET_STARTUP_INFO", False);
  XSelectInput(dpy, DefaultRootWindow(dpy), PropertyChangeMask);
  XSync(dpy, False);
  puts("ready");
  fflush(stdout);
  for (int waited = 0; waited < 600;) {
    struct pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {0, POLLIN, 0}};
    drain(dpy);
    if (poll(fds, 2, 100) == 0) ++waited;
    if (fds[1].revents) {
      char c;
      if (read(0, &c, 1) <= 0) break;
    }
  }
  XSync(dpy, False);
  drain(dpy);
  return 0;
}
