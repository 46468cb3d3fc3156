// What the Wayland backend's files share: the one place that holds
// everything the backend keeps between calls. Shutdown frees all of it.
#pragma once

#include "platform/wayland/client.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/pump.h"
#include "platform/platform.h"
#include "platform/wayland/canvas.h"
#include "platform/wayland/fonts.h"
#include "platform/wayland/shm.h"

struct wl_cursor_theme;
struct xdg_wm_base;
struct xdg_surface;
struct xdg_toplevel;
struct zxdg_decoration_manager_v1;
struct zxdg_toplevel_decoration_v1;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;
struct wp_cursor_shape_manager_v1;
struct wp_cursor_shape_device_v1;

namespace wl {

using plat::Color;
using plat::FontId;
using plat::ImageId;
using plat::Rect;
using plat::ShowState;
using plat::WindowId;

// A surface of ours on the screen, with its role: an overlay of the layer
// shell where the compositor offers one, else an undecorated toplevel.
struct Surface {
  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* layer = nullptr;
  xdg_surface* xdg = nullptr;
  xdg_toplevel* toplevel = nullptr;
  zxdg_toplevel_decoration_v1* decoration = nullptr;
  int width = 0, height = 0;
  bool configured = false;  // the compositor has said it may be drawn
  bool closed = false;      // the compositor asked for it to go
  Buffers buffers;
  // What the surface does with what the compositor tells it.
  std::function<void()> on_close;
  std::function<void()> on_configured;
};

// A form's window: its surface, drawn first into a canvas of our own.
struct FormWindow {
  WindowId id = 0;
  Surface s;
  Canvas back;
  bool shown = false;
  bool drawn = false;  // a buffer of it has reached the compositor
  bool dirty = false;
  Rect damage;  // to be painted again, when dirty
  Rect cursor_area;
  plat::Cursor cursor = plat::Cursor::Arrow;  // shown over cursor_area
};

struct Output {
  wl_output* output = nullptr;
  std::uint32_t name = 0;
  int width = 0, height = 0;  // its current mode, in pixels
  int scale = 1;
};

struct State {
  wl_display* dpy = nullptr;
  std::string display_name;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  wl_seat* seat = nullptr;
  wl_pointer* pointer = nullptr;
  wl_keyboard* keyboard = nullptr;
  xdg_wm_base* wm_base = nullptr;
  zwlr_layer_shell_v1* layer_shell = nullptr;
  zxdg_decoration_manager_v1* decorations = nullptr;
  wp_cursor_shape_manager_v1* cursor_shapes = nullptr;
  wp_cursor_shape_device_v1* cursor_device = nullptr;
  std::vector<Output> outputs;
  std::string title;
  bool prepared = false;  // a read of the connection is prepared (pump)

  std::map<WindowId, std::unique_ptr<FormWindow>> windows;
  WindowId next_window = 1;

  // The pointer: where it is, over which surface, the cursor shown.
  wl_surface* pointer_surface = nullptr;
  std::uint32_t pointer_serial = 0;
  double pointer_x = 0, pointer_y = 0;
  int cursor_shown = -1;  // the plat::Cursor shown, -1: none set since it entered
  wl_cursor_theme* cursor_theme = nullptr;  // loaded when first needed
  wl_surface* cursor_surface = nullptr;
  // The error box, while it is up, takes the pointer's buttons and the keys.
  wl_surface* box_surface = nullptr;
  std::function<void(bool pressed)> box_button;
  std::function<void(std::uint32_t key, bool pressed)> box_key;

  // Drawing.
  std::vector<std::unique_ptr<Font>> fonts;  // FontId n is fonts[n - 1]
  std::map<ImageId, Canvas> images;
  ImageId next_image = 1;
  FormWindow* painting = nullptr;  // the form inside EventSink::Paint
  Rect clip;                       // what that paint may change
};

State& S();

// Gives a surface its role (overlay or toplevel), named by title, with the
// keyboard's focus or without; the first configure then makes it drawable.
void MakeRole(Surface& s, const std::string& title, bool keyboard);
// Draws the canvas on the surface, area damaged; false when no buffer is
// free yet (the compositor still reads both).
bool Present(Surface& s, const Canvas& c, Rect area);
void FreeSurface(Surface& s);
// Paints every form that waits for it; true when it painted one.
bool PaintDue();
// The seat's pointer and keyboard, as the seat offers them.
void WatchSeat();
void FreeSeat();
// The cursor for where the pointer is over our forms.
void UpdateCursor();
// The output a centred window goes on: the first one's size, in logical pixels.
Rect OutputArea();

// The backend's calls behind platform.h (backend.cpp makes them the table).
bool Initialize(std::string& error);
void Shutdown();
lnx::Connection PumpConnection();
void Flush();
void WithdrawForms();
void SetApplicationTitle(const std::string& title);
int PixelsPerInch();
int ColorDepth();
WindowId CreatePopupWindow(int width, int height, const std::string& caption);
void DestroyWindow(WindowId w);
void SetWindowBounds(WindowId w, int left, int top, int width, int height);
void ShowWindow(WindowId w, ShowState state);
void SetCursorArea(WindowId w, Rect area, plat::Cursor cursor);
void Invalidate(WindowId w, Rect area);
int ClaimPlace(WindowId w);
FontId CreateFont(const std::string& name, int height, bool bold);
void TextExtent(FontId font, std::string_view text, int& width, int& height);
ImageId CreateImage(int width, int height, const plat::ImageRows& rows, const std::uint8_t* palette, int palette_size);
void FillRect(WindowId w, Rect r, Color c);
void DrawImage(WindowId w, ImageId image, int x, int y, Rect clip);
void DrawText(WindowId w, FontId font, Color c, int x, int y, std::string_view text);
void ErrorBox(const std::string& caption, const std::string& text);

}  // namespace wl
