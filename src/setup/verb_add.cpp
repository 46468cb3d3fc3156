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
#include "setup/autostart_entry.h"
#include "setup/folder_trust.h"
#include "setup/input_rules.h"
#include "setup/new_setup.h"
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
  if (std::string why = ParseSeconds(a[1], seconds); !why.empty()) return Say(kRefused, why);
  Target target;
  if (std::string why; !ResolveTarget(a[2], target, why)) return Say(kRefused, why);
  const Args args(a.begin() + 3, a.end());
  if (!args.empty() && !TakesParameters(target.kind))
    return Say(kRefused, target.path + " is " + KindName(target.kind) +
                             ": the desktop's opener takes only its name, so parameters would never arrive");
  auto line_break = [](const std::string& v) { return v.find_first_of("\r\n") != std::string::npos; };
  if (line_break(target.path) || std::any_of(args.begin(), args.end(), line_break))
    return Say(kRefused, "a settings file cannot hold a line break in a value");

  std::string why;
  const std::string program = FindProgram(why);
  if (program.empty()) return Say(kFailed, why);
  if (std::string bad = FoldersReady(); !bad.empty()) return Say(kFailed, bad);
  if (const int refused = CheckNewSetup(name)) return refused;
  const std::string dir = SetupDir(name), entry = EntryPath(name);
  const std::string ini = dir + "/" + launch::kFileName, link = dir + "/" + kLinkName;

  // From here on the set-up is made whole or not at all; what goes again
  // on failure is only what this run made.
  HoldSignals hold;
  if (const int refused = ClaimSetupFolder(name)) return refused;
  // Everything goes into this folder by its descriptor; before and after
  // the entry is made, the path must still lead to it, whole (a remove at
  // the same time may have taken it).
  const int folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat made {};
  if (folder < 0 || fstat(folder, &made) != 0) {
    const std::string why = Errno("cannot open", dir);
    if (folder >= 0) close(folder);
    rmdir(dir.c_str());
    return Say(kFailed, why);
  }
  auto same_file = [](const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; };
  auto whole = [&] {
    struct stat now;
    return lstat(dir.c_str(), &now) == 0 && same_file(now, made) &&
           fstatat(folder, kLinkName, &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(now.st_mode) &&
           fstatat(folder, launch::kFileName, &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(now.st_mode);
  };
  bool linked = false, written = false, entered = false;
  struct stat entry_made {};
  auto undo = [&] {
    struct stat now;
    if (entered && lstat(entry.c_str(), &now) == 0 && same_file(now, entry_made)) unlink(entry.c_str());
    if (written) unlinkat(folder, launch::kFileName, 0);
    if (linked) unlinkat(folder, kLinkName, 0);
    if (lstat(dir.c_str(), &now) == 0 && same_file(now, made)) rmdir(dir.c_str());
    close(folder);
  };
  auto fail = [&](int code, const std::string& reason) {
    undo();
    return Say(code, reason);
  };
  const std::string vanished =
      "the set-up folder " + dir + " was removed while it was being made (by a remove at the same time?): nothing of \"" +
      name + "\" is left";
  if (symlinkat(program.c_str(), folder, kLinkName) != 0) return fail(kFailed, Errno("cannot link", link));
  linked = true;
  const std::string text = launch::SettingsText(seconds, target.path, posix::QuoteCommandLine(args));
  if (!CreateFileAt(folder, launch::kFileName, text)) return fail(kFailed, Errno("cannot write", ini));
  written = true;
  // Read back with the program's own reader: what it will see is what was asked.
  bool same;
  try {
    TIniFile back(ini);
    same = launch::ReadDelay(back) == seconds && launch::ReadTarget(back, dir + "/") == target.path &&
           posix::SplitCommandLine(launch::ReadParams(back)) == args;
  } catch (const std::exception&) {
    same = false;
  }
  if (!whole()) return fail(kFailed, vanished);
  if (!same) return fail(kRefused, "the settings file cannot hold this target or these arguments exactly");
  if (!CreateFile(entry, AutostartText(name, link)))
    return errno == EEXIST ? fail(kRefused, SetupExists(name)) : fail(kFailed, Errno("cannot write", entry));
  entered = lstat(entry.c_str(), &entry_made) == 0;
  if (!whole()) return fail(kFailed, vanished);
  close(folder);
  hold.Done();  // whole: said so and ended normally, whatever signal waits
  std::printf("%s: %s after %d s, started at log-in by %s\n", name.c_str(), target.path.c_str(), seconds,
              entry.c_str());
  return 0;
}

}  // namespace setup
