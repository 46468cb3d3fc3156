// remove NAME: the set-up's folder and its autostart entry.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "LaunchSettings.h"
#include "setup/adoption.h"
#include "setup/input_rules.h"
#include "setup/report.h"
#include "setup/setup_paths.h"
#include "setup/verbs.h"

namespace setup {

int Remove(const Args& a) {
  const std::string& name = a[0];
  if (std::string why = CheckName(name); !why.empty()) return Say(kRefused, why);
  const std::string dir = SetupDir(name), entry = EntryPath(name);
  struct stat st;
  const bool has_dir = lstat(dir.c_str(), &st) == 0, has_entry = lstat(entry.c_str(), &st) == 0;
  if (!has_dir && !has_entry) return Say(kRefused, "there is no set-up named \"" + name + "\"");
  // An adopted entry first goes back as it was; failing that, nothing changes.
  Adoption adopted;
  const bool adopt = has_dir && ReadAdoption(dir, adopted);
  if (adopt)
    if (std::string why = UndoAdoption(name, dir, adopted); !why.empty()) return Say(kFailed, why);
  if (has_entry && unlink(entry.c_str()) != 0) return Say(kFailed, Errno("cannot remove", entry));
  if (has_dir) {
    std::vector<std::string> made{kLinkName, launch::kFileName};
    if (adopt) made.insert(made.end(), {adopted.file_name, kAdoptionFile});
    for (const std::string& f : made)
      if (unlink((dir + "/" + f).c_str()) != 0 && errno != ENOENT)
        return Say(kFailed, Errno("cannot remove", dir + "/" + f));
    if (rmdir(dir.c_str()) != 0) return Say(kFailed, Errno("left in place (it holds files of yours)", dir));
  }
  std::printf("removed %s\n", name.c_str());
  return 0;
}

}  // namespace setup
