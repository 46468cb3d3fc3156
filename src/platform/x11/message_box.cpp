// The error box: the message, a stop sign and an OK button, modal. While it
// is up our forms are still repainted, but no timer fires.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdint>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/box_layout.h"
#include "platform/x11/event_loop.h"
#include "platform/x11/startup_notification.h"
#include "platform/x11/state.h"

namespace {

// The look of current Windows' error box. Colours are 0x00BBGGRR.
constexpr plat::Color kStopSignColor = 0x2020D0;     // red disc
constexpr plat::Color kCrossColor = 0xFFFFFF;        // its white cross
constexpr plat::Color kTextColor = 0x000000;
constexpr plat::Color kButtonFaceColor = 0xE1E1E1;
constexpr plat::Color kButtonBorderColor = 0xD77800;  // the accent blue of the default button
// The cross's arms, in 32nds of the sign's diameter: inset from its box, thickness.
constexpr int kCrossInset = 10, kCrossWidth = 4, kSignUnits = 32;
// The server's "fixed" font (6x13), used when Xft cannot give us one.
constexpr int kFixedCharW = 6, kFixedAscent = 11, kFixedLineH = 14;

struct Box {
  Window window = 0;
  XftDraw* draw = nullptr;
  XftFont* font = nullptr;
  box::BoxLayout layout;
};

int LineHeight(const Box& b) { return b.font ? b.font->ascent + b.font->descent : kFixedLineH; }

int TextWidth(const Box& b, const std::string& text) {
  if (!b.font) return kFixedCharW * static_cast<int>(text.size());
  XGlyphInfo gi;
  XftTextExtents8(x11::S().dpy, b.font, reinterpret_cast<const FcChar8*>(text.data()), static_cast<int>(text.size()),
                  &gi);
  return gi.xOff;
}

// Text with its line's top at top: through Xft, else (no memory for it) in
// the server's own font, which still says it.
void DrawTextAt(const Box& b, int left, int top, const std::string& text) {
  x11::State& x = x11::S();
  if (b.font && b.draw) {
    XftDrawString8(b.draw, x11::FtColor(kTextColor), b.font, left, top + b.font->ascent,
                   reinterpret_cast<const FcChar8*>(text.data()), static_cast<int>(text.size()));
  } else {
    XSetForeground(x.dpy, x.gc, x11::Pixel(kTextColor));
    XDrawString(x.dpy, b.window, x.gc, left, top + kFixedAscent, text.data(), static_cast<int>(text.size()));
  }
}

void DrawBox(Box& b) {
  x11::State& x = x11::S();
  const box::BoxLayout& l = b.layout;
  XSetForeground(x.dpy, x.gc, x11::Pixel(plat::SysColor(plat::SystemColor::BtnFace)));
  XFillRectangle(x.dpy, b.window, x.gc, 0, 0, static_cast<unsigned>(l.width), static_cast<unsigned>(l.height));
  // The stop sign: a red disc with a white cross.
  const int icon = l.icon_size;
  const int inset = icon * kCrossInset / kSignUnits;
  XSetForeground(x.dpy, x.gc, x11::Pixel(kStopSignColor));
  XFillArc(x.dpy, b.window, x.gc, l.icon_x, l.icon_y, static_cast<unsigned>(icon), static_cast<unsigned>(icon), 0,
           360 * 64);
  XSetForeground(x.dpy, x.gc, x11::Pixel(kCrossColor));
  XSetLineAttributes(x.dpy, x.gc, static_cast<unsigned>(std::max(1, icon * kCrossWidth / kSignUnits)), LineSolid,
                     CapRound, JoinRound);
  XDrawLine(x.dpy, b.window, x.gc, l.icon_x + inset, l.icon_y + inset, l.icon_x + icon - inset,
            l.icon_y + icon - inset);
  XDrawLine(x.dpy, b.window, x.gc, l.icon_x + icon - inset, l.icon_y + inset, l.icon_x + inset,
            l.icon_y + icon - inset);
  XSetLineAttributes(x.dpy, x.gc, 1, LineSolid, CapButt, JoinMiter);
  const int line_h = LineHeight(b);
  int ty = l.text_y;
  for (const std::string& line : l.lines) {
    DrawTextAt(b, l.text_x, ty, line);
    ty += line_h;
  }
  // The OK button.
  XSetForeground(x.dpy, x.gc, x11::Pixel(kButtonFaceColor));
  XFillRectangle(x.dpy, b.window, x.gc, l.button_x, l.button_y, static_cast<unsigned>(l.button_w),
                 static_cast<unsigned>(l.button_h));
  XSetForeground(x.dpy, x.gc, x11::Pixel(kButtonBorderColor));
  XDrawRectangle(x.dpy, b.window, x.gc, l.button_x, l.button_y, static_cast<unsigned>(l.button_w - 1),
                 static_cast<unsigned>(l.button_h - 1));
  const std::string ok = "OK";
  DrawTextAt(b, l.button_x + (l.button_w - TextWidth(b, ok)) / 2, l.button_y + (l.button_h - line_h) / 2, ok);
  XFlush(x.dpy);
}

}  // namespace

namespace x11 {

void ErrorBox(const std::string& caption, const std::string& text) {
  x11::State& x = x11::S();
  if (!x.dpy) return;
  Box b;
  // The font and every length follow the font resolution, as the splash's do.
  // Sized and centred on the monitor the splash stands on, not across two.
  const plat::Rect area = plat::CentringArea();
  const int screen_w = area.right - area.left, screen_h = area.bottom - area.top;
  const box::BoxMetrics metrics =
      box::ScaleMetrics(box::BoxPixelsPerInch(plat::PixelsPerInch(), screen_w, screen_h));
  b.font = XftFontOpen(x.dpy, x.screen, XFT_FAMILY, XftTypeString, "sans-serif", XFT_PIXEL_SIZE, XftTypeDouble,
                       static_cast<double>(metrics.font_px), nullptr);
  b.layout = box::LayoutBox(text, metrics, LineHeight(b), [&b](const std::string& s) { return TextWidth(b, s); },
                            screen_w, screen_h);

  XSetWindowAttributes attr{};
  attr.background_pixel = x11::Pixel(plat::SysColor(plat::SystemColor::BtnFace));
  attr.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                    StructureNotifyMask | VisibilityChangeMask;
  int left = area.left + b.layout.left, top = area.top + b.layout.top;
  b.window = XCreateWindow(x.dpy, x.root, left, top, static_cast<unsigned>(b.layout.width),
                           static_cast<unsigned>(b.layout.height), 0, x.depth, InputOutput, x.visual,
                           CWBackPixel | CWEventMask, &attr);
  x11::SetCommonProperties(b.window, caption, x.net_wm_window_type_dialog);
  XSizeHints hints{};
  hints.flags = PPosition | PSize | PMinSize | PMaxSize;
  hints.x = left;
  hints.y = top;
  hints.width = hints.min_width = hints.max_width = b.layout.width;
  hints.height = hints.min_height = hints.max_height = b.layout.height;
  XSetWMNormalHints(x.dpy, b.window, &hints);
  if (!x.windows.empty()) XSetTransientForHint(x.dpy, b.window, x.windows.begin()->first);
  // Above every splash (another launch's taking its place among them must
  // not cover a failed launch's box): the window manager keeps it there.
  const Atom state = XInternAtom(x.dpy, "_NET_WM_STATE", False);
  Atom above = XInternAtom(x.dpy, "_NET_WM_STATE_ABOVE", False);
  XChangeProperty(x.dpy, b.window, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&above), 1);
  b.draw = XftDrawCreate(x.dpy, b.window, x.visual, x.colormap);
  XMapRaised(x.dpy, b.window);
  x11::CompleteStartup();  // when the box is the first window we show
  XFlush(x.dpy);

  bool done = false, pressed = false;
  std::int64_t raised_ms = -1000;
  unsigned key_down = 0;  // a key counts once pressed and released here, not one held from before
  x11::Pump modal;  // our forms are repainted; no timer runs meanwhile
  // A termination signal ends the box; the loop then delivers it.
  modal.close = x11::OnClose::Stop;
  modal.stop = [&] { return done; };
  modal.filter = [&](const XEvent& ev) {
    if (ev.xany.window != b.window) return false;
    switch (ev.type) {
      case Expose:
        if (ev.xexpose.count == 0) DrawBox(b);
        break;
      case MapNotify:
        XSetInputFocus(x.dpy, b.window, RevertToParent, CurrentTime);
        break;
      case VisibilityNotify:
        // Covered all the same (no window manager keeps it above): raised
        // again, at most once a second, so that two boxes never fight.
        if (ev.xvisibility.state != VisibilityUnobscured && x11::NowMs() - raised_ms >= 1000) {
          raised_ms = x11::NowMs();
          XRaiseWindow(x.dpy, b.window);
        }
        break;
      case KeyPress: {
        KeySym sym = XLookupKeysym(const_cast<XKeyEvent*>(&ev.xkey), 0);
        if (sym == XK_Return || sym == XK_KP_Enter || sym == XK_Escape || sym == XK_space) key_down = ev.xkey.keycode;
        break;
      }
      case KeyRelease:
        if (key_down && ev.xkey.keycode == key_down) done = true;
        break;
      case ButtonPress:
      case ButtonRelease: {
        const box::BoxLayout& l = b.layout;
        bool inside = ev.xbutton.x >= l.button_x && ev.xbutton.x < l.button_x + l.button_w &&
                      ev.xbutton.y >= l.button_y && ev.xbutton.y < l.button_y + l.button_h;
        if (ev.type == ButtonPress) pressed = inside;
        else if (pressed && inside) done = true;
        break;
      }
      case ClientMessage:
        if (ev.xclient.message_type == x.wm_protocols &&
            static_cast<Atom>(ev.xclient.data.l[0]) == x.wm_delete_window)
          done = true;
        break;
      default:
        break;
    }
    return true;
  };
  x11::RunPump(modal);
  if (b.draw) XftDrawDestroy(b.draw);
  if (b.font) XftFontClose(x.dpy, b.font);
  XDestroyWindow(x.dpy, b.window);
  XFlush(x.dpy);
}

}  // namespace x11
