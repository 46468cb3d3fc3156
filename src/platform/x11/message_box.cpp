// The error box: the message, a stop sign and an OK button, modal. While it
// is up our forms are still repainted, but no timer fires.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/x11/event_loop.h"
#include "platform/x11/state.h"

namespace {

constexpr int kMargin = 16, kIcon = 32, kButtonW = 80, kButtonH = 26;

struct Box {
  Window window = 0;
  XftDraw* draw = nullptr;
  XftFont* font = nullptr;
  std::vector<std::string> lines;
  int width = 0, height = 0;
  int button_x = 0, button_y = 0;
};

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

void DrawBox(Box& b) {
  x11::State& x = x11::S();
  XSetForeground(x.dpy, x.gc, x11::Pixel(0xF0F0F0));
  XFillRectangle(x.dpy, b.window, x.gc, 0, 0, static_cast<unsigned>(b.width), static_cast<unsigned>(b.height));
  // The stop sign: a red disc with a white cross.
  XSetForeground(x.dpy, x.gc, x11::Pixel(0x2020D0));
  XFillArc(x.dpy, b.window, x.gc, kMargin, kMargin, kIcon, kIcon, 0, 360 * 64);
  XSetForeground(x.dpy, x.gc, x11::Pixel(0xFFFFFF));
  XSetLineAttributes(x.dpy, x.gc, 4, LineSolid, CapRound, JoinRound);
  XDrawLine(x.dpy, b.window, x.gc, kMargin + 10, kMargin + 10, kMargin + kIcon - 10, kMargin + kIcon - 10);
  XDrawLine(x.dpy, b.window, x.gc, kMargin + kIcon - 10, kMargin + 10, kMargin + 10, kMargin + kIcon - 10);
  XSetLineAttributes(x.dpy, x.gc, 1, LineSolid, CapButt, JoinMiter);
  int line_h = b.font ? b.font->ascent + b.font->descent : 14;
  int tx = kMargin * 2 + kIcon, ty = kMargin + (b.lines.size() == 1 ? (kIcon - line_h) / 2 : 0);
  XSetForeground(x.dpy, x.gc, x11::Pixel(0));
  for (const std::string& line : b.lines) {
    if (b.font && b.draw)
      XftDrawString8(b.draw, x11::FtColor(0), b.font, tx, ty + b.font->ascent,
                     reinterpret_cast<const FcChar8*>(line.data()), static_cast<int>(line.size()));
    else  // without Xft (no memory for it), the server's own font still says it
      XDrawString(x.dpy, b.window, x.gc, tx, ty + 11, line.data(), static_cast<int>(line.size()));
    ty += line_h;
  }
  // The OK button.
  XSetForeground(x.dpy, x.gc, x11::Pixel(0xE1E1E1));
  XFillRectangle(x.dpy, b.window, x.gc, b.button_x, b.button_y, kButtonW, kButtonH);
  XSetForeground(x.dpy, x.gc, x11::Pixel(0xD77800));
  XDrawRectangle(x.dpy, b.window, x.gc, b.button_x, b.button_y, kButtonW - 1, kButtonH - 1);
  if (b.font && b.draw) {
    XGlyphInfo gi;
    XftTextExtents8(x.dpy, b.font, reinterpret_cast<const FcChar8*>("OK"), 2, &gi);
    XftDrawString8(b.draw, x11::FtColor(0), b.font, b.button_x + (kButtonW - gi.xOff) / 2,
                   b.button_y + (kButtonH - line_h) / 2 + b.font->ascent, reinterpret_cast<const FcChar8*>("OK"), 2);
  } else {
    XSetForeground(x.dpy, x.gc, x11::Pixel(0));
    XDrawString(x.dpy, b.window, x.gc, b.button_x + kButtonW / 2 - 6, b.button_y + kButtonH / 2 + 4, "OK", 2);
  }
  XFlush(x.dpy);
}

}  // namespace

namespace plat {

void ErrorBox(const std::string& caption, const std::string& text) {
  x11::State& x = x11::S();
  if (!x.dpy) return;
  Box b;
  b.lines = SplitLines(text);
  b.font = XftFontOpen(x.dpy, x.screen, XFT_FAMILY, XftTypeString, "sans-serif", XFT_PIXEL_SIZE, XftTypeDouble,
                       13.0, nullptr);
  int text_w = 0, line_h = b.font ? b.font->ascent + b.font->descent : 14;
  for (const std::string& line : b.lines) {
    if (!b.font) {
      text_w = std::max(text_w, 6 * static_cast<int>(line.size()));  // the server's 6x13 "fixed"
      continue;
    }
    XGlyphInfo gi;
    XftTextExtents8(x.dpy, b.font, reinterpret_cast<const FcChar8*>(line.data()), static_cast<int>(line.size()), &gi);
    text_w = std::max(text_w, static_cast<int>(gi.xOff));
  }
  int text_h = line_h * static_cast<int>(b.lines.size());
  b.width = std::max(kMargin * 3 + kIcon + text_w, kButtonW + 2 * kMargin);
  b.width = std::min(b.width, DisplayWidth(x.dpy, x.screen));
  b.height = kMargin + std::max(kIcon, text_h) + kMargin + kButtonH + kMargin;
  b.button_x = (b.width - kButtonW) / 2;
  b.button_y = b.height - kMargin - kButtonH;

  XSetWindowAttributes attr{};
  attr.background_pixel = x11::Pixel(0xF0F0F0);
  attr.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                    StructureNotifyMask;
  int left = std::max(0, (DisplayWidth(x.dpy, x.screen) - b.width) / 2);
  int top = std::max(0, (DisplayHeight(x.dpy, x.screen) - b.height) / 2);
  b.window = XCreateWindow(x.dpy, x.root, left, top, static_cast<unsigned>(b.width), static_cast<unsigned>(b.height),
                           0, x.depth, InputOutput, x.visual, CWBackPixel | CWEventMask, &attr);
  x11::SetCommonProperties(b.window, caption, x.net_wm_window_type_dialog);
  XSizeHints hints{};
  hints.flags = PPosition | PSize | PMinSize | PMaxSize;
  hints.x = left;
  hints.y = top;
  hints.width = hints.min_width = hints.max_width = b.width;
  hints.height = hints.min_height = hints.max_height = b.height;
  XSetWMNormalHints(x.dpy, b.window, &hints);
  if (!x.windows.empty()) XSetTransientForHint(x.dpy, b.window, x.windows.begin()->first);
  b.draw = XftDrawCreate(x.dpy, b.window, x.visual, x.colormap);
  XMapRaised(x.dpy, b.window);
  XFlush(x.dpy);

  bool done = false, pressed = false;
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
        bool inside = ev.xbutton.x >= b.button_x && ev.xbutton.x < b.button_x + kButtonW &&
                      ev.xbutton.y >= b.button_y && ev.xbutton.y < b.button_y + kButtonH;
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

}  // namespace plat
