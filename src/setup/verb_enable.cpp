// disable NAME / enable NAME: the set-up's autostart entry gets
// Hidden=true, which every runner honours, or loses every switch that
// keeps it off.
#include <cstdio>

#include "setup/entry_file.h"
#include "setup/folder_trust.h"
#include "setup/input_rules.h"
#include "setup/report.h"
#include "setup/safe_files.h"
#include "setup/setup_state.h"
#include "setup/verbs.h"

namespace setup {
namespace {

int SetHidden(const Paths& p, const std::string& name, bool hidden) {
  if (!CheckName(name).empty()) return Say(kRefused, NoSetupNamed(name));
  if (std::string why = FoldersReady(p); !why.empty()) return Say(kFailed, why);
  // What a killed command left: its temporaries, a staging folder.
  ClearLeftoverTemps(p.Autostart());
  SweepStages(p.Setups());
  const SetupState s = Inspect(p, name);
  if (!s.folder && !s.entry) return Say(kRefused, NoSetupNamed(name));
  const std::string entry = p.EntryPath(name);
  if (!s.entry) return Say(kFailed, "the set-up \"" + name + "\" has no autostart entry: remove it and add it again");
  std::string text;
  if (!ReadFile(entry, text)) return Say(kFailed, Errno("cannot read", entry));
  EntryFile f;
  if (Status st = f.Parse(text); !st.ok()) return Say(kFailed, entry + ": " + st.text + ": remove the set-up and add it again");
  if (hidden) {
    f.SetValue("Hidden", "true");
  } else {
    f.Remove("Hidden");
    if (!f.Bool("X-GNOME-Autostart-enabled", true)) f.Remove("X-GNOME-Autostart-enabled");
  }
  HoldSignals hold;
  if (f.Text() != text && !ReplaceFile(entry, f.Text())) return Say(kFailed, Errno("cannot write", entry));
  // As a runner will read it now.
  EntryFile back;
  std::vector<std::string> off;
  if (back.Read(entry).ok()) off = OffSwitches(back);
  if (!hidden && !off.empty()) {
    std::string keys;
    for (const std::string& k : off) keys += (keys.empty() ? "" : ", ") + k;
    return Say(kFailed, entry + " is still switched off (" + keys + "): edit it by hand, or remove the set-up and add it again");
  }
  hold.Done();  // whole: said so and ended normally, whatever signal waits
  std::printf("%s: %s\n", Printable(name).c_str(), hidden ? "disabled" : "enabled");
  return 0;
}

}  // namespace

int Disable(const Context& c, const Args& a) { return SetHidden(c.paths, a[0], true); }
int Enable(const Context& c, const Args& a) { return SetHidden(c.paths, a[0], false); }

}  // namespace setup
