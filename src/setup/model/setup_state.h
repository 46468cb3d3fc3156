// What a set-up is now, as its files are on disk and as a session will
// treat them: for list, check, run and the verbs that change one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "setup/model/adoption.h"
#include "setup/model/session_judge.h"
#include "setup/model/setup_files.h"

namespace setup {

struct SetupState {
  SetupFiles files;
  bool folder = false;        // a real folder (not a link) in the set-ups folder
  bool settings = false;      // its settings file could be read
  std::string settings_error; // why not, when it exists but cannot be read
  std::int32_t delay = 0;     // what the program will use, defaults and all
  std::string target, params;
  bool target_missing = false;
  bool program_missing = false;  // the link is gone, or the program it points to
  bool program_foreign = false;  // it leads to a program that is not vornhale
  bool entry = false;            // an entry that starts the set-up exists
  bool entry_edited = false;     // but is not what vornhale-setup writes
  bool switched_by_desktop = false;  // an entry switched off is not as disable wrote it
  bool hidden = false;           // every entry starting it is switched off: disabled
  SessionVerdict session;        // whether a session here will start it (session_judge.h)
  std::string not_here;          // switched on, but a session here will not start it: why
  std::string unreadable;        // an entry that starts it cannot be read: which, and why
                                 // (none can: the session's not_here says so)
  AdoptionLook look;             // an adoption's files
  bool adopted = false;          // it adopted look.adoption's entry (or an entry of ours says so)
  AdoptionHealth health;         // for an adoption: what a session will really do
  std::string will_fail;         // an adopted entry that will not start: why
  std::vector<std::string> lost_afters;  // after: names that are no set-up (removed since)
};

SetupState Inspect(const Paths& p, const std::string& name);

// The states in words ("ok", "disabled", "target missing", ...).
std::string StateWords(const SetupState& s);

// Every set-up there is a trace of (a folder or a link in the set-ups
// folder, or an entry of ours), sorted: only names remove would take as
// typed; the others, when skipped is given, go there.
std::vector<std::string> AllSetupNames(const Paths& p, std::vector<std::string>* skipped = nullptr);

}  // namespace setup
