// disable NAME / enable NAME: every entry that starts the set-up gets
// Hidden=true, which every runner honours, or loses every switch that
// keeps it off. One step per entry, each a replace in one rename.
#include <cstdio>

#include "setup/model/entry_file.h"
#include "setup/change/folder_trust.h"
#include "setup/model/input_rules.h"
#include "setup/commands/report.h"
#include "setup/change/safe_files.h"
#include "setup/model/setup_state.h"
#include "setup/change/transaction.h"
#include "setup/commands/verbs.h"
#include "setup/model/setup_names.h"

namespace setup {
namespace {

int SetHidden(const Context& c, const std::string& name, bool hidden) {
  const Paths& p = c.paths;
  if (!CheckName(name).ok()) return Say(kRefused, NoSetupCalled(c.paths, name));
  if (Status s = FoldersReady(p); !s.ok()) return Say(s);
  Transaction t(FilesOf(p, name));
  const SetupState before = Inspect(p, name);
  if (!before.folder && !before.entry && !before.adopted) return Say(kRefused, NoSetupCalled(c.paths, name));
  if (Status s = t.Begin(p, c.lock_wait_ms); !s.ok()) return Say(s);
  const SetupState s = Inspect(p, name);
  const std::vector<std::string> entries = StartEntries(s.files, s.look);
  if (entries.empty())
    return Say(kFailed, "the set-up \"" + name + "\" has no entry that starts it: " +
                            (s.adopted ? "adopt it again (vornhale-setup adopt " + name + ")"
                                       : "remove it and add it again"));
  for (const std::string& entry : entries) {
    std::string text;
    if (Status st = ReadFile(entry, text); !st.ok()) return Say(t.Undo(st));
    EntryFile f;
    if (Status st = f.Parse(text); !st.ok())
      return Say(t.Undo(Failed(entry + ": " + st.text + ": remove the set-up and add it again")));
    if (hidden) {
      f.SetValue("Hidden", "true");
    } else {
      f.Remove("Hidden");
      if (!f.Bool("X-GNOME-Autostart-enabled", true)) f.Remove("X-GNOME-Autostart-enabled");
    }
    if (f.Text() != text)
      if (Status st = t.Replace(entry, f.Text(), 0644); !st.ok()) return Say(t.Undo(st));
    // As a runner will read it now.
    EntryFile back;
    std::vector<std::string> off;
    if (back.Read(entry).ok()) off = OffSwitches(back);
    if (!hidden && !off.empty()) {
      std::string keys;
      for (const std::string& k : off) keys += (keys.empty() ? "" : ", ") + k;
      return Say(t.Undo(Failed(entry + " is still switched off (" + keys +
                               "): edit it by hand, or remove the set-up and add it again")));
    }
  }
  t.Commit();  // whole: said so and ended normally, whatever signal waits
  std::printf("%s: %s\n", Printable(name).c_str(), hidden ? "disabled" : "enabled");
  t.Report();
  return 0;
}

}  // namespace

int Disable(const Context& c, const Args& a) { return SetHidden(c, a[0], true); }
int Enable(const Context& c, const Args& a) { return SetHidden(c, a[0], false); }

}  // namespace setup
