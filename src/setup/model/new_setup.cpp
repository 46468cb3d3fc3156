/*
 * Refuses to make a set-up whose link path the runners might read differently, or whose name
 * already has an entry, a folder or an adoption.
 */
#include "setup/model/new_setup.h"

#include <sys/stat.h>

#include "base/text.h"
#include "setup/model/adoption.h"
#include "setup/model/input_rules.h"

namespace setup {

std::string SetupExists(const std::string& name) {
  // What a user who typed add again most likely wants is set.
  return "a set-up named \"" + name + "\" exists already: vornhale-setup set " + text::ShellQuoted(name) +
         " SECONDS [--when ...] changes its delay and conditions (its target: remove it, then add it again)";
}

Status CheckPlainPath(const SetupFiles& f) {
  if (Status s = CheckEntryPath(f.link); !s.ok())
    return Refused("the set-ups folder " + f.setups + " " + s.text + ": point XDG_DATA_HOME at a plainer folder");
  return Done();
}

Status CheckNewSetup(const Paths& p, const SetupFiles& f) {
  if (Status s = CheckPlainPath(f); !s.ok()) return s;
  struct stat st;
  // lstat does not follow links, so a dangling link left at the entry or folder path still counts
  // as a trace of an existing set-up.
  if (lstat(f.entry.c_str(), &st) == 0 || lstat(f.folder.c_str(), &st) == 0 || IsAdoption(LookAtAdoption(p, f)))
    return Refused(SetupExists(f.name));
  return Done();
}

}  // namespace setup
