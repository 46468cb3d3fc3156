// An adopted autostart entry: where the original was found, the record a
// set-up keeps of what adopt did to it, and how remove undoes that.
#pragma once

#include <string>
#include <vector>

#include "setup/setup_paths.h"
#include "setup/status.h"

namespace setup {

// Where an autostart entry of this file name starts from: the user's
// folder first (a file or a link there), then each of $XDG_CONFIG_DIRS'
// autostart folders, as every runner looks. path is "" when there is none.
struct FoundEntry {
  std::string path;
  bool users_own = false;  // in the user's own autostart folder
  bool link = false;       // and a symbolic link there
};
FoundEntry FindAutostartEntry(const Paths& p, const std::string& file_name);
// The first of $XDG_CONFIG_DIRS' autostart entries of this name, or "".
std::string SystemEntry(const Paths& p, const std::string& file_name);

// The keys an adopted entry's set-up entry carries over, so that it starts
// where and when the original did.
extern const std::vector<std::string> kCarriedKeys;

// What adopt did, kept in the set-up's folder from before anything outside
// it changes.
struct Adoption {
  std::string file_name;  // the entry's file name, also its copy's in the set-up
  bool moved = false;     // the user's own entry (file or link) was taken into the set-up
  bool hid = false;       // a user entry with Hidden=true hides one of the system's
  std::vector<std::string> carried;  // "Key=raw value" lines of kCarriedKeys
};
constexpr char kAdoptionFile[] = "Adopted.ini";
// Where remove leaves a user's original it could not put back.
constexpr char kSavedSuffix[] = ".vornhale-original";
// The key of an entry vornhale-setup wrote, naming its set-up.
constexpr char kAdoptedByKey[] = "X-Vornhale-Adopted-By";

// A POSIX shell script kept in the set-up's folder that undoes the
// adoption as remove does, for when vornhale-setup itself is gone (the
// package removed): the original back, the hiding entry gone while it is
// still the one written, the set-up's entry and folder gone.
constexpr char kRestoreScript[] = "restore.sh";
std::string RestoreScript(const Paths& p, const std::string& setup_name, const Adoption& a,
                          const std::string& hiding_text);

// Reads the set-up folder's record; false when it adopted nothing.
bool ReadAdoption(const std::string& dir, Adoption& out);
std::string AdoptionText(const Adoption& a);

// The user entry that hides a system one: Hidden=true, and a key naming
// the set-up. Ours only while it is exactly what was written.
std::string HidingEntryText(const std::string& setup_name, const std::string& entry_name);
bool IsOurHidingEntry(const std::string& path, const std::string& setup_name);

// What a session will really do with an adoption now; "" for each that is fine.
struct AdoptionHealth {
  std::string original_starts;  // the original starts by itself, and why
  std::string stale;   // the original changed or went since adoption
  std::string fails;   // the adopted copy will not start
};
AdoptionHealth CheckAdoption(const Paths& p, const std::string& setup_name, const Adoption& a);

// Undoes an adoption for remove, every step one that can be repeated after
// a kill: the original comes back (a moved one with its inode, bytes and
// times), the hiding entry goes while it is still ours. Files someone else
// changed are left and named in notes. With drop_copy the set-up's copy of
// a user's entry is dropped rather than put back (adopt heals with the
// current original). Errors only when the system refused a step.
Status UndoAdoption(const Paths& p, const std::string& setup_name, const Adoption& a, bool drop_copy,
                    std::vector<std::string>& notes);

}  // namespace setup
