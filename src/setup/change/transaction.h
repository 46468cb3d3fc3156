// One change of one set-up: the layer every verb that changes files goes
// through, in this order:
//
//   Begin      the folders made (private) and trusted, the change lock
//              taken (a bounded wait), what killed commands left swept;
//   Stage...   a new set-up folder built whole under a hidden name;
//   Publish    ... given the set-up's name in one rename (or swapped with
//              the old folder in one rename, which goes at Commit);
//   files      the files outside the folder (autostart entries), each one
//              step: made whole before it has its name, replaced or moved
//              in one rename, removed by a rename that Commit completes;
//   Commit     done: deferred removals finished, signals held to the end;
//   or Undo    on the first failure: every step taken back, in reverse.
//
// Each step returns Status and adds what it changed to changes(), which
// the verb prints (Report) and the tests assert on. A kill at any point
// leaves only files whose state list and check name, and that the next
// command (remove, or the verb again) completes or clears.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/posix/fd.h"
#include "setup/change/change_lock.h"
#include "setup/change/safe_files.h"
#include "setup/model/setup_files.h"
#include "setup/status.h"

namespace setup {

struct Change {
  enum Kind {
    kMade,     // a set-up folder published
    kWrote,    // a new file
    kRewrote,  // a file replaced
    kRemoved,  // a file or folder removed
    kMoved,    // a file given another name (to)
    kKept,     // a second name (to) for a file
    kUndone,   // a step taken back (to: what it had said)
  };
  Kind kind;
  std::string path, to;
};
// "wrote PATH", "moved PATH to TO", ...
std::string Words(const Change& c);

// What Begin does before a change, for a command that changes many
// set-ups under one lock (remove --all): refuses folders another user
// could change (naming the folder), makes the missing ones private, takes
// lock within wait_ms for a change of what, and sweeps what killed
// commands left (no live one holds the lock).
Status BeginChanges(const Paths& p, ChangeLock& lock, const std::string& what, int wait_ms);

class Transaction {
 public:
  // A change of the set-up files.name. With lock, that lock (taken once
  // for many set-ups, by remove --all) is used instead of one of its own.
  explicit Transaction(const SetupFiles& files, ChangeLock* lock = nullptr);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  const SetupFiles& files() const { return f_; }

  // BeginChanges for this set-up (its lock taken unless it is held).
  Status Begin(const Paths& p, int wait_ms);

  // The new folder, built under a hidden name.
  Status Stage();
  Status StageLink(const std::string& program);
  Status StageFile(const std::string& file_name, const std::string& text);
  std::string StagedPath(const std::string& file_name) const;
  // Published as the set-up's folder; fails with the refusal exists when
  // the name is there already.
  Status Publish(const std::string& exists);
  // Swapped with the existing folder, which goes at Commit.
  Status Republish();

  // Steps on files outside the folder (and the settings file in it).
  // taken: the name was there already (the step fails).
  Status Create(const std::string& path, const std::string& text, mode_t mode, bool* taken = nullptr);
  Status Replace(const std::string& path, const std::string& text, mode_t mode);
  Status Remove(const std::string& path);
  // A second name to for the file from (to must be free).
  Status Link(const std::string& from, const std::string& to);
  // from renamed to to: over what is there when replace, else only if free.
  Status Move(const std::string& from, const std::string& to, bool replace);
  // The set-up's folder, if it holds only its own files (OwnFileNames).
  Status RemoveFolder(bool adopted);

  // What was left as it is, and why: printed with the changes.
  void Note(const std::string& text) { notes_.push_back(text); }
  const std::vector<std::string>& notes() const { return notes_; }
  // Steps done whose sync to disk failed after they took effect: printed
  // as warnings with the changes; the change stands.
  const std::vector<std::string>& doubts() const { return doubts_; }

  // Every step made so far taken back, in reverse; returns why.
  Status Undo(const Status& why);
  // The change is whole: what was kept for an undo goes, and a signal that
  // arrives from now on waits until the command has reported and ended.
  void Commit();

  const std::vector<Change>& changes() const { return changes_; }
  // The changes and notes, one line each, on stderr.
  void Report() const;

 private:
  // A file moved out of the way under a temporary name in its folder: back
  // on Undo, removed at Commit.
  Status SetAside(const std::string& path, std::string& aside);
  // s, its doubt (if any) kept for the report.
  Status Doubted(Status s);
  void Did(Change c, std::function<void()> undo, std::function<void()> commit = nullptr);

  SetupFiles f_;
  ChangeLock own_lock_;
  ChangeLock* lock_;
  HoldSignals hold_;
  posix::Fd setups_, stage_;
  std::string stage_name_;
  struct Step {
    Change change;
    std::function<void()> undo, commit;
  };
  std::vector<Step> steps_;
  std::vector<Change> changes_;
  std::vector<std::string> notes_;
  std::vector<std::string> doubts_;
  bool ended_ = false;
};

}  // namespace setup
