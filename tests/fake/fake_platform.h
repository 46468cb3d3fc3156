// A platform without a display: a clock the test moves, and a record of
// every request the forms layer makes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fake {

struct ShellCall {
  std::string file, params;
};

struct Window {
  int left = 0, top = 0, width = 0, height = 0;
  bool visible = false;
  plat::ShowState state = plat::ShowState::Normal;
  std::vector<plat::Rect> cursor_areas;
};

struct Timer {
  std::uint32_t interval;
  std::int64_t due;
};

struct Platform {
  // What the test sets.
  plat::ShowState show_command = plat::ShowState::Normal;
  plat::Rect centring_area{0, 0, 1280, 1024};
  int ppi = 96;
  // A font's cell is this many elevenths of its character height (13: the
  // design's face; DejaVu Sans has 14).
  int cell_elevenths = 13;
  int depth = 24;
  std::size_t max_timers = 16;
  std::string module_path = "/opt/vornhale/vornhale";
  std::string setup_name;  // what SetupName answers
  plat::OpenOutcome shell_result;  // success
  bool image_fails = false;  // CreateImage answers 0, as without memory
  // Runs inside the shell's open request, as a dialog's own loop would.
  std::function<void(plat::EventSink&)> during_shell;

  // What the forms layer did.
  std::int64_t now = 0;
  std::map<plat::TimerId, Timer> timers;
  std::vector<std::pair<plat::TimerId, std::uint32_t>> set_timer_calls;
  int kill_timer_calls = 0;
  std::vector<ShellCall> shell_calls;
  std::vector<std::pair<std::string, std::string>> error_boxes;  // caption, text
  std::map<plat::WindowId, Window> windows;
  std::vector<std::string> drawn_text;
  int images_created = 0, images_drawn = 0;
  std::vector<int> image_palettes;  // colours of each image's palette (0: none)
  bool quit = false;
  int exit_code = 0;  // the one store: as given to SetExitCode
  std::vector<std::string> diagnostics;
  std::string title;
  plat::EventSink* sink = nullptr;  // while the loop runs

  // Readiness: what holds (the test sets it) and what is watched.
  std::vector<plat::Condition> held;
  std::vector<plat::Condition> watching;  // empty: no watch on
  int watch_calls = 0;
  // Where the forms asked to be painted again, and the place they get.
  std::vector<std::pair<plat::WindowId, plat::Rect>> invalidated;
  int place = 0;
  int place_claims = 0;

  // What the program noted for the record of the run, in order.
  std::vector<std::string> recorded;

  // Run inside the message loop, one after the other, until quit.
  std::vector<std::function<void(plat::EventSink&)>> script;
};

Platform& P();
void Reset();

// Moves the clock by ms, firing due timers through sink as the loop would.
void Advance(plat::EventSink& sink, std::int64_t ms);

// Sets what holds and, while a watch is on, reports it as the loop would
// when that changed for what is watched.
void Hold(plat::EventSink& sink, const std::vector<plat::Condition>& held);
// What of the watched conditions holds now.
plat::Held Watched();

}  // namespace fake
