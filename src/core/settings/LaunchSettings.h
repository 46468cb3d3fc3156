// The launch settings file, Vornhale.ini beside the program: its section,
// keys, defaults and bounds, read for the program and written for
// vornhale-setup. One place, so the two never disagree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/conditions/LaunchConditions.h"
#include "forms/IniFiles.h"

namespace launch {

constexpr char kFileName[] = "Vornhale.ini";
constexpr char kSection[] = "Timer";
constexpr char kDelayKey[] = "Delay";
constexpr char kTargetKey[] = "ApplicationEXE";
constexpr char kParamsKey[] = "Params";

// Used where the file, the section or the key is absent, or (for the
// delay) where the value is not a whole number.
constexpr std::int32_t kDefaultDelay = 4;
constexpr char kDefaultTargetName[] = "DelayEXE.bat";  // in the program's folder
constexpr char kDefaultParams[] = "";

// The timer's interval is the delay times 1000 in 32-bit milliseconds: a
// delay of 0 arms nothing, and beyond kMaxDelay the interval wraps.
constexpr std::int32_t kMinDelay = 1;
constexpr std::int32_t kMaxDelay = 4294967;
static_assert(static_cast<std::uint64_t>(kMaxDelay) * 1000u <= UINT32_MAX &&
                  static_cast<std::uint64_t>(kMaxDelay + 1) * 1000u > UINT32_MAX,
              "the largest delay whose interval does not wrap");

// The interval the timer gets for a delay, wrapped as the program wraps it.
std::uint32_t IntervalMs(std::int32_t delay);

// The three settings, each read as the program reads it. folder is the
// program's folder with its trailing separator, where the default target is.
std::int32_t ReadDelay(const TIniFile& ini);
// With named, it also tells whether the file named the target rather than
// the default giving it: what is said when the target cannot be opened
// comes from this, so the file is never read again for it.
std::string ReadTarget(const TIniFile& ini, const std::string& folder, bool* named = nullptr);
std::string ReadParams(const TIniFile& ini);

// A value written so that the reader gives back exactly value (it drops
// blanks around a value and one pair of enclosing quotes).
std::string IniValue(const std::string& value);

// A whole settings file: the section with the three keys, each value
// written to read back exactly.
std::string SettingsText(std::int32_t delay, const std::string& target, const std::string& params);

// text (a settings file) with its delay set to delay and every other line
// as it was: the first Delay key of the section is replaced, or one is
// added at the section's start (the section added when absent).
std::string WithDelay(const std::string& text, std::int32_t delay);

// text with the first key of the section set to value (added at the
// section's start when absent, the section added when absent too), or with
// every such key removed when value is null; every other line as it was.
std::string WithValue(const std::string& text, const char* key, const std::string* value);

// The wait the program really makes for a delay, in words: "30 s",
// "never" (no timer is armed), or the wrapped wait in milliseconds.
std::string RealWait(std::int32_t delay);

// --- The record of starts ---------------------------------------------------
// Whether this run goes into the user's record of starts: Record=1 keeps
// it, Record=0 keeps none; without the key only a set-up's run is kept.
constexpr char kRecordSection[] = "Vornhale";
constexpr char kRecordKey[] = "Record";
std::optional<bool> ReadRecordWish(const TIniFile& ini);

// --- Readiness: the wait after the delay -----------------------------------
// WaitFor lists conditions (core/conditions/LaunchConditions.h) that must hold before the
// launch; MaxDelay bounds that wait, in seconds from the window shown.
// Without WaitFor neither key changes anything.
constexpr char kWaitForKey[] = "WaitFor";
constexpr char kMaxDelayKey[] = "MaxDelay";
// The default ceiling is this long after the delay.
constexpr std::int32_t kMaxDelayMargin = 120;

struct Readiness {
  std::vector<Condition> conditions;  // none: the launch follows the delay, as ever
  std::int64_t max_delay = 0;  // seconds from the window shown; only with conditions
};
// The ceiling when MaxDelay is absent or unusable: the delay's real wait
// plus the margin.
std::int64_t DefaultMaxDelay(std::int32_t delay);
// WaitFor and MaxDelay as the program reads them; what is wrong with them
// goes to complaints, one line each. MaxDelay is read only with WaitFor.
Readiness ReadReadiness(const TIniFile& ini, std::int32_t delay, std::vector<std::string>& complaints);
// The target as a window's name tells it apart: its file name (a desktop
// entry's without ".desktop"), or the whole target where it has none.
std::string TargetLabel(const std::string& target);
// The interval the delay's timer gets: the delay's own, except that a delay
// of 0 with conditions waits for nothing but them (its tick comes at once);
// without conditions 0 still arms nothing.
std::uint32_t TimerMs(std::int32_t delay, const Readiness& r);
// How long after the delay's tick the ceiling comes, in milliseconds.
std::uint32_t CeilingAfterTickMs(const Readiness& r, std::int32_t delay);

}  // namespace launch
