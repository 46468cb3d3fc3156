#include "setup/adoption.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "LaunchSettings.h"
#include "base/text.h"
#include "forms/IniFiles.h"
#include "setup/entry_file.h"
#include "setup/report.h"
#include "setup/safe_files.h"

namespace setup {
namespace {

constexpr char kSection[] = "Adopted";

bool Exists(const std::string& path, struct stat& st) { return lstat(path.c_str(), &st) == 0; }

// An inode number is unique only within its device, so both must agree. Two hard links to one file
// compare as the same, which is how a kept entry that still is the entry in place gets noticed.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

// CarriedOf and ReadAdoption both gather in this order, and AdoptedEntryText sets the keys in the
// order it is given. Since LookAtAdoption compares whole texts, a new order here can make entries
// already on disk look edited.
const std::vector<std::string> kCarriedKeys = {"OnlyShowIn", "NotShowIn", "AutostartCondition",
                                               "X-GNOME-AutostartCondition", "X-KDE-autostart-condition"};

std::string SystemEntry(const Paths& p, const std::string& file_name) {
  struct stat st;
  for (const std::string& dir : p.config_dirs) {
    const std::string path = dir + "/autostart/" + file_name;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
  }
  return {};
}

FoundEntry FindAutostartEntry(const Paths& p, const std::string& file_name) {
  const std::string own = p.Autostart() + "/" + file_name;
  struct stat st;
  if (!p.Autostart().empty() && Exists(own, st) && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
    return {own, true, S_ISLNK(st.st_mode)};
  return {SystemEntry(p, file_name), false, false};
}

bool ReadAdoption(const std::string& dir, Adoption& out) {
  const std::string path = dir + "/" + kAdoptionFile;
  struct stat st;
  if (!Exists(path, st) || !S_ISREG(st.st_mode)) return false;
  TIniFile ini(path);
  out.file_name = ini.ReadString(kSection, "Entry", "");
  out.moved = ini.ReadString(kSection, "Moved", "") == "1";
  out.hid = ini.ReadString(kSection, "Hid", "") == "1";
  out.carried.clear();
  // No value holds a line break, so one marks a key that is absent.
  for (const std::string& key : kCarriedKeys) {
    const std::string v = ini.ReadString(kSection, key, "\n");
    if (v != "\n") out.carried.push_back(key + "=" + v);
  }
  // Only an entry's plain file name: the record never steers remove
  // elsewhere, nor onto the set-up's other files.
  const std::string suffix = ".desktop";
  const std::string& n = out.file_name;
  return n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0 &&
         n.find('/') == std::string::npos;
}

std::string AdoptionText(const Adoption& a) {
  std::string text = std::string("; Written by vornhale-setup adopt: what remove puts back.\n[") + kSection +
                     "]\nEntry=" + launch::IniValue(a.file_name) + "\nMoved=" + (a.moved ? "1" : "0") +
                     "\nHid=" + (a.hid ? "1" : "0") + "\n";
  for (const std::string& line : a.carried) {
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) text += line.substr(0, eq + 1) + launch::IniValue(line.substr(eq + 1)) + "\n";
  }
  return text;
}

std::string RestoreScript(const Paths& p, const std::string& setup_name, const Adoption& a,
                          const std::string& hiding_text) {
  const std::string dir = p.SetupDir(setup_name);
  std::string s =
      "#!/bin/sh\n"
      "# Written by vornhale-setup adopt. Undoes the adoption of " + a.file_name + " as\n"
      "# \"vornhale-setup remove\" would, for when vornhale-setup is gone: run it with sh.\n"
      "set -u\n"
      "dir=" + text::ShellQuoted(dir) + "\n"
      "at=" + text::ShellQuoted(p.Autostart() + "/" + a.file_name) + "\n"
      "copy=\"$dir\"/" + text::ShellQuoted(a.file_name) + "\n"
      "hiding=" + text::ShellQuoted(hiding_text) + "\n"
      "ours() { [ -f \"$at\" ] && [ ! -L \"$at\" ] && printf '%s' \"$hiding\" | cmp -s - \"$at\"; }\n"
      "rm -f " + text::ShellQuoted(p.EntryPath(setup_name)) + "\n";
  if (a.moved) {
    s += "if [ -e \"$copy\" ] || [ -L \"$copy\" ]; then\n"
         "  if [ \"$(ls -di \"$copy\" | awk '{print $1}')\" = \"$(ls -di \"$at\" 2>/dev/null | awk '{print $1}')\" ]; then\n"
         "    rm -f \"$copy\"\n"
         "  elif ours || { [ ! -e \"$at\" ] && [ ! -L \"$at\" ]; }; then\n"
         "    mv -f \"$copy\" \"$at\" || exit 1\n"
         "  else\n"
         "    mv \"$copy\" \"$at" + std::string(kSavedSuffix) + "\" || exit 1\n"
         "    echo \"$at was made again by another program: left as it is; your original entry is $at" +
         kSavedSuffix + "\" >&2\n"
         "  fi\n"
         "fi\n";
  } else {
    s += "if ours; then rm -f \"$at\"; elif [ -e \"$at\" ]; then\n"
         "  echo \"$at was changed by another program: left as it is\" >&2\n"
         "fi\n"
         "rm -f \"$copy\"\n";
  }
  s += "rm -f \"$dir\"/" + text::ShellQuoted(kLinkName) + " \"$dir\"/" + text::ShellQuoted(launch::kFileName) + " \"$dir\"/" +
       text::ShellQuoted(kAdoptionFile) + " \"$dir\"/" + text::ShellQuoted(kRestoreScript) + "\n"
       "rmdir \"$dir\" && echo \"restored $at\"\n";
  return s;
}

// Compared whole, its switch included: once a dialog changes the Hidden line, the entry is kEdited
// and no longer kHides.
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

bool IsOurHidingEntry(const std::string& path, const std::string& setup_name) {
  EntryFile f;
  std::string text;
  struct stat st;
  if (!Exists(path, st) || !S_ISREG(st.st_mode) || !ReadFile(path, text) || !f.Parse(text).ok()) return false;
  return f.String(kAdoptedByKey) == setup_name && text == HidingEntryText(setup_name, f.String("Name"));
}

AdoptionHealth CheckAdoption(const Paths& p, const std::string& setup_name, const Adoption& a) {
  AdoptionHealth h;
  const std::string at = p.Autostart() + "/" + a.file_name, copy = p.SetupDir(setup_name) + "/" + a.file_name;
  const std::string system = SystemEntry(p, a.file_name);
  struct stat st, copied;
  const bool present = Exists(at, st);
  const bool still_there = present && Exists(copy, copied) && SameFile(st, copied);
  if (still_there) {
    h.original_starts = at + " was never hidden (adopt was cut short)";
  } else if (a.hid && !IsOurHidingEntry(at, setup_name)) {
    if (!present && !system.empty())
      h.original_starts = "the entry hiding " + system + " is gone (" + at + ")";
    else if (present)
      h.original_starts = at + " was changed by another program and no longer hides the original";
  } else if (a.moved && !a.hid && present) {
    h.original_starts = at + " was made again by another program";
  }
  if (!a.moved) {
    std::string now, then;
    if (system.empty())
      h.stale = "stale: the original " + a.file_name + " is gone from the system's autostart folders";
    else if (!ReadFile(system, now) || !ReadFile(copy, then) || now != then)
      h.stale = "stale: the original " + system + " changed since it was adopted";
  }
  // A link taken into the set-up is opened where it leads, as it was read.
  std::string opened = copy;
  char to[4096];
  if (Exists(copy, copied) && S_ISLNK(copied.st_mode)) {
    const ssize_t n = readlink(copy.c_str(), to, sizeof to - 1);
    const std::string where(to, n > 0 ? static_cast<std::size_t>(n) : 0);
    opened = where.empty() || where[0] == '/' ? where : p.Autostart() + "/" + where;
  }
  if (std::string why = WhyGlibRefuses(opened); !why.empty()) h.fails = "will fail: " + why;
  return h;
}

Status UndoAdoption(const Paths& p, const std::string& setup_name, const Adoption& a, bool drop_copy,
                    std::vector<std::string>& notes) {
  const std::string at = p.Autostart() + "/" + a.file_name, copy = p.SetupDir(setup_name) + "/" + a.file_name;
  struct stat now, copied;
  const bool present = Exists(at, now);
  const bool ours_hiding = a.hid && IsOurHidingEntry(at, setup_name);
  if (a.moved && Exists(copy, copied)) {
    if (present && SameFile(now, copied)) {
      // The original never left its place.
      if (unlink(copy.c_str()) != 0 && errno != ENOENT) return Failed(Errno("cannot remove", copy));
    } else if (drop_copy) {
      if (ours_hiding && unlink(at.c_str()) != 0 && errno != ENOENT) return Failed(Errno("cannot remove", at));
      if (unlink(copy.c_str()) != 0 && errno != ENOENT) return Failed(Errno("cannot remove", copy));
    } else if (ours_hiding) {
      // One step: the hiding entry is replaced by the original.
      if (rename(copy.c_str(), at.c_str()) != 0) return Failed(Errno("cannot put back", at));
    } else if (!present) {
      if (renameat2(AT_FDCWD, copy.c_str(), AT_FDCWD, at.c_str(), RENAME_NOREPLACE) != 0)
        return Failed(Errno("cannot put back", at));
    } else {
      const std::string saved = at + kSavedSuffix;
      if (renameat2(AT_FDCWD, copy.c_str(), AT_FDCWD, saved.c_str(), RENAME_NOREPLACE) != 0)
        return Failed(Errno("cannot keep", saved));
      notes.push_back(at + " was made again by another program: left as it is; your original entry is " + saved +
                      " (move it over " + at + " to have it back)");
    }
    return Done();
  }
  if (!a.hid || !present) return Done();
  EntryFile hiding;
  const bool marked = drop_copy && hiding.Read(at, false).ok() && hiding.String(kAdoptedByKey) == setup_name;
  if (ours_hiding || marked) {
    if (unlink(at.c_str()) != 0 && errno != ENOENT) return Failed(Errno("cannot remove", at));
  } else if (!a.moved) {
    notes.push_back(at + " was changed by another program: left as it is (delete it to let the system's entry start "
                         "as before)");
  }
  return Done();
}

}  // namespace setup
