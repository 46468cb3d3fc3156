// Connection to the X server and what the desktop tells about itself.
#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/text.h"
#include "identity.h"
#include "core/record/run_record.h"
#include "platform/posix/signals.h"
#include "platform/posix/startup_id.h"
#include "platform/linux/backend.h"
#include "platform/linux/record.h"
#include "platform/x11/event_loop.h"
#include "platform/x11/state.h"

namespace x11 {

State& S() {
  static State d;
  return d;
}

namespace {

int IoErrorHandler(::Display*) {
  // The server is gone: end as a close request would, launching nothing,
  // with the code that says how the run went so far.
  posix::NoteCloseHow("the display was lost (the session ended?)");
  lnx::FinishRecord();
  _exit(posix::ExitCode());
}

// The errors our requests may meet in the ordinary run of things, and are
// then no fault: focus given to a box the window manager has not shown yet
// (BadMatch), a request on a window that is already gone (BadWindow).
// Anything else is said on stderr; the run goes on.
int ErrorHandler(::Display* dpy, XErrorEvent* e) {
  if (e->error_code == BadWindow || (e->request_code == X_SetInputFocus && e->error_code == BadMatch)) return 0;
  char text[128] = "";
  XGetErrorText(dpy, e->error_code, text, sizeof text);
  plat::Diagnostic(std::string("X error: ") + text + " (request " + std::to_string(e->request_code) + ")");
  return 0;
}

// A display that accepts the connection but never answers would hold us
// forever, with no window to close: each wait on it during start-up gets
// this long.
constexpr unsigned kAnswerSeconds = 10;

int Shift(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

int Bits(unsigned long mask) {
  int b = 0;
  for (mask >>= Shift(mask); mask & 1; mask >>= 1) ++b;
  return b;
}

// With a full colormap, the closest colour already in it.
unsigned long Nearest(unsigned r, unsigned g, unsigned b) {
  State& x = S();
  std::vector<XColor>& cells = x.colormap_cells;
  if (cells.empty()) {
    StartupBound bound;
    cells.resize(static_cast<std::size_t>(x.visual->map_entries));
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i].pixel = i;
    XQueryColors(x.dpy, x.colormap, cells.data(), static_cast<int>(cells.size()));
  }
  unsigned long best = BlackPixel(x.dpy, x.screen);
  long best_d = -1;
  for (const XColor& c : cells) {
    long dr = static_cast<long>(c.red >> 8) - r, dg = static_cast<long>(c.green >> 8) - g,
         db = static_cast<long>(c.blue >> 8) - b;
    long d = dr * dr + dg * dg + db * db;
    if (best_d < 0 || d < best_d) {
      best_d = d;
      best = c.pixel;
    }
  }
  return best;
}

}  // namespace

unsigned long Pixel(plat::Color c) {
  State& x = S();
  auto& cache = x.pixels;
  auto it = cache.find(c);
  if (it != cache.end()) return it->second;
  unsigned r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  unsigned long pixel;
  if (x.visual->c_class == TrueColor || x.visual->c_class == DirectColor) {
    auto put = [](unsigned v, unsigned long mask) {
      int bits = Bits(mask);
      unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(v) << (bits - 8) : v >> (8 - bits);
      return (scaled << Shift(mask)) & mask;
    };
    pixel = put(r, x.visual->red_mask) | put(g, x.visual->green_mask) | put(b, x.visual->blue_mask);
  } else {
    XColor xc;
    xc.red = static_cast<unsigned short>(r * 257);
    xc.green = static_cast<unsigned short>(g * 257);
    xc.blue = static_cast<unsigned short>(b * 257);
    xc.flags = DoRed | DoGreen | DoBlue;
    StartupBound bound;
    pixel = XAllocColor(x.dpy, x.colormap, &xc) ? xc.pixel : Nearest(r, g, b);
  }
  cache[c] = pixel;
  return pixel;
}

void SetCommonProperties(Window w, const std::string& name, Atom type) {
  State& x = S();
  // WM_NAME in the encoding its type says: STRING (Latin-1) when the name
  // is that, else COMPOUND_TEXT; UTF-8 bytes under STRING read as mojibake
  // in whatever reads WM_NAME alone. _NET_WM_NAME below is the UTF-8 one.
  XTextProperty text{};
  char* list[] = {const_cast<char*>(name.c_str())};
  if (Xutf8TextListToTextProperty(x.dpy, list, 1, XStdICCTextStyle, &text) >= Success && text.value) {
    XSetWMName(x.dpy, w, &text);
    XFree(text.value);
  } else {
    XStoreName(x.dpy, w, name.c_str());
  }
  XChangeProperty(x.dpy, w, x.net_wm_name, x.utf8_string, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(name.data()), static_cast<int>(name.size()));
  XClassHint cls;
  char res_name[] = VORNHALE_NAME, res_class[] = VORNHALE_TITLE;
  cls.res_name = res_name;
  cls.res_class = res_class;
  XSetClassHint(x.dpy, w, &cls);
  XSetWMProtocols(x.dpy, w, &x.wm_delete_window, 1);
  long pid = static_cast<long>(getpid());
  XChangeProperty(x.dpy, w, x.net_wm_pid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  char host[256] = "";
  if (gethostname(host, sizeof host - 1) == 0) {
    XTextProperty tp;
    char* list[] = {host};
    if (XStringListToTextProperty(list, 1, &tp)) {
      XSetWMClientMachine(x.dpy, w, &tp);
      XFree(tp.value);
    }
  }
  XChangeProperty(x.dpy, w, x.net_wm_window_type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&type), 1);
}

StartupBound::StartupBound() {
  State& x = S();
  if (!lnx::Starting() || posix::EndArmed()) return;  // the run's end has its own bound
  posix::EndAfter(kAnswerSeconds, 1, lnx::DiagnosticLine("display \"" + x.display_name + "\" does not answer"));
  armed_ = true;
}

StartupBound::~StartupBound() {
  if (armed_) posix::CancelEnd();
}

}  // namespace x11

namespace x11 {

bool Initialize(std::string& error) {
  x11::State& x = S();
  if (x.dpy) return true;
  x.startup_id = posix::TakeStartupId();  // before anything is started
  const char* name = XDisplayName(nullptr);
  x.display_name = name ? name : "";
  // Until the first tick nothing can have been launched: a close request
  // ends the run at once, even in the middle of a wait on the server.
  posix::SetCloseEndsAtOnce(true);
  posix::EndAfter(x11::kAnswerSeconds, 1,
                  lnx::DiagnosticLine("cannot open display \"" + x.display_name + "\" (no answer)"));
  errno = 0;
  x.dpy = XOpenDisplay(nullptr);
  const int connect_errno = errno;
  posix::CancelEnd();
  if (!x.dpy) {
    error = "cannot open display \"" + x.display_name + "\"";
    if (!std::getenv("DISPLAY")) error += " (DISPLAY is not set)";
    // Our own limits, not the display's fault: say so, or the user looks
    // for a fault in the X server.
    else if (connect_errno == EMFILE || connect_errno == ENFILE || connect_errno == ENOMEM)
      error += std::string(": ") + std::strerror(connect_errno);
    return false;
  }
  // The connection is ours alone: no child inherits it.
  fcntl(ConnectionNumber(x.dpy), F_SETFD, FD_CLOEXEC);
  XSetIOErrorHandler(x11::IoErrorHandler);
  XSetErrorHandler(x11::ErrorHandler);
  x.screen = DefaultScreen(x.dpy);
  x.root = RootWindow(x.dpy, x.screen);
  x.visual = DefaultVisual(x.dpy, x.screen);
  x.colormap = DefaultColormap(x.dpy, x.screen);
  x.depth = DefaultDepth(x.dpy, x.screen);
  x.gc = XCreateGC(x.dpy, x.root, 0, nullptr);
  struct {
    Atom* atom;
    const char* name;
  } atoms[] = {{&x.wm_protocols, "WM_PROTOCOLS"},
               {&x.wm_delete_window, "WM_DELETE_WINDOW"},
               {&x.net_wm_name, "_NET_WM_NAME"},
               {&x.utf8_string, "UTF8_STRING"},
               {&x.net_wm_pid, "_NET_WM_PID"},
               {&x.net_wm_icon, "_NET_WM_ICON"},
               {&x.motif_wm_hints, "_MOTIF_WM_HINTS"},
               {&x.net_wm_window_type, "_NET_WM_WINDOW_TYPE"},
               {&x.net_wm_window_type_normal, "_NET_WM_WINDOW_TYPE_NORMAL"},
               {&x.net_wm_window_type_dialog, "_NET_WM_WINDOW_TYPE_DIALOG"},
               {&x.net_wm_user_time, "_NET_WM_USER_TIME"},
               {&x.net_startup_id, "_NET_STARTUP_ID"},
               {&x.net_startup_info_begin, "_NET_STARTUP_INFO_BEGIN"},
               {&x.net_startup_info, "_NET_STARTUP_INFO"}};
  // One round trip for all of them.
  constexpr int n = sizeof atoms / sizeof atoms[0];
  char* names[n];
  Atom values[n];
  for (int i = 0; i < n; ++i) names[i] = const_cast<char*>(atoms[i].name);
  x11::StartupBound bound;
  XInternAtoms(x.dpy, names, n, False, values);
  for (int i = 0; i < n; ++i) *atoms[i].atom = values[i];
  return true;
}

void Shutdown() {
  x11::State& x = S();
  if (!x.dpy) return;
  x11::FreeWindows();
  x11::FreeDrawingResources();
  XFreeGC(x.dpy, x.gc);
  XCloseDisplay(x.dpy);  // also frees what Xft keeps for the display
  x = x11::State{};
}

void SetApplicationTitle(const std::string& title) {
  x11::State& x = S();
  x.title = title;
  for (auto& [w, fw] : x.windows) x11::SetCommonProperties(w, title, x.net_wm_window_type_normal);
}

int PixelsPerInch() {
  // The desktop's font resolution (Xft.dpi), as toolkits read it.
  x11::State& x = S();
  int& ppi = x.ppi;
  if (ppi) return ppi;
  ppi = 96;
  if (const char* rm = XResourceManagerString(x.dpy)) {
    XrmInitialize();
    XrmDatabase db = XrmGetStringDatabase(rm);
    char* type = nullptr;
    XrmValue value;
    if (db && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
      double d = std::atof(value.addr);
      if (d >= 24 && d <= 1200) ppi = static_cast<int>(d + 0.5);
    }
    if (db) XrmDestroyDatabase(db);
  }
  return ppi;
}

int ColorDepth() { return S().depth; }

}  // namespace x11
