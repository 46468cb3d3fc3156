// What the X11 backend's files share: the one place that holds everything
// the backend keeps between calls. Shutdown frees all of it.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/pump.h"
#include "platform/platform.h"

namespace x11 {

// platform.h's types; its Cursor is always written plat::Cursor here, as
// Xlib has a Cursor of its own.
using plat::Color;
using plat::FontId;
using plat::ImageId;
using plat::Rect;
using plat::ShowState;
using plat::WindowId;

struct FormWindow {
  Window window = 0;
  int width = 0, height = 0;
  Pixmap back = 0;  // everything is drawn here first, then copied: no flicker
  XftDraw* draw = nullptr;
  Window cursor_area = 0;
  plat::Cursor cursor = plat::Cursor::Arrow;  // shown over cursor_area
};

struct ImageSize {
  int width, height;
};

// The program's icon, made once, when the first window is shown.
struct Icon {
  bool made = false;
  Pixmap pixmap = 0, mask = 0;
  std::vector<long> net_wm_icon;  // CARDINAL[] as Xlib wants it: longs
};

struct State {
  ::Display* dpy = nullptr;
  std::string display_name;  // as asked for, for what we say about it
  int screen = 0;
  Window root = 0;
  Visual* visual = nullptr;
  Colormap colormap = 0;
  int depth = 0;
  GC gc = nullptr;
  int ppi = 0;  // 0: not read yet
  std::string title;
  std::map<Window, FormWindow> windows;
  Icon icon;
  ::Cursor cursors[2] = {0, 0};  // arrow, wait; made when first needed

  // Drawing.
  std::vector<XftFont*> fonts;  // FontId n is fonts[n - 1]
  std::map<plat::ImageId, ImageSize> images;
  FormWindow* painting = nullptr;  // the form inside EventSink::Paint
  std::map<plat::Color, unsigned long> pixels;
  std::map<plat::Color, XftColor> ft_colors;
  std::vector<XColor> colormap_cells;  // read once, for the nearest colour

  Atom wm_protocols = 0, wm_delete_window = 0, net_wm_name = 0, utf8_string = 0,
       net_wm_pid = 0, net_wm_icon = 0, motif_wm_hints = 0, net_wm_window_type = 0,
       net_wm_window_type_normal = 0, net_wm_window_type_dialog = 0;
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
// Takes our forms off the screen (and the taskbar); they are still ours.
void WithdrawForms();
// Each frees its file's part of the state, for Shutdown: the fonts,
// pictures and colours made for drawing; the windows, the icon and the
// cursors.
void FreeDrawingResources();
void FreeWindows();
// Handles one event for our forms; false if it was not for them.
bool DispatchFormEvent(const XEvent& ev);
// Repaints the exposed part of a form from its back buffer and the sink.
void PaintForm(FormWindow& fw, plat::Rect area);

// The backend's calls behind platform.h (backend.cpp makes them the table).
bool Initialize(std::string& error);
void Shutdown();
void SetApplicationTitle(const std::string& title);
plat::Rect CentringArea();
int PixelsPerInch();
int ColorDepth();
plat::WindowId CreatePopupWindow(int width, int height, const std::string& caption);
void DestroyWindow(plat::WindowId w);
void SetWindowBounds(plat::WindowId w, int left, int top, int width, int height);
void ShowWindow(plat::WindowId w, plat::ShowState state);
void SetCursorArea(plat::WindowId w, plat::Rect area, plat::Cursor cursor);
void Invalidate(plat::WindowId w, plat::Rect area);
int ClaimPlace(plat::WindowId w);
plat::FontId CreateFont(const std::string& name, int height, bool bold);
void TextExtent(plat::FontId font, std::string_view text, int& width, int& height);
plat::ImageId CreateImage(int width, int height, const plat::ImageRows& rows, const std::uint8_t* palette,
                          int palette_size);
void FillRect(plat::WindowId w, plat::Rect r, plat::Color c);
void DrawImage(plat::WindowId w, plat::ImageId image, int x, int y, plat::Rect clip);
void DrawText(plat::WindowId w, plat::FontId font, plat::Color c, int x, int y, std::string_view text);
void ErrorBox(const std::string& caption, const std::string& text);

// While one is alive during start-up, a server that does not answer within
// the connect's bound ends the run with a message and exit 1; otherwise it
// does nothing (the run's end is bounded on its own).
class StartupBound {
 public:
  StartupBound();
  ~StartupBound();
  StartupBound(const StartupBound&) = delete;
  StartupBound& operator=(const StartupBound&) = delete;

 private:
  bool armed_ = false;
};

}  // namespace x11
