// An adopted autostart entry: the record a set-up keeps of what adopt did,
// the entries it writes, what a session will really do with them now, and
// how the user's own entry is given back.
//
// The entry that starts an adopted set-up has the original's own file name
// in the user's autostart folder (files.adopted): a user entry of a name
// hides the system's entries of that name in every runner, so one rename
// both hides the original and switches the delayed start on, and one
// rename undoes it. A user's own entry is kept beside it (files.kept, a
// name no runner reads), never only inside the set-up's folder; the set-up
// opens a copy of the original's bytes (or, for a link, where it leads).
// The entry carries a key of ours naming the set-up, so it is known as
// ours by itself when the folder is lost.
//
// Set-ups adopted by earlier versions stay recognised and removable: their
// set-up was started by files.entry, the original hidden by a hiding entry
// (Hidden=true) at files.adopted, and a user's own entry moved into the
// folder (files.copy). Adopting one again makes it one of this form.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "setup/model/setup_files.h"
#include "setup/status.h"

namespace setup {

class Transaction;

// The keys an adopted entry's set-up entry carries over, so that it starts
// where and when the user's own entry did.
extern const std::vector<std::string> kCarriedKeys;
// The key of an entry vornhale-setup wrote, naming its set-up.
constexpr char kAdoptedByKey[] = "X-Vornhale-Adopted-By";

// What adopt did, kept in the set-up's folder (Adopted.ini).
struct Adoption {
  std::string file_name;  // the entry's file name
  bool own = false;       // the user had an entry of their own: kept at files.kept
  bool earlier_form = false;  // written by an earlier version (see above):
  bool moved = false;         //   its user's own entry is files.copy
  bool hid = false;           //   it wrote a hiding entry
  std::vector<std::string> carried;  // "Key=raw value" lines of kCarriedKeys
};
// Reads the set-up folder's record; false when it adopted nothing, or when
// the record is there but cannot be read or is not whole (truncated,
// garbled): then *error (when given) says which file and why, and the
// record steers nothing.
bool ReadAdoption(const SetupFiles& f, Adoption& out, std::string* error = nullptr);
std::string AdoptionText(const Adoption& a);

// The entry that starts the adopted set-up (and so hides the original):
// named as the original, it starts the set-up's link; hidden when the
// set-up is disabled.
std::string AdoptedEntryText(const SetupFiles& f, const std::string& entry_name,
                             const std::vector<std::string>& carried, bool hidden);
// An earlier version's entry hiding a system one: Hidden=true, and a key
// naming the set-up. Kept byte for byte, to recognise it.
std::string HidingEntryText(const std::string& setup_name, const std::string& entry_name);

// A POSIX shell script kept in the set-up's folder that undoes the
// adoption as remove does, for when vornhale-setup itself is gone (the
// package removed): the user's entry back (or the entry starting the
// set-up gone while it is still the one written), the folder gone.
// on is the entry that starts the set-up, as written switched on.
std::string RestoreScript(const SetupFiles& f, const Adoption& a, const std::string& on);

// What is at each of an adoption's autostart files now, as the runners see
// them (their texts read without following a final link or blocking).
struct AdoptionLook {
  enum Kind {
    kAbsent,
    kUsers,       // an entry of no set-up: the user's, or one an application wrote
    kStarts,      // ours, starting the set-up, as it was written (switched on or off,
                  // by us or a desktop's dialog: Hidden, X-GNOME-Autostart-enabled)
    kHides,       // ours, an earlier version's hiding entry, as it was written
    kEdited,      // it names the set-up, but was changed since it was written
    kUnreadable,  // not a regular file or a link, or it cannot be read
  };
  bool record = false;  // the set-up's folder says what it adopted
  std::string record_error;  // its record is there but unreadable or not whole: why
  Adoption adoption;
  Kind at = kAbsent;
  bool at_off = false;     // at keeps itself from starting (Hidden, X-GNOME-Autostart-enabled)
  bool at_starts_setup = false;  // at's Exec is the set-up's link
  bool at_as_written = false;    // at is byte for byte what adopt, enable or disable wrote
  std::string at_name;     // its Name
  std::string at_text;     // its bytes (a regular file)
  struct stat at_st {};
  bool kept = false;       // files.kept exists
  bool kept_is_at = false; //   and is another name of at
  struct stat kept_st {};
  bool old_copy_is_users = false;  // files.copy is an earlier version's moved user entry
  bool entry = false, entry_off = false;  // files.entry
  std::string system;      // the system's entry of that file name, or ""
  bool system_off = false;
};
AdoptionLook LookAtAdoption(const Paths& p, const SetupFiles& f);
// Whether the set-up is an adoption at all: a record, or an entry of ours.
bool IsAdoption(const AdoptionLook& l);

// What a session will really do with the set-up now.
struct AdoptionHealth {
  int delayed = 0;    // entries that start the set-up
  int original = 0;   // entries of that name that start by themselves
  bool disabled = false;  // every entry starting the set-up is switched off
  // What goes wrong at log-in, each with how to put it right: "starts
  // twice: ...", "not delayed: ...", "nothing starts: ...".
  std::vector<std::string> faults;
  // "stale: ..." when the original changed or went since it was adopted
  // (the copy taken then still opens), with how to put it right.
  std::string stale;
};
AdoptionHealth CheckAdoption(const Paths& p, const SetupFiles& f, const AdoptionLook& l,
                             const std::string& target);

// The entries that start the set-up now (files.entry, files.adopted), as
// disable, enable and run find them.
std::vector<std::string> StartEntries(const SetupFiles& f, const AdoptionLook& l);

// Gives back what the user had, through t, for remove: the entries that
// start the set-up go, the user's entry comes back to its name in one
// rename (or the system's starts again); an entry someone else changed is
// left and named in t's notes. The folder is not touched here.
Status GiveBack(Transaction& t, const SetupFiles& f, const AdoptionLook& l);

}  // namespace setup
