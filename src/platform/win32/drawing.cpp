// Drawing: GDI fonts and bitmaps, painted into the back buffer of the form
// being painted.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/win32/state.h"

namespace plat {

using win32::S;

// The height goes to GDI as it is: positive asks for a cell height, negative for a character
// height. A font that cannot be made comes back as 0.
FontId CreateFont(const std::string& name, int height, bool bold) {
  HFONT f = CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, name.c_str());
  return reinterpret_cast<FontId>(f);
}

// The width is the text's own, but the height is the font's line height, so an empty text still
// measures one line high. The outline that DrawText adds, one pixel on each side, is not counted.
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

ImageId CreateImage(int width, int height, const ImageRows& rows, const std::uint8_t* palette,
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
  // Row by row, each written in place in the bitmap (rows keep no padding).
  for (int y = 0; y < height; ++y) {
    std::uint8_t* dst = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    if (!rows(y, 1, dst)) {
      DeleteObject(bmp);
      return 0;
    }
    if (!palette)
      for (int x = 0; x < width; ++x) std::swap(dst[x * 3], dst[x * 3 + 2]);  // RGB to the bitmap's BGR
  }
  GdiFlush();
  return reinterpret_cast<ImageId>(bmp);
}

void FillRect(WindowId w, Rect r, Color c) {
  // The back buffer exists only while its form handles WM_PAINT; a call for another window, or
  // outside a paint, draws nothing.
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
  // The part drawn is where image and clip overlap, right and bottom exclusive. With x at 4 and
  // clip.left at 10, drawing starts at 10 and reads the image from its column 6.
  int left = std::max(clip.left, x), top = std::max(clip.top, y);
  int right = std::min(clip.right, x + static_cast<int>(info.bmWidth));
  int bottom = std::min(clip.bottom, y + static_cast<int>(info.bmHeight));
  if (right <= left || bottom <= top) return;
  HDC src = CreateCompatibleDC(S().paint_dc);
  HGDIOBJ old = SelectObject(src, bmp);
  BitBlt(S().paint_dc, left, top, right - left, bottom - top, src, left - x, top - y, SRCCOPY);
  // A bitmap can be selected into only one device context at a time, so it is released here for
  // the next draw.
  SelectObject(src, old);
  DeleteDC(src);
}

namespace {

// Black or white, whichever stands out more from c (by the relative
// luminance of sRGB colours): black from anything lighter than 0.179.
Color Opposite(Color c) {
  auto linear = [](unsigned v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  const double l = 0.2126 * linear(c & 0xFF) + 0.7152 * linear((c >> 8) & 0xFF) + 0.0722 * linear((c >> 16) & 0xFF);
  // Compares the contrast ratios (l + 0.05) / 0.05 against black and 1.05 / (l + 0.05) against
  // white, cross-multiplied. Pure blue has l = 0.0722, and 0.0149 is below 0.0525, so it gets
  // white.
  return (l + 0.05) * (l + 0.05) > 1.05 * 0.05 ? 0x000000 : 0xFFFFFF;
}

}  // namespace

void DrawText(WindowId w, FontId font, Color c, int x, int y, std::string_view text) {
  if (S().painting != reinterpret_cast<HWND>(w)) return;
  HDC dc = S().paint_dc;
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(font));
  // An opaque background would fill a box behind each pass, hiding the picture and the passes
  // before it.
  SetBkMode(dc, TRANSPARENT);
  const int n = static_cast<int>(text.size());
  // The colour is the user's scheme's caption text, which may be as light
  // (or as dark) as the picture: a one-pixel outline in the opposite
  // luminance, under the glyphs, keeps them readable on anything.
  SetTextColor(dc, Opposite(c));
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (dx || dy) TextOutA(dc, x + dx, y + dy, text.data(), n);
  // The text's own colour goes last, over the middle of the eight shifted copies.
  SetTextColor(dc, c);
  TextOutA(dc, x, y, text.data(), n);
  SelectObject(dc, old);
}

}  // namespace plat
