#include "setup/setup_state.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <set>

#include "LaunchSettings.h"
#include "forms/IniFiles.h"
#include "setup/adoption.h"
#include "setup/entry_file.h"
#include "setup/input_rules.h"
#include "setup/program.h"
#include "setup/safe_files.h"

namespace setup {

SetupState Inspect(const Paths& p, const std::string& name) {
  SetupState s;
  s.name = name;
  const std::string dir = p.SetupDir(name), link = dir + "/" + kLinkName, ini = dir + "/" + launch::kFileName;
  struct stat st;
  s.folder = lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (s.folder && lstat(ini.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    try {
      TIniFile settings(ini);
      s.delay = launch::ReadDelay(settings);
      s.target = launch::ReadTarget(settings, dir + "/");
      s.params = launch::ReadParams(settings);
      s.settings = true;
    } catch (const std::exception& e) {
      s.settings_error = e.what();
    }
  }
  // A URL cannot be looked at; a path can.
  s.target_missing = s.settings && !s.target.empty() && s.target[0] == '/' && stat(s.target.c_str(), &st) != 0;
  s.program_missing = !s.folder || lstat(link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) ||
                      access(link.c_str(), X_OK) != 0;
  // The same check add makes before it links the program.
  s.program_foreign = !s.program_missing && !IsThisProgram(link);
  Adoption adoption;
  const bool adopted = s.folder && ReadAdoption(dir, adoption);
  if (adopted) s.adopted = adoption.file_name;
  std::string text;
  s.entry = ReadFile(p.EntryPath(name), text);
  if (s.entry) {
    s.hidden = IsHidden(text);
    const std::vector<std::string> carried = adopted ? adoption.carried : std::vector<std::string>();
    s.entry_edited = text != AutostartText(name, link, s.hidden, carried);
  }
  if (adopted) {
    const AdoptionHealth h = CheckAdoption(p, name, adoption);
    // While the set-up itself is switched off, the original is the one start.
    if (!h.original_starts.empty())
      s.adoption_faults.push_back((s.entry && !s.hidden ? "starts twice: " : "not delayed: ") + h.original_starts +
                                  " (vornhale-setup adopt " + adoption.file_name + " SECONDS puts it right)");
    for (const std::string* fault : {&h.stale, &h.fails})
      if (!fault->empty()) s.adoption_faults.push_back(*fault);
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
  if (s.entry && s.hidden) add("disabled");
  if (s.target_missing) add("target missing");
  for (const std::string& fault : s.adoption_faults) add(fault);
  if (!s.adopted.empty()) add("adopted from " + s.adopted);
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
      // A file there (a stray Vornhale.ini, say) is no set-up.
      struct stat st;
      if (lstat((p.Setups() + "/" + n).c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)))
        found(n);
    }
    closedir(d);
  }
  const std::string prefix = "vornhale-", suffix = ".desktop";
  if (DIR* d = opendir(p.Autostart().c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.size() > prefix.size() + suffix.size() && n.compare(0, prefix.size(), prefix) == 0 &&
          n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
        found(n.substr(prefix.size(), n.size() - prefix.size() - suffix.size()));
    }
    closedir(d);
  }
  if (skipped) skipped->assign(odd.begin(), odd.end());
  return {names.begin(), names.end()};
}

}  // namespace setup
