// disable NAME / enable NAME: the set-up's autostart entry gets
// Hidden=true, which every runner honours, or loses it.
#include <cstdio>

#include "setup/autostart_entry.h"
#include "setup/folder_trust.h"
#include "setup/input_rules.h"
#include "setup/report.h"
#include "setup/safe_files.h"
#include "setup/setup_paths.h"
#include "setup/setup_state.h"
#include "setup/verbs.h"

namespace setup {
namespace {

int SetHidden(const std::string& name, bool hidden) {
  if (!CheckName(name).empty()) return Say(kRefused, NoSetupNamed(name));
  if (std::string why = FoldersReady(); !why.empty()) return Say(kFailed, why);
  const SetupState s = Inspect(name);
  if (!s.folder && !s.entry) return Say(kRefused, NoSetupNamed(name));
  const std::string entry = EntryPath(name);
  if (!s.entry) return Say(kFailed, "the set-up \"" + name + "\" has no autostart entry: remove it and add it again");
  std::string text;
  if (!ReadFile(entry, text)) return Say(kFailed, Errno("cannot read", entry));
  const char* now = hidden ? "disabled" : "enabled";
  HoldSignals hold;
  if (IsHidden(text) != hidden && !ReplaceFile(entry, WithHidden(text, hidden)))
    return Say(kFailed, Errno("cannot write", entry));
  hold.Done();  // whole: said so and ended normally, whatever signal waits
  std::printf("%s: %s\n", name.c_str(), now);
  return 0;
}

}  // namespace

int Disable(const Args& a) { return SetHidden(a[0], true); }
int Enable(const Args& a) { return SetHidden(a[0], false); }

}  // namespace setup
