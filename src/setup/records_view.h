// How vornhale-setup shows the record of starts: the words and figures that
// log, list and timeline share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/records_read.h"

namespace setup {

// The starts in the user's record (posix::RecordFolder), oldest first.
std::vector<posix::Start> AllStarts();

// "08:01:33" and "2026-12-16 08:01:33", local time; "-" when unknown.
std::string ClockTime(std::int64_t epoch_ms);
std::string DateTime(std::int64_t epoch_ms);
// "31.2 s".
std::string Secs(double seconds);

// What a start waited for and how long: "delay 30.0 s, tray +2.1 s".
std::string WaitedWords(const posix::Start& s);
// When its target was ready, in seconds after log-in ("33.9 s"), or why
// there is no such time ("no window", "watching", "-").
std::string ReadyWords(const posix::Start& s);
// A start's outcome and when, for list: "opened 08:01:33, 31.2 s after log-in".
std::string LastStartWords(const posix::Start& s);

// The latest start of the set-up called name, or null.
const posix::Start* LatestOf(const std::vector<posix::Start>& starts, const std::string& name);

}  // namespace setup
