// The process and the desktop: the application window, start-up data, the
// program's own file and resources, settings files, desktop metrics.
#include <cstdio>
#include <string>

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
  std::string out = "vornhale: " + line + "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

void Shutdown() {
  win32::State& s = S();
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

std::string ModuleFileName() {
  // A deep folder must not give a silently cut path: grow until it fits.
  std::string buf(261, '\0');
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, &buf[0], static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) return buf.substr(0, n);
    if (buf.size() >= 32768) return {};  // longer than any Windows path
    buf.resize(buf.size() * 2);
  }
}

std::size_t LastPathDelimiter(std::string_view path) {
  // Forward, so that a trail byte of a double-byte character is never taken
  // for a separator.
  std::size_t last = std::string_view::npos;
  for (std::size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (IsDBCSLeadByte(static_cast<BYTE>(c)) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (c == '\\' || c == ':') last = i;
  }
  return last;
}

std::string_view Resource(const char* name) {
  HRSRC r = FindResourceA(nullptr, name, MAKEINTRESOURCEA(10));  // RT_RCDATA
  if (!r) return {};
  HGLOBAL g = LoadResource(nullptr, r);
  const void* data = g ? LockResource(g) : nullptr;
  if (!data) return {};
  return {static_cast<const char*>(data), SizeofResource(nullptr, r)};
}

// The system reads (and caches) the file itself; the profile is its path.
ProfileId OpenProfile(const std::string& path) { return reinterpret_cast<ProfileId>(new std::string(path)); }

std::string ReadProfileString(ProfileId profile, const std::string& section, const std::string& key,
                              const std::string& def) {
  char buf[2048];
  DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), def.c_str(), buf, sizeof buf,
                                     reinterpret_cast<const std::string*>(profile)->c_str());
  return std::string(buf, n);
}

void CloseProfile(ProfileId profile) { delete reinterpret_cast<std::string*>(profile); }

void DesktopSize(int& width, int& height) {
  width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (width == 0 || height == 0) {  // no multi-monitor support
    width = GetSystemMetrics(SM_CXSCREEN);
    height = GetSystemMetrics(SM_CYSCREEN);
  }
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
