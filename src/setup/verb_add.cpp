// add NAME SECONDS TARGET [ARG...]: a folder with a link to the program and
// its settings file, and an autostart entry that starts the link.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "LaunchSettings.h"
#include "forms/IniFiles.h"
#include "platform/posix/command_line.h"
#include "setup/autostart_entry.h"
#include "setup/input_rules.h"
#include "setup/program.h"
#include "setup/report.h"
#include "setup/safe_files.h"
#include "setup/setup_paths.h"
#include "setup/target.h"
#include "setup/verbs.h"

namespace setup {

int Add(const Args& a) {
  const std::string& name = a[0];
  if (std::string why = CheckName(name); !why.empty()) return Say(kRefused, why);
  std::int32_t seconds = 0;
  if (!ParseSeconds(a[1], seconds))
    return Say(kRefused, "SECONDS must be a whole number from 0 to " + std::to_string(launch::kMaxDelay) +
                             ", not \"" + a[1] + "\"");
  if (a[2].empty()) return Say(kRefused, "the target is empty");
  const std::string target = ResolveTarget(a[2]);
  if (target.empty()) return Say(kRefused, "the target " + a[2] + " does not exist");
  const Args args(a.begin() + 3, a.end());
  auto line_break = [](const std::string& v) { return v.find_first_of("\r\n") != std::string::npos; };
  if (line_break(target) || std::any_of(args.begin(), args.end(), line_break))
    return Say(kRefused, "a settings file cannot hold a line break in a value");

  std::string why;
  const std::string program = FindProgram(why);
  if (program.empty()) return Say(kFailed, why);
  const std::string setups = SetupsDir(), autostart = AutostartDir();
  if (setups.empty() || autostart.empty()) return Say(kFailed, "HOME is not set");
  const std::string dir = SetupDir(name), entry = EntryPath(name);
  struct stat st;
  if (lstat(dir.c_str(), &st) == 0 || lstat(entry.c_str(), &st) == 0)
    return Say(kRefused, "a set-up named \"" + name + "\" exists already: remove it first");

  const std::string ini = dir + "/" + launch::kFileName, link = dir + "/" + kLinkName;
  const std::string text = launch::SettingsText(seconds, target, posix::QuoteCommandLine(args));
  if (!MakeDirs(dir)) return Say(kFailed, Errno("cannot make", dir));
  // What was made goes again when a later step fails.
  auto undo = [&] {
    unlink(ini.c_str());
    unlink((ini + ".new").c_str());
    unlink(link.c_str());
    rmdir(dir.c_str());
  };
  auto fail = [&](const std::string& reason) {
    undo();
    return Say(kFailed, reason);
  };
  if (symlink(program.c_str(), link.c_str()) != 0) return fail(Errno("cannot link", link));
  if (!WriteFile(ini, text)) return fail(Errno("cannot write", ini));
  // Read back with the program's own reader: what it will see is what was asked.
  bool same;
  {
    TIniFile written(ini);
    same = launch::ReadTarget(written, dir + "/") == target &&
           posix::SplitCommandLine(launch::ReadParams(written)) == args;
  }
  if (!same) {
    undo();
    return Say(kRefused, "the settings file cannot hold this target or these arguments exactly");
  }
  if (!MakeDirs(autostart) || !WriteFile(entry, AutostartText(name, link)))
    return fail(Errno("cannot write", entry));
  std::printf("%s: %s after %d s, started at log-in by %s\n", name.c_str(), target.c_str(), seconds,
              entry.c_str());
  return 0;
}

}  // namespace setup
