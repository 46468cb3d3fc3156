// An adopted autostart entry: where the original was found, and how a set-up
// records what it did to it so that remove can put the autostart folder
// back as it was.
#pragma once

#include <string>
#include <vector>

namespace setup {

// Where an autostart entry of this file name starts from: the user's
// folder first, then each of $XDG_CONFIG_DIRS (default /etc/xdg), as every
// runner looks. path is "" when there is none.
struct FoundEntry {
  std::string path;
  bool users_own = false;  // in the user's own autostart folder
};
FoundEntry FindAutostartEntry(const std::string& file_name);
// Whether a folder of $XDG_CONFIG_DIRS has an autostart entry of this name.
bool SystemEntryExists(const std::string& file_name);

// What adopt did, kept in the set-up's folder.
struct Adoption {
  std::string file_name;  // the entry's file name, also the copy's inside the set-up
  bool moved = false;     // the user's own entry was moved into the set-up
  bool hid = false;       // a user entry with Hidden=true hides the original
  // The original's OnlyShowIn= and NotShowIn= lines, as written there, which
  // the set-up's own entry carries too.
  std::string show_in_lines;
};
constexpr char kAdoptionFile[] = "Adopted.ini";

// Reads the set-up folder's record; false when it adopted nothing.
bool ReadAdoption(const std::string& dir, Adoption& out);
std::string AdoptionText(const Adoption& a);

// The lines a set-up's autostart entry carries beyond the common text: an
// adopted entry's show-in lines; "" for any other set-up.
std::string AdoptedEntryLines(const std::string& dir);

// The user entry that hides a system one: Hidden=true, and a key naming
// the set-up, by which remove knows it as its own.
std::string HidingEntryText(const std::string& setup_name, const std::string& entry_name);
bool IsOurHidingEntry(const std::string& path, const std::string& setup_name);

// For remove: when the set-up name adopted an entry, and its folder holds
// nothing but the set-up's own files, undoes the adoption and gives the
// adoption's files in the folder (to be removed with it). "" on success or
// when there was no adoption, else why nothing was changed.
std::string UndoAdoptionOf(const std::string& setup_name, std::vector<std::string>& files);

// Undoes an adoption for remove: the hiding entry goes (only if it is
// still ours) and a moved entry goes back (never over a file made since).
// "" on success, else why the autostart folder was left as it is.
std::string UndoAdoption(const std::string& setup_name, const std::string& dir, const Adoption& a);

}  // namespace setup
