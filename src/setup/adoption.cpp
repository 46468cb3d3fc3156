#include "setup/adoption.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "LaunchSettings.h"
#include "forms/IniFiles.h"
#include "setup/desktop_file.h"
#include "setup/safe_files.h"
#include "setup/setup_paths.h"
#include "setup/xdg_dirs.h"

namespace setup {
namespace {

constexpr char kSection[] = "Adopted";
constexpr char kAdoptedByKey[] = "X-Vornhale-Adopted-By";
constexpr const char* kShowInKeys[] = {"OnlyShowIn", "NotShowIn"};

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The first of $XDG_CONFIG_DIRS's autostart entries of this name, or "".
std::string SystemEntry(const std::string& file_name) {
  for (const std::string& dir : ConfigDirs())
    if (IsFile(dir + "/autostart/" + file_name)) return dir + "/autostart/" + file_name;
  return {};
}

}  // namespace

FoundEntry FindAutostartEntry(const std::string& file_name) {
  const std::string own = AutostartDir() + "/" + file_name;
  if (!AutostartDir().empty() && IsFile(own)) return {own, true};
  return {SystemEntry(file_name), false};
}

bool SystemEntryExists(const std::string& file_name) { return !SystemEntry(file_name).empty(); }

bool ReadAdoption(const std::string& dir, Adoption& out) {
  const std::string path = dir + "/" + kAdoptionFile;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  TIniFile ini(path);
  out.file_name = ini.ReadString(kSection, "Entry", "");
  out.moved = ini.ReadString(kSection, "Moved", "") == "1";
  out.hid = ini.ReadString(kSection, "Hid", "") == "1";
  out.show_in_lines.clear();
  // No value holds a line break, so one marks a key that is absent.
  for (const char* key : kShowInKeys) {
    const std::string v = ini.ReadString(kSection, key, "\n");
    if (v != "\n") out.show_in_lines += std::string(key) + "=" + v + "\n";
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
  for (std::size_t start = 0; start < a.show_in_lines.size();) {
    std::size_t end = a.show_in_lines.find('\n', start);
    if (end == std::string::npos) end = a.show_in_lines.size();
    const std::string line = a.show_in_lines.substr(start, end - start);
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) text += line.substr(0, eq + 1) + launch::IniValue(line.substr(eq + 1)) + "\n";
    start = end + 1;
  }
  return text;
}

std::string AdoptedEntryLines(const std::string& dir) {
  Adoption a;
  return ReadAdoption(dir, a) ? a.show_in_lines : std::string();
}

std::string HidingEntryText(const std::string& setup_name, const std::string& entry_name) {
  // Exec=true: a runner that ignored Hidden would still start nothing twice.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + entry_name + "\n"
         "Comment=Hidden by vornhale-setup: started after a delay by vornhale-" + setup_name + ".desktop\n"
         "Exec=true\n"
         "Hidden=true\n" +
         kAdoptedByKey + "=" + setup_name + "\n";
}

bool IsOurHidingEntry(const std::string& path, const std::string& setup_name) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  DesktopFile f;
  std::string why;
  return ReadDesktopFile(path, f, why) && f.Bool("Hidden") && f.Raw(kAdoptedByKey) == setup_name;
}

std::string UndoAdoption(const std::string& setup_name, const std::string& dir, const Adoption& a) {
  const std::string original = AutostartDir() + "/" + a.file_name;
  struct stat st;
  if (a.hid) {
    if (IsOurHidingEntry(original, setup_name)) {
      if (unlink(original.c_str()) != 0 && errno != ENOENT)
        return "cannot remove " + original + ": " + std::strerror(errno);
    } else if (lstat(original.c_str(), &st) == 0 && !a.moved) {
      // Someone else's file now: it stays, and so does the record.
      return original + " is no longer the entry this set-up wrote: left in place";
    }
  }
  if (a.moved) {
    const std::string copy = dir + "/" + a.file_name;
    // link() never replaces a file made there since; then the copy goes.
    if (link(copy.c_str(), original.c_str()) != 0)
      return "cannot put " + a.file_name + " back in " + AutostartDir() + ": " + std::strerror(errno);
    unlink(copy.c_str());
  }
  return {};
}

std::string UndoAdoptionOf(const std::string& setup_name, std::vector<std::string>& files) {
  const std::string dir = SetupDir(setup_name);
  struct stat st;
  Adoption a;
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !ReadAdoption(dir, a)) return {};
  // Anything that keeps remove from taking the folder keeps the adoption
  // too: undo nothing then.
  const std::vector<std::string> adopted{a.file_name, kAdoptionFile};
  if (std::string why = ForeignFileIn(dir, adopted); !why.empty()) return why;
  if (std::string why = UndoAdoption(setup_name, dir, a); !why.empty()) return why;
  files = adopted;
  return {};
}

}  // namespace setup
