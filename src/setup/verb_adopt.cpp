// adopt ENTRY SECONDS: delay an application that already starts at log-in.
// The set-up opens a copy of its autostart entry (so it starts exactly as it
// did, through GLib), the original no longer starts by itself, and the
// set-up's own entry starts in the same desktops and conditions.
//
// The order makes a kill at any moment harmless: the set-up is built in a
// hidden folder and published by one rename; its entry is written switched
// off; only then is the original hidden (a user's own entry stays in the
// set-up as a second name of the same file); last, the entry is switched
// on. remove undoes each step whichever were made.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "LaunchSettings.h"
#include "base/text.h"
#include "platform/posix/fd.h"
#include "setup/adoption.h"
#include "setup/entry_file.h"
#include "setup/folder_trust.h"
#include "setup/input_rules.h"
#include "setup/new_setup.h"
#include "setup/program.h"
#include "setup/readiness_options.h"
#include "setup/report.h"
#include "setup/safe_files.h"
#include "setup/verbs.h"

namespace setup {
namespace {

constexpr char kSuffix[] = ".desktop";
// The phases of a session that come before its applications.
const char* const kEarlyPhases[] = {"EarlyInitialization", "PreDisplayServer", "DisplayServer", "Initialization",
                                    "WindowManager", "Panel", "Desktop"};

// Why an entry cannot be adopted; "" when it can.
std::string Refusal(const EntryFile& f, const FoundEntry& found, const std::string& read_from) {
  if (f.Has(kAdoptedByKey))
    return found.path + " is delayed already, by the set-up \"" + f.String(kAdoptedByKey) + "\"";
  const std::vector<std::string> off = OffSwitches(f);
  if (!off.empty())
    return found.path + (f.Bool("Hidden") ? " is hidden (" : " is switched off (") + off[0] +
           "): it does not start at log-in, so there is nothing to delay" +
           (found.users_own && f.Bool("Hidden") ? " (that user entry switches off one of the system's)" : "");
  const std::string type = f.String("Type");
  if (type != "Application")
    return found.path + " is not an application (Type=" + (type.empty() ? "nothing" : type) +
           "): only an application's entry can be started after a delay";
  if (f.Bool("X-GNOME-AutoRestart"))
    return found.path + " is part of the session's own machinery (X-GNOME-AutoRestart=true: the session restarts it), "
                        "which must not wait";
  const std::string phase = f.String("X-GNOME-Autostart-Phase");
  for (const char* early : kEarlyPhases)
    if (phase == early)
      return found.path + " starts in the session's " + phase +
             " phase, before applications: it is part of the session, which must not wait";
  if (std::string why = WhyGlibRefuses(read_from); !why.empty())
    return found.path + " never starts at log-in: " + why;
  return {};
}

// The ids of the autostart entries there are, for "did you mean".
std::vector<std::string> Suggestions(const Paths& p, const std::string& id) {
  std::vector<std::string> dirs{p.Autostart()};
  for (const std::string& d : p.config_dirs) dirs.push_back(d + "/autostart");
  std::set<std::string> found;
  std::string lower = id;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  for (const std::string& dir : dirs) {
    DIR* d = opendir(dir.c_str());
    if (!d) continue;
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (!text::EndsWith(n, kSuffix) || n.compare(0, 9, "vornhale-") == 0) continue;
      n.resize(n.size() - (sizeof kSuffix - 1));
      std::string l = n;
      std::transform(l.begin(), l.end(), l.begin(), ::tolower);
      if (!lower.empty() && (l.find(lower) != std::string::npos || lower.find(l) != std::string::npos))
        found.insert(n);
    }
    closedir(d);
  }
  return {found.begin(), found.end()};
}

// ENTRY as an id, a file name, or a full path to an entry in one of the
// autostart folders; the file name, or why not.
Status EntryFileName(const Paths& p, const std::string& given, std::string& file) {
  std::string id = given;
  if (given.find('/') != std::string::npos) {
    const std::size_t slash = given.rfind('/');
    std::string folder = given.substr(0, slash);
    char* real = realpath(folder.empty() ? "/" : folder.c_str(), nullptr);
    folder = real ? real : "";
    std::free(real);
    bool autostart = false;
    std::vector<std::string> dirs{p.Autostart()};
    for (const std::string& d : p.config_dirs) dirs.push_back(d + "/autostart");
    for (const std::string& d : dirs) {
      char* r = realpath(d.c_str(), nullptr);
      autostart = autostart || (r && folder == r);
      std::free(r);
    }
    if (!autostart)
      return Refused(given + " is not in an autostart folder (" + p.Autostart() +
                     " or those of $XDG_CONFIG_DIRS): only what starts at log-in can be adopted");
    id = given.substr(slash + 1);
  }
  if (text::EndsWith(id, kSuffix)) id.resize(id.size() - (sizeof kSuffix - 1));
  if (id.empty())
    return Refused("ENTRY is an autostart entry's id or file name (org.example.Sync or "
                   "org.example.Sync.desktop), not \"" + given + "\"");
  if (id.compare(0, 9, "vornhale-") == 0) return Refused(given + " is a set-up's own entry");
  if (std::string why = CheckName(id); !why.empty())
    return Refused("the set-up would be named \"" + id + "\", and " + why);
  file = id + kSuffix;
  return Done();
}

// Whether the set-up name is an adoption of file (so adopt heals it).
bool AdoptedAlready(const Paths& p, const std::string& name, const std::string& file) {
  Adoption a;
  struct stat st;
  return lstat(p.SetupDir(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ReadAdoption(p.SetupDir(name), a) &&
         a.file_name == file;
}

struct Plan {
  std::string id, file, program;
  FoundEntry found;
  std::string original;  // the original's bytes (a link's: where it leads)
  std::string target;    // what the set-up opens
  std::string hiding;    // the hiding entry's text
  Adoption adoption;
  std::int32_t seconds = 0;
  ReadinessOptions readiness;
};

// The set-up's folder, made whole in hiding and published. The user's own
// entry joins it as a second name of the same file, a link as a link.
// Published, the folder stays locked by lock until adopt is done with it.
Status Publish(const Paths& p, const Plan& plan, posix::Fd& lock) {
  const int setups = open(p.Setups().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (setups < 0) return Failed(Errno("cannot open", p.Setups()));
  std::string stage_name;
  const int stage = MakeStage(setups, stage_name);
  if (stage < 0) {
    const Status s = Failed(Errno("cannot make a folder in", p.Setups()));
    close(setups);
    return s;
  }
  Status s;
  const int autostart = open(p.Autostart().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (symlinkat(plan.program.c_str(), stage, kLinkName) != 0) {
    s = Failed(Errno("cannot link", plan.program));
  } else if (plan.found.users_own ? linkat(autostart, plan.file.c_str(), stage, plan.file.c_str(), 0) != 0
                                  : !CreateFileAt(stage, plan.file, plan.original)) {
    s = Failed(Errno("cannot keep", plan.found.path) +
               (errno == EXDEV ? " (the autostart and set-ups folders are on different file systems)" : ""));
  } else if (!CreateFileAt(stage, launch::kFileName,
                           WithReadiness(launch::SettingsText(plan.seconds, plan.target, launch::kDefaultParams),
                                         plan.readiness))) {
    s = Failed(Errno("cannot write the settings in", p.Setups()));
  } else if (!CreateFileAt(stage, kAdoptionFile, AdoptionText(plan.adoption)) ||
             !CreateFileAt(stage, kRestoreScript, RestoreScript(p, plan.id, plan.adoption, plan.hiding))) {
    s = Failed(Errno("cannot write the record in", p.Setups()));
  } else if (!PublishStage(setups, stage, stage_name, plan.id)) {
    s = errno == EEXIST || errno == ENOTEMPTY ? Refused(SetupExists(plan.id)) : Failed(Errno("cannot make", p.SetupDir(plan.id)));
  } else {
    stage_name.clear();
  }
  if (!stage_name.empty()) DropStage(setups, stage_name);
  if (autostart >= 0) close(autostart);
  if (s.ok()) lock.Reset(stage);
  else close(stage);
  close(setups);
  return s;
}

// The original no longer starts by itself: a user's own entry goes (it
// lives on in the set-up), replaced in one step by a hiding entry when the
// system has one of that name; a system entry gets a hiding entry.
Status HideOriginal(const Paths& p, const Plan& plan) {
  const std::string at = p.Autostart() + "/" + plan.file;
  const std::string copy = p.SetupDir(plan.id) + "/" + plan.file;
  const int autostart = open(p.Autostart().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (autostart < 0) return Failed(Errno("cannot open", p.Autostart()));
  Status s;
  struct stat now, kept;
  if (plan.adoption.moved && (lstat(at.c_str(), &now) != 0 || lstat(copy.c_str(), &kept) != 0 ||
                              now.st_ino != kept.st_ino || now.st_dev != kept.st_dev)) {
    s = Failed(at + " changed while it was being adopted: nothing done");
  } else if (plan.adoption.moved && plan.adoption.hid) {
    if (!ReplaceFileAt(autostart, plan.file, plan.hiding)) s = Failed(Errno("cannot write", at));
  } else if (plan.adoption.moved) {
    if (unlinkat(autostart, plan.file.c_str(), 0) != 0) s = Failed(Errno("cannot move", at));
  } else if (!CreateFileAt(autostart, plan.file, plan.hiding)) {
    s = Failed(Errno("cannot write", at));
  }
  close(autostart);
  return s;
}

}  // namespace

int Adopt(const Context& c, const Args& a) {
  const Paths& p = c.paths;
  Plan plan;
  if (Status s = EntryFileName(p, a[0], plan.file); !s.ok()) return Say(s);
  plan.id = plan.file.substr(0, plan.file.size() - (sizeof kSuffix - 1));
  if (std::string why = ParseSeconds(a[1], plan.seconds, !c.options.readiness.conditions.empty()); !why.empty()) return Say(kRefused, why);
  plan.readiness = c.options.readiness;
  if (std::string why = FoldersReady(p); !why.empty()) return Say(kFailed, why);
  SweepStages(p.Setups());
  ClearLeftoverTemps(p.Autostart());

  // Adopting an adopted entry again puts it right: the current original,
  // hidden again, with this delay.
  const bool heal = AdoptedAlready(p, plan.id, plan.file);
  std::vector<std::string> notes;
  if (heal) {
    HoldSignals hold;
    if (Status s = RemoveSetup(p, plan.id, true, notes); !s.ok()) return Say(s);
    Say(0, "the set-up \"" + plan.id + "\" was taken apart, to adopt the current " + plan.file + " again");
  }

  plan.found = FindAutostartEntry(p, plan.file);
  if (plan.found.path.empty()) {
    std::string hint;
    for (const std::string& id : Suggestions(p, plan.id)) hint += (hint.empty() ? " (did you mean " : ", ") + id;
    return Say(kRefused, "no autostart entry " + plan.file + " in " + p.Autostart() +
                             " or the autostart folders of $XDG_CONFIG_DIRS" + (hint.empty() ? "" : hint + "?)"));
  }
  // A link is read where it leads, and opened there by the set-up.
  std::string read_from = plan.found.path;
  if (plan.found.link) {
    char* real = realpath(plan.found.path.c_str(), nullptr);
    if (!real) return Say(kRefused, plan.found.path + " is a link that leads nowhere: it does not start at log-in");
    read_from = real;
    std::free(real);
  }
  EntryFile entry;
  if (Status s = entry.Read(read_from); !s.ok()) return Say(kRefused, "cannot read " + plan.found.path + ": " + s.text);
  if (!plan.found.link && !ReadFile(read_from, plan.original))
    return Say(kFailed, Errno("cannot read", plan.found.path));
  if (std::string refusal = Refusal(entry, plan.found, read_from); !refusal.empty()) return Say(kRefused, refusal);

  std::string why;
  plan.program = FindProgram(c.self, why);
  if (plan.program.empty()) return Say(kFailed, why);
  if (Status s = CheckNewSetup(p, plan.id); !s.ok()) return Say(s);
  if (!MakeDirs(p.Setups()) || !MakeDirs(p.Autostart())) return Say(kFailed, Errno("cannot make", p.Setups()));
  if (std::string bad = FoldersReady(p); !bad.empty()) return Say(kFailed, bad);

  const std::string dir = p.SetupDir(plan.id), own_entry = p.EntryPath(plan.id);
  plan.target = plan.found.link ? read_from : dir + "/" + plan.file;
  plan.adoption.file_name = plan.file;
  plan.adoption.moved = plan.found.users_own;
  // A system entry of the same name must stay hidden once the user's own is gone.
  plan.adoption.hid = !plan.found.users_own || !SystemEntry(p, plan.file).empty();
  for (const std::string& key : kCarriedKeys)
    if (entry.Has(key)) plan.adoption.carried.push_back(key + "=" + entry.Value(key));
  const std::string link = dir + "/" + kLinkName;
  plan.hiding = HidingEntryText(plan.id, entry.Value("Name").empty() ? plan.id : entry.String("Name"));

  HoldSignals hold;
  // Held until the set-up is whole: a remove at the same time waits for it.
  posix::Fd lock;
  auto undo = [&](const Status& s) {
    lock.Reset();  // the removal takes the lock itself
    std::vector<std::string> ignored;
    RemoveSetup(p, plan.id, false, ignored);
    return Say(s);
  };
  if (Status s = Publish(p, plan, lock); !s.ok()) return Say(s);
  // Switched off until the original is hidden: never two starts.
  if (!CreateFile(own_entry, AutostartText(plan.id, link, true, plan.adoption.carried))) {
    if (errno != EEXIST) return undo(Failed(Errno("cannot write", own_entry)));
    // Someone else's entry of that name, made meanwhile: only our folder goes.
    bool absent = false;
    RemoveSetupFolder(p.Setups(), plan.id, &absent, {plan.file, kAdoptionFile, kRestoreScript});
    return Say(kRefused, SetupExists(plan.id));
  }
  if (Status s = HideOriginal(p, plan); !s.ok())
    return undo(s);
  if (!ReplaceFile(own_entry, AutostartText(plan.id, link, false, plan.adoption.carried)))
    return undo(Failed(Errno("cannot write", own_entry)));
  hold.Done();  // whole: said so and ended normally, whatever signal waits
  for (const std::string& n : notes) Say(0, n);
  std::printf("%s: %s now starts %d s after log-in, by %s\n", Printable(plan.id).c_str(),
              Printable(plan.found.path).c_str(), plan.seconds, Printable(own_entry).c_str());
  ReportReadiness(p.SetupDir(plan.id) + "/" + launch::kFileName, plan.id, plan.readiness);
  return 0;
}

}  // namespace setup
