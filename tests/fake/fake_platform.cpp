/*
 * Backs the plat functions with one in-memory Platform record instead of a display: setters and
 * drawing calls leave a trace there, and queries answer from fields the test sets beforehand. Time
 * moves only through Advance, which fires due timers into the sink, and Hold does the same for
 * readiness changes. RunMessageLoop plays the test's scripted steps, which may call both. The
 * record outlives a single test, so Reset is needed to start from defaults.
 */
#include "fake/fake_platform.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace fake {

Platform& P() {
  static Platform p;
  return p;
}

// Assigns over the same object, so a reference from P() stays valid while the windows, timers and
// logs in it are gone.
void Reset() { P() = Platform(); }

void Advance(plat::EventSink& sink, std::int64_t ms) {
  Platform& p = P();
  std::int64_t end = p.now + ms;
  for (;;) {
    // The earliest due timer, if any is due by end.
    plat::TimerId id = 0;
    // One past the end, so a timer due exactly at end still fires. With now 0, ms 100 and an
    // interval of 50, it fires at 50 and 100. On a tie the lowest id goes first.
    std::int64_t due = end + 1;
    for (auto& [tid, t] : p.timers)
      if (t.due < due) {
        due = t.due;
        id = tid;
      }
    if (due > end || p.quit) break;
    p.now = due;
    // Rescheduled before the call, so that a handler which kills or resets its own timer has the
    // last word.
    p.timers[id].due = due + p.timers[id].interval;
    sink.Timer(id);
  }
  // After a quit the clock stays at the timer that caused it.
  if (!p.quit) p.now = end;
}

// One answer for each watched condition, in the order watched.
plat::Held Watched() {
  Platform& p = P();
  plat::Held out;
  for (const plat::Condition& c : p.watching) {
    bool holds = false;
    for (const plat::Condition& h : p.held) holds = holds || h == c;
    out.push_back(holds);
  }
  return out;
}

void Hold(plat::EventSink& sink, const std::vector<plat::Condition>& held) {
  Platform& p = P();
  // Must be taken before held is replaced, or no change would ever show.
  const plat::Held before = Watched();
  p.held = held;
  const plat::Held now = Watched();
  if (!p.watching.empty() && now != before) sink.ReadinessChanged(now);
}

}  // namespace fake

namespace plat {

using fake::P;

bool Initialize(std::string&) { return true; }
void Shutdown() {}
void SetExitCode(int code) { P().exit_code = code; }
int ExitCode() { return P().exit_code; }
void Diagnostic(const std::string& line) { P().diagnostics.push_back(line); }
void SetApplicationTitle(const std::string& title) { P().title = title; }
ShowState StartupShowCommand() { return P().show_command; }
std::string ModuleFileName() { return P().module_path; }
std::string SetupName() { return P().setup_name; }

OpenOutcome Open(const std::string& file, const std::string& params) {
  P().shell_calls.push_back({file, params});
  // Runs before the result is read, so the hook can still change shell_result; outside
  // RunMessageLoop the sink is null and the hook is skipped.
  if (P().during_shell && P().sink) P().during_shell(*P().sink);
  return P().shell_result;
}

void ErrorBox(const std::string& caption, const std::string& text) { P().error_boxes.emplace_back(caption, text); }

Rect CentringArea() { return P().centring_area; }
int PixelsPerInch() { return P().ppi; }
int ColorDepth() { return P().depth; }
Color SysColor(SystemColor which) {
  return which == SystemColor::BtnFace ? 0xF0F0F0 : 0;  // caption and window text black, as on Windows
}

WindowId CreatePopupWindow(int width, int height, const std::string& /*caption*/) {
  WindowId id = P().windows.size() + 100;
  P().windows[id].width = width;
  P().windows[id].height = height;
  return id;
}
void DestroyWindow(WindowId w) { P().windows.erase(w); }
void SetWindowBounds(WindowId w, int l, int t, int width, int height) {
  fake::Window& win = P().windows.at(w);
  win.left = l;
  win.top = t;
  win.width = width;
  win.height = height;
}
void ShowWindow(WindowId w, ShowState state) {
  P().windows.at(w).visible = true;
  P().windows.at(w).state = state;
}
void SetCursorArea(WindowId w, Rect area, Cursor) { P().windows.at(w).cursor_areas.push_back(area); }

// Fonts: a character is 7/11 of its height wide, the cell as tall as set.
FontId CreateFont(const std::string&, int height, bool) { return static_cast<FontId>(std::abs(height)); }
void TextExtent(FontId font, std::string_view text, int& width, int& height) {
  int h = static_cast<int>(font);
  width = static_cast<int>(text.size()) * (h * 7 + 5) / 11;
  // Rounds to the nearest pixel: height 11 with 13 elevenths gives 148 / 11 = 13.
  height = (h * P().cell_elevenths + 5) / 11;
}
ImageId CreateImage(int width, int height, const ImageRows& rows, const std::uint8_t* palette, int palette_size) {
  P().image_palettes.push_back(palette ? palette_size : 0);
  // Every row asked for, in bands, as a backend asks.
  constexpr int kBand = 16;
  std::vector<std::uint8_t> band(static_cast<std::size_t>(width) * kBand * (palette ? 1 : 3));
  // The last band may be shorter: height 40 is asked for as 16, 16 and 8 rows.
  for (int top = 0; top < height; top += kBand)
    if (!rows(top, std::min(kBand, height - top), band.data())) return 0;
  // Ids start at 1, since 0 means failure; a failed image is not counted.
  return P().image_fails ? 0 : ++P().images_created;
}
void FillRect(WindowId, Rect, Color) {}
void DrawImage(WindowId, ImageId, int, int, Rect) { ++P().images_drawn; }
void DrawText(WindowId, FontId, Color, int, int, std::string_view text) { P().drawn_text.emplace_back(text); }

bool SetTimer(TimerId id, std::uint32_t ms) {
  P().set_timer_calls.emplace_back(id, ms);
  // The limit stops only new ids; a running timer can be set again when full, and restarts from
  // now.
  if (P().timers.size() >= P().max_timers && !P().timers.count(id)) return false;
  P().timers[id] = {ms, P().now + ms};
  return true;
}
void KillTimer(TimerId id) {
  ++P().kill_timer_calls;
  P().timers.erase(id);
}

Held WatchReadiness(const std::vector<Condition>& conditions) {
  ++P().watch_calls;
  P().watching = conditions;
  return fake::Watched();
}
void StopReadiness() { P().watching.clear(); }
void Invalidate(WindowId w, Rect area) { P().invalidated.emplace_back(w, area); }
int ClaimPlace(WindowId) {
  ++P().place_claims;
  return P().place;
}

void SetRecordWish(std::optional<bool> keep) {
  P().recorded.push_back(std::string("record: ") + (!keep ? "unsaid" : *keep ? "kept" : "none"));
}
void RecordPlan(double delay_s, const std::vector<std::string>& conditions, std::int64_t ceiling_s) {
  // A delay of 1.5 s is noted as 1500 ms, fractions of a millisecond dropped.
  std::string line = "plan: delay " + std::to_string(static_cast<long>(delay_s * 1000)) + " ms";
  for (const std::string& c : conditions) line += ", " + c;
  P().recorded.push_back(line + ", ceiling " + std::to_string(ceiling_s));
}
void RecordDelayOver() { P().recorded.push_back("delay over at " + std::to_string(P().now)); }
void RecordConditionHeld(const std::string& condition) {
  P().recorded.push_back("held " + condition + " at " + std::to_string(P().now));
}
void RecordOutcome(RunOutcome outcome, const std::string& reason) {
  P().recorded.push_back(std::string(outcome == RunOutcome::Failed ? "failed: " : "ceiling: ") + reason);
}

void RunMessageLoop(EventSink& sink) {
  P().sink = &sink;
  // A copy, so a step may change or reset the record without upsetting this loop.
  auto script = P().script;
  for (auto& step : script) {
    if (P().quit) break;
    step(sink);
  }
  P().sink = nullptr;
}
// Only a flag: the current step runs to its end, and the loops check it before going on.
void PostQuit() { P().quit = true; }

}  // namespace plat
