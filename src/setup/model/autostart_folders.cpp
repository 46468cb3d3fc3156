#include "setup/model/autostart_folders.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "base/text.h"
#include "setup/model/adoption.h"
#include "setup/model/entry_file.h"
#include "setup/model/input_rules.h"
#include "setup/change/safe_files.h"
#include "setup/model/setup_files.h"

namespace setup {
namespace {

constexpr char kOwnPrefix[] = "vornhale-";

bool IsOwnEntryName(const std::string& n) { return n.compare(0, sizeof kOwnPrefix - 1, kOwnPrefix) == 0; }

std::vector<std::string> FileNames(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  const std::string out = real ? real : "";
  std::free(real);
  return out;
}

std::string Lower(std::string s) {
  for (char& c : s) c = text::LowerAscii(c);
  return s;
}

// Every entry of the autostart folders, the first of each file name.
struct Found {
  std::string file_name, path;
};
std::vector<Found> EveryEntry(const Paths& p) {
  std::vector<Found> out;
  std::set<std::string> seen;
  for (const std::string& dir : AutostartFolders(p))
    for (const std::string& n : FileNames(dir))
      if (text::EndsWith(n, kEntrySuffix) && n.size() > sizeof kEntrySuffix - 1 && seen.insert(n).second)
        out.push_back({n, dir + "/" + n});
  return out;
}

// The ids of the autostart entries there are that come close to id, for
// "did you mean".
std::vector<std::string> Suggestions(const Paths& p, const std::string& id) {
  std::set<std::string> found;
  const std::string lower = Lower(id);
  for (const Found& e : EveryEntry(p)) {
    if (IsOwnEntryName(e.file_name)) continue;
    const std::string n = e.file_name.substr(0, e.file_name.size() - (sizeof kEntrySuffix - 1));
    const std::string l = Lower(n);
    if (!lower.empty() && (l.find(lower) != std::string::npos || lower.find(l) != std::string::npos)) found.insert(n);
  }
  return {found.begin(), found.end()};
}

}  // namespace

std::vector<std::string> AutostartFolders(const Paths& p) {
  std::vector<std::string> dirs;
  if (!p.Autostart().empty()) dirs.push_back(p.Autostart());
  for (const std::string& d : p.config_dirs) dirs.push_back(d + "/autostart");
  return dirs;
}

std::string SystemEntry(const Paths& p, const std::string& file_name) {
  struct stat st;
  for (const std::string& dir : p.config_dirs) {
    const std::string path = dir + "/autostart/" + file_name;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
  }
  return {};
}

std::vector<StartingEntry> StartingEntries(const Paths& p) {
  std::vector<StartingEntry> out;
  for (const Found& e : EveryEntry(p)) {
    if (IsOwnEntryName(e.file_name)) continue;
    EntryFile f;
    if (!f.Read(e.path).ok() || !OffSwitches(f).empty() || f.Has(kAdoptedByKey) || f.String("Type") != "Application")
      continue;
    const std::string program = f.Program();
    out.push_back({e.file_name, e.path, f.String("Name"), program.empty() ? "" : RealPath(program)});
  }
  return out;
}

Status EntryFileName(const Paths& p, const std::string& given, std::string& file) {
  std::string id = given;
  if (given.find('/') != std::string::npos) {
    const std::size_t slash = given.rfind('/');
    const std::string folder = RealPath(given.substr(0, slash).empty() ? "/" : given.substr(0, slash));
    bool autostart = false;
    for (const std::string& d : AutostartFolders(p)) autostart = autostart || (!folder.empty() && folder == RealPath(d));
    if (!autostart)
      return Refused(given + " is not in an autostart folder (" + p.Autostart() +
                     " or those of $XDG_CONFIG_DIRS): only what starts at log-in can be adopted");
    id = given.substr(slash + 1);
  }
  if (text::EndsWith(id, kEntrySuffix)) id.resize(id.size() - (sizeof kEntrySuffix - 1));
  if (id.empty())
    return Refused("ENTRY is an autostart entry's id, file name or name (org.example.Sync, "
                   "org.example.Sync.desktop or \"Example Sync\"), not \"" + given + "\"");
  if (IsOwnEntryName(id)) return Refused(given + " is a set-up's own entry");
  bool there = false;
  struct stat st;
  for (const std::string& d : AutostartFolders(p)) there = there || lstat((d + "/" + id + kEntrySuffix).c_str(), &st) == 0;
  // An adoption of it that holds the user's entry itself (kept, or in the
  // folder of an earlier version's set-up).
  if (!there && OnePathPart(id)) {
    const SetupFiles f = FilesOf(p, id);
    there = (!f.record.empty() && lstat(f.record.c_str(), &st) == 0) || (!f.kept.empty() && lstat(f.kept.c_str(), &st) == 0);
  }
  // Not an id: the entry a user sees by this name, when exactly one has it
  // (an adopted one too: the entry in its place carries its name).
  if (!there && given.find('/') == std::string::npos) {
    std::vector<std::string> named;
    for (const Found& e : EveryEntry(p)) {
      EntryFile f;
      if (IsOwnEntryName(e.file_name) || !f.Read(e.path).ok()) continue;
      const std::string id_of = e.file_name.substr(0, e.file_name.size() - (sizeof kEntrySuffix - 1));
      if (Lower(f.String("Name")) == Lower(given) && (!f.Has(kAdoptedByKey) || f.String(kAdoptedByKey) == id_of))
        named.push_back(id_of);
    }
    if (named.size() > 1) {
      std::string ids;
      for (const std::string& n : named) ids += (ids.empty() ? "" : ", ") + n;
      return Refused("\"" + given + "\" is the name of several autostart entries (" + ids + "): give its id");
    }
    if (named.size() == 1) {
      id = named[0];
      there = true;
    }
  }
  if (!there) {
    std::string hint;
    for (const std::string& s : Suggestions(p, id)) hint += (hint.empty() ? " (did you mean " : ", ") + s;
    return Refused("no autostart entry " + id + kEntrySuffix + " in " + p.Autostart() +
                   " or the autostart folders of $XDG_CONFIG_DIRS" + (hint.empty() ? "" : hint + "?)"));
  }
  if (Status s = CheckName(id); !s.ok()) return Refused("the set-up would be named \"" + id + "\", and " + s.text);
  file = id + kEntrySuffix;
  return Done();
}

std::vector<StartedBy> AlreadyStarting(const Paths& p, const std::string& target) {
  std::vector<StartedBy> out;
  const std::string real = RealPath(target);
  const std::string base = target.substr(target.rfind('/') + 1);
  const bool entry = text::EndsWith(target, kEntrySuffix);
  for (const StartingEntry& e : StartingEntries(p)) {
    const bool same = entry ? base == e.file_name || (!real.empty() && real == RealPath(e.path))
                            : !real.empty() && real == e.program;
    if (same) out.push_back({e.path, e.file_name.substr(0, e.file_name.size() - (sizeof kEntrySuffix - 1))});
  }
  return out;
}

std::vector<std::string> SetupNamesInAutostart(const Paths& p) {
  std::vector<std::string> names;
  const std::string dir = p.Autostart();
  if (dir.empty()) return names;
  const std::size_t kept = std::string(kEntrySuffix).size() + std::string(kKeptSuffix).size();
  for (const std::string& n : FileNames(dir)) {
    if (IsOwnEntryName(n) && text::EndsWith(n, kEntrySuffix) && n.size() > sizeof kOwnPrefix - 1 + sizeof kEntrySuffix - 1) {
      names.push_back(n.substr(sizeof kOwnPrefix - 1, n.size() - (sizeof kOwnPrefix - 1) - (sizeof kEntrySuffix - 1)));
      continue;
    }
    std::string name;
    if (n[0] == '.' && text::EndsWith(n, std::string(kEntrySuffix) + kKeptSuffix) && n.size() > kept + 1)
      name = n.substr(1, n.size() - kept - 1);
    else if (text::EndsWith(n, kEntrySuffix) && n.size() > sizeof kEntrySuffix - 1)
      name = n.substr(0, n.size() - (sizeof kEntrySuffix - 1));
    if (name.empty() || !OnePathPart(name)) continue;
    // A set-up's when the adopted entry names it, or only its kept entry is
    // left (or is that entry's second name): remove then has work to do.
    const AdoptionLook l = LookAtAdoption(p, FilesOf(p, name));
    if (IsAdoption(l) || (l.kept && (l.at == AdoptionLook::kAbsent || l.kept_is_at))) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace setup
