// The one interface between the forms layer and the operating system.
// Exactly one backend implements it in a build.
//
// Failures, one convention for every call:
// - A Create* call returns 0 when it cannot make the thing (no memory, no
//   such font); every other call takes 0 and does nothing with it, so a
//   failure costs only what was to be made.
// - Initialize says why it failed; SetTimer answers false when the system
//   refuses a timer; Open answers 32 or less, with what is left to show;
//   ReadProfileString throws std::runtime_error for a file that is there but
//   cannot be read (on both backends); ModuleFileName answers "" when it
//   cannot tell.
// - Nothing else can fail.
// - Fonts and images live until Shutdown; windows until DestroyWindow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The domain types the interface carries (each includes only standard headers).
#include "core/conditions/condition.h"
#include "core/record/outcome.h"

namespace plat {

using WindowId = std::uintptr_t;  // 0: none, or the application itself
using FontId = std::uintptr_t;
using ImageId = std::uintptr_t;
using TimerId = std::uintptr_t;
using Color = std::uint32_t;  // 0x00BBGGRR

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

enum class ShowState { Normal, Maximized, Minimized };
enum class SystemColor { BtnFace, WindowText, CaptionText };
enum class Cursor { Arrow, Wait };

// --- Process -------------------------------------------------------------
// Connects to the desktop. On failure, error says why (one line).
bool Initialize(std::string& error);
// Lets go of the desktop and everything made on it, at the very end; it
// does not wait long on a desktop that has stopped answering.
void Shutdown();
// The one store of the code the process ends with: the entry returns it,
// and so does a run the platform has to end early (the desktop lost, a
// close request while it is ending).
void SetExitCode(int code);
int ExitCode();
// The one writer of diagnostics: one line on standard error, prefixed with
// the program's name so that a session log can be traced to us.
void Diagnostic(const std::string& line);
void SetApplicationTitle(const std::string& title);
// How the process was asked to show its first window (a shortcut set to
// run minimised or maximised); Normal where the system has no such thing.
ShowState StartupShowCommand();
// Full path of the running executable, whatever its length, as it was
// started (a link is not resolved); empty when it cannot be found.
std::string ModuleFileName();
// The name of the set-up this program runs as (a folder vornhale-setup
// made, Linux); "" when it runs from any other folder, and on Windows.
std::string SetupName();
// Whether a file is at path: a regular one, as a settings file is read
// (not a folder, nor a pipe or device in its place).
bool FileExists(const std::string& path);
// Index of the last path separator in path, or npos.
std::size_t LastPathDelimiter(std::string_view path);
// A resource compiled into the executable; empty when absent.
std::string_view Resource(const char* name);

// --- Services ------------------------------------------------------------
// A settings file with the profile-file rules. On Linux it is read once,
// when first asked, and what was read then answers until CloseProfile; on
// Windows the system's profile reader reads it (and keeps it as it sees fit).
// Whether the file can be read at all is decided when first asked, on both.
using ProfileId = std::uintptr_t;
ProfileId OpenProfile(const std::string& path);
// Absent file, section or key gives def. A file that is there but cannot
// be read throws std::runtime_error saying why.
std::string ReadProfileString(ProfileId profile, const std::string& section, const std::string& key,
                              const std::string& def);
void CloseProfile(ProfileId profile);
// The shell's open request: file opened with params, in the current
// directory, shown normally. code is above 32 on success. On failure,
// message is what the user still has to be told (empty when the system
// has shown it already).
struct OpenOutcome {
  std::intptr_t code = 42;
  std::string message;
};
OpenOutcome Open(const std::string& file, const std::string& params);
// Modal error box: OK button, stop icon, owned by the application.
// No timer fires while it is up.
void ErrorBox(const std::string& caption, const std::string& text);

// --- Desktop -------------------------------------------------------------
// Where a window centred on the desktop goes: with one monitor, the
// desktop's size from 0, 0; with several, one whole monitor (the primary).
Rect CentringArea();
int PixelsPerInch();
int ColorDepth();
Color SysColor(SystemColor which);

// --- Windows -------------------------------------------------------------
// A top-level window without frame or caption bar, client size w x h,
// hidden, owned by the application (it carries no taskbar entry of its own
// where the desktop can tell the two apart). caption is the window's own
// text where the desktop keeps one apart from the application's title
// (Windows: what GetWindowText and FindWindow see); on X11 the window keeps
// the application's title, which is what the desktop shows.
WindowId CreatePopupWindow(int width, int height, const std::string& caption);
void DestroyWindow(WindowId w);
void SetWindowBounds(WindowId w, int left, int top, int width, int height);
void ShowWindow(WindowId w, ShowState state);
void SetCursorArea(WindowId w, Rect area, Cursor cursor);
// Has area of the window painted again soon, through EventSink::Paint.
void Invalidate(WindowId w, Rect area);
// A place among the windows of this program that wait at the same time,
// counted from 0: the lowest number that no other window of any running
// instance holds. w holds it until it is destroyed; asked again, it answers
// the same. Lets instances set their windows apart, so that none hides
// another whole.
int ClaimPlace(WindowId w);

// --- Drawing (only inside EventSink::Paint) ------------------------------
// height < 0: character height in pixels, as the form description gives it.
FontId CreateFont(const std::string& name, int height, bool bold);
// Width of the text and height of the font's cell.
void TextExtent(FontId font, std::string_view text, int& width, int& height);
// An image's pixels, asked for in order from the first row a band at a
// time, so that a large picture is never held whole twice: rows(top,
// count, out) writes count rows from row top on, each of width*3 bytes (R,
// G, B) or of width bytes indexing palette (palette_size entries of R, G,
// B); it answers false when they cannot be had, and no image is made.
using ImageRows = std::function<bool(int top, int count, std::uint8_t* out)>;
ImageId CreateImage(int width, int height, const ImageRows& rows, const std::uint8_t* palette,
                    int palette_size);
// The rows of pixels already held whole, bytes_per_pixel (3 or 1) each.
inline ImageRows RowsOf(const std::uint8_t* pixels, int width, int bytes_per_pixel) {
  const std::size_t row = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytes_per_pixel);
  return [pixels, row](int top, int count, std::uint8_t* out) {
    std::memcpy(out, pixels + static_cast<std::size_t>(top) * row, static_cast<std::size_t>(count) * row);
    return true;
  };
}
void FillRect(WindowId w, Rect r, Color c);
// Draws the image at x, y, clipped to clip.
void DrawImage(WindowId w, ImageId image, int x, int y, Rect clip);
// Draws text with its cell's top-left at x, y; only the glyphs are drawn
// (on Windows, where c is the user's scheme's, over a one-pixel outline of
// black or white, whichever stands out more from c).
void DrawText(WindowId w, FontId font, Color c, int x, int y, std::string_view text);

// --- Readiness of the desktop --------------------------------------------
// What a launch can wait for is the domain's (core/conditions/condition.h);
// the platform watches it.
using launch::Condition;
using launch::ConditionKind;
// Whether each watched condition holds, in the order they were given.
using Held = std::vector<bool>;
// Starts watching conditions (the message loop then reports every change
// through EventSink::ReadinessChanged) and answers what holds now. Nothing
// is loaded, connected or read before the first call. A kind the system
// cannot tell never holds.
Held WatchReadiness(const std::vector<Condition>& conditions);
// Stops watching and lets go of everything the watch used.
void StopReadiness();

// --- The record of this run --------------------------------------------
// Where the system keeps a record of starts (Linux: a line a run in the
// user's state folder), the program notes here what only it knows, at the
// moment it happens; the platform notes the rest itself (the window shown,
// the open handed over and what it started, a close request and how it
// came) and writes the record when the run ends. Elsewhere these do
// nothing. Never a reason to fail. The outcome is the record's
// (core/record/outcome.h); the program notes only Failed and Ceiling.
using RunOutcome = record::Outcome;
// What the settings say of the record (Record in [Vornhale]): keep it
// (true), keep none (false), or nothing said. Said nothing, or before this
// is called, the record is kept only for a set-up vornhale-setup made
// (Linux: a program in a folder of data_home/vornhale). A run that keeps
// none writes no file and starts no observer.
void SetRecordWish(std::optional<bool> keep);
// What the run will wait for, before its window is shown: the delay in
// seconds (negative: none is armed), the conditions as WaitFor spells
// them, the ceiling in seconds from the window shown (-1: none). A start
// still waiting is then in the record as such.
void RecordPlan(double delay_s, const std::vector<std::string>& conditions, std::int64_t ceiling_s);
// The delay is over.
void RecordDelayOver();
// A condition of the wait (as WaitFor spells it) holds, now; each counts
// from the first time.
void RecordConditionHeld(const std::string& condition);
// How the run ends, with why: what failed, or which conditions were
// missing at the ceiling. A failure replaces a ceiling.
void RecordOutcome(RunOutcome outcome, const std::string& reason);

// --- Timers and the message loop -----------------------------------------
// Arms a repeating timer; false when the system refuses one.
bool SetTimer(TimerId id, std::uint32_t milliseconds);
void KillTimer(TimerId id);

struct EventSink {
  virtual void Paint(WindowId w, Rect area) = 0;
  // A close request: for a window, or (w == 0) for the whole application,
  // as at log-off or a termination signal.
  virtual void CloseRequest(WindowId w) = 0;
  virtual void Timer(TimerId id) = 0;
  // The user restored the application from a minimised start.
  virtual void Restored() = 0;
  // The desktop gave a window's client area a new size (a maximised start).
  // A backend whose windows only the program sizes never calls it.
  virtual void Resized(WindowId, int /*width*/, int /*height*/) {}
  // What holds of the watched conditions now, after it changed.
  virtual void ReadinessChanged(const Held& /*held*/) {}

 protected:
  ~EventSink() = default;
};

// Delivers events until PostQuit has been called.
void RunMessageLoop(EventSink& sink);
void PostQuit();

}  // namespace plat
