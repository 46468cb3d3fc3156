// The launchee's side of the freedesktop startup-notification protocol: a
// "remove" message broadcast on the root window, as a series of 8-bit
// client messages of 20 bytes, the first of type _NET_STARTUP_INFO_BEGIN.
#include "platform/x11/startup_notification.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/posix/startup_id.h"
#include "platform/x11/state.h"

namespace x11 {
namespace {

constexpr std::size_t kChunk = 20;  // the bytes one client message carries

}  // namespace

void SetLaunchProperties(Window w) {
  State& x = S();
  std::uint32_t time = 0;
  posix::StartupIdTime(x.startup_id, time);
  long value = static_cast<long>(time);  // CARDINAL as Xlib wants it: a long
  XChangeProperty(x.dpy, w, x.net_wm_user_time, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&value), 1);
  if (!x.startup_id.empty())
    XChangeProperty(x.dpy, w, x.net_startup_id, x.utf8_string, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(x.startup_id.data()),
                    static_cast<int>(x.startup_id.size()));
}

void CompleteStartup() {
  State& x = S();
  if (x.startup_id.empty() || !x.dpy) return;
  std::string text = posix::StartupRemoveMessage(x.startup_id);
  x.startup_id.clear();  // once
  text += '\0';  // the terminating NUL is part of the message
  // A window of our own names the message, so that a listener can tell its
  // pieces from those of others sent at the same time. It is never mapped.
  Window sender = XCreateWindow(x.dpy, x.root, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.display = x.dpy;
  ev.xclient.window = sender;
  ev.xclient.format = 8;
  for (std::size_t at = 0; at < text.size(); at += kChunk) {
    ev.xclient.message_type = at == 0 ? x.net_startup_info_begin : x.net_startup_info;
    std::memset(ev.xclient.data.b, 0, kChunk);
    std::memcpy(ev.xclient.data.b, text.data() + at, std::min(kChunk, text.size() - at));
    XSendEvent(x.dpy, x.root, False, PropertyChangeMask, &ev);
  }
  XDestroyWindow(x.dpy, sender);
  XFlush(x.dpy);
}

}  // namespace x11
