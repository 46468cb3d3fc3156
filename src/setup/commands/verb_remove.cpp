// remove NAME | remove --all: a set-up's entries and folder, an adopted
// entry given back as it was, touching nothing else. One staged change
// each; every step can be repeated after a kill, so a second remove
// finishes the first. The set-up's files are found from the name alone, so
// a set-up whose folder was lost is removed all the same.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "setup/model/adoption.h"
#include "setup/model/chains.h"
#include "setup/change/folder_trust.h"
#include "setup/model/input_rules.h"
#include "setup/commands/report.h"
#include "setup/change/safe_files.h"
#include "setup/model/setup_state.h"
#include "setup/change/transaction.h"
#include "setup/commands/verbs.h"
#include "setup/model/setup_names.h"

namespace setup {
namespace {

// Whether anything of the set-up is there to remove.
bool Traces(const Paths& p, const SetupFiles& f) {
  struct stat st;
  const AdoptionLook l = LookAtAdoption(p, f);
  return lstat(f.folder.c_str(), &st) == 0 || l.entry || IsAdoption(l) ||
         (l.kept && (l.at == AdoptionLook::kAbsent || l.kept_is_at));
}

int RemoveOne(const Context& c, const std::string& name, ChangeLock& lock) {
  const Paths& p = c.paths;
  Transaction t(FilesOf(p, name), &lock);
  const SetupFiles& f = t.files();
  if (!Traces(p, f)) return Say(kRefused, NoSetupCalled(c.paths, name));
  if (Status s = t.Begin(p, c.lock_wait_ms); !s.ok()) return Say(s);
  const AdoptionLook l = LookAtAdoption(p, f);
  if (!Traces(p, f)) return Say(kRefused, NoSetupCalled(c.paths, name));
  struct stat st;
  // A record that cannot be read steers nothing: the entries are given back
  // as they are found, and the folder, which may hold the user's own entry
  // (as an earlier form kept it), is left whole.
  const bool keep_folder = !l.record_error.empty();
  if (!keep_folder && lstat(f.folder.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode))
      return Say(kFailed, "cannot remove " + name + ": " + f.folder +
                              " is not a folder (a link or a file in its place): left as it is");
    // Anything the user put in the folder keeps all of it, as it is.
    if (Status s = OnlyOwnFiles(f.folder, OwnFileNames(f, l.record)); !s.ok())
      return Say(kFailed, "cannot remove " + name + ": " + s.text);
  }
  if (lstat(f.entry.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return Say(kFailed, "cannot remove " + f.entry + ": it is a folder");
  if (Status s = GiveBack(t, f, l); !s.ok()) return Say(t.Undo(s));
  if (!keep_folder)
    if (Status s = t.RemoveFolder(l.record); !s.ok()) return Say(t.Undo(s));
  t.Commit();  // whole: said so and ended normally, whatever signal waits
  if (keep_folder) {
    t.Report();
    return Say(kFailed, "removed what starts " + name + " at log-in, but left " + f.folder + " as it is: " +
                            l.record_error + " (it may hold your own entry: look, then delete the folder)");
  }
  std::printf("removed %s\n", Printable(name).c_str());
  t.Report();
  return 0;
}

}  // namespace

int Remove(const Context& c, const Args& a) {
  const Paths& p = c.paths;
  if (Status s = FoldersReady(p); !s.ok()) return Say(s);
  const bool all = a[0] == "--all";
  if (!all && !OnePathPart(a[0])) return Say(kRefused, NoSetupCalled(c.paths, a[0]));
  // What killed commands left goes first, whatever is removed.
  ChangeLock lock;
  HoldSignals hold;
  struct stat st;
  if (lstat(p.Setups().c_str(), &st) == 0)
    if (Status s = BeginChanges(p, lock, all ? "every set-up" : a[0], c.lock_wait_ms); !s.ok()) return Say(s);
  std::vector<std::string> names;
  if (all) names = AllSetupNames(p);
  else names.push_back(a[0]);
  int worst = 0;
  for (const std::string& name : names) {
    // A signal held through one removal stops the rest, each one left whole.
    if (const int sig = HoldSignals::Arrived(); sig && all) HoldSignals::Honour(sig);
    worst = std::max(worst, RemoveOne(c, name, lock));
  }
  // Nothing refuses this: the set-ups that waited for it now open at their
  // ceiling, which their users should hear of now rather than at log-in.
  if (!all && worst == 0)
    for (const std::string& waiting : WaitingFor(p, a[0]))
      Say(0, Printable(waiting) + " waits for after:" + Printable(a[0]) + ", which now never holds: it opens only " +
                 "at its ceiling (vornhale-setup set " + Printable(waiting) + " --when ... changes that)");
  if (worst == 0) hold.Done();  // whole: reported, and ended normally
  return worst;
}

}  // namespace setup
