/*
 * Tries the displays the session names, in order, and stops at the first that could show a splash.
 * A Wayland compositor must announce the interfaces the splash needs; an X display only has to
 * open. Each attempt runs between BoundBy, which arms an alarm that ends the process, and
 * CancelEnd, which must follow as soon as the display has answered or failed. Connections are
 * closed again and nothing is drawn.
 */
#include "setup/model/splash_here.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/posix/display_choice.h"
#include "platform/posix/signals.h"
#include "platform/wayland/client.h"

namespace setup {
namespace {

// As the program: a display that never answers ends the run after this long.
constexpr unsigned kAnswerSeconds = 10;

// What the Wayland backend needs of a compositor to show its splash.
struct Globals {
  bool compositor = false, shm = false, shell = false, toplevels = false;
};

void Global(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
  Globals& g = *static_cast<Globals*>(data);
  if (std::strcmp(interface, "wl_compositor") == 0) g.compositor = true;
  if (std::strcmp(interface, "wl_shm") == 0) g.shm = true;
  // Either shell is enough, so both set the same flag.
  if (std::strcmp(interface, "xdg_wm_base") == 0 || std::strcmp(interface, "zwlr_layer_shell_v1") == 0)
    g.shell = true;
  if (std::strcmp(interface, "zwlr_foreign_toplevel_manager_v1") == 0) g.toplevels = true;
}
// Does nothing, but libwayland calls through the listener when a global goes away, so the slot
// needs a function.
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kListener = {Global, GlobalRemove};

void BoundBy(const std::string& what) {
  std::fflush(stdout);  // what was said stays said
  posix::InstallEndAlarm();
  posix::EndAfter(kAnswerSeconds, 1, "vornhale-setup: " + what + " does not answer\n");
}

bool WaylandUsable(bool& toplevels) {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  BoundBy(std::string("Wayland display \"") + (name ? name : "") + "\"");
  // Without its client library the program draws on X instead, as here.
  wl_display* dpy = wl::LoadClient() ? wl_display_connect(nullptr) : nullptr;
  Globals g;
  if (dpy) {
    wl_registry* registry = wl_display_get_registry(dpy);
    wl_registry_add_listener(registry, &kListener, &g);
    // The roundtrip returns once the compositor has sent its present globals, so g is complete
    // from here. If it fails, a partly filled g is thrown away and the display counts as unusable.
    if (wl_display_roundtrip(dpy) < 0) g = Globals{};
    wl_registry_destroy(registry);
    wl_display_disconnect(dpy);
  }
  // Reached with no connection too; an alarm left armed would end the process later.
  posix::CancelEnd();
  toplevels = g.toplevels;
  return g.compositor && g.shm && g.shell;
}

bool XUsable() {
  const char* name = XDisplayName(nullptr);
  BoundBy(std::string("display \"") + (name ? name : "") + "\"");
  Display* dpy = XOpenDisplay(nullptr);
  posix::CancelEnd();
  if (dpy) XCloseDisplay(dpy);
  return dpy != nullptr;
}

}  // namespace

SplashHere LookForSplash() {
  SplashHere here;
  std::vector<posix::DisplayKind> tried;
  for (posix::DisplayKind kind : posix::NamedDisplays()) {
    here.wayland = kind == posix::DisplayKind::kWayland;
    if (here.wayland ? WaylandUsable(here.toplevels) : XUsable()) return here;
    tried.push_back(kind);
  }
  // Clears what the failed attempts set, so only the reason is reported.
  here = SplashHere{};
  here.none = posix::NoSplashReason(tried);
  return here;
}


}  // namespace setup
