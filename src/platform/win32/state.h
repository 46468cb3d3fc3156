// What the Win32 backend's files share.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

// The interface's names, not the API's character-set macros.
#undef ShellExecute
#undef CreateFont
#undef DrawText

#include "platform/platform.h"

namespace win32 {

struct State {
  HINSTANCE instance = nullptr;
  // The application's hidden window: it carries the title, the icon and the
  // taskbar button, and owns the forms.
  HWND app = nullptr;
  HWND form = nullptr;  // the first form made: it owns what the shell shows
  std::string title;
  plat::EventSink* sink = nullptr;
  bool quit = false;
  int modal = 0;  // error boxes up, or a launch request: no timer reaches the forms meanwhile
  HDC paint_dc = nullptr;  // the back buffer while a form paints
  HWND painting = nullptr;
  // The place among waiting windows that a form holds (plat::ClaimPlace).
  HANDLE place = nullptr;
  HWND place_holder = nullptr;
  int place_index = 0;
};

State& S();
// The window classes: the application window's (event_loop.cpp) and a
// form's (window.cpp).
extern const char kAppClass[], kFormClass[];
LRESULT CALLBACK AppProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK FormProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
// The readiness watch's messages to the application window (readiness.cpp):
// true when msg was one; FreeReadiness stops the watch, for Shutdown too.
bool ReadinessMessage(UINT msg, WPARAM wp);
void FreeReadiness();

}  // namespace win32
