// adopt ENTRY [SECONDS]: delay an application that already starts at
// log-in. The set-up opens a copy of its autostart entry (so it starts
// exactly as it did, through GLib), and an entry of the original's own name
// in the user's autostart folder starts the set-up in its place, in the
// same desktops and conditions (see adoption.h).
//
// Adopting an adopted entry again is the same one staged change: the user's
// entry as it is now (or the system's), adopted afresh with the delay and
// conditions kept unless new ones are given. The order makes a kill at any
// moment harmless: the set-up's folder is built in hiding and published by
// one rename (an earlier one swapped out, gone at the end); a user's own
// entry gets its second name beside it; then one rename puts the entry
// that starts the set-up in the original's place, which hides it.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "core/settings/LaunchSettings.h"
#include "forms/IniFiles.h"
#include "setup/model/adoption.h"
#include "setup/model/autostart_folders.h"
#include "setup/model/entry_file.h"
#include "setup/change/folder_trust.h"
#include "setup/model/chains.h"
#include "setup/model/input_rules.h"
#include "setup/model/new_setup.h"
#include "setup/model/program.h"
#include "setup/model/readiness_options.h"
#include "setup/commands/report.h"
#include "setup/change/safe_files.h"
#include "setup/model/setup_state.h"
#include "setup/change/transaction.h"
#include "setup/commands/verbs.h"

namespace setup {
namespace {

// The phases of a session that come before its applications.
const char* const kEarlyPhases[] = {"EarlyInitialization", "PreDisplayServer", "DisplayServer", "Initialization",
                                    "WindowManager", "Panel", "Desktop"};

// Why an entry cannot be adopted; Done when it can.
Status Refusal(const EntryFile& f, const std::string& path, const std::string& read_from, bool users_own) {
  if (f.Has(kAdoptedByKey))
    return Refused(path + " is delayed already, by the set-up \"" + f.String(kAdoptedByKey) + "\"");
  const std::vector<std::string> off = OffSwitches(f);
  if (!off.empty())
    return Refused(path + (f.Bool("Hidden") ? " is hidden (" : " is switched off (") + off[0] +
                   "): it does not start at log-in, so there is nothing to delay" +
                   (users_own && f.Bool("Hidden") ? " (that user entry switches off one of the system's)" : ""));
  const std::string type = f.String("Type");
  if (type != "Application")
    return Refused(path + " is not an application (Type=" + (type.empty() ? "nothing" : type) +
                   "): only an application's entry can be started after a delay");
  if (f.Bool("X-GNOME-AutoRestart"))
    return Refused(path + " is part of the session's own machinery (X-GNOME-AutoRestart=true: the session restarts "
                          "it), which must not wait");
  const std::string phase = f.String("X-GNOME-Autostart-Phase");
  for (const char* early : kEarlyPhases)
    if (phase == early)
      return Refused(path + " starts in the session's " + phase +
                     " phase, before applications: it is part of the session, which must not wait");
  if (std::string why = WhyEntryWillNotStart(read_from); !why.empty())
    return Refused(path + " never starts at log-in: " + why);
  return Done();
}

struct Plan {
  AdoptionLook look;
  bool again = false;   // the set-up adopted this entry before (or its entry says so)
  enum Source { kSystem, kUsersAtItsName, kKept, kEarlierCopy } source = kSystem;
  std::string from;     // where the entry adopted is now
  bool link = false;    // a user's entry that is a link: opened where it leads
  std::string bytes;    // the entry's bytes (not a link)
  std::string target;   // what the set-up opens
  std::string entry_name;
  Adoption adoption;    // the new record
  std::int32_t seconds = 0;
  ReadinessOptions readiness;
  bool hidden = false;  // the set-up was disabled: it stays so
  bool kept_aside = false;          // files.kept holds an older entry of the user's: to files.earlier
  bool earlier_copy_aside = false;  // so does an earlier version's moved copy
};

std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  const std::string out = real ? real : "";
  std::free(real);
  return out;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat x, y;
  return lstat(a.c_str(), &x) == 0 && lstat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// What adopting will do now: which entry is the user's (or the system's),
// with what delay and conditions; refused when it cannot be adopted.
Status MakePlan(const Context& c, const SetupFiles& f, const Args& a, Plan& plan) {
  const Paths& p = c.paths;
  using K = AdoptionLook;
  plan = Plan();
  plan.look = LookAtAdoption(p, f);
  const AdoptionLook& l = plan.look;
  struct stat st;
  const bool folder = lstat(f.folder.c_str(), &st) == 0;
  if (!l.record_error.empty())
    return Failed(l.record_error + ": what was adopted before is not known, so nothing is done (vornhale-setup remove " +
                  f.name + " gives back what it can)");
  // A set-up of this name that adopted nothing is another one.
  if ((folder && !l.record) || (l.entry && !IsAdoption(l))) return Refused(SetupExists(f.name));
  plan.again = IsAdoption(l);
  bool settings_known = false;
  if (plan.again && l.record) {
    try {
      plan.seconds = launch::ReadDelay(TIniFile(f.settings));
      settings_known = lstat(f.settings.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    } catch (const std::exception&) {
    }
  }
  if (a.size() <= 1 && !settings_known)
    return Refused("adopt needs ENTRY SECONDS" +
                   std::string(plan.again ? ": the set-up's settings are gone, so its delay is not known"
                                          : " (only adopting an adopted entry again may leave SECONDS out)"));
  const std::string existing = settings_known ? f.settings : "";
  plan.readiness = Merged(c.options.readiness, existing.empty() ? ReadinessOptions() : ReadinessOf(existing));
  // 0: no fixed wait, only with conditions given in the same command.
  if (a.size() > 1)
    if (Status s = ParseSeconds(a[1], plan.seconds, !c.options.readiness.conditions.empty()); !s.ok()) return s;
  if (Status s = CheckReadiness(c.options.readiness, plan.seconds, existing); !s.ok()) return s;

  for (const std::string& name : {f.kept, f.earlier})
    if (lstat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
      return Failed("cannot keep the user's entry as " + name + ": something else has that name (move it away)");
  // The user's entry as it is now, else the one kept for them, else the system's.
  if (l.at == K::kUsers) {
    plan.source = Plan::kUsersAtItsName;
    plan.from = f.adopted;
    plan.kept_aside = l.kept && !l.kept_is_at;
    plan.earlier_copy_aside = l.old_copy_is_users && !SameFile(f.copy, f.adopted);
  } else if (l.at == K::kUnreadable) {
    return Failed("cannot read " + f.adopted + " (not a regular file or a link?): left as it is");
  } else if (l.kept) {
    plan.source = Plan::kKept;
    plan.from = f.kept;
  } else if (l.old_copy_is_users) {
    plan.source = Plan::kEarlierCopy;
    plan.from = f.copy;
  } else if (!l.system.empty()) {
    plan.from = l.system;
  } else {
    return Refused("no autostart entry " + f.adopted_file + " in " + f.autostart +
                   " or the autostart folders of $XDG_CONFIG_DIRS any more: nothing to adopt" +
                   (plan.again ? " (vornhale-setup remove " + f.name + " takes the set-up away)" : ""));
  }
  std::string read_from = plan.from;
  // A user's link stays a link; a system entry (a link or not) is copied.
  plan.link = plan.source != Plan::kSystem && lstat(plan.from.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  if (plan.link) {
    // A link is read where it leads from the autostart folder (where it is
    // kept, even when an earlier version moved it), and opened there.
    char to[4096];
    const ssize_t n = readlink(plan.from.c_str(), to, sizeof to - 1);
    const std::string leads(to, n > 0 ? static_cast<std::size_t>(n) : 0);
    read_from = leads.empty() ? "" : RealPath(leads[0] == '/' ? leads : f.autostart + "/" + leads);
    if (read_from.empty()) return Refused(plan.from + " is a link that leads nowhere: it does not start at log-in");
  }
  EntryFile e;
  if (Status s = e.Read(read_from); !s.ok()) return Refused("cannot read " + plan.from + ": " + s.text);
  if (!plan.link)
    if (Status s = ReadFile(read_from, plan.bytes, true); !s.ok()) return s;
  // Adopting again (the way list gives for a stale set-up): the set-up
  // stays as it is, opening its copy, unless it is taken away.
  if (Status s = Refusal(e, plan.from, read_from, plan.source != Plan::kSystem); !s.ok())
    return plan.again ? Refused(s.text + " (the set-up keeps opening the copy taken before; vornhale-setup remove " +
                                f.name + " takes the set-up away)")
                      : s;
  plan.target = plan.link ? read_from : f.copy;
  plan.entry_name = e.Value("Name").empty() ? f.name : e.String("Name");
  plan.adoption.file_name = f.adopted_file;
  plan.adoption.own = plan.source != Plan::kSystem;
  for (const std::string& key : kCarriedKeys)
    if (e.Has(key)) plan.adoption.carried.push_back(key + "=" + e.Value(key));
  plan.hidden = plan.again && CheckAdoption(p, f, l, "").disabled;
  return Done();
}

Status Carry(Transaction& t, const Plan& plan, const std::string& program) {
  const SetupFiles& f = t.files();
  const AdoptionLook& l = plan.look;
  const std::string on = AdoptedEntryText(f, plan.entry_name, plan.adoption.carried, false);
  const std::string off = AdoptedEntryText(f, plan.entry_name, plan.adoption.carried, true);
  // The new folder, whole, in hiding.
  if (Status s = t.Stage(); !s.ok()) return s;
  if (Status s = t.StageLink(program); !s.ok()) return s;
  if (!plan.link)
    if (Status s = t.StageFile(f.adopted_file, plan.bytes); !s.ok()) return s;
  const std::string settings =
      WithReadiness(launch::SettingsText(plan.seconds, plan.target, launch::kDefaultParams), plan.readiness);
  if (Status s = t.StageFile(launch::kFileName, settings); !s.ok()) return s;
  if (Status s = t.StageFile(kAdoptionFile, AdoptionText(plan.adoption)); !s.ok()) return s;
  if (Status s = t.StageFile(kRestoreScript, RestoreScript(f, plan.adoption, on)); !s.ok()) return s;

  // An earlier version kept the user's entry in the folder that goes now:
  // it gets its name beside the original's first.
  if (plan.earlier_copy_aside) {
    if (Status s = t.Move(f.copy, f.earlier, false); !s.ok()) return s;
    t.Note("your earlier entry is " + f.earlier + " (" + f.adopted + " replaced it, and is adopted now)");
  } else if (plan.source == Plan::kEarlierCopy) {
    if (Status s = t.Link(f.copy, f.kept); !s.ok()) return s;
  }
  struct stat st;
  if (lstat(f.folder.c_str(), &st) == 0) {
    if (Status s = OnlyOwnFiles(f.folder, OwnFileNames(f, true)); !s.ok()) return s;
    if (Status s = t.Republish(); !s.ok()) return s;
  } else if (Status s = t.Publish(SetupExists(f.name)); !s.ok()) {
    return s;
  }
  // The user's own entry gets its second name, where no runner reads it.
  if (plan.kept_aside) {
    if (Status s = t.Move(f.kept, f.earlier, false); !s.ok()) return s;
    t.Note("your earlier entry is " + f.earlier + " (" + f.adopted + " replaced it, and is adopted now)");
  }
  if (plan.source == Plan::kUsersAtItsName && !l.kept_is_at)
    if (Status s = t.Link(f.adopted, f.kept); !s.ok()) return s;
  // An earlier version's entry goes before ours starts: never two starts.
  if (l.entry)
    if (Status s = t.Remove(f.entry); !s.ok()) return s;
  // One rename: the original hidden, the delayed start on.
  const std::string& text = plan.hidden ? off : on;
  if (lstat(f.adopted.c_str(), &st) != 0) {
    bool taken = false;
    if (Status s = t.Create(f.adopted, text, 0644, &taken); !s.ok())
      return taken ? Failed(f.adopted + " was made by another program while it was being adopted: nothing done") : s;
    return Done();
  }
  if (plan.source == Plan::kUsersAtItsName && !SameFile(f.adopted, f.kept))
    return Failed(f.adopted + " changed while it was being adopted: nothing done");
  if (l.at_text == text && l.at == AdoptionLook::kStarts) return Done();
  return t.Replace(f.adopted, text, 0644);
}

}  // namespace

int AdoptOne(const Context& c, const Args& a) {
  const Paths& p = c.paths;
  if (a.size() > 1) {
    std::int32_t seconds = 0;
    if (Status s = ParseSeconds(a[1], seconds, !c.options.readiness.conditions.empty()); !s.ok()) return Say(s);
  }
  // Folders another user could change are named before anything is read.
  if (Status s = FoldersReady(p); !s.ok()) return Say(s);
  std::string file;
  if (Status s = EntryFileName(p, a[0], file); !s.ok()) return Say(s);
  const std::string name = file.substr(0, file.size() - (sizeof kEntrySuffix - 1));
  Transaction t(FilesOf(p, name));
  const SetupFiles& f = t.files();
  if (Status s = CheckPlainPath(f); !s.ok()) return Say(s);
  Plan plan;
  // A refusal is final only when no other command can be changing the
  // files meanwhile: once the set-ups folder exists, it is looked at again
  // under the lock (another adopt of the same entry, half done, is seen
  // whole then).
  struct stat st;
  if (Status s = MakePlan(c, f, a, plan); !s.ok() && lstat(f.setups.c_str(), &st) != 0) return Say(s);
  std::string program;
  if (Status s = FindProgram(c.self, program); !s.ok()) return Say(s);
  if (Status s = t.Begin(p, c.lock_wait_ms); !s.ok()) return Say(s);
  // Judged again under the lock: another command may have changed the set-ups it waits for.
  if (std::string why = ChainFault(p, name, c.options.readiness.conditions); !why.empty()) return Say(kRefused, why);
  if (Status s = MakePlan(c, f, a, plan); !s.ok()) return Say(s);
  if (Status s = Carry(t, plan, program); !s.ok()) return Say(t.Undo(s));
  t.Commit();  // whole: said so and ended normally, whatever signal waits
  const std::string still_off = plan.hidden ? " (disabled, as it was: vornhale-setup enable " + name + ")" : "";
  std::printf("%s: %s now starts %d s after log-in, by %s%s\n", Printable(name).c_str(), Printable(plan.from).c_str(),
              plan.seconds, Printable(f.adopted).c_str(), Printable(still_off).c_str());
  ReportReadiness(f.settings, name, plan.again ? plan.readiness : c.options.readiness);
  t.Report();
  return 0;
}

namespace {

// adopt --all [SECONDS]: every application that starts at log-in, each
// adopted as adopt ENTRY would (its own change, its own refusal said), so
// that one command puts a whole log-in in the start-up queue.
int AdoptAll(const Context& c, const Args& a) {
  const bool when = !c.options.readiness.conditions.empty();
  if (a.size() < 2 && !when)
    return Say(kRefused, "adopt --all needs SECONDS, or --when (then 0 is taken: the conditions alone)");
  if (Status s = FoldersReady(c.paths); !s.ok()) return Say(s);
  const std::vector<StartingEntry> entries = StartingEntries(c.paths);
  if (entries.empty()) {
    std::printf("nothing else starts at log-in: nothing to adopt\n");
    return 0;
  }
  int worst = 0, adopted = 0, refused = 0;
  for (const StartingEntry& e : entries) {
    const int code = AdoptOne(c, {e.file_name, a.size() > 1 ? a[1] : "0"});
    if (code == 0) ++adopted;
    else if (code == kRefused) ++refused;
    else worst = code;
  }
  std::printf("%d adopted, %d refused (said above)\n", adopted, refused);
  return worst;
}

}  // namespace

int Adopt(const Context& c, const Args& a) { return a[0] == "--all" ? AdoptAll(c, a) : AdoptOne(c, a); }

}  // namespace setup
