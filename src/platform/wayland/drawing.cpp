// Fonts, pictures and painting: every form is drawn into a canvas of its
// own first (the back buffer), then copied into a shared-memory buffer.
#include <algorithm>

#include "platform/wayland/state.h"

namespace wl {
namespace {

// The form being painted, when it is id: drawing goes nowhere else.
FormWindow* Target(WindowId id) {
  FormWindow* painting = S().painting;
  return painting && painting->id == id ? painting : nullptr;
}

Font* FontOf(FontId id) {
  auto& fonts = S().fonts;
  return id >= 1 && id <= fonts.size() ? fonts[id - 1].get() : nullptr;
}

}  // namespace

FontId CreateFont(const std::string& name, int height, bool bold) {
  // A negative height is the character height: fontconfig's pixel size.
  const double pixels = height < 0 ? -height : (height > 0 ? height : 13);
  std::unique_ptr<Font> f = Font::Open(name, pixels, bold);
  if (!f) f = Font::Open("sans-serif", pixels, bold);
  if (!f) return 0;
  S().fonts.push_back(std::move(f));
  return S().fonts.size();
}

void TextExtent(FontId id, std::string_view text, int& width, int& height) {
  width = height = 0;
  Font* f = FontOf(id);
  if (!f) return;
  width = f->Width(text);
  height = f->ascent() + f->descent();
}

ImageId CreateImage(int width, int height, const plat::ImageRows& rows, const std::uint8_t* palette, int palette_size) {
  if (width <= 0 || height <= 0) return 0;
  Canvas c;
  c.Resize(width, height);
  // The rows a band at a time, straight into the canvas.
  constexpr int kBand = 16;
  const std::size_t in_row = static_cast<std::size_t>(width) * (palette ? 1 : 3);
  std::vector<std::uint8_t> in(in_row * kBand);
  std::size_t i = 0;
  for (int top = 0; top < height; top += kBand) {
    const int count = std::min(kBand, height - top);
    if (!rows(top, count, in.data())) return 0;
    const std::uint8_t* pixels = in.data();
    for (std::size_t j = 0; j < static_cast<std::size_t>(width) * static_cast<std::size_t>(count); ++j, ++i) {
      const std::uint8_t* p;
      if (palette) {
        const int index = pixels[j];
        if (index >= palette_size) continue;  // black
        p = palette + index * 3;
      } else {
        p = pixels + j * 3;
      }
      c.px[i] = (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
    }
  }
  State& s = S();
  const ImageId id = s.next_image++;
  s.images[id] = std::move(c);
  return id;
}

void FillRect(WindowId w, Rect r, Color c) {
  if (FormWindow* fw = Target(w)) Fill(fw->back, r, Pixel(c), S().clip);
}

void DrawImage(WindowId w, ImageId image, int x, int y, Rect clip) {
  FormWindow* fw = Target(w);
  if (!fw) return;
  auto it = S().images.find(image);
  if (it == S().images.end()) return;
  const Rect& paint = S().clip;
  clip.left = std::max(clip.left, paint.left);
  clip.top = std::max(clip.top, paint.top);
  clip.right = std::min(clip.right, paint.right);
  clip.bottom = std::min(clip.bottom, paint.bottom);
  Blit(fw->back, it->second, x, y, clip);
}

void DrawText(WindowId w, FontId font, Color c, int x, int y, std::string_view text) {
  FormWindow* fw = Target(w);
  Font* f = FontOf(font);
  if (fw && f) f->Draw(fw->back, Pixel(c), x, y, text, S().clip);
}

}  // namespace wl
