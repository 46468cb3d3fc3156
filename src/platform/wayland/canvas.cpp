/*
 * Draws into an array of pixels with plain loops. Fill, Blit and Blend first cut their rectangle
 * through Within, which keeps their writes on the canvas; Disc, Line and Frame draw through Fill
 * and get the same protection. Rectangles are half-open: left and top are drawn, right and bottom
 * are not. Blend mixes with what is there, the others overwrite it.
 */
#include "platform/wayland/canvas.h"

#include <algorithm>

namespace wl {
namespace {

// With no overlap the result is inverted, not empty: 5..8 on a canvas 4 wide gives left 5, right
// 4. Callers must allow for that.
plat::Rect Within(const Canvas& c, plat::Rect r, plat::Rect clip) {
  r.left = std::max({r.left, clip.left, 0});
  r.top = std::max({r.top, clip.top, 0});
  r.right = std::min({r.right, clip.right, c.width});
  r.bottom = std::min({r.bottom, clip.bottom, c.height});
  return r;
}

// Leaves the canvas as the only limit, with values that still fit an int.
const plat::Rect kAll{-(1 << 30), -(1 << 30), 1 << 30, 1 << 30};

}  // namespace

void Canvas::Resize(int w, int h) {
  width = std::max(w, 0);
  height = std::max(h, 0);
  // Clears the old picture too, even when the size stays the same.
  px.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
}

// Swaps red and blue: 0x00332211 becomes 0x00112233.
std::uint32_t Pixel(plat::Color c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

void Fill(Canvas& c, plat::Rect r, std::uint32_t pixel, plat::Rect clip) {
  r = Within(c, r, clip);
  for (int y = r.top; y < r.bottom; ++y)
    std::fill_n(c.px.begin() + static_cast<std::ptrdiff_t>(y) * c.width + r.left, std::max(0, r.right - r.left), pixel);
}

void Blit(Canvas& dst, const Canvas& src, int x, int y, plat::Rect clip) {
  const plat::Rect r = Within(dst, {x, y, x + src.width, y + src.height}, clip);
  for (int yy = r.top; yy < r.bottom; ++yy) {
    // An inverted range would give std::copy an end before its start.
    if (r.right <= r.left) break;
    // Offsets count from the uncut corner: at x = -3 copying starts at source column 3.
    const auto from = src.px.begin() + static_cast<std::ptrdiff_t>(yy - y) * src.width + (r.left - x);
    std::copy(from, from + (r.right - r.left), dst.px.begin() + static_cast<std::ptrdiff_t>(yy) * dst.width + r.left);
  }
}

void Blend(Canvas& c, int x, int y, int w, int h, const std::uint8_t* alpha, int pitch, std::uint32_t pixel,
           plat::Rect clip) {
  const plat::Rect r = Within(c, {x, y, x + w, y + h}, clip);
  for (int yy = r.top; yy < r.bottom; ++yy) {
    for (int xx = r.left; xx < r.right; ++xx) {
      const unsigned a = alpha[static_cast<std::ptrdiff_t>(yy - y) * pitch + (xx - x)];
      if (!a) continue;
      std::uint32_t& d = c.px[static_cast<std::size_t>(yy) * static_cast<std::size_t>(c.width) + static_cast<std::size_t>(xx)];
      std::uint32_t out = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        const unsigned fg = (pixel >> shift) & 0xFF, bg = (d >> shift) & 0xFF;
        // Adding 127 rounds to nearest: fg 100 over bg 0 at a = 2 gives 327 / 255 = 1, where plain
        // division gives 0.
        out |= ((fg * a + bg * (255 - a) + 127) / 255) << shift;
      }
      d = out;
    }
  }
}

void Disc(Canvas& c, int left, int top, int size, std::uint32_t pixel) {
  const double r = size / 2.0, cx = left + r, cy = top + r;
  for (int y = top; y < top + size; ++y)
    for (int x = left; x < left + size; ++x) {
      // Tested at pixel centres: size 4 has r = 2, and a corner pixel at 1.5, 1.5 gives 4.5 > 4,
      // so it is left out.
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      if (dx * dx + dy * dy <= r * r) Fill(c, {x, y, x + 1, y + 1}, pixel, kAll);
    }
}

void Line(Canvas& c, int x0, int y0, int x1, int y1, int width, std::uint32_t pixel) {
  const double half = std::max(1, width) / 2.0;
  const double vx = x1 - x0, vy = y1 - y0, len2 = vx * vx + vy * vy;
  const int pad = static_cast<int>(half) + 1;
  for (int y = std::min(y0, y1) - pad; y <= std::max(y0, y1) + pad; ++y)
    for (int x = std::min(x0, x1) - pad; x <= std::max(x0, x1) + pad; ++x) {
      const double px = x + 0.5 - x0, py = y + 0.5 - y0;
      // The nearest point on the segment, as a fraction of its length. Clamping measures from the
      // end points beyond them, which rounds the ends; a zero-length line becomes a dot.
      const double t = len2 > 0 ? std::clamp((px * vx + py * vy) / len2, 0.0, 1.0) : 0.0;
      const double dx = px - t * vx, dy = py - t * vy;
      if (dx * dx + dy * dy <= half * half) Fill(c, {x, y, x + 1, y + 1}, pixel, kAll);
    }
}

void Frame(Canvas& c, plat::Rect r, std::uint32_t pixel) {
  Fill(c, {r.left, r.top, r.right, r.top + 1}, pixel, kAll);
  Fill(c, {r.left, r.bottom - 1, r.right, r.bottom}, pixel, kAll);
  Fill(c, {r.left, r.top, r.left + 1, r.bottom}, pixel, kAll);
  Fill(c, {r.right - 1, r.top, r.right, r.bottom}, pixel, kAll);
}

}  // namespace wl
