// Forms: pop-up windows owned by the application window, painted through
// a back buffer; GDI fonts and bitmaps.
#include <algorithm>
#include <map>

#include "platform/win32/win32_state.h"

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

WindowId CreatePopupWindow(int width, int height) {
  HWND w = CreateWindowExA(WS_EX_CONTROLPARENT, win32::kFormClass, "", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                           0, 0, width, height, S().app, nullptr, S().instance, nullptr);
  return reinterpret_cast<WindowId>(w);
}

void DestroyWindow(WindowId w) { ::DestroyWindow(reinterpret_cast<HWND>(w)); }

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

FontId CreateFont(const std::string& name, int height, bool bold) {
  HFONT f = CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, name.c_str());
  return reinterpret_cast<FontId>(f);
}

void TextExtent(FontId font, std::string_view text, int& width, int& height) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(font));
  SIZE size{};
  GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  width = size.cx;
  height = tm.tmHeight;
}

ImageId CreateImage(int width, int height, const std::uint8_t* pixels, const std::uint8_t* palette,
                    int palette_size) {
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colours[256];
  } bi{};
  bi.h.biSize = sizeof bi.h;
  bi.h.biWidth = width;
  bi.h.biHeight = -height;  // top-down, as decoded
  bi.h.biPlanes = 1;
  bi.h.biBitCount = palette ? 8 : 24;
  bi.h.biCompression = BI_RGB;
  if (palette) {
    bi.h.biClrUsed = static_cast<DWORD>(palette_size);
    for (int i = 0; i < palette_size && i < 256; ++i)
      bi.colours[i] = RGBQUAD{palette[i * 3 + 2], palette[i * 3 + 1], palette[i * 3], 0};
  }
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bmp) return 0;
  const int bpp = palette ? 1 : 3;
  const int stride = ((width * bpp) + 3) & ~3;
  auto* out = static_cast<std::uint8_t*>(bits);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * bpp;
    std::uint8_t* dst = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    if (palette) {
      std::copy(src, src + width, dst);
    } else {
      for (int x = 0; x < width; ++x) {  // RGB to the bitmap's BGR
        dst[x * 3] = src[x * 3 + 2];
        dst[x * 3 + 1] = src[x * 3 + 1];
        dst[x * 3 + 2] = src[x * 3];
      }
    }
  }
  GdiFlush();
  return reinterpret_cast<ImageId>(bmp);
}

void FillRect(WindowId w, Rect r, Color c) {
  if (S().painting != reinterpret_cast<HWND>(w)) return;
  HBRUSH brush = CreateSolidBrush(c);
  RECT rc{r.left, r.top, r.right, r.bottom};
  ::FillRect(S().paint_dc, &rc, brush);
  DeleteObject(brush);
}

void DrawImage(WindowId w, ImageId image, int x, int y, Rect clip) {
  if (S().painting != reinterpret_cast<HWND>(w) || !image) return;
  HBITMAP bmp = reinterpret_cast<HBITMAP>(image);
  BITMAP info{};
  GetObjectA(bmp, sizeof info, &info);
  int left = std::max(clip.left, x), top = std::max(clip.top, y);
  int right = std::min(clip.right, x + static_cast<int>(info.bmWidth));
  int bottom = std::min(clip.bottom, y + static_cast<int>(info.bmHeight));
  if (right <= left || bottom <= top) return;
  HDC src = CreateCompatibleDC(S().paint_dc);
  HGDIOBJ old = SelectObject(src, bmp);
  BitBlt(S().paint_dc, left, top, right - left, bottom - top, src, left - x, top - y, SRCCOPY);
  SelectObject(src, old);
  DeleteDC(src);
}

void DrawText(WindowId w, FontId font, Color c, int x, int y, std::string_view text) {
  if (S().painting != reinterpret_cast<HWND>(w)) return;
  HDC dc = S().paint_dc;
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(font));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, c);
  TextOutA(dc, x, y, text.data(), static_cast<int>(text.size()));
  SelectObject(dc, old);
}

}  // namespace plat
