/*
 * Finds a face through fontconfig, opens it with FreeType, and measures and draws 8-bit text with
 * it. Width and Draw both take their glyphs from At, which renders a byte's glyph on first use and
 * keeps it as long as the font lives, so measured and drawn advances agree. The fonts share one
 * FreeType library, started by the first Open; FreeFontLibrary may end it only after the last Font
 * is destroyed, since the destructor still calls into it.
 */
#include "platform/wayland/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <cmath>

namespace wl {
namespace {

FT_Library& Library() {
  static FT_Library lib = nullptr;
  return lib;
}

}  // namespace

std::unique_ptr<Font> Font::Open(const std::string& family, double pixels, bool bold) {
  FT_Library& lib = Library();
  if (!lib && FT_Init_FreeType(&lib) != 0) {
    lib = nullptr;
    return nullptr;
  }
  FcPattern* want = FcPatternCreate();
  if (!want) return nullptr;
  FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddDouble(want, FC_PIXEL_SIZE, pixels);
  FcPatternAddInteger(want, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_MEDIUM);
  FcConfigSubstitute(nullptr, want, FcMatchPattern);
  FcDefaultSubstitute(want);
  FcResult result;
  FcPattern* got = FcFontMatch(nullptr, want, &result);
  FcPatternDestroy(want);
  if (!got) return nullptr;
  // What the match leaves unsaid keeps these defaults.
  FcChar8* file = nullptr;
  int index = 0, hint_style = FC_HINT_SLIGHT;
  FcBool embolden = FcFalse, hinting = FcTrue, antialias = FcTrue;
  double size = pixels;
  FcPatternGetString(got, FC_FILE, 0, &file);
  FcPatternGetInteger(got, FC_INDEX, 0, &index);
  FcPatternGetDouble(got, FC_PIXEL_SIZE, 0, &size);
  FcPatternGetBool(got, FC_EMBOLDEN, 0, &embolden);
  FcPatternGetBool(got, FC_HINTING, 0, &hinting);
  FcPatternGetInteger(got, FC_HINT_STYLE, 0, &hint_style);
  FcPatternGetBool(got, FC_ANTIALIAS, 0, &antialias);
  std::unique_ptr<Font> f(new Font);
  const bool opened = file && FT_New_Face(lib, reinterpret_cast<const char*>(file), index, &f->face_) == 0;
  // The file name points into the pattern, so the pattern has to outlive the opening of the face.
  FcPatternDestroy(got);
  if (!opened) {
    f->face_ = nullptr;
    return nullptr;
  }
  // Sizes are in 64ths of a point, and at 72 dpi a point is a pixel: 13 pixels become 832.
  FT_Set_Char_Size(f->face_, 0, static_cast<FT_F26Dot6>(std::lround(size * 64)), 72, 72);
  f->embolden_ = embolden;
  // The hinting fontconfig asks for, as Xft applies it.
  if (!hinting || hint_style == FC_HINT_NONE) f->load_flags_ = FT_LOAD_NO_HINTING;
  else if (hint_style == FC_HINT_SLIGHT) f->load_flags_ = FT_LOAD_TARGET_LIGHT;
  else f->load_flags_ = FT_LOAD_TARGET_NORMAL;
  if (!antialias) f->load_flags_ |= FT_LOAD_TARGET_MONO;
  const FT_Size_Metrics& m = f->face_->size->metrics;
  // Both are rounded up to whole pixels so that no row is cut: an ascender of 787/64 gives 13, a
  // descender of -200/64 gives 4.
  f->ascent_ = static_cast<int>((m.ascender + 63) >> 6);
  f->descent_ = static_cast<int>(-(m.descender >> 6));
  return f;
}

Font::~Font() {
  if (face_) FT_Done_Face(face_);
}

const Font::Glyph& Font::At(unsigned char ch) {
  auto it = glyphs_.find(ch);
  if (it != glyphs_.end()) return it->second;
  // The entry is made before loading, so a character that fails stays cached as blank and is not
  // tried again. References stay valid as the map grows.
  Glyph& g = glyphs_[ch];
  if (FT_Load_Char(face_, ch, load_flags_) != 0) return g;
  FT_GlyphSlot slot = face_->glyph;
  if (embolden_) FT_GlyphSlot_Embolden(slot);
  // Read after emboldening, which can widen the advance; rounded to the nearest pixel.
  g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  if (FT_Render_Glyph(slot, (load_flags_ & FT_LOAD_TARGET_MONO) == FT_LOAD_TARGET_MONO ? FT_RENDER_MODE_MONO
                                                                                      : FT_RENDER_MODE_NORMAL) != 0)
    return g;
  const FT_Bitmap& bm = slot->bitmap;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = static_cast<int>(bm.width);
  g.height = static_cast<int>(bm.rows);
  g.alpha.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));
  for (int y = 0; y < g.height; ++y) {
    // Rows are pitch bytes apart, not width. A mono row packs eight pixels a byte, highest bit
    // first: x = 10 is bit 5 of row[1].
    const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
    for (int x = 0; x < g.width; ++x)
      g.alpha[static_cast<std::size_t>(y * g.width + x)] =
          bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0) : row[x];
  }
  return g;
}

int Font::Width(std::string_view text) {
  int w = 0;
  for (char ch : text) w += At(static_cast<unsigned char>(ch)).advance;
  return w;
}

void Font::Draw(Canvas& c, std::uint32_t pixel, int x, int y, std::string_view text, plat::Rect clip) {
  const int baseline = y + ascent_;
  for (char ch : text) {
    const Glyph& g = At(static_cast<unsigned char>(ch));
    // A space has no pixels but still advances.
    if (!g.alpha.empty()) Blend(c, x + g.left, baseline - g.top, g.width, g.height, g.alpha.data(), g.width, pixel, clip);
    x += g.advance;
  }
}

void FreeFontLibrary() {
  FT_Library& lib = Library();
  if (lib) FT_Done_FreeType(lib);
  lib = nullptr;
}

}  // namespace wl
