/*
 * Refuses a new set-up whose link path fails CheckEntryPath or whose name is taken, without
 * creating anything itself.
 */
#include "setup/new_setup.h"

#include <sys/stat.h>

#include "setup/input_rules.h"

namespace setup {

std::string SetupExists(const std::string& name) {
  return "a set-up named \"" + name + "\" exists already: remove it first";
}

Status CheckNewSetup(const Paths& p, const std::string& name) {
  if (std::string bad = CheckEntryPath(p.SetupDir(name) + "/" + kLinkName); !bad.empty())
    return Refused("the set-ups folder " + p.Setups() + " " + bad + ": point XDG_DATA_HOME at a plainer folder");
  struct stat st;
  // lstat sees the name itself, so even a dangling link there counts as taken.
  if (lstat(p.EntryPath(name).c_str(), &st) == 0 || lstat(p.SetupDir(name).c_str(), &st) == 0)
    return Refused(SetupExists(name));
  return Done();
}

}  // namespace setup
