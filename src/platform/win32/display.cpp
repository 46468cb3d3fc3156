// The process and the desktop: the application window, start-up data, the
// exit code and diagnostics, desktop metrics.
#include <cstdio>
#include <string>
#include <vector>

#include "base/text.h"
#include "identity.h"
#include "platform/centring_area.h"
#include "platform/win32/state.h"

namespace win32 {

State& S() {
  static State s;
  return s;
}

}  // namespace win32

namespace plat {

using win32::S;

bool Initialize(std::string& error) {
  win32::State& s = S();
  if (s.app) return true;
  s.instance = GetModuleHandleA(nullptr);
  WNDCLASSA app{};
  app.lpfnWndProc = win32::AppProc;
  app.hInstance = s.instance;
  app.hIcon = LoadIconA(s.instance, "MAINICON");
  app.lpszClassName = win32::kAppClass;
  WNDCLASSA form{};
  form.style = CS_DBLCLKS;
  form.lpfnWndProc = win32::FormProc;
  form.hInstance = s.instance;
  form.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  form.lpszClassName = win32::kFormClass;
  if (!RegisterClassA(&app) || !RegisterClassA(&form)) {
    error = "cannot register the window classes";
    return false;
  }
  // Zero-sized, centred: only its taskbar button is ever seen.
  int cx = GetSystemMetrics(SM_CXSCREEN) / 2, cy = GetSystemMetrics(SM_CYSCREEN) / 2;
  s.app = CreateWindowExA(0, win32::kAppClass, s.title.c_str(),
                          WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, cx, cy, 0, 0,
                          nullptr, nullptr, s.instance, nullptr);
  if (!s.app) {
    error = "cannot create the application window";
    return false;
  }
  return true;
}

namespace {
int exit_code = 0;  // nothing ends a Windows run early: the entry returns it
}  // namespace

void SetExitCode(int code) { exit_code = code; }
int ExitCode() { return exit_code; }

void Diagnostic(const std::string& line) {
  // A GUI program's standard error is often nowhere; when it is somewhere
  // (a console, a redirection), say it there.
  // Control bytes written out, as on Linux: a settings file's text can
  // reach the line.
  std::string out = VORNHALE_NAME ": " + text::Printable(line, false) + "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

void Shutdown() {
  win32::State& s = S();
  win32::FreeReadiness();
  if (s.app) ::DestroyWindow(s.app);
  s.app = nullptr;
}

void SetApplicationTitle(const std::string& title) {
  S().title = title;
  if (S().app) SetWindowTextA(S().app, title.c_str());
}

ShowState StartupShowCommand() {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  GetStartupInfoA(&si);
  if (!(si.dwFlags & STARTF_USESHOWWINDOW)) return ShowState::Normal;
  // Only these two change anything; every other value shows the form.
  switch (si.wShowWindow) {
    case SW_SHOWMAXIMIZED: return ShowState::Maximized;
    case SW_SHOWMINNOACTIVE: return ShowState::Minimized;
    default: return ShowState::Normal;
  }
}

namespace {

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoA(monitor, &info)) {
    const RECT& r = info.rcMonitor;
    reinterpret_cast<std::vector<MonitorArea>*>(list)->push_back(
        {{r.left, r.top, r.right, r.bottom}, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
  }
  return TRUE;
}

}  // namespace

Rect CentringArea() {
  // The virtual screen spans every monitor; its top-left is left of or
  // above the primary monitor's when a monitor lies there.
  Rect desktop{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
  desktop.right = desktop.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  desktop.bottom = desktop.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (desktop.right == desktop.left || desktop.bottom == desktop.top)  // no multi-monitor support
    desktop = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  std::vector<MonitorArea> monitors;
  EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
  return ChooseCentringArea(desktop, monitors);
}

int PixelsPerInch() {
  HDC dc = GetDC(nullptr);
  int ppi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return ppi;
}

int ColorDepth() {
  HDC dc = GetDC(nullptr);
  int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
  ReleaseDC(nullptr, dc);
  return bits;
}

Color SysColor(SystemColor which) {
  switch (which) {
    case SystemColor::BtnFace: return GetSysColor(COLOR_BTNFACE);
    case SystemColor::WindowText: return GetSysColor(COLOR_WINDOWTEXT);
    case SystemColor::CaptionText: return GetSysColor(COLOR_CAPTIONTEXT);
  }
  return 0;
}

}  // namespace plat
