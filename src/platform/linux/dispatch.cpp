// The backend chosen at run time, and platform.h's calls forwarded to it:
// a Wayland session's own display first (WAYLAND_DISPLAY), then X
// (DISPLAY). A Wayland session that also offers X is drawn on natively, so
// that the splash never makes the compositor start Xwayland.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/record/run_record.h"
#include "identity.h"
#include "platform/linux/backend.h"
#include "platform/linux/readiness.h"
#include "platform/linux/record.h"
#include "platform/posix/display_choice.h"
#include "platform/posix/signals.h"
#include "platform/posix/startup_id.h"

namespace lnx {
namespace {

const Backend*& Chosen() {
  static const Backend* chosen = nullptr;
  return chosen;
}

}  // namespace

const Backend* Active() { return Chosen(); }

// Control bytes written out: a settings file's text can reach the line, and
// must not draw on a terminal or forge a line of its own.
std::string DiagnosticLine(const std::string& text) {
  return VORNHALE_NAME ": " + text::Printable(text, false) + "\n";
}

}  // namespace lnx

namespace plat {

namespace {

// The backend in use, or a table of nothing before Initialize: every call
// then does nothing, as with a handle of 0.
template <typename R, typename... A, typename... P>
R Call(R (*lnx::Backend::*fn)(A...), P&&... args) {
  const lnx::Backend* b = lnx::Active();
  if (!b) return R();
  return (b->*fn)(std::forward<P>(args)...);
}

}  // namespace

bool Initialize(std::string& /*error*/) {
  if (lnx::Active()) return true;
  posix::NoteStarted();
  // Before anything can wait: a close request during start-up ends the run
  // with nothing launched.
  posix::InstallCloseSignals();
  // The displays the environment names, in their order (a Wayland session
  // that also offers X is drawn on natively, so that the splash never makes
  // the compositor start Xwayland); one that cannot be used is said when
  // the next is drawn on instead.
  std::vector<posix::DisplayKind> tried;
  std::string failed;
  for (posix::DisplayKind kind : posix::NamedDisplays()) {
    const lnx::Backend& b = kind == posix::DisplayKind::kWayland ? lnx::WaylandBackend() : lnx::X11Backend();
    std::string why;
    if (b.Initialize(why)) {
      if (!failed.empty()) Diagnostic(failed + "; drawing on X instead");
      lnx::Chosen() = &b;
      return true;
    }
    tried.push_back(kind);
    failed += (failed.empty() ? "" : "; ") + why;
  }
  // None: the run still does its job, without a window, through the same
  // pump; the record says why. Until the first tick a close request ends it
  // at once, as on a display.
  posix::SetCloseEndsAtOnce(true);
  posix::TakeStartupId();  // nothing to complete, and nothing we start inherits it
  const std::string why = posix::NoSplashReason(tried);
  posix::NoteNoSplash(why);
  // The record keeps what check predicts; the line adds each display's own
  // cause (refused, no such socket, no runtime folder), for whoever reads
  // the session's log.
  Diagnostic("no splash: " + why + (failed.empty() ? "" : " (" + failed + ")") +
             "; the target opens after the wait all the same");
  posix::PrepareLastWords();
  lnx::Chosen() = &lnx::NoDisplayBackend();
  return true;
}

void Shutdown() {
  const lnx::Backend* b = lnx::Active();
  if (!b) return;
  lnx::FinishRecord();
  lnx::BeginEnding();
  lnx::FreeReadiness();
  lnx::FreeWaitTimer();
  b->Shutdown();
  lnx::Chosen() = nullptr;
}

void SetExitCode(int code) { posix::SetExitCode(code); }
int ExitCode() { return posix::ExitCode(); }

void Diagnostic(const std::string& line) {
  const std::string out = lnx::DiagnosticLine(line);
  // One write, so that lines of processes sharing the log never interleave.
  ssize_t n = write(2, out.data(), out.size());
  (void)n;
}

// Neither X nor Wayland has a start-up show command.
ShowState StartupShowCommand() { return ShowState::Normal; }

// The values of current Windows, so that the splash looks the same on every
// desktop: its black label stands on the light picture and on the grey
// beyond it.
Color SysColor(SystemColor which) {
  switch (which) {
    case SystemColor::BtnFace: return 0xF0F0F0;
    case SystemColor::WindowText: return 0x000000;
    case SystemColor::CaptionText: return 0x000000;
  }
  return 0;
}

void SetApplicationTitle(const std::string& title) { Call(&lnx::Backend::SetApplicationTitle, title); }
Rect CentringArea() { return Call(&lnx::Backend::CentringArea); }
int PixelsPerInch() { return lnx::Active() ? Call(&lnx::Backend::PixelsPerInch) : 96; }
int ColorDepth() { return Call(&lnx::Backend::ColorDepth); }

WindowId CreatePopupWindow(int width, int height, const std::string& caption) {
  return Call(&lnx::Backend::CreatePopupWindow, width, height, caption);
}
void DestroyWindow(WindowId w) { Call(&lnx::Backend::DestroyWindow, w); }
void SetWindowBounds(WindowId w, int left, int top, int width, int height) {
  Call(&lnx::Backend::SetWindowBounds, w, left, top, width, height);
}
void ShowWindow(WindowId w, ShowState state) { Call(&lnx::Backend::ShowWindow, w, state); }
void SetCursorArea(WindowId w, Rect area, Cursor cursor) { Call(&lnx::Backend::SetCursorArea, w, area, cursor); }
void Invalidate(WindowId w, Rect area) { Call(&lnx::Backend::Invalidate, w, area); }
int ClaimPlace(WindowId w) { return Call(&lnx::Backend::ClaimPlace, w); }

FontId CreateFont(const std::string& name, int height, bool bold) {
  return Call(&lnx::Backend::CreateFont, name, height, bold);
}
void TextExtent(FontId font, std::string_view text, int& width, int& height) {
  width = height = 0;
  Call(&lnx::Backend::TextExtent, font, text, width, height);
}
ImageId CreateImage(int width, int height, const ImageRows& rows, const std::uint8_t* palette, int palette_size) {
  return Call(&lnx::Backend::CreateImage, width, height, rows, palette, palette_size);
}
void FillRect(WindowId w, Rect r, Color c) { Call(&lnx::Backend::FillRect, w, r, c); }
void DrawImage(WindowId w, ImageId image, int x, int y, Rect clip) {
  Call(&lnx::Backend::DrawImage, w, image, x, y, clip);
}
void DrawText(WindowId w, FontId font, Color c, int x, int y, std::string_view text) {
  Call(&lnx::Backend::DrawText, w, font, c, x, y, text);
}

void ErrorBox(const std::string& caption, const std::string& text) { Call(&lnx::Backend::ErrorBox, caption, text); }

}  // namespace plat
