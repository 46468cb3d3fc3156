// What the X11 backend's files share: the display and the windows we made.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <map>
#include <string>

#include "platform/platform.h"

namespace x11 {

struct FormWindow {
  Window window = 0;
  int width = 0, height = 0;
  Pixmap back = 0;  // everything is drawn here first, then copied: no flicker
  XftDraw* draw = nullptr;
  Window cursor_area = 0;
  plat::Cursor cursor = plat::Cursor::Arrow;  // shown over cursor_area
  bool minimized_start = false;
};

struct State {
  ::Display* dpy = nullptr;
  int screen = 0;
  Window root = 0;
  Visual* visual = nullptr;
  Colormap colormap = 0;
  int depth = 0;
  GC gc = nullptr;
  std::string title;
  std::map<Window, FormWindow> windows;
  plat::EventSink* sink = nullptr;  // while the message loop runs
  ::Cursor cursors[2] = {0, 0};     // arrow, wait
  Atom wm_protocols = 0, wm_delete_window = 0, net_wm_name = 0, utf8_string = 0,
       net_wm_pid = 0, net_wm_icon = 0, motif_wm_hints = 0, net_wm_window_type = 0,
       net_wm_window_type_normal = 0, net_wm_window_type_dialog = 0, net_wm_state = 0,
       net_wm_state_max_vert = 0, net_wm_state_max_horz = 0;
  std::string startup_id;  // the launch to complete; "" once done, or none
  Atom net_wm_user_time = 0, net_startup_id = 0, net_startup_info_begin = 0, net_startup_info = 0;
};

State& S();

// The pixel value for an 0x00BBGGRR colour on our visual.
unsigned long Pixel(plat::Color c);
XftColor* FtColor(plat::Color c);
XftFont* Font(plat::FontId id);
// Sets the name, class, pid and close protocol every top-level window has.
void SetCommonProperties(Window w, const std::string& name, Atom type);
void CloseFonts();
// Takes our forms off the screen (and the taskbar); they are still ours.
void WithdrawForms();
// Handles one event for our forms; false if it was not for them.
bool DispatchFormEvent(const XEvent& ev);
// Repaints the exposed part of a form from its back buffer and the sink.
void PaintForm(FormWindow& fw, plat::Rect area);

}  // namespace x11
