// remove NAME | remove --all: a set-up's folder and its autostart entry,
// an adopted entry put back as it was, touching nothing else. Each step
// can be repeated after a kill, so a second remove finishes the first.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/posix/fd.h"
#include "setup/adoption.h"
#include "setup/folder_trust.h"
#include "setup/input_rules.h"
#include "setup/report.h"
#include "setup/safe_files.h"
#include "setup/setup_state.h"
#include "setup/verbs.h"

namespace setup {

Status RemoveSetup(const Paths& p, const std::string& name, bool drop_adopted_copy, std::vector<std::string>& notes) {
  const std::string dir = p.SetupDir(name), entry = p.EntryPath(name);
  struct stat folder_st, entry_st;
  // A set-up being made is locked by its maker until its entry is written:
  // wait for it, so that the folder and the entry go together.
  posix::Fd maker_lock(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (maker_lock.ok()) flock(maker_lock.fd, LOCK_EX);
  const bool has_folder = lstat(dir.c_str(), &folder_st) == 0;
  const bool has_entry = lstat(entry.c_str(), &entry_st) == 0;
  if (!has_folder && !has_entry) return Refused(NoSetupNamed(name));
  if (has_folder && !S_ISDIR(folder_st.st_mode))
    return Failed("cannot remove " + name + ": " + dir + " is not a folder (a link or a file in its place): left as it is");
  if (has_entry && S_ISDIR(entry_st.st_mode)) return Failed("cannot remove " + entry + ": it is a folder");
  Adoption adoption;
  const bool adopted = has_folder && ReadAdoption(dir, adoption);
  std::vector<std::string> ours;
  if (adopted) ours = {adoption.file_name, kAdoptionFile, kRestoreScript};
  // Anything the user put in the folder keeps all of it, as it is.
  if (has_folder)
    if (std::string why = ForeignFileIn(dir, ours); !why.empty()) return Failed("cannot remove " + name + ": " + why);
  // The set-up's entry first: the original, once back, is then the only start.
  if (has_entry && unlink(entry.c_str()) != 0 && errno != ENOENT) return Failed(Errno("cannot remove", entry));
  if (adopted)
    if (Status s = UndoAdoption(p, name, adoption, drop_adopted_copy, notes); !s.ok()) return s;
  bool absent = false;
  if (std::string why = RemoveSetupFolder(p.Setups(), name, &absent, ours); !why.empty())
    return Failed("cannot remove " + name + ": " + why);
  return Done();
}

namespace {

int RemoveOne(const Paths& p, const std::string& name) {
  HoldSignals hold;
  std::vector<std::string> notes;
  const Status s = RemoveSetup(p, name, false, notes);
  for (const std::string& n : notes) Say(0, n);
  if (!s.ok()) return Say(s);
  hold.Done();  // whole: said so and ended normally, whatever signal waits
  std::printf("removed %s\n", Printable(name).c_str());
  return 0;
}

}  // namespace

int Remove(const Context& c, const Args& a) {
  const Paths& p = c.paths;
  if (std::string why = FoldersReady(p); !why.empty()) return Say(kFailed, why);
  // What a command killed outright (SIGKILL) left behind.
  ClearLeftoverTemps(p.Autostart());
  SweepStages(p.Setups());
  if (a[0] != "--all") {
    if (!OnePathPart(a[0])) return Say(kRefused, NoSetupNamed(a[0]));
    return RemoveOne(p, a[0]);
  }
  int worst = 0;
  for (const std::string& name : AllSetupNames(p)) {
    worst = std::max(worst, RemoveOne(p, name));
    // A signal held through one removal stops the rest, each one left whole.
    if (const int sig = HoldSignals::Arrived()) HoldSignals::Honour(sig);
  }
  return worst;
}

}  // namespace setup
