// The readiness options of add, adopt and set (--when CONDITIONS,
// --at-most SECONDS): read in one place, written to a set-up's settings
// as WaitFor and MaxDelay, and shown by list.
#pragma once

#include <cstdint>
#include <string>

#include "setup/verbs.h"

namespace setup {

struct ReadinessOptions {
  bool when = false;     // --when given
  unsigned conditions = 0;  // none: --when none
  bool at_most = false;  // --at-most given
  std::int32_t at_most_seconds = 0;
};

// Takes the options from a, starting at index from and stopping at the
// first other word; "" or why they are refused (an unknown condition names
// the accepted ones).
std::string TakeReadinessOptions(Args& a, std::size_t from, ReadinessOptions& o);

// Writes them to the set-up's settings file, every other line kept, and
// says what the set-up now waits for; an exit status.
int ApplyReadiness(const Paths& p, const std::string& name, const ReadinessOptions& o);

// ", then tray, network (at most 90 s)" for a settings file; "" without WaitFor.
std::string ReadinessWords(const std::string& settings_path, std::int32_t delay);

}  // namespace setup
