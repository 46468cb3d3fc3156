#include "setup/model/adoption.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "core/settings/LaunchSettings.h"
#include "base/text.h"
#include "forms/IniFiles.h"
#include "setup/model/autostart_folders.h"
#include "setup/model/entry_file.h"
#include "setup/commands/report.h"
#include "setup/change/safe_files.h"
#include "setup/change/transaction.h"

namespace setup {
namespace {

constexpr char kSection[] = "Adopted";

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The carried keys an entry holds, "Key=raw value" each, in kCarriedKeys' order.
std::vector<std::string> CarriedOf(const EntryFile& e) {
  std::vector<std::string> carried;
  for (const std::string& key : kCarriedKeys)
    if (e.Has(key)) carried.push_back(key + "=" + e.Value(key));
  return carried;
}

// Whether the entry at path (a link followed) keeps itself from starting.
bool Off(const std::string& path) {
  EntryFile e;
  return e.Read(path).ok() && !OffSwitches(e).empty();
}

// The switches desktops' autostart dialogs set in a user entry (and
// disable and enable set in ours): an entry that differs from ours only in
// these lines is ours, switched off or on again.
const char* const kSwitchLines[] = {"Hidden=", "X-GNOME-Autostart-enabled="};

// text without the lines that set a switch.
std::string WithoutSwitches(const std::string& text) {
  std::string out;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    bool sw = false;
    for (const char* key : kSwitchLines) sw = sw || text.compare(start, std::strlen(key), key) == 0;
    if (!sw) out.append(text, start, end - start);
    start = end;
  }
  return out;
}

// The Name adopt gave the entry of ours: the adopted entry's, from the copy
// the set-up opens; "" when there is none (a user's link is opened where it
// leads, which may change since, so its Name now says nothing of an edit).
std::string NameWritten(const SetupFiles& f) {
  EntryFile e;
  if (!e.Read(f.copy, false).ok()) return {};
  return e.Value("Name").empty() ? f.name : e.String("Name");
}

std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  const std::string out = real ? real : "";
  std::free(real);
  return out;
}

}  // namespace

const std::vector<std::string> kCarriedKeys = {"OnlyShowIn", "NotShowIn", "AutostartCondition",
                                               "X-GNOME-AutostartCondition", "X-KDE-autostart-condition"};

bool ReadAdoption(const SetupFiles& f, Adoption& out, std::string* error) {
  struct stat st;
  if (f.record.empty() || lstat(f.record.c_str(), &st) != 0) return false;
  auto broken = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!S_ISREG(st.st_mode)) return broken(f.record + " is not a regular file");
  // Read once, whole, with the one reader's bound and errors (EACCES, EIO):
  // the settings reader would throw, and nothing here may die on it.
  std::string text;
  if (Status s = ReadFile(f.record, text); !s.ok()) return broken(s.text);
  std::string flag;
  try {
    TIniFile ini(f.record);
    out.file_name = ini.ReadString(kSection, "Entry", "");
    out.own = ini.ReadString(kSection, "Own", "") == "1";
    const std::string form = ini.ReadString(kSection, "Form", "");
    out.earlier_form = form != "2";
    out.moved = out.earlier_form && ini.ReadString(kSection, "Moved", "") == "1";
    out.hid = out.earlier_form && ini.ReadString(kSection, "Hid", "") == "1";
    // The keys each form always writes last, "0" or "1": a record cut short
    // lacks them.
    flag = out.earlier_form ? ini.ReadString(kSection, "Hid", "") : ini.ReadString(kSection, "Own", "");
    if (!form.empty() && form != "2") flag.clear();
    out.carried.clear();
    // No value holds a line break, so one marks a key that is absent.
    for (const std::string& key : kCarriedKeys) {
      const std::string v = ini.ReadString(kSection, key, "\n");
      if (v != "\n") out.carried.push_back(key + "=" + v);
    }
  } catch (const std::exception& e) {
    return broken(e.what());
  }
  // Only the set-up's own entry name: the record never steers remove
  // elsewhere, nor onto the set-up's other files.
  if (out.file_name != f.adopted_file || out.file_name.size() <= sizeof kEntrySuffix - 1 ||
      out.file_name.find('/') != std::string::npos || (flag != "0" && flag != "1"))
    return broken(f.record + " is not whole (cut short or garbled): it does not say what was adopted as " +
                  "vornhale-setup wrote it");
  return true;
}

std::string AdoptionText(const Adoption& a) {
  std::string text = std::string("; Written by vornhale-setup adopt: what remove puts back.\n[") + kSection +
                     "]\nEntry=" + launch::IniValue(a.file_name) + "\nForm=2\nOwn=" + (a.own ? "1" : "0") + "\n";
  for (const std::string& line : a.carried) {
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) text += line.substr(0, eq + 1) + launch::IniValue(line.substr(eq + 1)) + "\n";
  }
  return text;
}

std::string AdoptedEntryText(const SetupFiles& f, const std::string& entry_name,
                             const std::vector<std::string>& carried, bool hidden) {
  EntryFile e;
  e.SetValue("Type", "Application");
  e.SetString("Name", entry_name);
  e.SetString("Comment", "Started after a delay by vornhale-setup (the set-up " + f.name + "), in its place");
  // TryExec: while the program is gone (the package removed) every runner
  // skips it, as it skips the original it hides; restore.sh gives that back.
  e.SetString("TryExec", f.link);
  e.SetValue("Exec", ExecArgument(f.link));
  e.SetString("Icon", "vornhale");
  e.SetValue("Terminal", "false");
  e.SetValue("NoDisplay", "true");
  for (const std::string& line : carried) {
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) e.SetValue(line.substr(0, eq), line.substr(eq + 1));
  }
  e.SetString(kAdoptedByKey, f.name);
  if (hidden) e.SetValue("Hidden", "true");
  return e.Text();
}

std::string HidingEntryText(const std::string& setup_name, const std::string& entry_name) {
  EntryFile f;
  f.SetValue("Type", "Application");
  f.SetString("Name", entry_name);
  f.SetString("Comment", "Hidden by vornhale-setup: started after a delay by vornhale-" + setup_name + ".desktop");
  // Exec=true: a runner that ignored Hidden would still start nothing twice.
  f.SetValue("Exec", "true");
  f.SetValue("Hidden", "true");
  f.SetString(kAdoptedByKey, setup_name);
  return f.Text();
}

std::string RestoreScript(const SetupFiles& f, const Adoption& a, const std::string& on) {
  EntryFile mark;
  mark.SetString(kAdoptedByKey, f.name);
  std::string s =
      "#!/bin/sh\n"
      "# Written by vornhale-setup adopt. Undoes the adoption of " + a.file_name + " as\n"
      "# \"vornhale-setup remove\" would, for when vornhale-setup is gone: run it with sh.\n"
      "set -u\n"
      "dir=" + text::ShellQuoted(f.folder) + "\n"
      "at=" + text::ShellQuoted(f.adopted) + "\n"
      "kept=" + text::ShellQuoted(f.kept) + "\n"
      "edited=" + text::ShellQuoted(f.edited) + "\n"
      "on=" + text::ShellQuoted(on) + "\n"
      "mark=" + text::ShellQuoted(std::string(kAdoptedByKey) + "=" + mark.Value(kAdoptedByKey)) + "\n"
      "there() { [ -e \"$1\" ] || [ -L \"$1\" ]; }\n"
      "# The entry written, switched on or off (by a desktop's dialog too, which\n"
      "# may add blank lines and comments and write its keys in its own order).\n"
      "keys() {\n"
      "  LC_ALL=C grep -v -e '^Hidden=' -e '^X-GNOME-Autostart-enabled=' -e '^X-MATE-Autostart-enabled=' \\\n"
      "    -e '^X-XFCE-Autostart-Override=' -e '^[[:space:]]*$' -e '^[[:space:]]*#' | LC_ALL=C sort\n"
      "}\n"
      "ours() {\n"
      "  [ -f \"$at\" ] && [ ! -L \"$at\" ] && [ \"$(keys <\"$at\")\" = \"$(printf '%s' \"$on\" | keys)\" ]\n"
      "}\n"
      "# One of ours, changed by hand.\n"
      "edited() { [ -f \"$at\" ] && [ ! -L \"$at\" ] && LC_ALL=C grep -qxF -e \"$mark\" \"$at\"; }\n"
      "inode() { ls -di \"$1\" 2>/dev/null | awk '{print $1}'; }\n"
      "rm -f " + text::ShellQuoted(f.entry) + "\n"
      "if ours; then\n"
      "  if there \"$kept\"; then mv -f \"$kept\" \"$at\" || exit 1; else rm -f \"$at\" || exit 1; fi\n"
      "elif edited; then\n"
      "  # Kept where no session reads it: its TryExec names the link that goes.\n"
      "  mv -f \"$at\" \"$edited\" || exit 1\n"
      "  echo \"$at was changed by hand: kept as $edited (no session reads it there)\" >&2\n"
      "  if there \"$kept\"; then mv \"$kept\" \"$at\" || exit 1; fi\n"
      "elif there \"$kept\"; then\n"
      "  if [ \"$(inode \"$kept\")\" = \"$(inode \"$at\")\" ]; then\n"
      "    rm -f \"$kept\"\n"
      "  elif ! there \"$at\"; then\n"
      "    mv \"$kept\" \"$at\" || exit 1\n"
      "  else\n"
      "    echo \"$at was made again by another program: left as it is; your own entry is $kept\" >&2\n"
      "  fi\n"
      "elif there \"$at\"; then\n"
      "  echo \"$at is not the entry vornhale-setup wrote: left as it is\" >&2\n"
      "fi\n"
      "rm -f \"$dir\"/" + text::ShellQuoted(kLinkName) + " \"$dir\"/" + text::ShellQuoted(launch::kFileName) + " \"$dir\"/" +
      text::ShellQuoted(kAdoptionFile) + " \"$dir\"/" + text::ShellQuoted(kRestoreScript) + " \"$dir\"/" + text::ShellQuoted(a.file_name) +
      "\n"
      "rmdir \"$dir\" && echo \"restored $at\"\n";
  return s;
}

AdoptionLook LookAtAdoption(const Paths& p, const SetupFiles& f) {
  AdoptionLook l;
  struct stat st;
  l.record = !f.folder.empty() && lstat(f.folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
             ReadAdoption(f, l.adoption, &l.record_error);
  if (!f.adopted.empty() && lstat(f.adopted.c_str(), &l.at_st) == 0) {
    if (S_ISLNK(l.at_st.st_mode)) {
      // Only a user's entry is a link: ours are files.
      l.at = AdoptionLook::kUsers;
      l.at_off = Off(f.adopted);
    } else if (!S_ISREG(l.at_st.st_mode) || !ReadFile(f.adopted, l.at_text).ok()) {
      l.at = AdoptionLook::kUnreadable;
    } else {
      EntryFile e;
      if (!e.Parse(l.at_text).ok()) {
        l.at = AdoptionLook::kUsers;
        l.at_off = true;  // no runner starts what it cannot read
      } else {
        l.at_off = !OffSwitches(e).empty();
        l.at_name = e.String("Name");
        // Adopt wrote the Name of the entry it copied: another is an edit.
        const std::string name = NameWritten(f);
        const std::string on = AdoptedEntryText(f, name.empty() ? l.at_name : name, CarriedOf(e), false);
        if (e.String(kAdoptedByKey) != f.name) {
          l.at = AdoptionLook::kUsers;
        } else if (WithoutSwitches(l.at_text) == on || SameButSwitches(l.at_text, on)) {
          l.at = AdoptionLook::kStarts;
          // (disable sets Hidden=true in whatever form a dialog left.)
          l.at_as_written = l.at_text == on || l.at_text == AdoptedEntryText(f, l.at_name, CarriedOf(e), true) ||
                            (IsHidden(l.at_text) && WithHidden(l.at_text, true) == l.at_text);
        } else if (l.at_text == HidingEntryText(f.name, l.at_name)) {
          l.at = AdoptionLook::kHides;
        } else {
          l.at = AdoptionLook::kEdited;
        }
        l.at_starts_setup = l.at == AdoptionLook::kStarts ||
                            (l.at == AdoptionLook::kEdited && e.Value("Exec") == ExecArgument(f.link));
      }
    }
  }
  // Only a file or a link is a kept entry; anything else in its place is in the way.
  l.kept = !f.kept.empty() && lstat(f.kept.c_str(), &l.kept_st) == 0 &&
           (S_ISREG(l.kept_st.st_mode) || S_ISLNK(l.kept_st.st_mode));
  l.kept_is_at = l.kept && l.at != AdoptionLook::kAbsent && SameFile(l.kept_st, l.at_st);
  l.old_copy_is_users = l.record && l.adoption.earlier_form && l.adoption.moved && lstat(f.copy.c_str(), &st) == 0;
  l.entry = !f.entry.empty() && lstat(f.entry.c_str(), &st) == 0;
  l.entry_off = l.entry && Off(f.entry);
  l.system = SystemEntry(p, f.adopted_file);
  l.system_off = !l.system.empty() && Off(l.system);
  return l;
}

bool IsAdoption(const AdoptionLook& l) {
  if (!l.record_error.empty()) return true;
  return l.record || l.at == AdoptionLook::kStarts || l.at == AdoptionLook::kHides || l.at == AdoptionLook::kEdited;
}

std::vector<std::string> StartEntries(const SetupFiles& f, const AdoptionLook& l) {
  std::vector<std::string> out;
  if (l.entry) out.push_back(f.entry);
  if (l.at_starts_setup) out.push_back(f.adopted);
  return out;
}

AdoptionHealth CheckAdoption(const Paths& /*p*/, const SetupFiles& f, const AdoptionLook& l,
                             const std::string& target) {
  AdoptionHealth h;
  using K = AdoptionLook;
  const bool at_on = l.at_starts_setup && !l.at_off;
  h.delayed = (l.entry && !l.entry_off) + (at_on ? 1 : 0);
  h.disabled = h.delayed == 0 && (l.entry || l.at_starts_setup);
  // What starts under the original's name by itself, and why.
  std::string why;
  if (l.at == K::kUsers && !l.at_off) {
    why = l.kept_is_at ? f.adopted + " was never hidden (adopt was cut short)"
                       : f.adopted + " was made again by another program";
  } else if (l.at == K::kEdited && !l.at_starts_setup && !l.at_off) {
    why = f.adopted + " was changed by another program and no longer hides the original";
  } else if (l.at == K::kAbsent && !l.system.empty() && !l.system_off) {
    why = "nothing hides " + l.system + " (" + f.adopted + " is missing)";
  } else if (l.at == K::kUnreadable) {
    why = f.adopted + " cannot be read, so a session may start it by itself";
  }
  h.original = why.empty() ? 0 : 1;
  const std::string hint = " (vornhale-setup adopt " + f.name + " puts it right)";
  if (h.delayed >= 1 && h.original >= 1)
    h.faults.push_back("starts twice: " + why + hint);
  else if (h.delayed >= 2)
    h.faults.push_back("starts twice: both " + f.entry + " and " + f.adopted + " start the set-up" + hint);
  else if (h.delayed == 0 && h.original >= 1)
    h.faults.push_back("not delayed: " + why + hint);
  else if (h.delayed == 0 && !h.disabled)
    h.faults.push_back("nothing starts: no entry starts the set-up (" +
                       (l.record && l.adoption.earlier_form ? f.entry : f.adopted) + " is missing)" + hint);

  // Whether the set-up still opens what the user has now.
  if (!l.record) return h;
  std::string now, then;
  if (l.kept && S_ISLNK(l.kept_st.st_mode)) {
    const std::string leads = RealPath(f.kept);
    if (leads != target)
      h.stale = "stale: your entry " + f.kept + " now leads to " + (leads.empty() ? "nothing" : leads) +
                ", and the set-up opens " + target + " (vornhale-setup adopt " + f.name +
                " takes it again, keeping the delay and conditions)";
  } else if (l.kept) {
    if (!ReadFile(f.kept, now).ok() || !ReadFile(f.copy, then).ok() || now != then)
      h.stale = "stale: your entry " + f.kept + " changed since it was adopted; the set-up opens the copy "
                "taken then (vornhale-setup adopt " + f.name +
                " takes the current one, keeping the delay and conditions)";
  } else if (l.adoption.own && !l.adoption.earlier_form) {
    // Deleted by hand: the copy is all that is left of it (while the entry
    // at its name is the user's own, it is not gone).
    if (l.at != AdoptionLook::kUsers && l.at != AdoptionLook::kUnreadable)
      h.stale = "stale: your entry " + f.kept + " is gone since it was adopted; the set-up opens the copy taken "
                "then (vornhale-setup remove " + f.name + " gives up the delay, and nothing starts it then)";
  } else if (!l.adoption.own && !l.adoption.moved) {
    if (l.system.empty())
      h.stale = "stale: the original " + f.adopted_file + " is gone from the system's autostart folders; "
                "the set-up opens the copy taken then (vornhale-setup remove " + f.name +
                " gives up the delay)";
    else if (!ReadFile(l.system, now, true).ok() || !ReadFile(f.copy, then).ok() || now != then)
      h.stale = "stale: the original " + l.system + " changed since it was adopted; the set-up opens the "
                "copy taken then (vornhale-setup adopt " + f.name +
                " takes the current one, keeping the delay and conditions)";
  }
  return h;
}

Status GiveBack(Transaction& t, const SetupFiles& f, const AdoptionLook& l) {
  using K = AdoptionLook;
  // The set-up's entry first: the original, once back, is then the only start.
  if (l.entry)
    if (Status s = t.Remove(f.entry); !s.ok()) return s;
  // A set-up that adopted nothing leaves an entry of that name alone.
  if (!IsAdoption(l) && !(l.kept && (l.at == K::kAbsent || l.kept_is_at))) return Done();
  const std::string back = " (move it over " + f.adopted + " to have it back)";
  switch (l.at) {
    case K::kStarts:
    case K::kHides:
      // One rename: the entry of ours goes, the user's is there again.
      if (l.kept) return t.Move(f.kept, f.adopted, true);
      if (l.old_copy_is_users) return t.Move(f.copy, f.adopted, true);
      return t.Remove(f.adopted);
    case K::kEdited: {
      // Edited by hand: the edit is kept where no runner reads it, and the
      // application given back as it started before, so that no entry is
      // left that starts nothing.
      if (Status s = t.Move(f.adopted, f.edited, true); !s.ok()) return s;
      t.Note(f.adopted + " was changed by hand: kept as " + f.edited + " (no session reads it there)");
      if (l.kept) return t.Move(f.kept, f.adopted, false);
      if (l.old_copy_is_users) return t.Move(f.copy, f.adopted, false);
      return Done();
    }
    case K::kUsers:
      if (l.kept_is_at) return t.Remove(f.kept);
      if (l.kept) {
        t.Note(f.adopted + " was made again by another program: left as it is; your own entry is " + f.kept + back);
      } else if (l.old_copy_is_users) {
        struct stat copy;
        if (lstat(f.copy.c_str(), &copy) == 0 && SameFile(copy, l.at_st)) return Done();
        if (Status s = t.Move(f.copy, f.kept, false); !s.ok()) return s;
        t.Note(f.adopted + " was made again by another program: left as it is; your own entry is " + f.kept + back);
      }
      return Done();
    case K::kAbsent:
      if (l.kept) return t.Move(f.kept, f.adopted, false);
      if (l.old_copy_is_users) return t.Move(f.copy, f.adopted, false);
      return Done();
    case K::kUnreadable:
      t.Note(f.adopted + " cannot be read: left as it is");
      if (l.kept) t.Note("your own entry is " + f.kept + back);
      return Done();
  }
  return Done();
}

}  // namespace setup
