// remove NAME | remove --all: a set-up's folder and its autostart entry,
// touching nothing else.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "setup/adoption.h"
#include "setup/folder_trust.h"
#include "setup/input_rules.h"
#include "setup/report.h"
#include "setup/safe_files.h"
#include "setup/setup_paths.h"
#include "setup/setup_state.h"
#include "setup/verbs.h"

namespace setup {
namespace {

int RemoveOne(const std::string& name) {
  HoldSignals hold;
  const std::string entry = EntryPath(name);
  bool no_folder = false;
  // An adopted entry goes back first, once nothing will keep the folder;
  // its copy and the record are then the set-up's own files too.
  std::vector<std::string> adopted_files;
  if (std::string why = UndoAdoptionOf(name, adopted_files); !why.empty())
    return Say(kFailed, "cannot remove " + name + ": " + why);
  // The folder first: when it is refused, the entry stays too.
  if (std::string why = RemoveSetupFolder(SetupsDir(), name, &no_folder, adopted_files); !why.empty())
    return Say(kFailed, "cannot remove " + name + ": " + why);
  struct stat st;
  const bool has_entry = lstat(entry.c_str(), &st) == 0;
  if (!has_entry && no_folder) return Say(kRefused, NoSetupNamed(name));
  if (has_entry) {
    // unlink() removes a link itself, never what it points to.
    if (S_ISDIR(st.st_mode)) return Say(kFailed, "cannot remove " + entry + ": it is a folder");
    if (unlink(entry.c_str()) != 0 && errno != ENOENT) return Say(kFailed, Errno("cannot remove", entry));
  }
  hold.Done();  // whole: said so and ended normally, whatever signal waits
  std::printf("removed %s\n", name.c_str());
  return 0;
}

}  // namespace

int Remove(const Args& a) {
  if (std::string why = FoldersReady(); !why.empty()) return Say(kFailed, why);
  // What a command killed outright (SIGKILL) left in the autostart folder.
  ClearLeftoverTemps(AutostartDir());
  if (a[0] != "--all") {
    if (!OnePathPart(a[0])) return Say(kRefused, NoSetupNamed(a[0]));
    return RemoveOne(a[0]);
  }
  int worst = 0;
  for (const std::string& name : AllSetupNames()) {
    worst = std::max(worst, RemoveOne(name));
    // A signal held through one removal stops the rest, each one left whole.
    if (const int sig = HoldSignals::Arrived()) HoldSignals::Honour(sig);
  }
  return worst;
}

}  // namespace setup
