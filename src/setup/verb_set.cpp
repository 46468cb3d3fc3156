// set NAME SECONDS: changes a set-up's delay, every other line of its
// settings file kept.
#include <cstdio>

#include "LaunchSettings.h"
#include "forms/IniFiles.h"
#include "setup/folder_trust.h"
#include "setup/input_rules.h"
#include "setup/readiness_options.h"
#include "setup/report.h"
#include "setup/safe_files.h"
#include "setup/setup_state.h"
#include "setup/verbs.h"

namespace setup {

int Set(const Context& c, const Args& a) {
  const Paths& p = c.paths;
  const std::string& name = a[0];
  if (!CheckName(name).empty()) return Say(kRefused, NoSetupNamed(name));
  if (std::string why = FoldersReady(p); !why.empty()) return Say(kFailed, why);
  // What a killed command left: its temporaries, a staging folder.
  SweepStages(p.Setups());
  if (CheckName(name).empty()) ClearLeftoverTemps(p.SetupDir(name));
  std::int32_t seconds = 0;
  if (std::string why = ParseSeconds(a[1], seconds, !c.options.readiness.conditions.empty()); !why.empty()) return Say(kRefused, why);
  const SetupState s = Inspect(p, name);
  if (!s.folder && !s.entry) return Say(kRefused, NoSetupNamed(name));
  const std::string ini = p.SetupDir(name) + "/" + launch::kFileName;
  std::string before;
  // Only a real folder's own file: never through a link.
  if (!s.folder)
    return Say(kFailed, p.SetupDir(name) + " is not a real folder (a link, or missing): refused, nothing changed");
  if (!ReadFile(ini, before)) return Say(kFailed, Errno("cannot read", ini));
  HoldSignals hold;
  if (!ReplaceFile(ini, WithReadiness(launch::WithDelay(before, seconds), c.options.readiness)))
    return Say(kFailed, Errno("cannot write", ini));
  // The program's own reader must now see the new delay; a file it reads
  // otherwise (another encoding, say) is put back as it was.
  bool same;
  try {
    same = launch::ReadDelay(TIniFile(ini)) == seconds;
  } catch (const std::exception&) {
    same = false;
  }
  if (!same) {
    ReplaceFile(ini, before);
    return Say(kFailed, ini + " is not a file vornhale-setup can change: left as it was, edit it by hand");
  }
  hold.Done();  // whole: said so and ended normally, whatever signal waits
  std::printf("%s: now after %d s\n", Printable(name).c_str(), seconds);
  ReportReadiness(ini, name, c.options.readiness);
  return 0;
}

}  // namespace setup
