// Every file of one set-up, named once from the folders (Paths) and the
// set-up's name. No path of a set-up is built anywhere else: the verbs,
// the transaction layer, list and check all take them from here.
#pragma once

#include <string>
#include <vector>

#include "setup/change/safe_files.h"
#include "core/xdg/setup_paths.h"

namespace setup {

// Inside a set-up's folder: the link to the program, then the files of an
// adoption (the settings file is launch::kFileName).
constexpr char kLinkName[] = "vornhale";
constexpr char kAdoptionFile[] = "Adopted.ini";
constexpr char kRestoreScript[] = "restore.sh";
// In the set-ups folder: the lock every command that changes a set-up holds.
constexpr char kLockName[] = ".lock";
// Beside an adopted entry in the autostart folder, under names no runner
// reads (hidden, and not ending in .desktop: systemd's generator reads any
// other name there): the user's own entry while it is adopted, and an
// earlier one that adopting again found replaced, and the set-up's entry
// as the user edited it by hand, kept by remove; "." NAME.desktop suffix.
constexpr char kKeptSuffix[] = ".vornhale-original";
constexpr char kEarlierSuffix[] = ".vornhale-earlier";
constexpr char kEditedSuffix[] = ".vornhale-edited";
constexpr char kEntrySuffix[] = ".desktop";

struct SetupFiles {
  std::string name;
  std::string setups;     // the folder of every set-up
  std::string lock;       // setups/.lock
  std::string folder;     // setups/NAME, private to the user (0700)
  std::string link;       // folder/vornhale: the program
  std::string settings;   // folder/Vornhale.ini
  std::string record;     // folder/Adopted.ini: what adopt did
  std::string restore;    // folder/restore.sh: adopt undone without vornhale-setup
  std::string copy;       // folder/NAME.desktop: the copy of an adopted entry the set-up opens
  std::string autostart;  // the user's autostart folder
  std::string entry;      // autostart/vornhale-NAME.desktop: starts a set-up that add made
                          // (and one adopted by an earlier version)
  std::string adopted_file;  // NAME.desktop, the adopted entry's file name
  std::string adopted;    // autostart/NAME.desktop: before adopt, the user's own entry (if
                          // any); after it, the entry that starts the set-up and so hides
                          // the original (earlier versions: a hiding entry, Hidden=true)
  std::string kept;       // autostart/.NAME.desktop.vornhale-original: the user's own entry
  std::string earlier;    // autostart/.NAME.desktop.vornhale-earlier
  std::string edited;     // autostart/.NAME.desktop.vornhale-edited
};

// The lock every command that changes a set-up holds; "" when Paths
// cannot know the set-ups folder.
std::string LockOf(const Paths& p);

// The files of the set-up name (a name OnePathPart accepts); the folders
// are "" when Paths cannot know them.
SetupFiles FilesOf(const Paths& p, const std::string& name);

// The file names a set-up's folder may hold as its own (besides temporary
// files of ours), an adoption's files too when adopted; anything else in it
// is the user's, and keeps the folder.
std::vector<OwnFile> OwnFileNames(const SetupFiles& f, bool adopted);

}  // namespace setup
