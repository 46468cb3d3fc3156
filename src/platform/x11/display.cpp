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
#include "platform/posix/display_choice.h"
#include "platform/posix/signals.h"
#include "platform/posix/startup_id.h"
#include "platform/x11/event_loop.h"
#include "platform/x11/readiness.h"
#include "platform/x11/record.h"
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
  x11::FinishRecord();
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
  XStoreName(x.dpy, w, name.c_str());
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

// Control bytes written out: a settings file's text can reach the line, and
// must not draw on a terminal or forge a line of its own.
std::string DiagnosticLine(const std::string& text) {
  return VORNHALE_NAME ": " + text::Printable(text, false) + "\n";
}

StartupBound::StartupBound() {
  State& x = S();
  if (!x.starting || posix::EndArmed()) return;  // the run's end has its own bound
  posix::EndAfter(kAnswerSeconds, 1, DiagnosticLine("display \"" + x.display_name + "\" does not answer"));
  armed_ = true;
}

StartupBound::~StartupBound() {
  if (armed_) posix::CancelEnd();
}

}  // namespace x11

namespace plat {

using x11::S;

bool Initialize(std::string& error) {
  x11::State& x = S();
  if (x.dpy || x.headless) return true;
  posix::NoteStarted();
  // Before anything can wait: a close request during start-up ends the run
  // with nothing launched.
  posix::InstallCloseSignals();
  x.startup_id = posix::TakeStartupId();  // before anything is started
  const char* name = XDisplayName(nullptr);
  x.display_name = name ? name : "";
  // Until the first tick nothing can have been launched: a close request
  // ends the run at once, even in the middle of a wait on the server.
  posix::SetCloseEndsAtOnce(true);
  std::vector<posix::DisplayKind> tried;
  int connect_errno = 0;
  for (posix::DisplayKind kind : posix::NamedDisplays()) {
    if (kind != posix::DisplayKind::kX11) continue;  // the only one drawn on in this build
    tried.push_back(kind);
    posix::EndAfter(x11::kAnswerSeconds, 1,
                    x11::DiagnosticLine("cannot open display \"" + x.display_name + "\" (no answer)"));
    errno = 0;
    x.dpy = XOpenDisplay(nullptr);
    connect_errno = errno;
    posix::CancelEnd();
  }
  if (!x.dpy) {
    // Our own limits, not the display's fault: say so, or the user looks
    // for a fault in the X server; nothing could be opened either.
    if (connect_errno == EMFILE || connect_errno == ENFILE || connect_errno == ENOMEM) {
      error = "cannot open display \"" + x.display_name + "\": " + std::strerror(connect_errno);
      posix::NoteOutcome(posix::Outcome::kFailed, error);
      x11::FinishRecord();
      return false;
    }
    // No display to show a splash on: the run still does its job, with
    // the same pump and no window (every window call does nothing).
    x.headless = true;
    x.no_splash = posix::NoSplashReason(tried);
    posix::NoteNoSplash(x.no_splash);
    plat::Diagnostic("no splash: " + x.no_splash + "; the target opens after the wait all the same");
    posix::PrepareLastWords();
    return true;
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
  if (x.headless) {
    x11::FinishRecord();
    x11::BeginEnding();
    x11::FreeWaitTimer();
    x11::FreeReadiness();
    x = x11::State{};
    return;
  }
  if (!x.dpy) return;
  x11::FinishRecord();
  x11::BeginEnding();
  x11::FreeWindows();
  x11::FreeDrawingResources();
  x11::FreeWaitTimer();
  x11::FreeReadiness();
  XFreeGC(x.dpy, x.gc);
  XCloseDisplay(x.dpy);  // also frees what Xft keeps for the display
  x = x11::State{};
}

void SetExitCode(int code) { posix::SetExitCode(code); }
int ExitCode() { return posix::ExitCode(); }

void Diagnostic(const std::string& line) {
  const std::string out = x11::DiagnosticLine(line);
  // One write, so that lines of processes sharing the log never interleave.
  ssize_t n = write(2, out.data(), out.size());
  (void)n;
}

void SetApplicationTitle(const std::string& title) {
  x11::State& x = S();
  x.title = title;
  for (auto& [w, fw] : x.windows) x11::SetCommonProperties(w, title, x.net_wm_window_type_normal);
}

// X has no start-up show command.
ShowState StartupShowCommand() { return ShowState::Normal; }

int PixelsPerInch() {
  // The desktop's font resolution (Xft.dpi), as toolkits read it.
  x11::State& x = S();
  int& ppi = x.ppi;
  if (ppi) return ppi;
  ppi = 96;
  if (const char* rm = x.dpy ? XResourceManagerString(x.dpy) : nullptr) {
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

// The values of current Windows, so that the splash looks the same on both:
// its black label stands on the light picture and on the grey beyond it.
Color SysColor(SystemColor which) {
  switch (which) {
    case SystemColor::BtnFace: return 0xF0F0F0;
    case SystemColor::WindowText: return 0x000000;
    case SystemColor::CaptionText: return 0x000000;
  }
  return 0;
}

}  // namespace plat
