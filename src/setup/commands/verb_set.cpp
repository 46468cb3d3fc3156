// set NAME [SECONDS] [--when ...] [--at-most ...]: changes a set-up's
// delay, what it waits for after it, or both, every other line of its
// settings file kept. One step: the settings file replaced in one rename.
#include <sys/stat.h>

#include <cstdio>
#include <exception>

#include "core/settings/LaunchSettings.h"
#include "forms/IniFiles.h"
#include "setup/change/folder_trust.h"
#include "setup/model/chains.h"
#include "setup/model/input_rules.h"
#include "setup/model/readiness_options.h"
#include "setup/commands/report.h"
#include "setup/change/safe_files.h"
#include "setup/model/setup_state.h"
#include "setup/change/transaction.h"
#include "setup/commands/verbs.h"
#include "setup/model/setup_names.h"

namespace setup {

int Set(const Context& c, const Args& a) {
  const Paths& p = c.paths;
  const std::string& name = a[0];
  if (!CheckName(name).ok()) return Say(kRefused, NoSetupCalled(c.paths, name));
  const ReadinessOptions& o = c.options.readiness;
  const bool delay_given = a.size() > 1;
  std::int32_t seconds = 0;
  // 0 is taken here: the conditions the set-up has already may be what it
  // waits for alone; CheckReadiness refuses it when it would wait for none.
  if (delay_given)
    if (Status s = ParseSeconds(a[1], seconds, true); !s.ok()) return Say(s);
  if (!delay_given && !o.when && !o.at_most)
    return Say(kRefused, "set needs SECONDS, --when or --at-most: what to change");
  if (Status s = FoldersReady(p); !s.ok()) return Say(s);
  Transaction t(FilesOf(p, name));
  const SetupFiles& f = t.files();
  SetupState s = Inspect(p, name);
  if (!s.folder && !s.entry && !s.adopted) return Say(kRefused, NoSetupCalled(c.paths, name));
  // Only a real folder's own file: never through a link.
  if (!s.folder)
    return Say(kFailed, f.folder + " is not a real folder (a link, or missing): refused, nothing changed");
  if (Status r = t.Begin(p, c.lock_wait_ms); !r.ok()) return Say(r);
  // Judged again under the lock: another set may have made the other half of a cycle meanwhile.
  if (std::string why = ChainFault(p, name, o.conditions); !why.empty()) return Say(kRefused, why);
  std::string before;
  struct stat file;
  if (lstat(f.settings.c_str(), &file) != 0) return Say(FromErrno("cannot read", f.settings));
  if (Status r = ReadFile(f.settings, before); !r.ok()) return Say(r);
  if (!delay_given) {
    s = Inspect(p, name);
    seconds = s.delay;
  }
  if (Status r = CheckReadiness(o, seconds, f.settings); !r.ok()) return Say(r);
  const std::string text = WithReadiness(delay_given ? launch::WithDelay(before, seconds) : before, o);
  if (Status r = t.Replace(f.settings, text, file.st_mode & 07777); !r.ok()) return Say(t.Undo(r));
  // The program's own reader must now see the new delay; a file it reads
  // otherwise (another encoding, say) is put back as it was.
  bool same;
  try {
    same = launch::ReadDelay(TIniFile(f.settings)) == seconds;
  } catch (const std::exception&) {
    same = false;
  }
  if (!same)
    return Say(t.Undo(Failed(f.settings + " is not a file vornhale-setup can change: left as it was, edit it by hand")));
  t.Commit();  // whole: said so and ended normally, whatever signal waits
  if (delay_given) std::printf("%s: now after %d s\n", Printable(name).c_str(), seconds);
  ReportReadiness(f.settings, name, o);
  t.Report();
  return 0;
}

}  // namespace setup
