// The readiness options of add, adopt and set (--when CONDITIONS,
// --at-most SECONDS): read in one place, written into a set-up's settings
// as WaitFor and MaxDelay, and shown by list.
#pragma once

#include <cstdint>
#include <string>

#include "setup/verbs.h"

namespace setup {

// Takes the options from a, starting at index from and stopping at the
// first other word; "" or why they are refused (an unknown condition names
// the accepted ones).
std::string TakeReadinessOptions(Args& a, std::size_t from, ReadinessOptions& o);

// A settings file's text with them written in, every other line kept, so
// that a set-up is made or changed with its conditions in one write.
std::string WithReadiness(const std::string& text, const ReadinessOptions& o);

// When o was given: what the program will make of the set-up's settings
// file (its complaints, what it waits for and until when), said.
void ReportReadiness(const std::string& settings_path, const std::string& name, const ReadinessOptions& o);

// ", then tray, network (at most 90 s)" for a settings file; "" without WaitFor.
std::string ReadinessWords(const std::string& settings_path, std::int32_t delay);

}  // namespace setup
