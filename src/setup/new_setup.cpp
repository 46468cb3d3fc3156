#include "setup/new_setup.h"

#include <sys/stat.h>

#include <cerrno>

#include "setup/folder_trust.h"
#include "setup/input_rules.h"
#include "setup/report.h"
#include "setup/safe_files.h"
#include "setup/setup_paths.h"

namespace setup {

std::string SetupExists(const std::string& name) {
  return "a set-up named \"" + name + "\" exists already: remove it first";
}

int CheckNewSetup(const std::string& name) {
  if (std::string bad = CheckEntryPath(SetupDir(name) + "/" + kLinkName); !bad.empty())
    return Say(kRefused, "the set-ups folder " + SetupsDir() + " " + bad + ": point XDG_DATA_HOME at a plainer folder");
  struct stat st;
  if (lstat(EntryPath(name).c_str(), &st) == 0) return Say(kRefused, SetupExists(name));
  return 0;
}

int ClaimSetupFolder(const std::string& name) {
  if (!MakeDirs(SetupsDir()) || !MakeDirs(AutostartDir())) return Say(kFailed, Errno("cannot make", SetupsDir()));
  // Again now that they exist: made by someone else meanwhile, they do not count.
  if (std::string bad = FoldersReady(); !bad.empty()) return Say(kFailed, bad);
  const std::string dir = SetupDir(name);
  if (mkdir(dir.c_str(), 0755) != 0)
    return errno == EEXIST ? Say(kRefused, SetupExists(name)) : Say(kFailed, Errno("cannot make", dir));
  return 0;
}

}  // namespace setup
