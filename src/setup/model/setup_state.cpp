#include "setup/model/setup_state.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <set>

#include "core/conditions/LaunchConditions.h"
#include "core/settings/LaunchSettings.h"
#include "base/text.h"
#include "forms/IniFiles.h"
#include "setup/model/autostart_folders.h"
#include "setup/model/chains.h"
#include "setup/model/entry_file.h"
#include "setup/model/input_rules.h"
#include "setup/model/program.h"
#include "setup/change/safe_files.h"

namespace setup {

SetupState Inspect(const Paths& p, const std::string& name) {
  SetupState s;
  s.files = FilesOf(p, name);
  const SetupFiles& f = s.files;
  struct stat st;
  s.folder = !f.folder.empty() && lstat(f.folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (s.folder && lstat(f.settings.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    try {
      TIniFile settings(f.settings);
      s.delay = launch::ReadDelay(settings);
      s.target = launch::ReadTarget(settings, f.folder + "/");
      s.params = launch::ReadParams(settings);
      std::vector<launch::RejectedWord> rejected;
      s.lost_afters = MissingAfters(
          p, launch::ParseConditions(settings.ReadString(launch::kSection, launch::kWaitForKey, ""), &rejected));
      s.settings = true;
    } catch (const std::exception& e) {
      s.settings_error = e.what();
    }
  }
  // A URL cannot be looked at; a path can.
  s.target_missing = s.settings && !s.target.empty() && s.target[0] == '/' && stat(s.target.c_str(), &st) != 0;
  s.program_missing = !s.folder || lstat(f.link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) ||
                      access(f.link.c_str(), X_OK) != 0;
  // The same check add makes before it links the program.
  s.program_foreign = !s.program_missing && !IsThisProgram(f.link);

  s.look = LookAtAdoption(p, f);
  const AdoptionLook& l = s.look;
  s.adopted = IsAdoption(l);
  s.entry = !StartEntries(f, l).empty();
  s.hidden = s.entry && (!l.entry || l.entry_off) && (!l.at_starts_setup || l.at_off);
  // One judge of what a session here does with them, for list, check and run.
  std::vector<SessionVerdict> each;
  for (const std::string& path : StartEntries(f, l)) {
    EntryFile e;
    if (Status st = e.Read(path); !st.ok()) {
      if (s.unreadable.empty()) s.unreadable = path + ": " + st.text;
      continue;
    }
    each.push_back(JudgeAutostart(e, p.config_home));
  }
  s.session = JudgeAutostart(each);
  // None could be read: none starts it.
  if (each.empty() && !s.unreadable.empty()) s.session.not_here = s.unreadable;
  s.hidden = s.hidden || (s.entry && !each.empty() && !s.session.off.empty());
  // (A missing program is said as such: the entry's TryExec names it.)
  if (s.entry && !s.hidden && !s.program_missing) s.not_here = s.session.not_here;
  std::string text;
  if (l.entry && ReadFile(f.entry, text).ok()) {
    const std::vector<std::string> carried = l.record ? l.adoption.carried : std::vector<std::string>();
    // A desktop's settings dialog switching it off and on is no edit.
    s.entry_edited = !SameButSwitches(text, AutostartText(name, f.link, IsHidden(text), carried));
    s.switched_by_desktop = text != AutostartText(name, f.link, IsHidden(text), carried) &&
                            !(IsHidden(text) && WithHidden(text, true) == text);
  } else if (l.entry) {
    s.entry_edited = true;
  }
  s.entry_edited = s.entry_edited || l.at == AdoptionLook::kEdited;
  s.switched_by_desktop = s.switched_by_desktop || (l.at_starts_setup && !l.at_as_written);
  if (s.adopted) {
    s.health = CheckAdoption(p, f, l, s.target);
    if (s.settings && text::EndsWithNoCase(s.target, kEntrySuffix) && !s.target_missing)
      s.will_fail = WhyEntryWillNotStart(s.target);
  }
  return s;
}

std::string StateWords(const SetupState& s) {
  std::string words;
  auto add = [&](const std::string& w) { words += (words.empty() ? "" : ", ") + w; };
  if (!s.folder) add("set-up folder missing");
  else if (!s.settings) add(s.settings_error.empty() ? "settings file missing" : "settings file unreadable");
  if (s.folder && s.program_missing) add("program missing");
  if (s.program_foreign) add("program is not vornhale");
  if (!s.entry) add("entry missing");
  else if (s.entry_edited) add("entry edited by another tool");
  // Our disable writes Hidden=true in its own place; another switch, or
  // Hidden written back otherwise, is a desktop's settings dialog's.
  if (s.entry && s.hidden)
    add(!s.session.off.empty() && (s.switched_by_desktop || s.session.off[0].compare(0, 7, "Hidden=") != 0)
            ? "disabled (by the desktop's settings: " + s.session.off[0] + ")"
            : "disabled");
  if (!s.not_here.empty()) add("will not start here: " + s.not_here);
  if (s.target_missing) add("target missing");
  for (const std::string& fault : s.health.faults) add(fault);
  if (!s.health.stale.empty()) add(s.health.stale);
  if (!s.will_fail.empty()) add("will fail: " + s.will_fail);
  for (const std::string& w : s.lost_afters) add("waits for " + w + ", which is no set-up: opens at its ceiling");
  if (!s.look.record_error.empty()) add("adoption record unreadable");
  if (s.adopted) add("adopted from " + s.files.adopted_file);
  return words.empty() ? "ok" : words;
}

std::vector<std::string> AllSetupNames(const Paths& p, std::vector<std::string>* skipped) {
  std::set<std::string> names, odd;
  auto found = [&](const std::string& n) { (OnePathPart(n) ? names : odd).insert(n); };
  if (DIR* d = opendir(p.Setups().c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      // A staging folder is no set-up yet: the next verb sweeps it.
      if (n == "." || n == ".." || IsStageName(n)) continue;
      // A file there (a stray Vornhale.ini, the lock) is no set-up.
      struct stat st;
      if (lstat((p.Setups() + "/" + n).c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)))
        found(n);
    }
    closedir(d);
  }
  for (const std::string& n : SetupNamesInAutostart(p)) found(n);
  if (skipped) skipped->assign(odd.begin(), odd.end());
  return {names.begin(), names.end()};
}

}  // namespace setup
