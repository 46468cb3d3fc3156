// list: a header, then each set-up's name, the wait the program will really
// make, its target, its parameters and its state.
#include <cstdio>
#include <vector>

#include "core/settings/LaunchSettings.h"
#include "setup/change/folder_trust.h"
#include "setup/model/input_rules.h"
#include "setup/commands/report.h"
#include "setup/model/readiness_options.h"
#include "setup/model/records_view.h"
#include "setup/model/setup_state.h"
#include "setup/commands/verbs.h"

namespace setup {

int List(const Context& c, const Args& /*a*/) {
  const Paths& p = c.paths;
  if (p.Setups().empty() || p.Autostart().empty()) return Say(kFailed, HomeProblem(p).text);
  // One row per set-up, its columns in this order (a new one joins both).
  auto row = [](const std::vector<std::string>& columns) {
    std::string line;
    for (const std::string& c : columns) line += (line.empty() ? "" : "\t") + c;
    std::printf("%s\n", line.c_str());
  };
  row({"NAME", "WAIT", "TARGET", "PARAMETERS", "STATE"});
  std::vector<std::string> skipped;
  const std::vector<posix::Start> starts = AllStarts(p);
  std::string last_starts;
  for (const std::string& name : AllSetupNames(p, &skipped)) {
    const SetupState s = Inspect(p, name);
    const posix::Start* last = LatestOf(starts, name);  // from the record of starts
    const std::string then = s.settings ? ReadinessWords(s.files.settings, s.delay) : "";
    // A delay of 0 with conditions is no fixed wait, not "never".
    const std::string delay =
        !then.empty() && launch::IntervalMs(s.delay) == 0 ? std::string("0 s") : launch::RealWait(s.delay);
    row({Printable(name),
         s.settings ? delay + then : "-",
         s.settings ? Printable(s.target) : "-",
         Printable(s.params),
         Printable(StateWords(s))});
    if (last) last_starts += Printable(name) + "\t" + Printable(LastStartWords(*last)) + "\n";
    if (!CheckName(name).ok())
      Say(0, "\"" + name + "\" is not a name vornhale-setup makes today (an older version's?): "
             "vornhale-setup remove takes it");
  }
  // Below the table, for the set-ups that have run.
  if (!last_starts.empty()) std::printf("\nNAME\tLAST START\n%s", last_starts.c_str());
  std::fflush(stdout);
  for (const std::string& name : skipped)
    Say(0, "skipped \"" + name + "\" in " + p.Setups() + " or " + p.Autostart() +
               ": not a set-up name, so not one of vornhale-setup's (left alone)");
  return 0;
}

}  // namespace setup
