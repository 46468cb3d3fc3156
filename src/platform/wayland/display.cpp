// The connection to the Wayland compositor and what it offers: the globals
// the splash needs, the outputs (for the error box's size), the event
// pump's side of the connection.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/record/run_record.h"
#include "platform/linux/backend.h"
#include "platform/linux/record.h"
#include "platform/posix/signals.h"
#include "platform/posix/startup_id.h"
#include "platform/wayland/state.h"
#include "platform/wayland/layer_shell.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"
#ifdef VORNHALE_CURSOR_SHAPE
#include "cursor-shape-v1-client-protocol.h"
#endif

namespace wl {

State& S() {
  static State s;
  return s;
}

namespace {

// A compositor that accepts the connection but never answers would hold
// us forever, with no window to close: the start-up's round trips get this
// long.
constexpr unsigned kAnswerSeconds = 10;

void OutputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                    const char*, const char*, std::int32_t) {}
void OutputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
  if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
  for (Output& o : S().outputs)
    if (o.name == static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data))) {
      o.width = width;
      o.height = height;
    }
}
void OutputDone(void*, wl_output*) {}
void OutputName(void*, wl_output*, const char*) {}  // of version 4: never sent
void OutputScale(void* data, wl_output*, std::int32_t factor) {
  for (Output& o : S().outputs)
    if (o.name == static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data))) o.scale = factor > 0 ? factor : 1;
}
const wl_output_listener kOutputListener = {OutputGeometry, OutputMode, OutputDone, OutputScale, OutputName, OutputName};

void Ping(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBaseListener = {Ping};

void Global(void*, wl_registry* reg, std::uint32_t name, const char* interface, std::uint32_t version) {
  State& s = S();
  auto bind = [&](const wl_interface* iface, std::uint32_t most) {
    return wl_registry_bind(reg, name, iface, version < most ? version : most);
  };
  if (!std::strcmp(interface, wl_compositor_interface.name)) {
    s.compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  } else if (!std::strcmp(interface, wl_shm_interface.name)) {
    s.shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (!std::strcmp(interface, wl_seat_interface.name) && !s.seat) {
    s.seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 3));
  } else if (!std::strcmp(interface, wl_output_interface.name)) {
    Output o;
    o.name = name;
    o.output = static_cast<wl_output*>(bind(&wl_output_interface, 2));
    s.outputs.push_back(o);
    wl_output_add_listener(o.output, &kOutputListener, reinterpret_cast<void*>(static_cast<std::uintptr_t>(name)));
  } else if (!std::strcmp(interface, xdg_wm_base_interface.name)) {
    s.wm_base = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 2));
    xdg_wm_base_add_listener(s.wm_base, &kWmBaseListener, nullptr);
  } else if (!std::strcmp(interface, zwlr_layer_shell_v1_interface.name)) {
    s.layer_shell = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 3));
  } else if (!std::strcmp(interface, zxdg_decoration_manager_v1_interface.name)) {
    s.decorations = static_cast<zxdg_decoration_manager_v1*>(bind(&zxdg_decoration_manager_v1_interface, 1));
#ifdef VORNHALE_CURSOR_SHAPE
  } else if (!std::strcmp(interface, wp_cursor_shape_manager_v1_interface.name)) {
    s.cursor_shapes = static_cast<wp_cursor_shape_manager_v1*>(bind(&wp_cursor_shape_manager_v1_interface, 1));
#endif
  }
}

void GlobalRemove(void*, wl_registry*, std::uint32_t name) {
  auto& outs = S().outputs;
  for (auto it = outs.begin(); it != outs.end(); ++it)
    if (it->name == name) {
      wl_output_destroy(it->output);
      outs.erase(it);
      return;
    }
}
const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

// libwayland's own words (a name too long for a socket, no runtime
// folder, a request it could not send) would go to stderr bare: while
// connecting they are kept as the reason the connection failed, later
// they are said as our lines.
std::string& ConnectWords() {
  static std::string words;
  return words;
}
bool& Connecting() {
  static bool connecting = false;
  return connecting;
}
void LibraryWords(const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '.')) line.pop_back();
  if (line.rfind("error: ", 0) == 0) line.erase(0, 7);
  if (line.empty()) return;
  if (Connecting()) ConnectWords() = line;
  else plat::Diagnostic("Wayland: " + line);
}

// The compositor is gone: end as a close request would, launching
// nothing, with the code that says how the run went so far.
[[noreturn]] void Lost() {
  posix::NoteCloseHow("the display was lost (the session ended?)");
  lnx::FinishRecord();
  _exit(posix::ExitCode());
}

}  // namespace

bool Initialize(std::string& error) {
  State& s = S();
  if (s.dpy) return true;
  // What the launch gave us is ours alone: nothing we start inherits it.
  posix::TakeStartupId();
  unsetenv("XDG_ACTIVATION_TOKEN");
  const char* name = std::getenv("WAYLAND_DISPLAY");
  s.display_name = name ? name : "";
  // Until the first tick nothing can have been launched: a close request
  // ends the run at once, even in the middle of a wait on the compositor.
  posix::SetCloseEndsAtOnce(true);
  posix::EndAfter(kAnswerSeconds, 1,
                  lnx::DiagnosticLine("Wayland display \"" + s.display_name + "\" does not answer"));
  // The client library is loaded only now: a run on X never maps it.
  std::string missing;
  if (!LoadClient(&missing)) {
    posix::CancelEnd();
    error = "cannot use Wayland display \"" + s.display_name + "\": " + missing;
    return false;
  }
  wl_log_set_handler_client(LibraryWords);
  ConnectWords().clear();
  Connecting() = true;
  errno = 0;
  s.dpy = wl_display_connect(nullptr);
  const int connect_errno = errno;
  Connecting() = false;
  if (s.dpy) {
    s.registry = wl_display_get_registry(s.dpy);
    wl_registry_add_listener(s.registry, &kRegistryListener, nullptr);
    // The globals, then what the outputs say of themselves.
    if (wl_display_roundtrip(s.dpy) < 0 || wl_display_roundtrip(s.dpy) < 0) {
      posix::CancelEnd();
      error = "Wayland display \"" + s.display_name + "\" closed the connection";
      Shutdown();
      return false;
    }
  }
  posix::CancelEnd();
  if (!s.dpy) {
    error = "cannot connect to Wayland display \"" + s.display_name + "\"";
    if (!ConnectWords().empty()) error += ": " + ConnectWords();
    else if (connect_errno) error += std::string(": ") + std::strerror(connect_errno);
    return false;
  }
  if (!s.compositor || !s.shm || (!s.layer_shell && !s.wm_base)) {
    error = "Wayland display \"" + s.display_name + "\" offers no way to show a window (no compositor, shm or shell)";
    Shutdown();
    return false;
  }
  // The connection is ours alone: no child inherits it.
  fcntl(wl_display_get_fd(s.dpy), F_SETFD, FD_CLOEXEC);
  WatchSeat();
  return true;
}

void Shutdown() {
  State& s = S();
  if (!s.dpy) return;
  for (auto& [id, w] : s.windows) {
    FreeSurface(w->s);
  }
  s.windows.clear();
  FreeSeat();
  s.fonts.clear();
  FreeFontLibrary();
  s.images.clear();
  for (Output& o : s.outputs) wl_output_destroy(o.output);
  if (s.decorations) zxdg_decoration_manager_v1_destroy(s.decorations);
  if (s.layer_shell) zwlr_layer_shell_v1_destroy(s.layer_shell);
  if (s.wm_base) xdg_wm_base_destroy(s.wm_base);
#ifdef VORNHALE_CURSOR_SHAPE
  if (s.cursor_shapes) wp_cursor_shape_manager_v1_destroy(s.cursor_shapes);
#endif
  if (s.seat) wl_seat_destroy(s.seat);
  if (s.shm) wl_shm_destroy(s.shm);
  if (s.compositor) wl_compositor_destroy(s.compositor);
  if (s.registry) wl_registry_destroy(s.registry);
  wl_display_flush(s.dpy);
  wl_display_disconnect(s.dpy);
  s = State{};
}

lnx::Connection PumpConnection() {
  lnx::Connection c;
  wl_display* dpy = S().dpy;
  c.fd = wl_display_get_fd(dpy);
  c.dispatch = [dpy] {
    const int n = wl_display_dispatch_pending(dpy);
    if (n < 0) Lost();
    return n > 0 || PaintDue();
  };
  // The read is prepared before the wait, as libwayland asks of a client
  // that polls the connection itself.
  c.prepare = [dpy] {
    if (wl_display_prepare_read(dpy) != 0) return false;
    S().prepared = true;
    if (wl_display_flush(dpy) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(dpy);
      S().prepared = false;
      Lost();
    }
    return true;
  };
  c.done = [dpy](short revents) {
    if (!S().prepared) return;
    S().prepared = false;
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
      if (wl_display_read_events(dpy) < 0) Lost();
    } else {
      wl_display_cancel_read(dpy);
    }
  };
  return c;
}

void Flush() {
  if (S().dpy) wl_display_flush(S().dpy);
}

void SetApplicationTitle(const std::string& title) {
  State& s = S();
  s.title = title;
  for (auto& [id, w] : s.windows)
    if (w->s.toplevel) xdg_toplevel_set_title(w->s.toplevel, title.c_str());
}

// Wayland gives no font resolution: the splash is drawn at 96, and the
// compositor scales it on an output that asks for more.
int PixelsPerInch() { return 96; }

int ColorDepth() { return 24; }

Rect OutputArea() {
  for (const Output& o : S().outputs)
    if (o.width > 0 && o.height > 0) return {0, 0, o.width / o.scale, o.height / o.scale};
  return {0, 0, 1024, 768};  // none said yet: a small screen's
}

}  // namespace wl
