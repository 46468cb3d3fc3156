// Text through fontconfig and FreeType, as Xft draws it on X: the same
// face match (the name asked for, else fontconfig's fallback), the same
// pixel size and weight, the glyphs blended over what is drawn.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wayland/canvas.h"

struct FT_FaceRec_;

namespace wl {

class Font {
 public:
  // The face fontconfig matches for family at pixels, bold or not; null
  // when none can be opened.
  static std::unique_ptr<Font> Open(const std::string& family, double pixels, bool bold);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  int ascent() const { return ascent_; }
  int descent() const { return descent_; }
  // The text's advance. Text is 8-bit, each byte a character (as the X
  // backend draws it).
  int Width(std::string_view text);
  // Draws text with its cell's top-left at x, y.
  void Draw(Canvas& c, std::uint32_t pixel, int x, int y, std::string_view text, plat::Rect clip);

 private:
  struct Glyph {
    int left = 0, top = 0, width = 0, height = 0, advance = 0;
    std::vector<std::uint8_t> alpha;
  };
  Font() = default;
  const Glyph& At(unsigned char ch);

  FT_FaceRec_* face_ = nullptr;
  int ascent_ = 0, descent_ = 0;
  bool embolden_ = false;
  int load_flags_ = 0;
  std::map<unsigned char, Glyph> glyphs_;
};

// Lets go of FreeType once every font is closed, for Shutdown.
void FreeFontLibrary();

}  // namespace wl
