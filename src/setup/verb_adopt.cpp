// adopt ENTRY SECONDS: delay an application that already starts at log-in.
// The set-up opens a copy of its autostart entry (so it starts exactly as it
// did, through GLib), the original no longer starts by itself, and the
// set-up's own entry starts in the same desktops.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "LaunchSettings.h"
#include "setup/adoption.h"
#include "setup/autostart_entry.h"
#include "setup/desktop_file.h"
#include "setup/folder_trust.h"
#include "setup/input_rules.h"
#include "setup/new_setup.h"
#include "setup/program.h"
#include "setup/report.h"
#include "setup/safe_files.h"
#include "setup/setup_paths.h"
#include "setup/verbs.h"

namespace setup {
namespace {

constexpr char kSuffix[] = ".desktop";

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Why an entry cannot be adopted; "" when it can.
std::string Refusal(const DesktopFile& f, const FoundEntry& found) {
  if (f.Has("X-Vornhale-Adopted-By"))
    return found.path + " is delayed already, by the set-up \"" + f.String("X-Vornhale-Adopted-By") + "\"";
  if (f.Bool("Hidden"))
    return found.path + " is hidden (Hidden=true): it does not start at log-in, so there is nothing to delay" +
           (found.users_own ? " (that user entry switches off one of the system's)" : "");
  if (f.Raw("X-GNOME-Autostart-enabled") == "false")
    return found.path + " is switched off (X-GNOME-Autostart-enabled=false): it does not start at log-in";
  const std::string type = f.String("Type");
  if (type != "Application")
    return found.path + " is not an application (Type=" + (type.empty() ? "nothing" : type) +
           "): only an application's entry can be started after a delay";
  return {};
}

}  // namespace

int Adopt(const Args& a) {
  std::string id = a[0];
  if (EndsWith(id, kSuffix)) id.resize(id.size() - (sizeof kSuffix - 1));
  if (id.empty() || id.find('/') != std::string::npos)
    return Say(kRefused, "ENTRY is an autostart entry's id or file name (org.example.Sync or "
                         "org.example.Sync.desktop), not \"" + a[0] + "\"");
  if (id.compare(0, 9, "vornhale-") == 0) return Say(kRefused, a[0] + " is a set-up's own entry");
  const std::string file = id + kSuffix;
  // The set-up is named after the entry, so the two are found together.
  if (std::string why = CheckName(id); !why.empty())
    return Say(kRefused, "the set-up would be named \"" + id + "\", and " + why);
  std::int32_t seconds = 0;
  if (std::string why = ParseSeconds(a[1], seconds); !why.empty()) return Say(kRefused, why);

  const std::string autostart = AutostartDir();
  if (std::string why = FoldersReady(); !why.empty()) return Say(kFailed, why);
  const FoundEntry found = FindAutostartEntry(file);
  if (found.path.empty())
    return Say(kRefused, "no autostart entry " + file + " in " + autostart + " or the autostart folders of " +
                             "$XDG_CONFIG_DIRS");
  DesktopFile entry;
  std::string why;
  if (!ReadDesktopFile(found.path, entry, why)) return Say(kRefused, "cannot read " + found.path + ": " + why);
  if (std::string refusal = Refusal(entry, found); !refusal.empty()) return Say(kRefused, refusal);

  const std::string program = FindProgram(why);
  if (program.empty()) return Say(kFailed, why);
  if (const int refused = CheckNewSetup(id)) return refused;
  const std::string dir = SetupDir(id), own_entry = EntryPath(id);
  // Made whole or not at all; on failure only what this run made goes.
  HoldSignals hold;
  if (const int refused = ClaimSetupFolder(id)) return refused;

  const std::string program_link = dir + "/" + kLinkName, ini = dir + "/" + launch::kFileName;
  const std::string copy = dir + "/" + file, record = dir + "/" + kAdoptionFile;
  const std::string hidden = autostart + "/" + file;
  Adoption adoption;
  adoption.file_name = file;
  adoption.moved = found.users_own;
  // A system entry of the same name must stay hidden once the user's own is gone.
  adoption.hid = !found.users_own || SystemEntryExists(file);
  // The set-up's entry starts where the original started.
  for (const char* key : {"OnlyShowIn", "NotShowIn"})
    if (entry.Has(key)) adoption.show_in_lines += std::string(key) + "=" + entry.Raw(key) + "\n";

  bool moved = false, hid = false, wrote_entry = false;
  auto fail = [&](const std::string& reason) {
    if (hid) unlink(hidden.c_str());
    if (moved) {
      if (::link(copy.c_str(), found.path.c_str()) == 0) unlink(copy.c_str());
    } else {
      unlink(copy.c_str());
    }
    if (wrote_entry) unlink(own_entry.c_str());
    for (const std::string& f : {record, ini, program_link}) unlink(f.c_str());
    rmdir(dir.c_str());
    return Say(kFailed, reason);
  };
  if (symlink(program.c_str(), program_link.c_str()) != 0) return fail(Errno("cannot link", program_link));
  if (!CreateFile(copy, entry.text)) return fail(Errno("cannot write", copy));
  if (!CreateFile(ini, launch::SettingsText(seconds, copy, launch::kDefaultParams)))
    return fail(Errno("cannot write", ini));
  if (!CreateFile(record, AdoptionText(adoption))) return fail(Errno("cannot write", record));

  const std::string text = AutostartText(id, program_link) + adoption.show_in_lines;
  if (!CreateFile(own_entry, text)) return fail(Errno("cannot write", own_entry));
  wrote_entry = true;

  if (found.users_own) {
    // The user's file itself goes into the set-up, to come back on removal.
    if (rename(found.path.c_str(), copy.c_str()) != 0) return fail(Errno("cannot move", found.path));
    moved = true;
  }
  if (adoption.hid) {
    if (!CreateFile(hidden, HidingEntryText(id, entry.Raw("Name").empty() ? id : entry.Raw("Name"))))
      return fail(Errno("cannot write", hidden));
    hid = true;
  }
  hold.Done();  // whole: said so and ended normally, whatever signal waits
  std::printf("%s: %s now starts %d s after log-in, by %s\n", id.c_str(), found.path.c_str(), seconds,
              own_entry.c_str());
  return 0;
}

}  // namespace setup
