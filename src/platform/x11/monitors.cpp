// The monitors the root window spans: RandR's (which knows the primary
// one), else Xinerama's heads (a server that joins screens with Xinerama
// has RandR report only the whole).
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <vector>

#include "platform/centring_area.h"
#include "platform/x11/state.h"

namespace {

std::vector<plat::MonitorArea> RandrMonitors(x11::State& x) {
  std::vector<plat::MonitorArea> out;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(x.dpy, &event_base, &error_base) || !XRRQueryVersion(x.dpy, &major, &minor) ||
      (major == 1 && minor < 5) || major < 1)
    return out;
  int n = 0;
  XRRMonitorInfo* m = XRRGetMonitors(x.dpy, x.root, True, &n);
  for (int i = 0; m && i < n; ++i)
    out.push_back({{m[i].x, m[i].y, m[i].x + m[i].width, m[i].y + m[i].height}, m[i].primary != 0});
  if (m) XRRFreeMonitors(m);
  return out;
}

std::vector<plat::MonitorArea> XineramaHeads(x11::State& x) {
  std::vector<plat::MonitorArea> out;
  int event_base = 0, error_base = 0;
  if (!XineramaQueryExtension(x.dpy, &event_base, &error_base) || !XineramaIsActive(x.dpy)) return out;
  int n = 0;
  XineramaScreenInfo* s = XineramaQueryScreens(x.dpy, &n);
  for (int i = 0; s && i < n; ++i)
    out.push_back({{s[i].x_org, s[i].y_org, s[i].x_org + s[i].width, s[i].y_org + s[i].height}, false});
  if (s) XFree(s);
  return out;
}

}  // namespace

namespace x11 {

using plat::ChooseCentringArea;
using plat::MonitorArea;

Rect CentringArea() {
  x11::State& x = x11::S();
  const Rect desktop{0, 0, DisplayWidth(x.dpy, x.screen), DisplayHeight(x.dpy, x.screen)};
  x11::StartupBound bound;
  std::vector<MonitorArea> monitors = RandrMonitors(x);
  if (monitors.size() < 2) monitors = XineramaHeads(x);
  return ChooseCentringArea(desktop, monitors);
}

}  // namespace x11
