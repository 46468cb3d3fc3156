// File operations for vornhale-setup that leave nothing half done and never
// follow a link they were not asked to follow.
#pragma once

#include <signal.h>

#include <string>
#include <vector>

namespace setup {

// Every missing folder of path, each mode 0755; false (errno set) on the
// first failure.
bool MakeDirs(const std::string& path);

// A new file path with text, mode 0644, made whole under a temporary name
// and then given its name only if that name is free: a reader sees all of
// it or nothing, and an existing file is never replaced (false, errno
// EEXIST).
bool CreateFile(const std::string& path, const std::string& text);

// text over path through a temporary file renamed over it, so a reader
// sees the old file or the whole new one; false (errno set) on failure.
bool ReplaceFile(const std::string& path, const std::string& text);

// The same, for the file name in the open folder dir: what is written
// stays in that folder even if its path is changed meanwhile.
bool CreateFileAt(int dir, const std::string& name, const std::string& text);
bool ReplaceFileAt(int dir, const std::string& name, const std::string& text);

// A file's whole text, read without following a link in its last part;
// false (errno set) when it cannot be read, EFBIG past kMaxReadBytes (no
// file vornhale-setup reads is near that).
constexpr std::size_t kMaxReadBytes = 1u << 20;
bool ReadFile(const std::string& path, std::string& text);

// The temporary names the two writers use, begun with this; remove takes
// them for its own leftovers.
extern const char kTempPrefix[];

// Whether a file name is one of those temporary names.
bool IsOurTempName(const std::string& name);

// Removes, from folder, the temporary files of ours that a command killed
// outright (SIGKILL, a crash) left: only ones no live command holds.
// Returns how many went.
int ClearLeftoverTemps(const std::string& folder);

// Removes the set-up folder setups/name: only a real folder (not a link)
// holding nothing but the set-up's own files (the link to the program, the
// settings file, a leftover temporary file); anything else is refused and
// the folder left whole. also_ours names more regular files that count as
// the set-up's (an adopted entry's). Returns "" when it is gone (or was
// never there, with *absent set), else why it was left.
std::string RemoveSetupFolder(const std::string& setups, const std::string& name, bool* absent,
                              const std::vector<std::string>& also_ours = {});

// The refusal RemoveSetupFolder would give for a file in folder that is
// not the set-up's own (also_ours as there); "" when there is none, or the
// folder cannot be listed.
std::string ForeignFileIn(const std::string& folder, const std::vector<std::string>& also_ours);

// A set-up is made in a hidden folder of the set-ups folder and published
// with one rename; what a killed command left there is swept by the next.
extern const char kStagePrefix[];
bool IsStageName(const std::string& name);
// A new staging folder in the open folder setups, locked for as long as
// the returned descriptor is open (a sweep takes only unlocked ones); -1
// (errno set) on failure.
int MakeStage(int setups, std::string& name);
// The staging folder, synced, renamed to name only if that name is free,
// and the rename synced; false (errno set) on failure.
bool PublishStage(int setups, int stage, const std::string& stage_name, const std::string& name);
// Removes a staging folder and the files in it.
void DropStage(int setups, const std::string& stage_name);
// Drops every staging folder that no live command holds; how many went.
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
  // Ends the command by that signal, what it printed flushed.
  static void Honour(int signal);
  HoldSignals(const HoldSignals&) = delete;
  HoldSignals& operator=(const HoldSignals&) = delete;

 private:
  sigset_t saved_;  // the caller's mask
  bool done_ = false;
};

}  // namespace setup
