// The message loop and timers. The application's hidden window receives the
// timers and the close requests meant for the whole program.
#include "platform/win32/state.h"

namespace win32 {

const char kAppClass[] = "TApplication";

LRESULT CALLBACK AppProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  State& s = S();
  if (ReadinessMessage(msg, wp)) return 0;
  switch (msg) {
    case WM_TIMER:
      if (s.sink && s.modal == 0) s.sink->Timer(static_cast<plat::TimerId>(wp));
      return 0;
    case WM_CLOSE:
      // Close on the taskbar button closes the main form.
      if (s.sink) s.sink->CloseRequest(0);
      return 0;
    case WM_SIZE:
      // Back from minimised however it came: the taskbar button
      // (SC_RESTORE), or another program's ShowWindow(SW_RESTORE).
      if ((wp == SIZE_RESTORED || wp == SIZE_MAXIMIZED) && s.sink) s.sink->Restored();
      break;
    case WM_ENDSESSION:
      if (wp && s.sink) s.sink->CloseRequest(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

namespace {

// A form sized or painted before there was anyone to tell (shown maximised,
// or behind an error box at start-up) is told now.
BOOL CALLBACK CatchUp(HWND w, LPARAM) {
  char cls[32] = "";
  GetClassNameA(w, cls, sizeof cls);
  RECT client;
  if (lstrcmpA(cls, kFormClass) == 0 && !IsIconic(w) && GetClientRect(w, &client))
    S().sink->Resized(reinterpret_cast<plat::WindowId>(w), client.right, client.bottom);
  InvalidateRect(w, nullptr, FALSE);
  return TRUE;
}

}  // namespace
}  // namespace win32

namespace plat {

using win32::S;

bool SetTimer(TimerId id, std::uint32_t milliseconds) {
  return ::SetTimer(S().app, static_cast<UINT_PTR>(id), milliseconds, nullptr) != 0;
}

void KillTimer(TimerId id) { ::KillTimer(S().app, static_cast<UINT_PTR>(id)); }

void RunMessageLoop(EventSink& sink) {
  win32::State& s = S();
  s.sink = &sink;
  EnumThreadWindows(GetCurrentThreadId(), win32::CatchUp, 0);
  MSG msg;
  while (!s.quit && GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  s.sink = nullptr;
}

void PostQuit() {
  S().quit = true;
  PostQuitMessage(0);
}

}  // namespace plat
