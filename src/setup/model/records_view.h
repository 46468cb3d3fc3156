// How vornhale-setup shows the record of starts: the words and figures that
// log, list and timeline share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/record/records_read.h"
#include "core/xdg/setup_paths.h"

namespace setup {

// The starts in the record of p (Paths::Records), oldest first; refused,
// when given, says why the record was not read (another user's).
std::vector<posix::Start> AllStarts(const Paths& p, std::string* refused = nullptr);

// "08:01:33" and "2026-12-16 08:01:33", local time; "-" when unknown.
std::string ClockTime(std::optional<std::int64_t> epoch_ms);
std::string DateTime(std::optional<std::int64_t> epoch_ms);
// "31.2 s".
std::string Secs(double seconds);

// What a start waited for and how long: "delay 30.0 s, tray +2.1 s".
std::string WaitedWords(const posix::Start& s);
// When its target was ready, in seconds after log-in ("33.9 s", "33.9 s
// (tray icon)"), or why there is no such time ("no window", "watching", "-").
std::string ReadyWords(const posix::Start& s);
// A start's outcome and when, for list: "opened 08:01:33, 31.2 s after log-in".
std::string LastStartWords(const posix::Start& s);

// A text from the record as log and timeline show it: control characters
// written out (report.h's Printable), and U+FFFE and U+FFFF, which no XML
// text may hold and terminals draw as they like, as U+FFFD.
std::string Shown(const std::string& text);

// How many columns of a terminal text (UTF-8) takes: two for a wide
// character (CJK), none for a combining one.
std::size_t Columns(const std::string& text);
// text and blanks up to columns.
std::string PadTo(const std::string& text, std::size_t columns);
// text, or "..." and as much of its end as fits in columns with it, never
// a character cut in two.
std::string EndIn(const std::string& text, std::size_t columns);

// The latest start of the set-up called name, or null.
const posix::Start* LatestOf(const std::vector<posix::Start>& starts, const std::string& name);

}  // namespace setup
