// The monitors the root window spans: RandR's (which knows the primary
// one), else Xinerama's heads (a server that joins screens with Xinerama
// has RandR report only the whole).
//
// Asked through XCB on Xlib's own connection: its RandR and Xinerama
// bindings are small libraries on the libxcb that Xlib already uses, where
// Xlib's (libXrandr, libXinerama) bring libXext with them.
#include <X11/Xlib-xcb.h>
#include <xcb/randr.h>
#include <xcb/xinerama.h>

#include <cstdlib>
#include <vector>

#include "platform/centring_area.h"
#include "platform/x11/state.h"

namespace {

// A reply, or nullptr when the server answered with an error (taken here,
// so that it never reaches Xlib's error handler).
template <class Reply>
Reply* Take(Reply* reply, xcb_generic_error_t* error) {
  std::free(error);
  return reply;
}

bool Present(xcb_connection_t* c, xcb_extension_t* ext) {
  const xcb_query_extension_reply_t* r = xcb_get_extension_data(c, ext);
  return r && r->present;
}

std::vector<plat::MonitorArea> RandrMonitors(x11::State& x) {
  std::vector<plat::MonitorArea> out;
  xcb_connection_t* c = XGetXCBConnection(x.dpy);
  if (!Present(c, &xcb_randr_id)) return out;
  xcb_generic_error_t* error = nullptr;
  // Monitors came with RandR 1.5.
  xcb_randr_query_version_reply_t* version =
      Take(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), &error), error);
  const bool monitors = version && (version->major_version > 1 ||
                                    (version->major_version == 1 && version->minor_version >= 5));
  std::free(version);
  if (!monitors) return out;
  error = nullptr;
  xcb_randr_get_monitors_reply_t* m =
      Take(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, static_cast<xcb_window_t>(x.root), 1), &error),
           error);
  if (!m) return out;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(m); it.rem; xcb_randr_monitor_info_next(&it))
    out.push_back({{it.data->x, it.data->y, it.data->x + it.data->width, it.data->y + it.data->height},
                   it.data->primary != 0});
  std::free(m);
  return out;
}

std::vector<plat::MonitorArea> XineramaHeads(x11::State& x) {
  std::vector<plat::MonitorArea> out;
  xcb_connection_t* c = XGetXCBConnection(x.dpy);
  if (!Present(c, &xcb_xinerama_id)) return out;
  xcb_generic_error_t* error = nullptr;
  xcb_xinerama_is_active_reply_t* active =
      Take(xcb_xinerama_is_active_reply(c, xcb_xinerama_is_active(c), &error), error);
  const bool on = active && active->state;
  std::free(active);
  if (!on) return out;
  error = nullptr;
  xcb_xinerama_query_screens_reply_t* s =
      Take(xcb_xinerama_query_screens_reply(c, xcb_xinerama_query_screens(c), &error), error);
  if (!s) return out;
  for (auto it = xcb_xinerama_query_screens_screen_info_iterator(s); it.rem; xcb_xinerama_screen_info_next(&it))
    out.push_back({{it.data->x_org, it.data->y_org, it.data->x_org + it.data->width, it.data->y_org + it.data->height},
                   false});
  std::free(s);
  return out;
}

}  // namespace

namespace x11 {

using plat::ChooseCentringArea;
using plat::MonitorArea;

// Needs an open display: DisplayWidth reads x.dpy unchecked, and ErrorBox returns early without
// one.
Rect CentringArea() {
  x11::State& x = x11::S();
  const Rect desktop{0, 0, DisplayWidth(x.dpy, x.screen), DisplayHeight(x.dpy, x.screen)};
  x11::StartupBound bound;
  std::vector<MonitorArea> monitors = RandrMonitors(x);
  // The heads replace even a single RandR monitor; with Xinerama inactive the list becomes empty,
  // and the choice has only desktop to go by.
  if (monitors.size() < 2) monitors = XineramaHeads(x);
  return ChooseCentringArea(desktop, monitors);
}

}  // namespace x11
