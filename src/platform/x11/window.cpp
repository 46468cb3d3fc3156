// The form's top-level window: borderless, but managed by the window
// manager, so that it has a taskbar entry and can be closed from there.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <vector>

#include "platform/x11/x11_state.h"

namespace x11 {
namespace {

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr long kMotifHintsDecorations = 1L << 1;

void SetSizeHints(Window w, int left, int top, int width, int height) {
  XSizeHints hints{};
  hints.flags = USPosition | PPosition | USSize | PSize | PMinSize | PMaxSize | PWinGravity;
  hints.x = left;
  hints.y = top;
  hints.width = hints.min_width = hints.max_width = width;
  hints.height = hints.min_height = hints.max_height = height;
  hints.win_gravity = StaticGravity;
  XSetWMNormalHints(X().dpy, w, &hints);
}

// The program's icon, compiled in as width, height and ARGB words.
struct Icon {
  Pixmap pixmap = 0, mask = 0;
  std::vector<long> net_wm_icon;  // CARDINAL[] as Xlib wants it: longs
};

const Icon& ProgramIcon() {
  static Icon icon;
  static bool made = false;
  if (made) return icon;
  made = true;
  std::string_view data = plat::Resource("MAINICON");
  auto word = [&](std::size_t i) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data()) + i * 4;
    return static_cast<unsigned long>(p[0]) | static_cast<unsigned long>(p[1]) << 8 |
           static_cast<unsigned long>(p[2]) << 16 | static_cast<unsigned long>(p[3]) << 24;
  };
  if (data.size() < 8) return icon;
  unsigned long w = word(0), h = word(1);
  if (w == 0 || h == 0 || w > 1024 || h > 1024 || data.size() != 8 + w * h * 4) return icon;
  for (std::size_t i = 0; i < 2 + w * h; ++i) icon.net_wm_icon.push_back(static_cast<long>(word(i)));

  // The same picture for window managers that read WM_HINTS.
  Display_& x = X();
  icon.pixmap = XCreatePixmap(x.dpy, x.root, static_cast<unsigned>(w), static_cast<unsigned>(h),
                              static_cast<unsigned>(x.depth));
  icon.mask = XCreatePixmap(x.dpy, x.root, static_cast<unsigned>(w), static_cast<unsigned>(h), 1);
  GC mask_gc = XCreateGC(x.dpy, icon.mask, 0, nullptr);
  XSetForeground(x.dpy, mask_gc, 0);
  XFillRectangle(x.dpy, icon.mask, mask_gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
  XSetForeground(x.dpy, mask_gc, 1);
  for (unsigned long yy = 0; yy < h; ++yy) {
    for (unsigned long xx = 0; xx < w; ++xx) {
      unsigned long argb = word(2 + yy * w + xx);
      if ((argb >> 24) < 0x80) continue;
      XSetForeground(x.dpy, x.gc, Pixel(static_cast<plat::Color>(((argb >> 16) & 0xFF) | (argb & 0xFF00) |
                                                                 ((argb & 0xFF) << 16))));
      XDrawPoint(x.dpy, icon.pixmap, x.gc, static_cast<int>(xx), static_cast<int>(yy));
      XDrawPoint(x.dpy, icon.mask, mask_gc, static_cast<int>(xx), static_cast<int>(yy));
    }
  }
  XFreeGC(x.dpy, mask_gc);
  return icon;
}

void SetWmHints(Window w, int state) {
  const Icon& icon = ProgramIcon();
  XWMHints wm{};
  wm.flags = InputHint | StateHint;
  wm.input = True;
  wm.initial_state = state;
  if (icon.pixmap) {
    wm.flags |= IconPixmapHint | IconMaskHint;
    wm.icon_pixmap = icon.pixmap;
    wm.icon_mask = icon.mask;
  }
  XSetWMHints(X().dpy, w, &wm);
}

}  // namespace
}  // namespace x11

namespace plat {

using x11::X;

WindowId CreatePopupWindow(int width, int height) {
  x11::Display_& x = X();
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  XSetWindowAttributes attr{};
  attr.background_pixmap = None;  // we paint every pixel ourselves
  attr.colormap = x.colormap;
  attr.event_mask = ExposureMask | StructureNotifyMask;
  Window w = XCreateWindow(x.dpy, x.root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                           x.depth, InputOutput, x.visual, CWBackPixmap | CWColormap | CWEventMask, &attr);
  x11::SetCommonProperties(w, x.title, x.net_wm_window_type_normal);
  long motif[5] = {x11::kMotifHintsDecorations, 0, 0, 0, 0};
  XChangeProperty(x.dpy, w, x.motif_wm_hints, x.motif_wm_hints, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(motif), 5);
  x11::SetWmHints(w, NormalState);
  const std::vector<long>& icon = x11::ProgramIcon().net_wm_icon;
  if (!icon.empty())
    XChangeProperty(x.dpy, w, XInternAtom(x.dpy, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(icon.data()), static_cast<int>(icon.size()));
  x11::SetSizeHints(w, 0, 0, width, height);

  x11::FormWindow fw;
  fw.window = w;
  fw.width = width;
  fw.height = height;
  x.windows[w] = fw;
  return w;
}

void DestroyWindow(WindowId id) {
  x11::Display_& x = X();
  auto it = x.windows.find(id);
  if (it == x.windows.end()) return;
  if (it->second.draw) XftDrawDestroy(it->second.draw);
  if (it->second.back) XFreePixmap(x.dpy, it->second.back);
  XDestroyWindow(x.dpy, id);
  x.windows.erase(it);
  XFlush(x.dpy);
}

void SetWindowBounds(WindowId id, int left, int top, int width, int height) {
  x11::Display_& x = X();
  auto it = x.windows.find(id);
  if (it == x.windows.end()) return;
  x11::FormWindow& fw = it->second;
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  x11::SetSizeHints(id, left, top, width, height);
  XMoveResizeWindow(x.dpy, id, left, top, static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (fw.width != width || fw.height != height) {
    if (fw.draw) XftDrawDestroy(fw.draw);
    if (fw.back) XFreePixmap(x.dpy, fw.back);
    fw.draw = nullptr;
    fw.back = 0;
    fw.width = width;
    fw.height = height;
  }
}

void ShowWindow(WindowId id, ShowState state) {
  x11::Display_& x = X();
  auto it = x.windows.find(id);
  if (it == x.windows.end()) return;
  if (state == ShowState::Minimized) {
    XWindowAttributes wa;
    if (XGetWindowAttributes(x.dpy, id, &wa) && wa.map_state == IsViewable) {
      XIconifyWindow(x.dpy, id, x.screen);
    } else {
      // Only the taskbar entry, until the user restores it.
      x11::SetWmHints(id, IconicState);
      it->second.minimized_start = true;
      XMapWindow(x.dpy, id);
    }
  } else {
    if (state == ShowState::Maximized) {
      Atom states[2] = {x.net_wm_state_max_vert, x.net_wm_state_max_horz};
      XChangeProperty(x.dpy, id, x.net_wm_state, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(states), 2);
      XSizeHints hints{};
      hints.flags = 0;
      XSetWMNormalHints(x.dpy, id, &hints);  // a fixed size would forbid it
    }
    XMapRaised(x.dpy, id);
  }
  XFlush(x.dpy);
}

void SetCursorArea(WindowId id, Rect area, Cursor cursor) {
  x11::Display_& x = X();
  auto it = x.windows.find(id);
  if (it == x.windows.end() || area.right <= area.left || area.bottom <= area.top) return;
  x11::FormWindow& fw = it->second;
  if (fw.cursor_area) XDestroyWindow(x.dpy, fw.cursor_area);
  // An input-only child over the area carries the cursor; it draws nothing.
  XSetWindowAttributes attr{};
  attr.cursor = XCreateFontCursor(x.dpy, cursor == Cursor::Wait ? XC_watch : XC_left_ptr);
  fw.cursor_area = XCreateWindow(x.dpy, id, area.left, area.top, static_cast<unsigned>(area.right - area.left),
                                 static_cast<unsigned>(area.bottom - area.top), 0, 0, InputOnly,
                                 CopyFromParent, CWCursor, &attr);
  XMapWindow(x.dpy, fw.cursor_area);
}

}  // namespace plat

namespace x11 {

bool DispatchFormEvent(const XEvent& ev) {
  Display_& x = X();
  auto it = x.windows.find(ev.xany.window);
  if (it == x.windows.end()) return false;
  FormWindow& fw = it->second;
  switch (ev.type) {
    case Expose:
      PaintForm(fw, {ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width, ev.xexpose.y + ev.xexpose.height});
      break;
    case ClientMessage:
      if (ev.xclient.message_type == x.wm_protocols &&
          static_cast<Atom>(ev.xclient.data.l[0]) == x.wm_delete_window && x.sink)
        x.sink->CloseRequest(fw.window);
      break;
    case MapNotify:
      if (fw.minimized_start) {
        fw.minimized_start = false;
        if (x.sink) x.sink->Restored();
      }
      break;
    default:
      break;
  }
  return true;
}

}  // namespace x11
