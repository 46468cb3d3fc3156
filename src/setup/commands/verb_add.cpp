// add NAME SECONDS TARGET [ARG...]: a folder with a link to the program and
// its settings file, and an autostart entry that starts the link. One
// staged change: the folder built in hiding and published whole, then its
// entry.
#include <algorithm>
#include <cstdio>
#include <exception>

#include "core/settings/LaunchSettings.h"
#include "forms/IniFiles.h"
#include "platform/posix/command_line.h"
#include "setup/model/autostart_folders.h"
#include "setup/model/chains.h"
#include "setup/model/entry_file.h"
#include "setup/model/input_rules.h"
#include "setup/model/new_setup.h"
#include "setup/model/program.h"
#include "setup/model/readiness_options.h"
#include "setup/commands/report.h"
#include "setup/model/target.h"
#include "setup/change/transaction.h"
#include "setup/commands/verbs.h"

namespace setup {

int Add(const Context& c, const Args& a) {
  const Paths& p = c.paths;
  const std::string& name = a[0];
  if (Status s = CheckName(name); !s.ok()) return Say(s);
  std::int32_t seconds = 0;
  if (Status s = ParseSeconds(a[1], seconds, !c.options.readiness.conditions.empty()); !s.ok()) return Say(s);
  if (Status s = CheckReadiness(c.options.readiness, seconds, ""); !s.ok()) return Say(s);
  Target target;
  if (Status s = ResolveTarget(p, a[2], target); !s.ok()) return Say(s);
  const Args args(a.begin() + 3, a.end());
  if (!args.empty() && !TakesParameters(target.kind))
    return Say(kRefused, target.path + " is " + KindName(target.kind) +
                             ": the desktop's opener takes only its name, so parameters would never arrive");
  auto line_break = [](const std::string& v) { return v.find_first_of("\r\n") != std::string::npos; };
  if (line_break(target.path) || std::any_of(args.begin(), args.end(), line_break))
    return Say(kRefused, "a settings file cannot hold a line break in a value");

  std::string program;
  if (Status s = FindProgram(c.self, program); !s.ok()) return Say(s);
  Transaction t(FilesOf(p, name));
  const SetupFiles& f = t.files();
  if (Status s = CheckNewSetup(p, f); !s.ok()) return Say(s);
  if (Status s = t.Begin(p, c.lock_wait_ms); !s.ok()) return Say(s);
  // Again under the lock: another command may have made it meanwhile, or
  // changed the set-ups it waits for.
  if (Status s = CheckNewSetup(p, f); !s.ok()) return Say(s);
  if (std::string why = ChainFault(p, name, c.options.readiness.conditions); !why.empty()) return Say(kRefused, why);

  if (Status s = t.Stage(); !s.ok()) return Say(t.Undo(s));
  if (Status s = t.StageLink(program); !s.ok()) return Say(t.Undo(s));
  const std::string text = WithReadiness(launch::SettingsText(seconds, target.path, posix::QuoteCommandLine(args)),
                                         c.options.readiness);
  if (Status s = t.StageFile(launch::kFileName, text); !s.ok()) return Say(t.Undo(s));
  // Read back with the program's own reader: what it will see is what was asked.
  bool same;
  try {
    TIniFile back(t.StagedPath(launch::kFileName));
    same = launch::ReadDelay(back) == seconds && launch::ReadTarget(back, f.folder + "/") == target.path &&
           posix::SplitCommandLine(launch::ReadParams(back)) == args;
  } catch (const std::exception&) {
    same = false;
  }
  if (!same) return Say(t.Undo(Refused("the settings file cannot hold this target or these arguments exactly")));
  if (Status s = t.Publish(SetupExists(name)); !s.ok()) return Say(t.Undo(s));
  bool taken = false;
  if (Status s = t.Create(f.entry, AutostartText(name, f.link), 0644, &taken); !s.ok())
    return Say(t.Undo(taken ? Refused(SetupExists(name)) : s));
  t.Commit();  // whole: said so and ended normally, whatever signal waits
  std::printf("%s: %s after %d s, started at log-in by %s\n", Printable(name).c_str(), Printable(target.path).c_str(),
              seconds, Printable(f.entry).c_str());
  ReportReadiness(f.settings, name, c.options.readiness);
  // Started at log-in already, it would now start twice.
  for (const StartedBy& by : AlreadyStarting(p, target.path))
    Say(0, "note: " + target.path + " already starts at log-in by " + by.path + " (" + by.id +
               "), so it will start twice: remove this set-up and delay that entry instead with vornhale-setup "
               "adopt " + by.id + " " + std::to_string(seconds));
  t.Report();
  return 0;
}

}  // namespace setup
