// vornhale-setup: makes, lists and removes per-user delayed starts at
// log-in. A set-up is a folder holding a link to the installed program and
// its Vornhale.ini, plus an XDG autostart entry that starts the link.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "forms/IniFiles.h"
#include "platform/platform.h"
#include "platform/posix/command_line.h"
#include "platform/posix/open_target.h"
#include "platform/posix/path.h"
#include "setup/setup_files.h"

namespace {

constexpr int kFailed = 1;   // the system refused something
constexpr int kRefused = 2;  // bad input, or no such set-up: nothing changed

const char kUsage[] =
    "usage: vornhale-setup add NAME SECONDS TARGET [ARG...]\n"
    "       vornhale-setup list\n"
    "       vornhale-setup remove NAME\n";

// Gives the code back so that a caller can report and return in one statement. It writes to
// stderr, which keeps messages out of piped output.
int Say(int code, const std::string& line) {
  std::fprintf(stderr, "vornhale-setup: %s\n", line.c_str());
  return code;
}

// Reads errno as it is now, so it must be called before another system call can change it.
std::string Errno(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// An XDG base folder: the variable when it is an absolute path, else the
// default under the home folder.
std::string BaseDir(const char* variable, const char* fallback) {
  // XDG_DATA_HOME=/data gives /data; unset or relative, it gives .local/share under HOME. When
  // HOME is no absolute path either, the result is empty and callers must check for that.
  const char* v = std::getenv(variable);
  if (v && v[0] == '/') return v;
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return {};
  return std::string(home) + "/" + fallback;
}

std::string SetupsDir() {
  std::string base = BaseDir("XDG_DATA_HOME", ".local/share");
  // An empty base stays empty, or the folder would become /vornhale at the root.
  return base.empty() ? base : base + "/vornhale";
}
std::string AutostartDir() {
  std::string base = BaseDir("XDG_CONFIG_HOME", ".config");
  return base.empty() ? base : base + "/autostart";
}
// Add, List and Remove all find the entry by this rule, so a change to it would lose the entries
// already made.
std::string EntryPath(const std::string& name) { return AutostartDir() + "/vornhale-" + name + ".desktop"; }

bool MakeDirs(const std::string& path) {
  // Makes each parent in turn: for /a/b first /a, then /a/b. Counting from 1 skips the leading
  // slash, and a folder that exists already is no error.
  for (std::size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/')
      if (mkdir(path.substr(0, i).c_str(), 0755) != 0 && errno != EEXIST) return false;
  return true;
}

// Written beside the file and then renamed over it, so a reader sees the old text or the new,
// never half of it.
bool WriteFile(const std::string& path, const std::string& text) {
  std::string tmp = path + ".new";
  {
    // The inner block closes the stream before the rename; the flush brings a write error out
    // while it can still be seen.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// The target as the program will find it from any directory: an absolute
// path (a bare name is looked for on PATH), or a URL. Empty when it does
// not exist.
std::string ResolveTarget(const std::string& target) {
  // A URL is taken as it is: whether it leads anywhere is not looked into.
  if (posix::LooksLikeUrl(target)) return target;
  if (target.find('/') == std::string::npos) {
    // On PATH, as the shell finds it; a relative folder there means nothing
    // at log-in.
    std::string found = posix::FindOnPath(target);
    // A bare name not found this way is tried in the current directory below.
    if (!found.empty() && found[0] == '/') return found;
  }
  struct stat st;
  // Needs a target that is not empty, which Add has made sure of. stat follows links, so a link
  // that leads nowhere counts as missing.
  std::string absolute = target[0] == '/' ? target : posix::CurrentDirectory() + "/" + target;
  return stat(absolute.c_str(), &st) == 0 ? absolute : std::string();
}

// Checks all input before making anything, then builds in the order folder, link, settings, entry.
// A failure after the folder is made takes back what is there.
int Add(const std::vector<std::string>& a) {
  if (a.size() < 3) return Say(kRefused, std::string("add needs NAME SECONDS TARGET\n") + kUsage);
  const std::string& name = a[0];
  if (std::string why = setup::CheckName(name); !why.empty()) return Say(kRefused, why);
  unsigned long seconds = 0;
  if (!setup::ParseSeconds(a[1], seconds))
    return Say(kRefused, "SECONDS must be a whole number from 0 to 4294967, not \"" + a[1] + "\"");
  if (a[2].empty()) return Say(kRefused, "the target is empty");
  const std::string target = ResolveTarget(a[2]);
  if (target.empty()) return Say(kRefused, "the target " + a[2] + " does not exist");
  const std::vector<std::string> args(a.begin() + 3, a.end());
  auto line_break = [](const std::string& v) { return v.find_first_of("\r\n") != std::string::npos; };
  if (line_break(target) || std::any_of(args.begin(), args.end(), line_break))
    return Say(kRefused, "a settings file cannot hold a line break in a value");

  // The program beside this command; a link to it gets package updates.
  const std::string self = plat::ModuleFileName();
  // Keeps the path up to its last slash: /usr/bin/vornhale-setup gives /usr/bin/vornhale.
  const std::string program = self.substr(0, self.rfind('/') + 1) + "vornhale";
  if (self.empty() || access(program.c_str(), X_OK) != 0)
    return Say(kFailed, "cannot find the vornhale program beside this command (" + program + ")");
  const std::string setups = SetupsDir(), autostart = AutostartDir();
  if (setups.empty() || autostart.empty()) return Say(kFailed, "HOME is not set");
  const std::string dir = setups + "/" + name;
  struct stat st;
  // lstat, so that even a link leading nowhere counts as taken. This is also what lets undo delete
  // in the folder: it was not there before.
  if (lstat(dir.c_str(), &st) == 0 || lstat(EntryPath(name).c_str(), &st) == 0)
    return Say(kRefused, "a set-up named \"" + name + "\" exists already: remove it first");

  const std::string ini = dir + "/Vornhale.ini";
  const std::string text = setup::SettingsText(seconds, target, args);
  if (!MakeDirs(dir)) return Say(kFailed, Errno("cannot make", dir));
  // What was made goes again when a later step fails.
  auto undo = [&] {
    // Results are ignored, since some of these may not have been made yet. rmdir takes only an
    // empty folder, so other files in it would stay.
    unlink(ini.c_str());
    unlink((ini + ".new").c_str());
    unlink((dir + "/vornhale").c_str());
    rmdir(dir.c_str());
  };
  // The text of why is built before this runs, so the calls in undo cannot change the errno it
  // reports.
  auto fail = [&](const std::string& why) {
    undo();
    return Say(kFailed, why);
  };
  if (symlink(program.c_str(), (dir + "/vornhale").c_str()) != 0) return fail(Errno("cannot link", dir + "/vornhale"));
  if (!WriteFile(ini, text)) return fail(Errno("cannot write", ini));
  // Read back with the program's own reader: what it will see is what was asked.
  bool same;
  {
    TIniFile written(ini);
    // The arguments are stored as one line, so they must split again into the same list, and the
    // target must come back unchanged.
    same = written.ReadString("Timer", "ApplicationEXE", "") == target &&
           posix::SplitCommandLine(written.ReadString("Timer", "Params", "")) == args;
  }
  // Not through fail, because this is an input that cannot be stored (kRefused) and not a failure
  // of the system.
  if (!same) {
    undo();
    return Say(kRefused, "the settings file cannot hold this target or these arguments exactly");
  }
  // The entry comes last, so log-in never finds one whose folder is unfinished.
  if (!MakeDirs(autostart) || !WriteFile(EntryPath(name), setup::AutostartText(name, dir + "/vornhale")))
    return fail(Errno("cannot write", EntryPath(name)));
  std::printf("%s: %s after %lu s, started at log-in by %s\n", name.c_str(), target.c_str(), seconds,
              EntryPath(name).c_str());
  return 0;
}

int List() {
  const std::string setups = SetupsDir();
  if (setups.empty()) return Say(kFailed, "HOME is not set");
  std::vector<std::string> names;
  // A folder that cannot be opened, as before the first add, gives an empty list and still 0.
  if (DIR* d = opendir(setups.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      struct stat st;
      // Only a folder with a Vornhale.ini counts as a set-up; others are passed over silently.
      if (n != "." && n != ".." && stat((setups + "/" + n + "/Vornhale.ini").c_str(), &st) == 0) names.push_back(n);
    }
    closedir(d);
  }
  // readdir promises no order.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    const std::string ini = setups + "/" + n + "/Vornhale.ini";
    struct stat st;
    // Caught for each set-up, so one whose settings cannot be read gets a line with the reason and
    // the rest are still listed.
    try {
      TIniFile settings(ini);
      // Fields are parted by tabs. A file without a Delay shows 4.
      std::printf("%s\t%s s\t%s\t%s%s\n", n.c_str(), settings.ReadString("Timer", "Delay", "4").c_str(),
                  settings.ReadString("Timer", "ApplicationEXE", "").c_str(),
                  settings.ReadString("Timer", "Params", "").c_str(),
                  lstat(EntryPath(n).c_str(), &st) == 0 ? "" : "\t(no autostart entry)");
    } catch (const std::exception& e) {
      std::printf("%s\t(%s)\n", n.c_str(), e.what());
    }
  }
  return 0;
}

int Remove(const std::vector<std::string>& a) {
  if (a.size() != 1) return Say(kRefused, std::string("remove needs NAME\n") + kUsage);
  const std::string& name = a[0];
  if (std::string why = setup::CheckName(name); !why.empty()) return Say(kRefused, why);
  const std::string dir = SetupsDir() + "/" + name, entry = EntryPath(name);
  struct stat st;
  // Either one is enough, so a remove that stopped half-way can be run again.
  const bool has_dir = lstat(dir.c_str(), &st) == 0, has_entry = lstat(entry.c_str(), &st) == 0;
  if (!has_dir && !has_entry) return Say(kRefused, "there is no set-up named \"" + name + "\"");
  // The entry goes first: if a later step fails, log-in at least no longer starts a set-up that is
  // half gone.
  if (has_entry && unlink(entry.c_str()) != 0) return Say(kFailed, Errno("cannot remove", entry));
  if (has_dir) {
    // Only the two files Add makes are deleted, and one already missing is fine.
    for (const char* f : {"/vornhale", "/Vornhale.ini"})
      if (unlink((dir + f).c_str()) != 0 && errno != ENOENT) return Say(kFailed, Errno("cannot remove", dir + f));
    // rmdir refuses a folder that is not empty, which is how the user's own files survive. The
    // entry, link and settings are gone by then.
    if (rmdir(dir.c_str()) != 0) return Say(kFailed, Errno("left in place (it holds files of yours)", dir));
  }
  std::printf("removed %s\n", name.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The smaller of the two keeps the start of the range from passing its end when no command is
  // given.
  std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
  const std::string command = argc >= 2 ? argv[1] : "";
  if (command == "add") return Add(args);
  // With arguments after it, list falls through to the usage text and kRefused, as an unknown
  // command does.
  if (command == "list" && args.empty()) return List();
  if (command == "remove") return Remove(args);
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::fputs(kUsage, stderr);
  return kRefused;
}
