// Forms: pop-up windows owned by the application window, painted through
// a back buffer; GDI fonts and bitmaps.
#include <algorithm>
#include <map>

#include "platform/win32/state.h"

namespace win32 {

const char kFormClass[] = "TForm1";

namespace {

std::map<HWND, std::pair<RECT, plat::Cursor>>& CursorAreas() {
  static std::map<HWND, std::pair<RECT, plat::Cursor>> areas;
  return areas;
}

}  // namespace

LRESULT CALLBACK FormProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  State& s = S();
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      RECT client;
      GetClientRect(w, &client);
      HDC back = CreateCompatibleDC(dc);
      HBITMAP bmp = CreateCompatibleBitmap(dc, client.right, client.bottom);
      HGDIOBJ old = SelectObject(back, bmp);
      s.paint_dc = back;
      s.painting = w;
      const RECT& r = ps.rcPaint;
      if (s.sink) s.sink->Paint(reinterpret_cast<plat::WindowId>(w), {r.left, r.top, r.right, r.bottom});
      s.paint_dc = nullptr;
      s.painting = nullptr;
      BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, back, r.left, r.top, SRCCOPY);
      SelectObject(back, old);
      DeleteObject(bmp);
      DeleteDC(back);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_SETCURSOR: {
      auto it = CursorAreas().find(w);
      if (LOWORD(lp) == HTCLIENT && it != CursorAreas().end()) {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(w, &p);
        bool inside = PtInRect(&it->second.first, p);
        SetCursor(LoadCursorA(nullptr, inside && it->second.second == plat::Cursor::Wait ? IDC_WAIT : IDC_ARROW));
        return TRUE;
      }
      break;
    }
    case WM_SIZE:
      // Maximised: the form's client size follows (sizes reported before
      // the loop runs are passed on when it starts).
      if (wp != SIZE_MINIMIZED && s.sink)
        s.sink->Resized(reinterpret_cast<plat::WindowId>(w), LOWORD(lp), HIWORD(lp));
      break;
    case WM_CLOSE:
      if (s.sink) s.sink->CloseRequest(reinterpret_cast<plat::WindowId>(w));
      return 0;
    case WM_DESTROY:
      CursorAreas().erase(w);
      break;
    default:
      break;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

}  // namespace win32

namespace plat {

using win32::S;

WindowId CreatePopupWindow(int width, int height, const std::string& caption) {
  HWND w = CreateWindowExA(WS_EX_CONTROLPARENT, win32::kFormClass, caption.c_str(), WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                           0, 0, width, height, S().app, nullptr, S().instance, nullptr);
  if (!S().form) S().form = w;
  return reinterpret_cast<WindowId>(w);
}

void DestroyWindow(WindowId w) {
  if (S().form == reinterpret_cast<HWND>(w)) S().form = nullptr;
  if (S().place_holder == reinterpret_cast<HWND>(w)) {
    CloseHandle(S().place);
    S().place = nullptr;
    S().place_holder = nullptr;
  }
  ::DestroyWindow(reinterpret_cast<HWND>(w));
}

void SetWindowBounds(WindowId w, int left, int top, int width, int height) {
  SetWindowPos(reinterpret_cast<HWND>(w), nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void ShowWindow(WindowId id, ShowState state) {
  HWND w = reinterpret_cast<HWND>(id);
  HWND app = S().app;
  switch (state) {
    case ShowState::Minimized:
      // The application goes to its taskbar button; the form waits hidden.
      ::ShowWindow(app, SW_SHOWMINNOACTIVE);
      break;
    case ShowState::Maximized:
      ::ShowWindow(app, SW_SHOWNORMAL);
      ::ShowWindow(w, SW_SHOWMAXIMIZED);
      break;
    case ShowState::Normal:
      if (IsIconic(app)) ::ShowWindow(app, SW_RESTORE);
      ::ShowWindow(app, SW_SHOWNORMAL);
      ::ShowWindow(w, SW_SHOWNORMAL);
      break;
  }
}

void SetCursorArea(WindowId w, Rect area, Cursor cursor) {
  win32::CursorAreas()[reinterpret_cast<HWND>(w)] = {RECT{area.left, area.top, area.right, area.bottom}, cursor};
}

void Invalidate(WindowId w, Rect area) {
  const RECT r{area.left, area.top, area.right, area.bottom};
  InvalidateRect(reinterpret_cast<HWND>(w), &r, FALSE);
}

int ClaimPlace(WindowId w) {
  constexpr int kPlaces = 64;
  win32::State& s = S();
  if (s.place_holder == reinterpret_cast<HWND>(w)) return s.place_index;
  if (s.place) return 0;  // one window of ours holds one place
  // Each place is a named object of the session: the first to make it
  // holds it, until its handle is closed, however its program ends.
  for (int place = 0; place < kPlaces; ++place) {
    const std::string name = "Local\\Vornhale.place." + std::to_string(place);
    HANDLE h = CreateMutexA(nullptr, FALSE, name.c_str());
    if (!h) continue;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
      CloseHandle(h);
      continue;
    }
    s.place = h;
    s.place_holder = reinterpret_cast<HWND>(w);
    s.place_index = place;
    return place;
  }
  return 0;
}

}  // namespace plat
