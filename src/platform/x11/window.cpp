// The form's top-level window: borderless, but managed by the window
// manager, so that it has a taskbar entry and can be closed from there.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/record/run_record.h"
#include "platform/x11/startup_notification.h"
#include "platform/x11/state.h"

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
  XSetWMNormalHints(S().dpy, w, &hints);
}

// The program's icon, compiled in as width, height and ARGB words.
const Icon& ProgramIcon() {
  State& x = S();
  Icon& icon = x.icon;
  if (icon.made) return icon;
  icon.made = true;
  std::string_view data = plat::Resource("MAINICON");
  auto word = [&](std::size_t i) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data()) + i * 4;
    return static_cast<unsigned long>(p[0]) | static_cast<unsigned long>(p[1]) << 8 |
           static_cast<unsigned long>(p[2]) << 16 | static_cast<unsigned long>(p[3]) << 24;
  };
  if (data.size() < 8) return icon;
  const unsigned long w = word(0), h = word(1);
  if (w == 0 || h == 0 || w > 1024 || h > 1024 || data.size() != 8 + w * h * 4) return icon;
  for (std::size_t i = 0; i < 2 + w * h; ++i) icon.net_wm_icon.push_back(static_cast<long>(word(i)));

  // The same picture for window managers that read WM_HINTS: made as any
  // picture is, with a bitmap of its opaque pixels as the mask.
  std::vector<std::uint8_t> rgb(w * h * 3);
  const unsigned long stride = (w + 7) / 8;
  std::vector<char> mask(stride * h, 0);
  for (unsigned long i = 0; i < w * h; ++i) {
    unsigned long argb = word(2 + i);
    rgb[i * 3] = static_cast<std::uint8_t>(argb >> 16);
    rgb[i * 3 + 1] = static_cast<std::uint8_t>(argb >> 8);
    rgb[i * 3 + 2] = static_cast<std::uint8_t>(argb);
    if ((argb >> 24) >= 0x80) mask[(i / w) * stride + (i % w) / 8] |= static_cast<char>(1 << (i % w % 8));
  }
  icon.pixmap = plat::CreateImage(static_cast<int>(w), static_cast<int>(h), plat::RowsOf(rgb.data(), static_cast<int>(w), 3),
                                  nullptr, 0);
  icon.mask = XCreateBitmapFromData(x.dpy, x.root, mask.data(), static_cast<unsigned>(w), static_cast<unsigned>(h));
  return icon;
}

// The hints a window is mapped with; the icon is added once it is mapped,
// as nothing shows it before the window is.
void SetWmHints(Window w, bool with_icon) {
  const Icon* icon = with_icon ? &ProgramIcon() : nullptr;
  if (icon && !icon->net_wm_icon.empty())
    XChangeProperty(S().dpy, w, S().net_wm_icon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(icon->net_wm_icon.data()),
                    static_cast<int>(icon->net_wm_icon.size()));
  XWMHints wm{};
  wm.flags = InputHint | StateHint;
  wm.input = True;
  wm.initial_state = NormalState;
  if (icon && icon->pixmap) {
    wm.flags |= IconPixmapHint | IconMaskHint;
    wm.icon_pixmap = icon->pixmap;
    wm.icon_mask = icon->mask;
  }
  XSetWMHints(S().dpy, w, &wm);
}

// Maps the window at once, and adds the icon after: the window is shown
// without waiting for it.
void MapThenAddIcon(Window w) {
  State& x = S();
  SetWmHints(w, false);
  XMapRaised(x.dpy, w);
  XFlush(x.dpy);
  SetWmHints(w, true);
}

}  // namespace
}  // namespace x11

namespace x11 {

// The caption is not shown: the window keeps the application's title.
WindowId CreatePopupWindow(int width, int height, const std::string& /*caption*/) {
  x11::State& x = S();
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
  x11::SetSizeHints(w, 0, 0, width, height);
  x11::SetLaunchProperties(w);

  x11::FormWindow fw;
  fw.window = w;
  fw.width = width;
  fw.height = height;
  x.windows[w] = fw;
  return w;
}

void DestroyWindow(WindowId id) {
  x11::State& x = S();
  auto it = x.windows.find(id);
  if (it == x.windows.end()) return;
  if (it->second.draw) XftDrawDestroy(it->second.draw);
  if (it->second.back) XFreePixmap(x.dpy, it->second.back);
  XDestroyWindow(x.dpy, id);
  x.windows.erase(it);
  XFlush(x.dpy);
}

void SetWindowBounds(WindowId id, int left, int top, int width, int height) {
  x11::State& x = S();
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

// X has no start-up show command (StartupShowCommand is always Normal), so
// a window is only ever shown normally here.
void ShowWindow(WindowId id, ShowState /*state*/) {
  x11::State& x = S();
  if (!x.windows.count(id)) return;
  // Making the icon's pixmaps lets the cursor library ask the server about
  // its rendering extension.
  x11::StartupBound bound;
  x11::MapThenAddIcon(id);
  x11::CompleteStartup();
  XFlush(x.dpy);
  // Once it is on its way to the screen, not before.
  posix::NoteShown();
  posix::PrepareLastWords();
  // From now on the start is in the record, as waiting; its last line completes it.
  posix::WriteFirstLine();
}

void SetCursorArea(WindowId id, Rect area, plat::Cursor cursor) {
  x11::State& x = S();
  auto it = x.windows.find(id);
  if (it == x.windows.end() || area.right <= area.left || area.bottom <= area.top) return;
  x11::FormWindow& fw = it->second;
  if (fw.cursor_area) XDestroyWindow(x.dpy, fw.cursor_area);
  // An input-only child over the area carries the cursor; it draws nothing.
  // The cursor itself is made when the pointer first enters: most runs
  // never need it, and making one loads the cursor theme library.
  XSetWindowAttributes attr{};
  attr.event_mask = EnterWindowMask;
  fw.cursor_area = XCreateWindow(x.dpy, id, area.left, area.top, static_cast<unsigned>(area.right - area.left),
                                 static_cast<unsigned>(area.bottom - area.top), 0, 0, InputOnly,
                                 CopyFromParent, CWEventMask, &attr);
  fw.cursor = cursor;
  XMapWindow(x.dpy, fw.cursor_area);
}

void Invalidate(WindowId id, Rect area) {
  x11::State& x = S();
  if (!x.windows.count(id) || area.right <= area.left || area.bottom <= area.top) return;
  // Only an Expose: the window has no background to clear to.
  XClearArea(x.dpy, id, area.left, area.top, static_cast<unsigned>(area.right - area.left),
             static_cast<unsigned>(area.bottom - area.top), True);
}

int ClaimPlace(WindowId id) {
  constexpr int kPlaces = 64;
  x11::State& x = S();
  if (!x.windows.count(id)) return 0;
  // Each place is a selection owned by the window that holds it: the server
  // gives it up when that window goes, however its program ends.
  std::vector<std::string> names;
  std::vector<char*> name_ptrs;
  for (int place = 0; place < kPlaces; ++place) names.push_back("_VORNHALE_PLACE_" + std::to_string(place));
  for (std::string& n : names) name_ptrs.push_back(n.data());
  Atom atoms[kPlaces];
  XInternAtoms(x.dpy, name_ptrs.data(), kPlaces, False, atoms);
  // Grabbed, so that two instances cannot take one place, and so that
  // their restacks below reach the window manager in the order of their
  // places.
  XGrabServer(x.dpy);
  int place = 0;
  Window lower = None, higher = None;  // the nearest holders of a lower and a higher place
  for (; place < kPlaces; ++place) {
    const Window owner = XGetSelectionOwner(x.dpy, atoms[place]);
    if (owner == id) break;
    if (owner == None) {
      XSetSelectionOwner(x.dpy, atoms[place], id, CurrentTime);
      break;
    }
    lower = owner;
  }
  // Stacked by place as well: a window set further up must lie over the
  // ones below it, whose labels then show under its lower edge, whatever
  // order the windows appeared in. So it goes under the nearest window of
  // a higher place, else over the nearest of a lower one (through the
  // window manager, as the ICCCM asks for a restack).
  for (int other = place + 1; other < kPlaces && higher == None; ++other)
    higher = XGetSelectionOwner(x.dpy, atoms[other]);
  if (place < kPlaces && (higher != None || lower != None)) {
    XWindowChanges changes{};
    changes.sibling = higher != None ? higher : lower;
    changes.stack_mode = higher != None ? Below : Above;
    XReconfigureWMWindow(x.dpy, id, x.screen, CWSibling | CWStackMode, &changes);
  }
  XUngrabServer(x.dpy);
  XFlush(x.dpy);
  return place < kPlaces ? place : 0;
}

}  // namespace x11

namespace x11 {

void WithdrawForms() {
  State& x = S();
  for (auto& [w, fw] : x.windows) XWithdrawWindow(x.dpy, w, x.screen);
  XFlush(x.dpy);
}

namespace {

// The pointer entered a cursor area: its cursor, one of each kind per run.
bool EnterCursorArea(Window area) {
  State& x = S();
  for (auto& [w, fw] : x.windows) {
    if (fw.cursor_area != area) continue;
    ::Cursor& made = x.cursors[fw.cursor == plat::Cursor::Wait ? 1 : 0];
    if (!made) {
      StartupBound bound;  // the cursor theme asks the server
      made = XCreateFontCursor(x.dpy, fw.cursor == plat::Cursor::Wait ? XC_watch : XC_left_ptr);
    }
    XDefineCursor(x.dpy, area, made);
    XSelectInput(x.dpy, area, NoEventMask);  // defined for good
    return true;
  }
  return false;
}

}  // namespace

void FreeWindows() {
  State& x = S();
  for (auto& [w, fw] : x.windows) {
    if (fw.draw) XftDrawDestroy(fw.draw);
    if (fw.back) XFreePixmap(x.dpy, fw.back);
    XDestroyWindow(x.dpy, w);  // and its cursor area with it
  }
  x.windows.clear();
  // The icon's picture is an image like any other, freed with them.
  if (x.icon.mask) XFreePixmap(x.dpy, x.icon.mask);
  x.icon = Icon{};
  for (::Cursor& c : x.cursors) {
    if (c) XFreeCursor(x.dpy, c);
    c = 0;
  }
}

bool DispatchFormEvent(const XEvent& ev) {
  State& x = S();
  if (ev.type == EnterNotify) return EnterCursorArea(ev.xcrossing.window);
  auto it = x.windows.find(ev.xany.window);
  if (it == x.windows.end()) return false;
  FormWindow& fw = it->second;
  switch (ev.type) {
    case Expose:
      PaintForm(fw, {ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width, ev.xexpose.y + ev.xexpose.height});
      break;
    case ClientMessage:
      if (ev.xclient.message_type == x.wm_protocols &&
          static_cast<Atom>(ev.xclient.data.l[0]) == x.wm_delete_window && lnx::Sink()) {
        posix::NoteCloseHow("its window was closed");
        lnx::Sink()->CloseRequest(fw.window);
      }
      break;
    default:
      break;
  }
  return true;
}

}  // namespace x11
