// What vornhale-setup accepts from its command line: set-up names, delays,
// and the paths it writes into an autostart entry.
#pragma once

#include <cstdint>
#include <string>

#include "setup/status.h"

namespace setup {

// The rule CheckName applies, in words for the user.
std::string NameRule();
// The longest name: its entry's file name must still make a unit name that
// systemd's generator accepts once every byte is escaped.
constexpr std::size_t kMaxNameBytes = 50;

// Done when name can name a set-up: a short label read the same way by
// every log-in runner and file system (letters and digits of any script,
// space, '-', '_', '.'; valid UTF-8; not starting with '-' or '.'). Else why
// not (refused).
Status CheckName(const std::string& name);

// Set-ups made by older versions may have names CheckName refuses: remove
// still takes them, as long as the name is one path part.
bool OnePathPart(const std::string& name);

// The answer for a NAME that names no set-up (or could not).
std::string NoSetupNamed(const std::string& name);

// Done when text is a delay the program honours (whole seconds, 1 to the
// bound; 0 too with_conditions, which the program then waits for alone),
// with seconds set; else why not (refused).
Status ParseSeconds(const std::string& text, std::int32_t& seconds, bool with_conditions = false);

// Done when path can go into an entry's Exec= and TryExec= and be read the
// same by every runner (some hand Exec to a shell, some undo no escapes):
// '/', letters, digits, space and - _ . , + @ only. Else why not (refused).
Status CheckEntryPath(const std::string& path);

}  // namespace setup
