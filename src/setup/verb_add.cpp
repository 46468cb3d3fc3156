// add NAME SECONDS TARGET [ARG...]: a folder with a link to the program and
// its settings file, and an autostart entry that starts the link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>

#include "LaunchSettings.h"
#include "forms/IniFiles.h"
#include "platform/posix/command_line.h"
#include "platform/posix/fd.h"
#include "setup/entry_file.h"
#include "setup/folder_trust.h"
#include "setup/input_rules.h"
#include "setup/new_setup.h"
#include "setup/program.h"
#include "setup/readiness_options.h"
#include "setup/report.h"
#include "setup/safe_files.h"
#include "setup/target.h"
#include "setup/verbs.h"

namespace setup {

int Add(const Context& c, const Args& a) {
  const Paths& p = c.paths;
  const std::string& name = a[0];
  if (std::string why = CheckName(name); !why.empty()) return Say(kRefused, why);
  std::int32_t seconds = 0;
  if (std::string why = ParseSeconds(a[1], seconds, !c.options.readiness.conditions.empty()); !why.empty()) return Say(kRefused, why);
  Target target;
  if (std::string why; !ResolveTarget(p, a[2], target, why)) return Say(kRefused, why);
  const Args args(a.begin() + 3, a.end());
  if (!args.empty() && !TakesParameters(target.kind))
    return Say(kRefused, target.path + " is " + KindName(target.kind) +
                             ": the desktop's opener takes only its name, so parameters would never arrive");
  auto line_break = [](const std::string& v) { return v.find_first_of("\r\n") != std::string::npos; };
  if (line_break(target.path) || std::any_of(args.begin(), args.end(), line_break))
    return Say(kRefused, "a settings file cannot hold a line break in a value");

  std::string why;
  const std::string program = FindProgram(c.self, why);
  if (program.empty()) return Say(kFailed, why);
  if (std::string bad = FoldersReady(p); !bad.empty()) return Say(kFailed, bad);
  SweepStages(p.Setups());
  if (Status s = CheckNewSetup(p, name); !s.ok()) return Say(s);
  const std::string dir = p.SetupDir(name), entry = p.EntryPath(name);
  const std::string link = dir + "/" + kLinkName;

  // From here on the set-up is made whole or not at all: built in a hidden
  // folder, published by one rename, and only then started at log-in.
  HoldSignals hold;
  if (!MakeDirs(p.Setups()) || !MakeDirs(p.Autostart())) return Say(kFailed, Errno("cannot make", p.Setups()));
  // Again now that they exist: made by someone else meanwhile, they do not count.
  if (std::string bad = FoldersReady(p); !bad.empty()) return Say(kFailed, bad);
  const int setups = open(p.Setups().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (setups < 0) return Say(kFailed, Errno("cannot open", p.Setups()));
  std::string stage_name;
  const int stage = MakeStage(setups, stage_name);
  auto fail = [&](const Status& s) {
    if (!stage_name.empty()) DropStage(setups, stage_name);
    if (stage >= 0) close(stage);
    close(setups);
    return Say(s);
  };
  if (stage < 0) return fail(Failed(Errno("cannot make a folder in", p.Setups())));
  if (symlinkat(program.c_str(), stage, kLinkName) != 0) return fail(Failed(Errno("cannot link", link)));
  const std::string text = WithReadiness(launch::SettingsText(seconds, target.path, posix::QuoteCommandLine(args)),
                                         c.options.readiness);
  if (!CreateFileAt(stage, launch::kFileName, text))
    return fail(Failed(Errno("cannot write", dir + "/" + launch::kFileName)));
  // Read back with the program's own reader: what it will see is what was asked.
  bool same;
  try {
    TIniFile back(p.Setups() + "/" + stage_name + "/" + launch::kFileName);
    same = launch::ReadDelay(back) == seconds && launch::ReadTarget(back, dir + "/") == target.path &&
           posix::SplitCommandLine(launch::ReadParams(back)) == args;
  } catch (const std::exception&) {
    same = false;
  }
  if (!same) return fail(Refused("the settings file cannot hold this target or these arguments exactly"));
  if (!PublishStage(setups, stage, stage_name, name))
    return fail(errno == EEXIST || errno == ENOTEMPTY ? Refused(SetupExists(name)) : Failed(Errno("cannot make", dir)));
  stage_name.clear();
  close(setups);
  // The folder stays locked until its entry is there: a remove at the same
  // time waits for the whole set-up rather than taking the folder alone.
  posix::Fd folder_lock(stage);
  if (!CreateFile(entry, AutostartText(name, link))) {
    const Status s = errno == EEXIST ? Refused(SetupExists(name)) : Failed(Errno("cannot write", entry));
    bool absent = false;
    RemoveSetupFolder(p.Setups(), name, &absent);
    return Say(s);
  }
  // A remove at the same time may have taken the folder meanwhile.
  struct stat st;
  if (lstat(link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
    unlink(entry.c_str());
    return Say(kFailed, "the set-up folder " + dir + " was removed while it was being made (by a remove at the same "
                        "time?): nothing of \"" + name + "\" is left");
  }
  hold.Done();  // whole: said so and ended normally, whatever signal waits
  std::printf("%s: %s after %d s, started at log-in by %s\n", Printable(name).c_str(), Printable(target.path).c_str(),
              seconds, Printable(entry).c_str());
  ReportReadiness(dir + "/" + launch::kFileName, name, c.options.readiness);
  return 0;
}

}  // namespace setup
