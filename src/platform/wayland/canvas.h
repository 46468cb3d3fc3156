// Pictures in our own memory, 0x00RRGGBB a pixel (the shared-memory
// buffer's XRGB8888), and the few ways the splash and the error box draw on
// them. Pure arithmetic: nothing of Wayland.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace wl {

struct Canvas {
  int width = 0, height = 0;
  std::vector<std::uint32_t> px;  // rows of width pixels
  void Resize(int w, int h);
};

// An 0x00BBGGRR colour as a pixel.
std::uint32_t Pixel(plat::Color c);

// Each draws only inside clip (and the canvas).
void Fill(Canvas& c, plat::Rect r, std::uint32_t pixel, plat::Rect clip);
void Blit(Canvas& dst, const Canvas& src, int x, int y, plat::Rect clip);
// Coverage (0..255) of pixel over what is there: a glyph's edge.
void Blend(Canvas& c, int x, int y, int w, int h, const std::uint8_t* alpha, int pitch, std::uint32_t pixel,
           plat::Rect clip);
// A filled disc in the box left, top, size x size.
void Disc(Canvas& c, int left, int top, int size, std::uint32_t pixel);
// A line width wide with round ends.
void Line(Canvas& c, int x0, int y0, int x1, int y1, int width, std::uint32_t pixel);
// A one-pixel frame just inside r.
void Frame(Canvas& c, plat::Rect r, std::uint32_t pixel);

}  // namespace wl
