// The Linux build's two display backends, X11 and Wayland, behind the one
// interface: each fills this table, and dispatch.cpp picks one at run time
// (WAYLAND_DISPLAY first, then DISPLAY) and forwards platform.h's drawing,
// window and desktop calls to it. Everything that is neither drawing nor
// events (the event pump, the timers, the open request, the readiness
// watch, the record) is in this folder, once, for both.
#pragma once

#include <string>

#include "platform/linux/pump.h"
#include "platform/platform.h"

struct _XDisplay;  // Xlib's Display, for the readiness judge

namespace lnx {

struct Backend {
  const char* name;  // "x11", "wayland": for what we say
  // Connects; on failure error says why (one line), and nothing is kept.
  bool (*Initialize)(std::string& error);
  void (*Shutdown)();
  // The connection's side of the event pump (no filter: our forms only).
  Connection (*PumpConnection)();
  // Sends what is queued, at the end of the message loop.
  void (*Flush)();
  // Takes our forms off the screen once the open is handed over.
  void (*WithdrawForms)();
  // The X display the readiness judge looks at (null: none) and the one the
  // observer watches for the target's windows ("": none, so that nothing
  // of ours starts an X server on demand).
  _XDisplay* (*ReadinessDisplay)();
  std::string (*ObserverDisplay)();

  void (*SetApplicationTitle)(const std::string& title);
  plat::Rect (*CentringArea)();
  int (*PixelsPerInch)();
  int (*ColorDepth)();

  plat::WindowId (*CreatePopupWindow)(int width, int height, const std::string& caption);
  void (*DestroyWindow)(plat::WindowId w);
  void (*SetWindowBounds)(plat::WindowId w, int left, int top, int width, int height);
  void (*ShowWindow)(plat::WindowId w, plat::ShowState state);
  void (*SetCursorArea)(plat::WindowId w, plat::Rect area, plat::Cursor cursor);
  void (*Invalidate)(plat::WindowId w, plat::Rect area);
  int (*ClaimPlace)(plat::WindowId w);

  plat::FontId (*CreateFont)(const std::string& name, int height, bool bold);
  void (*TextExtent)(plat::FontId font, std::string_view text, int& width, int& height);
  plat::ImageId (*CreateImage)(int width, int height, const plat::ImageRows& rows, const std::uint8_t* palette,
                               int palette_size);
  void (*FillRect)(plat::WindowId w, plat::Rect r, plat::Color c);
  void (*DrawImage)(plat::WindowId w, plat::ImageId image, int x, int y, plat::Rect clip);
  void (*DrawText)(plat::WindowId w, plat::FontId font, plat::Color c, int x, int y, std::string_view text);

  void (*ErrorBox)(const std::string& caption, const std::string& text);
};

const Backend& X11Backend();
const Backend& WaylandBackend();
// No display: the run goes on without windows (no_display.cpp).
const Backend& NoDisplayBackend();

// The backend in use: the one Initialize connected; null before and after.
const Backend* Active();

// A diagnostic line as the one writer writes it, prefix and newline added.
std::string DiagnosticLine(const std::string& text);

}  // namespace lnx
