// The autostart folders as the runners read them: the user's first, then
// each of $XDG_CONFIG_DIRS' autostart folders; an entry's file name in an
// earlier folder hides the same name in a later one. Every entry is read
// without following a final link where that matters and without blocking.
#pragma once

#include <string>
#include <vector>

#include "core/xdg/setup_paths.h"
#include "setup/status.h"

namespace setup {

// The autostart folders, the user's first.
std::vector<std::string> AutostartFolders(const Paths& p);

// The first of $XDG_CONFIG_DIRS' autostart entries of this file name, or "".
std::string SystemEntry(const Paths& p, const std::string& file_name);

// The entry file names (NAME.desktop) whose entry a session starts: the
// first of each name, not switched off, and none of vornhale-setup's own.
struct StartingEntry {
  std::string file_name, path;
  std::string name;     // its Name=
  std::string program;  // its Exec program as a path ("" when not found)
};
std::vector<StartingEntry> StartingEntries(const Paths& p);

// ENTRY as adopt takes it: an id, a file name, a full path to an entry in
// one of the autostart folders, or an entry's Name (as a user sees it, any
// case). The entry's file name, or why not (with the ids that come close).
Status EntryFileName(const Paths& p, const std::string& given, std::string& file);

// For add: the entries a session already starts that open target (the
// same entry, or the same program): where each is, and its id (what adopt
// takes).
struct StartedBy {
  std::string path, id;
};
std::vector<StartedBy> AlreadyStarting(const Paths& p, const std::string& target);

// The names of the set-ups whose own entries are in the user's autostart
// folder: vornhale-NAME.desktop, an adopted NAME.desktop naming NAME in
// our key, and the user's entry kept for one.
std::vector<std::string> SetupNamesInAutostart(const Paths& p);

}  // namespace setup
