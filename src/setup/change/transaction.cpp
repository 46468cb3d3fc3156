/*
 * Carries out a set-up's file changes as a list of steps, each storing a closure that takes it
 * back and, where something was kept for that, one that discards it. Begin must come first, since
 * staging, publishing and folder removal work relative to the descriptor it opens. A step is
 * recorded only after its effect is on disk, so a failed call adds nothing to take back. Undo runs
 * the closures from last to first, Commit runs the discarding ones, and the destructor undoes
 * whatever neither has ended.
 */
#include "setup/change/transaction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "setup/change/folder_trust.h"
#include "setup/commands/report.h"

namespace setup {
namespace {

// By example: "a" gives ".", "/a" gives "/" and "/x/a" gives "/x". The root needs its own case,
// because cutting at slash 0 would leave an empty path.
std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// An inode number is unique only within one file system, so the device must match too.
bool Same(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// path's identity, for "is it still the file this step made".
bool Identity(const std::string& path, struct stat& st) { return lstat(path.c_str(), &st) == 0; }

// A free temporary name in path's folder, for a file set aside.
std::string AsideName(const std::string& path) { return FreeTempName(Folder(path)); }

}  // namespace

// For kUndone, to holds a whole earlier sentence and not a path, giving for instance "undid: wrote
// /x/a".
std::string Words(const Change& c) {
  switch (c.kind) {
    case Change::kMade: return "made " + c.path;
    case Change::kWrote: return "wrote " + c.path;
    case Change::kRewrote: return "rewrote " + c.path;
    case Change::kRemoved: return "removed " + c.path;
    case Change::kMoved: return "moved " + c.path + " to " + c.to;
    case Change::kKept: return "kept " + c.path + " as " + c.to;
    case Change::kUndone: return "undid: " + c.to;
  }
  return c.path;
}

// A lock passed in is only pointed to, so it must outlive the transaction.
Transaction::Transaction(const SetupFiles& files, ChangeLock* lock) : f_(files), lock_(lock ? lock : &own_lock_) {}

// The body runs before the members are destroyed, so setups_ is still open and signals are still
// held while steps are taken back. Undo clears the stage name, so the second test matters when no
// step was recorded, or when Commit ran with a stage still unpublished.
Transaction::~Transaction() {
  if (!ended_ && !steps_.empty()) Undo(Done());
  if (!stage_name_.empty()) DropStage(setups_.fd, stage_name_);
}

Status BeginChanges(const Paths& p, ChangeLock& lock, const std::string& what, int wait_ms) {
  if (Status s = FoldersReady(p); !s.ok()) return s;
  for (const std::string& dir : {p.Setups(), p.Autostart()})
    if (Status s = MakePrivateFolders(dir); !s.ok()) return s;
  // Again now that they exist: made by someone else meanwhile, they do not count.
  if (Status s = FoldersReady(p); !s.ok()) return s;
  posix::Fd setups;
  if (Status s = OpenFolder(p.Setups(), setups); !s.ok()) return s;
  // Private, as an earlier version did not make it: nothing in it can then
  // be opened, and so locked, by another user.
  struct stat st;
  // Changes the folder that was opened, whatever the path names by now. A mode of 0755 leaves 055
  // under the mask and is tightened; 0700 leaves 0 and is not touched.
  if (fstat(setups.fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) != 0) fchmod(setups.fd, 0700);
  if (!lock.held())
    if (Status s = lock.Take(LockOf(p), what, wait_ms); !s.ok()) return s;
  // Must follow the lock, or it could drop a stage that a live command is filling. Under a shared
  // lock, end one transaction before beginning the next: this drops every staging folder,
  // including one an open transaction keeps for its undo.
  SweepStages(p.Setups());
  ClearLeftoverTemps(p.Autostart(), true);
  return Done();
}

Status Transaction::Begin(const Paths& p, int wait_ms) {
  if (Status s = BeginChanges(p, *lock_, f_.name, wait_ms); !s.ok()) return s;
  ClearLeftoverTemps(f_.folder);
  return OpenFolder(f_.setups, setups_);
}

// Copies c before moving it into the step. The copy in changes_ outlives steps_, which Undo and
// Commit empty, so Report still has it.
void Transaction::Did(Change c, std::function<void()> undo, std::function<void()> commit) {
  changes_.push_back(c);
  steps_.push_back({std::move(c), std::move(undo), std::move(commit)});
}

Status Transaction::Stage() {
  if (Status s = MakeStage(setups_.fd, stage_name_, stage_); !s.ok()) return s;
  return Done();
}

// Meaningful only between Stage and a successful Publish or Republish, which clear the stage name.
std::string Transaction::StagedPath(const std::string& file_name) const {
  return f_.setups + "/" + stage_name_ + "/" + file_name;
}

// The error names the link's final path, not the hidden one it is being made under.
Status Transaction::StageLink(const std::string& program) {
  if (symlinkat(program.c_str(), stage_.fd, kLinkName) != 0) return FromErrno("cannot link", f_.link);
  return Done();
}

Status Transaction::StageFile(const std::string& file_name, const std::string& text) {
  // Not yet a set-up's file: the stage's own sync, before it is published, decides.
  return CreateFileAt(stage_.fd, file_name, text, 0600, f_.folder + "/" + file_name, nullptr, false);
}

// Splits a done step's doubt from its status, so the caller sees plain success and carries on
// instead of undoing.
Status Transaction::Doubted(Status s) {
  if (!s.doubt.empty()) doubts_.push_back(s.doubt);
  s.doubt.clear();
  return s;
}

Status Transaction::Publish(const std::string& exists) {
  bool taken = false, renamed = false;
  const Status s = PublishStage(setups_.fd, stage_.fd, stage_name_, f_.name, f_.folder, &taken, &renamed);
  // The rename, not the status, decides whether there is a step to record. When it was not made,
  // the stage name stays set, so Undo or the destructor drops the stage.
  if (!renamed) return taken ? Refused(exists) : s;
  // Published: the stage's name is free now, and the step is done.
  stage_name_.clear();
  const SetupFiles f = f_;
  Did({Change::kMade, f_.folder, ""}, [f] {
    bool absent = false;
    RemoveOwnFolder(f.setups, f.name, OwnFileNames(f, true), &absent);
  });
  return Doubted(s);
}

Status Transaction::Republish() {
  bool exchanged = false;
  const Status s = ExchangeStage(setups_.fd, stage_.fd, stage_name_, f_.name, f_.folder, &exchanged);
  if (!exchanged) return s;
  // From the exchange on, the stage's name holds the OLD folder (an earlier
  // form's holds the user's own entry): it is no stage of ours to drop any
  // more, only the old folder that Commit removes or Undo swaps back.
  const std::string old = stage_name_;
  stage_name_.clear();
  // The closures hold the bare descriptor number, so setups_ must stay open until they have run.
  const int setups = setups_.fd;
  const std::string name = f_.name;
  const std::string shown = f_.folder;
  Did({Change::kRewrote, f_.folder, ""},
      [this, setups, old, name, shown] {
        // Only once swapped back does old hold the new folder, ours to drop.
        if (renameat2(setups, old.c_str(), setups, name.c_str(), RENAME_EXCHANGE) == 0)
          DropStage(setups, old);
        else
          Note("could not put the earlier " + shown + " back (" + std::strerror(errno) + "): it is " +
               Folder(shown) + "/" + old + ", left as it is");
      },
      [setups, old] { DropStage(setups, old); });
  return Doubted(s);
}

Status Transaction::Create(const std::string& path, const std::string& text, mode_t mode, bool* taken) {
  const Status s = CreateFile(path, text, mode, taken);
  if (!s.ok()) return s;
  struct stat made;
  // If the new file cannot be identified, the undo leaves it alone, as it does when another file
  // has since taken the name.
  const bool known = Identity(path, made);
  Did({Change::kWrote, path, ""}, [path, made, known] {
    struct stat now;
    if (known && Identity(path, now) && Same(now, made)) unlink(path.c_str());
  });
  return Doubted(s);
}

// Adds a hard link, so path itself never goes missing. The second name is in the same folder
// because neither a link nor a rename can cross file systems.
Status Transaction::SetAside(const std::string& path, std::string& aside) {
  aside = AsideName(path);
  if (aside.empty()) return FromErrno("cannot set aside", path);
  if (link(path.c_str(), aside.c_str()) != 0) {
    aside.clear();
    return FromErrno("cannot set aside", path);
  }
  return Done();
}

Status Transaction::Replace(const std::string& path, const std::string& text, mode_t mode) {
  struct stat st;
  std::string aside;
  const bool existed = Identity(path, st);
  // The file replaced is kept, by a second name, until the change is whole.
  if (existed)
    if (Status s = SetAside(path, aside); !s.ok()) return s;
  // Relies on the new text arriving as a new file by rename: writing into the old one would change
  // the copy set aside too, as both names share one inode.
  const Status s = ReplaceFile(path, text, mode);
  if (!s.ok()) {
    if (!aside.empty()) unlink(aside.c_str());
    return s;
  }
  Did({existed ? Change::kRewrote : Change::kWrote, path, ""},
      [path, aside] {
        // One rename puts the old file back over the new one and uses up the temporary name.
        if (!aside.empty()) rename(aside.c_str(), path.c_str());
        else unlink(path.c_str());
      },
      [aside] {
        if (!aside.empty()) unlink(aside.c_str());
      });
  return Doubted(s);
}

Status Transaction::Remove(const std::string& path) {
  struct stat st;
  // A path already gone counts as success, with no step recorded and nothing to report.
  if (!Identity(path, st)) return errno == ENOENT ? Done() : FromErrno("cannot look at", path);
  // Renamed away at once (no runner reads the temporary name), gone at Commit.
  std::string aside = AsideName(path);
  if (aside.empty() || rename(path.c_str(), aside.c_str()) != 0) return FromErrno("cannot remove", path);
  Did({Change::kRemoved, path, ""},
      [path, aside] {
        // If someone has made a new file at path meanwhile, theirs stays and the one set aside is
        // deleted.
        if (renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) unlink(aside.c_str());
      },
      [aside] { unlink(aside.c_str()); });
  return Doubted(SyncedNameIn(path));
}

Status Transaction::Link(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) != 0) return FromErrno("cannot keep " + from + " as", to);
  struct stat made;
  const bool known = Identity(to, made);
  Did({Change::kKept, from, to}, [to, made, known] {
    struct stat now;
    if (known && Identity(to, now) && Same(now, made)) unlink(to.c_str());
  });
  return Doubted(SyncedNameIn(to));
}

Status Transaction::Move(const std::string& from, const std::string& to, bool replace) {
  struct stat st;
  std::string aside;
  if (replace && Identity(to, st))
    if (Status s = SetAside(to, aside); !s.ok()) return s;
  const int done = replace ? rename(from.c_str(), to.c_str())
                           : renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (done != 0) {
    // Saved first, because the unlink below may overwrite errno.
    const int err = errno;
    if (!aside.empty()) unlink(aside.c_str());
    return FromErrno("cannot move " + from + " to", to, err);
  }
  Did({Change::kMoved, from, to},
      [from, to, aside] {
        // The old file returns to to only after the moved one has left it; otherwise that rename
        // would destroy the moved file.
        if (renameat2(AT_FDCWD, to.c_str(), AT_FDCWD, from.c_str(), RENAME_NOREPLACE) == 0 && !aside.empty())
          rename(aside.c_str(), to.c_str());
      },
      [aside] {
        if (!aside.empty()) unlink(aside.c_str());
      });
  return Doubted(SyncedNameIn(to));
}

Status Transaction::RemoveFolder(bool adopted) {
  struct stat st;
  if (lstat(f_.folder.c_str(), &st) != 0) return errno == ENOENT ? Done() : FromErrno("cannot look at", f_.folder);
  if (!S_ISDIR(st.st_mode))
    return Failed(f_.folder + " is not a folder (a link or a file in its place): left as it is");
  // Checked before the rename, so a folder holding anything foreign keeps its name and contents.
  if (Status s = OnlyOwnFiles(f_.folder, OwnFileNames(f_, adopted)); !s.ok()) return s;
  // Renamed to a staging name at once (no longer a set-up), gone at Commit.
  std::string aside;
  if (Status s = StageAway(setups_.fd, f_.name, aside, f_.folder); !s.ok()) return s;
  const int setups = setups_.fd;
  const std::string name = f_.name;
  Did({Change::kRemoved, f_.folder, ""},
      [setups, aside, name] { renameat2(setups, aside.c_str(), setups, name.c_str(), RENAME_NOREPLACE); },
      [setups, aside] { DropStage(setups, aside); });
  return Done();
}

Status Transaction::Undo(const Status& why) {
  // Later steps can rest on earlier ones. After Create A and Move A to B, going backwards returns
  // B to A and then unlinks A; going forwards would find no A to unlink, then bring it back and
  // leave it.
  for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
    if (it->undo) it->undo();
    changes_.push_back({Change::kUndone, it->change.path, Words(it->change)});
  }
  steps_.clear();
  if (!stage_name_.empty()) DropStage(setups_.fd, stage_name_);
  stage_name_.clear();
  ended_ = true;
  return why;
}

// Clearing the steps makes the change final: a later Undo or the destructor finds nothing to take
// back.
void Transaction::Commit() {
  for (Step& s : steps_)
    if (s.commit) s.commit();
  steps_.clear();
  ended_ = true;
  hold_.Done();
}

// Call it after Undo or Commit. An undone step shows twice, first as made and later as undone.
void Transaction::Report() const {
  for (const Change& c : changes_) Say(0, Words(c));
  for (const std::string& n : notes_) Say(0, n);
  for (const std::string& d : doubts_) Say(0, "warning: " + d);
}

}  // namespace setup
