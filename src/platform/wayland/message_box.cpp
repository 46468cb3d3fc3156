// The error box: a surface of its own, laid out as on X (box_layout) and
// drawn the same way, modal. While it is up our forms are still repainted,
// but no timer fires.
#include <algorithm>
#include <string>

#include "platform/box_layout.h"
#include "platform/wayland/layer_shell.h"
#include "platform/wayland/state.h"

namespace wl {
namespace {

// The look of current Windows' error box, as the X backend draws it.
// Colours are 0x00BBGGRR.
constexpr plat::Color kStopSignColor = 0x2020D0;
constexpr plat::Color kCrossColor = 0xFFFFFF;
constexpr plat::Color kTextColor = 0x000000;
constexpr plat::Color kButtonFaceColor = 0xE1E1E1;
constexpr plat::Color kButtonBorderColor = 0xD77800;
constexpr int kCrossInset = 10, kCrossWidth = 4, kSignUnits = 32;
// What closes the box from the keyboard (evdev codes): Return, keypad
// Enter, Escape, space.
constexpr std::uint32_t kKeys[] = {28, 96, 1, 57};

void Draw(Canvas& c, Font& font, const box::BoxLayout& l) {
  const Rect all{0, 0, c.width, c.height};
  Fill(c, all, Pixel(plat::SysColor(plat::SystemColor::BtnFace)), all);
  const int icon = l.icon_size, inset = icon * kCrossInset / kSignUnits;
  const int cross = std::max(1, icon * kCrossWidth / kSignUnits);
  Disc(c, l.icon_x, l.icon_y, icon, Pixel(kStopSignColor));
  Line(c, l.icon_x + inset, l.icon_y + inset, l.icon_x + icon - inset, l.icon_y + icon - inset, cross,
       Pixel(kCrossColor));
  Line(c, l.icon_x + icon - inset, l.icon_y + inset, l.icon_x + inset, l.icon_y + icon - inset, cross,
       Pixel(kCrossColor));
  const int line_h = font.ascent() + font.descent();
  int y = l.text_y;
  for (const std::string& line : l.lines) {
    font.Draw(c, Pixel(kTextColor), l.text_x, y, line, all);
    y += line_h;
  }
  const Rect button{l.button_x, l.button_y, l.button_x + l.button_w, l.button_y + l.button_h};
  Fill(c, button, Pixel(kButtonFaceColor), all);
  Frame(c, button, Pixel(kButtonBorderColor));
  const std::string ok = "OK";
  font.Draw(c, Pixel(kTextColor), l.button_x + (l.button_w - font.Width(ok)) / 2,
            l.button_y + (l.button_h - line_h) / 2, ok, all);
}

// The forms' overlays step down to the layer below while the box is up,
// so that the box stands over them: within one layer a compositor stacks
// surfaces as it likes (sway puts a new one under the older ones).
void StepForms(zwlr_layer_shell_v1_layer layer) {
  for (auto& [id, w] : S().windows)
    if (w->s.layer) {
      zwlr_layer_surface_v1_set_layer(w->s.layer, layer);
      wl_surface_commit(w->s.surface);
    }
}

}  // namespace

void ErrorBox(const std::string& caption, const std::string& text) {
  State& st = S();
  if (!st.dpy) return;
  const Rect area = OutputArea();
  const int screen_w = area.right - area.left, screen_h = area.bottom - area.top;
  const box::BoxMetrics metrics = box::ScaleMetrics(box::BoxPixelsPerInch(PixelsPerInch(), screen_w, screen_h));
  std::unique_ptr<Font> font = Font::Open("sans-serif", metrics.font_px, false);
  // Nothing to write it with: the text is on stderr already.
  if (!font) return;
  const box::BoxLayout layout = box::LayoutBox(
      text, metrics, font->ascent() + font->descent(), [&font](const std::string& s) { return font->Width(s); },
      screen_w, screen_h);
  Canvas canvas;
  canvas.Resize(layout.width, layout.height);
  Draw(canvas, *font, layout);

  Surface box;
  box.surface = wl_compositor_create_surface(st.compositor);
  if (!box.surface) return;
  box.width = layout.width;
  box.height = layout.height;
  bool done = false, pressed = false;
  std::uint32_t key_down = 0;  // a key counts once pressed and released here, not one held from before
  box.on_close = [&done] { done = true; };
  // A box that cannot be drawn (no buffer: the descriptor limit reached)
  // would wait unseen for a click that never comes: it ends, its text said
  // on stderr already.
  box.on_configured = [&] {
    if (!Present(box, canvas, {0, 0, canvas.width, canvas.height})) done = true;
  };
  st.box_surface = box.surface;
  st.box_button = [&](bool down) {
    const bool inside = st.pointer_x >= layout.button_x && st.pointer_x < layout.button_x + layout.button_w &&
                        st.pointer_y >= layout.button_y && st.pointer_y < layout.button_y + layout.button_h;
    if (down) pressed = inside;
    else if (pressed && inside) done = true;
  };
  st.box_key = [&](std::uint32_t key, bool down) {
    if (down && std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys)) key_down = key;
    else if (!down && key_down && key == key_down) done = true;
  };
  StepForms(ZWLR_LAYER_SHELL_V1_LAYER_TOP);
  MakeRole(box, caption, true);
  wl_display_flush(st.dpy);

  lnx::Pump modal;  // our forms are repainted; no timer runs meanwhile
  // A termination signal ends the box; the loop then delivers it.
  modal.close = lnx::OnClose::Stop;
  modal.stop = [&done] { return done; };
  lnx::RunPump(modal, PumpConnection());
  st.box_surface = nullptr;
  st.box_button = nullptr;
  st.box_key = nullptr;
  FreeSurface(box);
  StepForms(ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY);
  wl_display_flush(st.dpy);
}

}  // namespace wl
