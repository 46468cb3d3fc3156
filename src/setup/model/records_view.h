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

// What a start waited for and how long: "delay 30.0 s, tray +2.1 s", and
// at a ceiling what it cut short ("ceiling +90.0 s without network").
std::string WaitedWords(const posix::Start& s);
// Whether its target's first minute is being watched now (its cost not known yet).
bool Measuring(const posix::Start& s);
// When its target was ready, in seconds after log-in ("33.9 s", "33.9 s
// (tray icon)"), or why there is no such time ("no window", "watching", "-").
std::string ReadyWords(const posix::Start& s);
// A start's outcome and when, for list: "opened 08:01:33, 31.2 s after log-in".
std::string LastStartWords(const posix::Start& s);

// Where a start is: ended (its last line is in), still waiting (its first
// line only, and its launcher runs), or lost (its first line only, and its
// launcher is gone: killed before it could write its end).
enum class Progress { kEnded, kWaiting, kLost };
Progress ProgressOf(const posix::Start& s);
// A waiting start now_ms (wall clock): "in its delay since 08:01:02 (until
// 08:01:32, then tray)", "waiting for tray since 08:01:32 (ceiling in 75 s)".
std::string WaitingWords(const posix::Start& s, std::int64_t now_ms);
// The conditions a waiting start has not seen hold yet.
std::vector<std::string> StillMissing(const posix::Start& s);
// A lost start: "killed before its end (shown 08:01:02)".
std::string LostWords(const posix::Start& s);
// When a moment of s (seconds after its log-in) was, in ms since the epoch; -1 unknown.
std::optional<std::int64_t> EpochOf(const posix::Start& s, const std::optional<double>& at);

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

// Rows as columns two blanks apart, as a terminal shows them (a wide
// character takes two); the last column is not padded. One line a row.
std::string TableText(const std::vector<std::vector<std::string>>& rows);

// The log-in at names, among logins (the latest first): "" or "1" the
// last, "2" the one before, ...; or a date and time as DateTime writes
// them, or its start ("2027-01-04", "2027-01-04 08:01"): the latest such.
// Null with why when there is none.
const posix::LogIn* PickLogIn(const std::vector<posix::LogIn>& logins, const std::string& at, std::string& why);

// The latest start of the set-up called name (one still waiting too), or null.
const posix::Start* LatestOf(const std::vector<posix::Start>& starts, const std::string& name);

}  // namespace setup
