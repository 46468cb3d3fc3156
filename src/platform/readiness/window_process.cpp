/*
 * Finds the process behind an X window, or 0 when nothing tells. WindowProcess asks the window's
 * own property first, then its leader's, and last the X server through the XRes extension. Each
 * step is taken only when the one before gave 0.
 */
#include "platform/readiness/window_process.h"

#include <X11/Xatom.h>
#include <X11/extensions/XRes.h>

#include "platform/posix/library.h"

namespace readiness {
namespace {

// One 32-bit item of a window's property, or 0.
unsigned long Item(Display* dpy, Window w, Atom property, Atom type) {
  Atom got = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  unsigned long value = 0;
  // Xlib hands out format 32 items as unsigned longs, even where a long has 64 bits, hence the
  // cast below.
  if (XGetWindowProperty(dpy, w, property, 0, 1, False, type, &got, &format, &n, &after, &data) == Success && data &&
      got == type && format == 32 && n == 1)
    value = *reinterpret_cast<unsigned long*>(data);
  // Data can come back even when the checks above refuse it, so it is freed either way.
  if (data) XFree(data);
  return value;
}

long ServerKnows(Display* dpy, Window w) {
  const posix::XRes* xres = posix::LoadXRes();
  int event = 0, error = 0;
  if (!xres || !xres->query_extension(dpy, &event, &error)) return 0;
  XResClientIdSpec client{w, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* ids = nullptr;
  if (xres->query_client_ids(dpy, 1, &client, &count, reinterpret_cast<void**>(&ids)) != Success) return 0;
  long pid = 0;
  // Stops at the first positive id; the list is freed only after that.
  for (long i = 0; i < count && pid <= 0; ++i) pid = xres->get_client_pid(&ids[i]);
  xres->client_ids_destroy(count, ids);
  return pid > 0 ? pid : 0;
}

}  // namespace

long WindowProcess(Display* dpy, Window w) {
  const Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", False);
  if (const unsigned long pid = Item(dpy, w, pid_atom, XA_CARDINAL)) return static_cast<long>(pid);
  // One step to the leader only: leaders that name each other cannot
  // keep us going round.
  const Window leader = Item(dpy, w, XInternAtom(dpy, "WM_CLIENT_LEADER", False), XA_WINDOW);
  // A window that names itself as leader was already asked above.
  if (leader && leader != w)
    if (const unsigned long pid = Item(dpy, leader, pid_atom, XA_CARDINAL)) return static_cast<long>(pid);
  return ServerKnows(dpy, w);
}

}  // namespace readiness
