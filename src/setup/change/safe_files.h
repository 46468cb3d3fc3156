// File operations for vornhale-setup that leave nothing half done, never
// follow a link they were not asked to follow, and make nothing another
// user can open or lock: folders 0700, files whole before they have a name.
// The transaction layer (transaction.h) is built on them; the verbs use
// that.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/posix/fd.h"
#include "setup/status.h"

namespace setup {

// Every missing folder of path, each made private to the user (0700), as
// the XDG rules make them.
Status MakePrivateFolders(const std::string& path);

// The folder path, opened for the *At operations below. A final link is
// followed: only for folders FoldersReady (folder_trust.h) vouched for,
// the set-ups and the autostart folders, which a dotfiles home links.
Status OpenFolder(const std::string& path, posix::Fd& dir);

// A new file name in the open folder dir holding text with mode, made
// whole before it has a name: a reader sees all of it or nothing. Only if
// the name is free; a taken name sets *taken (when given) and fails.
// shown is the path the messages name. A sync that fails before the name
// is given fails the call (nothing changed); one after it, only puts the
// done call in doubt (Status::doubt).
// sync_name false: dir is synced later by the caller (a stage, synced as
// it is published).
Status CreateFileAt(int dir, const std::string& name, const std::string& text, mode_t mode, const std::string& shown,
                    bool* taken = nullptr, bool sync_name = true);
// The same over an existing name, in one rename: a reader sees the old
// file or the whole new one.
Status ReplaceFileAt(int dir, const std::string& name, const std::string& text, mode_t mode,
                     const std::string& shown);
// The two for a path, in its folder.
Status CreateFile(const std::string& path, const std::string& text, mode_t mode, bool* taken = nullptr);
Status ReplaceFile(const std::string& path, const std::string& text, mode_t mode);

// A file's whole text, read without blocking (a FIFO in its place is
// refused), up to kMaxReadBytes (no file vornhale-setup reads is near
// that), a link in its last part followed only when follow_link; why not,
// when it cannot be read.
constexpr std::size_t kMaxReadBytes = 1u << 20;
Status ReadFile(const std::string& path, std::string& text, bool follow_link = false);

// The temporary names the writers use when the system cannot make a file
// without a name (and that a file set aside has), begun with this.
extern const char kTempPrefix[];
bool IsOurTempName(const std::string& name);
// A temporary name of ours that is free in folder; "" when none is found.
std::string FreeTempName(const std::string& folder);
// Removes, from folder, the temporary files of ours that a command killed
// outright (SIGKILL, a crash) left, and files it had set aside (each is the
// old version of a file replaced, or a second name of one kept). Called
// only under the change lock, so no live command of ours is writing one,
// and whatever lock someone else holds on one does not keep it. Returns
// how many went. follow_link: folder may be a link (the autostart folder).
int ClearLeftoverTemps(const std::string& folder, bool follow_link = false);

// A file a set-up's folder may hold as its own: its name, and what it may be.
struct OwnFile {
  std::string name;
  bool file, link;  // a regular file, a symbolic link
};
// Done when the folder holds only files named in own (of their kinds) and
// temporaries of ours; else why not, naming the first other one.
Status OnlyOwnFiles(const std::string& folder, const std::vector<OwnFile>& own);

// Removes the folder setups/name: only a real folder (not a link) holding
// nothing but files named in own and temporaries of ours; anything else is
// refused and the folder left whole. A folder that is not there is done,
// with *absent set.
Status RemoveOwnFolder(const std::string& setups, const std::string& name, const std::vector<OwnFile>& own,
                       bool* absent);

// A set-up is made in a hidden folder of the set-ups folder and published
// with one rename; what a killed command left there is swept by the next
// one, which holds the change lock, so no live command is filling it.
extern const char kStagePrefix[];
bool IsStageName(const std::string& name);
// A new private staging folder in the open folder setups, opened in stage.
Status MakeStage(int setups, std::string& name, posix::Fd& stage);
// The staging folder, synced, renamed to name only if that name is free,
// and the rename synced. *taken set when it was not free; *renamed once
// the rename is made: from then on the step is done, and a sync that
// fails after it only puts it in doubt (Status::doubt).
Status PublishStage(int setups, int stage, const std::string& stage_name, const std::string& name,
                    const std::string& shown, bool* taken, bool* renamed);
// The staging folder and the folder name swapped in one rename: the new
// set-up is published whole and the old one is left under stage_name.
// *exchanged once the rename is made (stage_name then names the OLD
// folder), whatever the sync after it says.
Status ExchangeStage(int setups, int stage, const std::string& stage_name, const std::string& name,
                     const std::string& shown, bool* exchanged);
// Done once dir, where a name was just given, is synced; done in doubt
// (naming shown) when the sync fails: the name is given all the same.
Status SyncedName(int dir, const std::string& shown);
// The same for path's folder, once path was given its name.
Status SyncedNameIn(const std::string& path);
// The folder name renamed to a new staging name (aside): no set-up any
// more, and dropped by DropStage or the next sweep.
Status StageAway(int setups, const std::string& name, std::string& aside, const std::string& shown);
// Removes a staging folder and the files in it.
void DropStage(int setups, const std::string& stage_name);
// Drops every staging folder; how many went.
int SweepStages(const std::string& setups);

// While one lives, the signals that end a command at a user's request
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT) wait: a change is made whole or undone,
// and the signal then acts; but once Done() says the change is whole, they
// stay held to the end: the command reports it and ends normally.
class HoldSignals {
 public:
  HoldSignals();
  ~HoldSignals();
  void Done() { done_ = true; }
  // A held signal that has arrived since, or 0.
  static int Arrived();
  // Waits up to ms for a held signal; the one that came, or 0.
  static int Await(int ms);
  // Ends the command by that signal, what it printed flushed.
  [[noreturn]] static void Honour(int signal);
  HoldSignals(const HoldSignals&) = delete;
  HoldSignals& operator=(const HoldSignals&) = delete;

 private:
  sigset_t saved_;  // the caller's mask
  bool done_ = false;
};

}  // namespace setup
