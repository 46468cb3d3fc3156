/*
 * Finds the process behind a window in two ways. WindowProcess takes one window and believes the
 * properties clients write, turning to the X-Resource extension when those give nothing.
 * ServerPids takes many windows at once and uses the server's answers alone, after Available has
 * tested the extension once and kept the result. In both, a pid of 0 means none was found.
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
  // Xlib hands format-32 items over as unsigned longs, 8 bytes wide on 64-bit systems, hence the
  // cast. A missing property, another type and a stored 0 all come out as 0.
  if (XGetWindowProperty(dpy, w, property, 0, 1, False, type, &got, &format, &n, &after, &data) == Success && data &&
      got == type && format == 32 && n == 1)
    value = *reinterpret_cast<unsigned long*>(data);
  // Freed whether or not the checks passed: Xlib can return a buffer with no items in it.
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
  // Stops at the first usable pid; an entry that carries none gives -1 and is passed over.
  for (long i = 0; i < count && pid <= 0; ++i) pid = xres->get_client_pid(&ids[i]);
  xres->client_ids_destroy(count, ids);
  return pid > 0 ? pid : 0;
}

}  // namespace

bool ServerPids::Available(Display* dpy) {
  if (known_ < 0) {
    const posix::XRes* xres = posix::LoadXRes();
    int event = 0, error = 0, major = 0, minor = 0;
    // Kept for later calls whatever display they pass, so one ServerPids belongs to one
    // connection.
    known_ = xres && xres->query_extension(dpy, &event, &error) ? 1 : 0;
    // Client ids (the pid) came with version 1.2.
    if (known_ && xres->query_version(dpy, &major, &minor) && (major < 1 || (major == 1 && minor < 2))) known_ = 0;
  }
  return known_ == 1;
}

std::vector<long> ServerPids::Of(Display* dpy, const std::vector<Window>& windows) {
  // Sized and zeroed first, so every early return still gives one entry per window.
  std::vector<long> pids(windows.size(), 0);
  if (windows.empty() || !Available(dpy)) return pids;
  const posix::XRes* xres = posix::LoadXRes();
  int n = 0;
  XResClient* clients = nullptr;
  if (!xres->query_clients(dpy, &n, reinterpret_cast<void**>(&clients)) || !clients) return pids;
  // Which client made each window: the one whose resource range holds its id.
  std::vector<long> client_of(windows.size(), -1);
  std::vector<XResClientIdSpec> asked;
  std::vector<int> asked_index(static_cast<std::size_t>(n), -1);
  // Ids of one client differ only within its mask: 0x400007 with mask 0x1fffff leaves 0x400000, so
  // the client with that base made the window.
  for (std::size_t i = 0; i < windows.size(); ++i)
    for (int c = 0; c < n; ++c)
      if ((windows[i] & ~clients[c].resource_mask) == clients[c].resource_base) {
        client_of[i] = c;
        // Windows of the same client share one question, and asked_index remembers its place in
        // asked.
        if (asked_index[c] < 0) {
          asked_index[c] = static_cast<int>(asked.size());
          asked.push_back({clients[c].resource_base, XRES_CLIENT_ID_PID_MASK});
        }
        break;
      }
  std::vector<long> pid_of_asked(asked.size(), 0);
  long count = 0;
  XResClientIdValue* ids = nullptr;
  if (!asked.empty() &&
      xres->query_client_ids(dpy, static_cast<long>(asked.size()), asked.data(), &count,
                             reinterpret_cast<void**>(&ids)) == Success) {
    for (long v = 0; v < count; ++v) {
      const auto& [id, length, value] = ids[v];  // which client, and the answer about it
      // Matched by client id, not by position, so the order of the answers does not matter and an
      // absent one leaves its 0.
      for (std::size_t a = 0; a < asked.size(); ++a)
        if (id.client == asked[a].client && (id.mask & XRES_CLIENT_ID_PID_MASK)) {
          const long pid = xres->get_client_pid(&ids[v]);
          if (pid > 0) pid_of_asked[a] = pid;
        }
    }
    xres->client_ids_destroy(count, ids);
  }
  // client_of and asked_index were set together, so a window with a client also has a valid place
  // in asked.
  for (std::size_t i = 0; i < windows.size(); ++i)
    if (client_of[i] >= 0) pids[i] = pid_of_asked[static_cast<std::size_t>(asked_index[client_of[i]])];
  XFree(clients);
  return pids;
}

long WindowProcess(Display* dpy, Window w) {
  const Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", False);
  if (const unsigned long pid = Item(dpy, w, pid_atom, XA_CARDINAL)) return static_cast<long>(pid);
  // One step to the leader only: leaders that name each other cannot
  // keep us going round.
  const Window leader = Item(dpy, w, XInternAtom(dpy, "WM_CLIENT_LEADER", False), XA_WINDOW);
  // A leader that is the window itself was already read above.
  if (leader && leader != w)
    if (const unsigned long pid = Item(dpy, leader, pid_atom, XA_CARDINAL)) return static_cast<long>(pid);
  return ServerKnows(dpy, w);
}

}  // namespace readiness
