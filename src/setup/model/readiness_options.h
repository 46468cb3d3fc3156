// The readiness options of add, adopt and set (--when CONDITIONS,
// --at-most SECONDS): read in one place, checked against the delay the
// set-up will have, written into its settings as WaitFor and MaxDelay, and
// shown by list. Which verbs take them is said in main's verb table.
#pragma once

#include <cstdint>
#include <string>

#include "setup/status.h"
#include "setup/commands/verbs.h"

namespace setup {

// Where a verb takes them: not at all, after its first words and before a
// TARGET (whose own arguments are never read as ours), or anywhere after
// its first word (NAME or ENTRY).
enum class ReadinessPlace { kNone, kBeforeTarget, kAfterName };

// Takes the options from a, starting at index from: up to the first other
// word (kBeforeTarget), or every one after it (kAfterName). Two --when
// join their conditions (--when none only alone); --at-most once. Refused,
// saying why, for an unknown condition (naming the accepted ones), a
// missing value, or --at-most that is no whole number of seconds, is 0, or
// is repeated.
Status TakeReadinessOptions(Args& a, std::size_t from, ReadinessPlace place, ReadinessOptions& o);

// Done when the wait the set-up will have makes sense: --at-most is not
// below delay (the ceiling counts from the start), nor, when only the
// delay changes, the ceiling kept in the settings file existing ("" for a
// new set-up); --at-most is not given for a set-up that waits for no
// condition (it would change nothing); and a delay of 0 (no fixed wait)
// keeps conditions to wait for. Refused naming the option otherwise.
Status CheckReadiness(const ReadinessOptions& o, std::int32_t delay, const std::string& existing);

// A settings file's text with them written in, every other line kept, so
// that a set-up is made or changed with its conditions in one write.
std::string WithReadiness(const std::string& text, const ReadinessOptions& o);

// The options a set-up's settings file holds now, as if given again: what
// adopting again keeps when no new ones are given.
ReadinessOptions ReadinessOf(const std::string& settings_path);
// o, with what was not given in it taken from kept.
ReadinessOptions Merged(const ReadinessOptions& o, const ReadinessOptions& kept);

// When o was given: what the program will make of the set-up's settings
// file (its complaints, what it waits for and until when), said.
void ReportReadiness(const std::string& settings_path, const std::string& name, const ReadinessOptions& o);

// ", then tray, network (at most 90 s)" for a settings file; "" without WaitFor.
std::string ReadinessWords(const std::string& settings_path, std::int32_t delay);

}  // namespace setup
