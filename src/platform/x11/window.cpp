// The form's top-level window: borderless, but managed by the window
// manager, so that it has a taskbar entry and can be closed from there.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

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
  XWMHints wm{};
  wm.flags = InputHint | StateHint;
  wm.input = True;
  wm.initial_state = NormalState;
  XSetWMHints(x.dpy, w, &wm);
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
      XWMHints wm{};
      wm.flags = InputHint | StateHint;
      wm.input = True;
      wm.initial_state = IconicState;
      XSetWMHints(x.dpy, id, &wm);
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
