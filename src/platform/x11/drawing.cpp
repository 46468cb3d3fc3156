// Fonts (Xft), pictures held as server pixmaps, and painting through a
// back buffer so that an exposed area is replaced in one copy.
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/x11/state.h"

namespace x11 {
namespace {

// The most of a picture converted for the server at a time.
constexpr int kImageBandBytes = 8 * 1024;

// The form being painted, when it is id: drawing goes nowhere else.
FormWindow* Target(plat::WindowId id) {
  FormWindow* painting = S().painting;
  return painting && painting->window == id ? painting : nullptr;
}

}  // namespace

// Ids are one-based positions in the list, so id 1 is fonts[0]. Id 0, which CreateFont returns on
// failure, and an id past the end give nullptr.
XftFont* Font(plat::FontId id) {
  auto& fonts = S().fonts;
  return id >= 1 && id <= fonts.size() ? fonts[id - 1] : nullptr;
}

// Each colour is allocated once and then served from the cache. The result points into the cache's
// own entry, so it must not be kept past FreeDrawingResources.
XftColor* FtColor(plat::Color c) {
  State& x = S();
  auto& cache = x.ft_colors;
  auto it = cache.find(c);
  if (it != cache.end()) return &it->second;
  XRenderColor rc;
  // Red sits in the low byte of c. XRender channels have 16 bits, and multiplying by 257 spreads a
  // byte over the whole range: 0x80 becomes 0x8080 and 0xFF becomes 0xFFFF.
  rc.red = static_cast<unsigned short>((c & 0xFF) * 257);
  rc.green = static_cast<unsigned short>(((c >> 8) & 0xFF) * 257);
  rc.blue = static_cast<unsigned short>(((c >> 16) & 0xFF) * 257);
  rc.alpha = 0xFFFF;
  XftColor xc{};
  StartupBound bound;
  XftColorAllocValue(x.dpy, x.visual, x.colormap, &rc, &xc);
  return &(cache[c] = xc);
}

// Cuts area to the form, lets the sink draw into the back pixmap, then copies that area to the
// window. FillRect, DrawImage and DrawText take effect only during the sink's Paint call here.
void PaintForm(FormWindow& fw, plat::Rect area) {
  State& x = S();
  if (area.left < 0) area.left = 0;
  if (area.top < 0) area.top = 0;
  if (area.right > fw.width) area.right = fw.width;
  if (area.bottom > fw.height) area.bottom = fw.height;
  // Tested before the pixmap is made: a form of zero width or height stops here, and X refuses a
  // pixmap of zero size.
  if (area.right <= area.left || area.bottom <= area.top || !lnx::Sink()) return;
  if (!fw.back) {
    StartupBound bound;
    fw.back = XCreatePixmap(x.dpy, fw.window, static_cast<unsigned>(fw.width), static_cast<unsigned>(fw.height),
                            static_cast<unsigned>(x.depth));
    fw.draw = XftDrawCreate(x.dpy, fw.back, x.visual, x.colormap);
  }
  XRectangle clip = {static_cast<short>(area.left), static_cast<short>(area.top),
                     static_cast<unsigned short>(area.right - area.left),
                     static_cast<unsigned short>(area.bottom - area.top)};
  // Core drawing obeys the clip of the graphics context and Xft obeys its own, so both are set, in
  // form coordinates.
  XSetClipRectangles(x.dpy, x.gc, 0, 0, &clip, 1, Unsorted);
  XftDrawSetClipRectangles(fw.draw, 0, 0, &clip, 1);
  x.painting = &fw;
  lnx::Sink()->Paint(fw.window, area);
  x.painting = nullptr;
  // The context is shared with CreateImage, whose uploads a leftover clip would cut.
  XSetClipMask(x.dpy, x.gc, None);
  XCopyArea(x.dpy, fw.back, fw.window, x.gc, area.left, area.top, static_cast<unsigned>(area.right - area.left),
            static_cast<unsigned>(area.bottom - area.top), area.left, area.top);
}

// Needs the display still open. Clearing each list after freeing its entries makes a second call
// harmless, and ends the life of the font and image ids handed out.
void FreeDrawingResources() {
  State& x = S();
  for (XftFont* f : x.fonts) XftFontClose(x.dpy, f);
  x.fonts.clear();
  for (const auto& image : x.images) XFreePixmap(x.dpy, image.first);
  x.images.clear();
  for (auto& color : x.ft_colors) XftColorFree(x.dpy, x.visual, x.colormap, &color.second);
  x.ft_colors.clear();
  // Cells taken in a palette's colormap go back when the connection closes.
  x.pixels.clear();
  x.colormap_cells.clear();
}

}  // namespace x11

namespace x11 {

FontId CreateFont(const std::string& name, int height, bool bold) {
  x11::State& x = S();
  // A negative height is the character height: fontconfig's pixel size.
  double pixels = height < 0 ? -height : (height > 0 ? height : 13);
  // Blended glyph edges need true colour: on a palette display, the glyphs
  // are drawn solid through the core protocol.
  x11::StartupBound bound;
  // The argument list is variadic: each value must have exactly the type named before it (pixels
  // is a double for XftTypeDouble), and nullptr ends it.
  XftFont* f = XftFontOpen(x.dpy, x.screen, XFT_FAMILY, XftTypeString, name.c_str(), XFT_PIXEL_SIZE,
                           XftTypeDouble, pixels, XFT_WEIGHT, XftTypeInteger,
                           bold ? XFT_WEIGHT_BOLD : XFT_WEIGHT_MEDIUM, XFT_ANTIALIAS, XftTypeBool,
                           x.depth > 8 ? True : False, XFT_RENDER, XftTypeBool, x.depth > 8 ? True : False,
                           nullptr);
  // The second try keeps only the size; name, weight and the rendering settings are dropped.
  if (!f) f = XftFontOpen(x.dpy, x.screen, XFT_FAMILY, XftTypeString, "sans-serif", XFT_PIXEL_SIZE,
                          XftTypeDouble, pixels, nullptr);
  if (!f) return 0;
  x.fonts.push_back(f);
  return x.fonts.size();
}

// Width is the pen's advance, so trailing spaces count. Height is the font's line height, whatever
// the text. An unknown font gives 0 by 0.
void TextExtent(FontId id, std::string_view text, int& width, int& height) {
  XftFont* f = x11::Font(id);
  width = height = 0;
  if (!f) return;
  XGlyphInfo gi;
  // 8-bit strings, as the program keeps them.
  XftTextExtents8(S().dpy, f, reinterpret_cast<const FcChar8*>(text.data()), static_cast<int>(text.size()), &gi);
  width = gi.xOff;
  height = f->ascent + f->descent;
}

// The id returned is the server pixmap itself, or 0 on failure. With a palette, rows supplies one
// index byte per pixel; without one, three bytes in the order red, green, blue.
ImageId CreateImage(int width, int height, const plat::ImageRows& rows, const std::uint8_t* palette,
                    int palette_size) {
  x11::State& x = S();
  if (width <= 0 || height <= 0) return 0;
  std::vector<unsigned long> lut;
  if (palette) {
    // The picture's own colours, allocated in the colormap.
    lut.resize(static_cast<std::size_t>(palette_size));
    for (int i = 0; i < palette_size; ++i)
      lut[static_cast<std::size_t>(i)] = x11::Pixel(static_cast<Color>(palette[i * 3]) |
                                                    (static_cast<Color>(palette[i * 3 + 1]) << 8) |
                                                    (static_cast<Color>(palette[i * 3 + 2]) << 16));
  }
  // Asked for and sent in bands of rows, so that the client never holds
  // the whole picture (the peak memory).
  XImage* img = XCreateImage(x.dpy, x.visual, static_cast<unsigned>(x.depth), ZPixmap, 0, nullptr,
                             static_cast<unsigned>(width), 1, 32, 0);
  if (!img) return 0;
  // A 300-pixel row at 32 bits takes 1200 bytes, so a band holds 8192 / 1200 = 6 rows. A row
  // longer than the limit still goes, one at a time.
  const int band = std::max(1, std::min(height, kImageBandBytes / std::max(1, img->bytes_per_line)));
  // The image was created one row high just to learn bytes_per_line; XPutImage sends no more rows
  // than this height.
  img->height = band;
  const std::size_t in_row = static_cast<std::size_t>(width) * (palette ? 1 : 3);
  std::vector<std::uint8_t> in(in_row * static_cast<std::size_t>(band));
  // Taken with malloc because XDestroyImage releases the data with the image.
  img->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(img->bytes_per_line) * static_cast<std::size_t>(band)));
  if (!img->data) {
    XDestroyImage(img);
    return 0;
  }
  // The common case, 8-bit channels in 32-bit pixels, is written directly;
  // anything else pixel by pixel.
  const bool direct = !palette && x.visual->c_class == TrueColor && img->bits_per_pixel == 32 &&
                      x.visual->red_mask == 0xFF0000 && x.visual->green_mask == 0xFF00 &&
                      x.visual->blue_mask == 0xFF && img->byte_order == LSBFirst;
  x11::StartupBound bound;  // the cursor library watches new pixmaps, and asks the server
  Pixmap pm = XCreatePixmap(x.dpy, x.root, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            static_cast<unsigned>(x.depth));
  for (int top = 0; top < height; top += band) {
    // The last band may be short: 20 rows in bands of 6 start at 0, 6, 12 and 18, the last with 2
    // rows.
    const int count = std::min(band, height - top);
    if (!rows(top, count, in.data())) {
      XDestroyImage(img);
      XFreePixmap(x.dpy, pm);
      return 0;
    }
    for (int yy = 0; yy < count; ++yy) {
      const std::uint8_t* row = in.data() + static_cast<std::size_t>(yy) * in_row;
      if (direct) {
        auto* out = reinterpret_cast<std::uint8_t*>(img->data) + static_cast<std::size_t>(yy) * static_cast<std::size_t>(img->bytes_per_line);
        for (int xx = 0; xx < width; ++xx, row += 3, out += 4) {
          // Blue is the lowest byte of such a pixel and comes first in memory: input 10 20 30 is
          // written as 30 20 10 0.
          out[0] = row[2];
          out[1] = row[1];
          out[2] = row[0];
          out[3] = 0;
        }
        continue;
      }
      for (int xx = 0; xx < width; ++xx) {
        unsigned long pixel;
        if (palette) {
          // An index beyond the palette becomes pixel 0 instead of reading past the table.
          pixel = row[xx] < lut.size() ? lut[row[xx]] : 0;
        } else {
          const std::uint8_t* p = row + static_cast<std::size_t>(xx) * 3;
          pixel = x11::Pixel(static_cast<Color>(p[0]) | (static_cast<Color>(p[1]) << 8) | (static_cast<Color>(p[2]) << 16));
        }
        XPutPixel(img, xx, yy, pixel);
      }
    }
    XPutImage(x.dpy, pm, x.gc, img, 0, 0, 0, top, static_cast<unsigned>(width), static_cast<unsigned>(count));
  }
  XDestroyImage(img);
  // DrawImage needs this size, and FreeDrawingResources finds the pixmap through this entry.
  x.images[pm] = {width, height};
  return pm;
}

void FillRect(WindowId w, Rect r, Color c) {
  x11::FormWindow* fw = x11::Target(w);
  // Right and bottom are exclusive. An inverted rectangle must stop here, as its negative width
  // would turn huge when cast to unsigned.
  if (!fw || r.right <= r.left || r.bottom <= r.top) return;
  x11::State& x = S();
  XSetForeground(x.dpy, x.gc, x11::Pixel(c));
  XFillRectangle(x.dpy, fw->back, x.gc, r.left, r.top, static_cast<unsigned>(r.right - r.left),
                 static_cast<unsigned>(r.bottom - r.top));
}

void DrawImage(WindowId w, ImageId image, int x0, int y0, Rect clip) {
  x11::FormWindow* fw = x11::Target(w);
  if (!fw || !image) return;
  x11::State& x = S();
  auto size = x.images.find(image);
  if (size == x.images.end()) return;
  // Natural size from x0, y0, cut to the clip.
  int left = std::max(clip.left, x0), top = std::max(clip.top, y0);
  int right = std::min(clip.right, x0 + size->second.width);
  int bottom = std::min(clip.bottom, y0 + size->second.height);
  if (right <= left || bottom <= top) return;
  // A 100 by 50 picture at 10, 10 with clip 30, 0, 200, 40 copies 80 by 30 pixels, from 20, 0 in
  // the picture to 30, 10 in the form.
  XCopyArea(x.dpy, image, fw->back, x.gc, left - x0, top - y0, static_cast<unsigned>(right - left),
            static_cast<unsigned>(bottom - top), left, top);
}

void DrawText(WindowId w, FontId font, Color c, int x0, int y0, std::string_view text) {
  x11::FormWindow* fw = x11::Target(w);
  XftFont* f = x11::Font(font);
  if (!fw || !f || !fw->draw) return;
  // Xft places text by its baseline while y0 is the top of the line: with an ascent of 12, y0 = 5
  // draws at 17.
  XftDrawString8(fw->draw, x11::FtColor(c), f, x0, y0 + f->ascent, reinterpret_cast<const FcChar8*>(text.data()),
                 static_cast<int>(text.size()));
}

}  // namespace x11
