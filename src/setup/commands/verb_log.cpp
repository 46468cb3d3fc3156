// log [NAME] [--json]: the record of starts, newest first: a table, or the
// stored lines themselves.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/record/login_session.h"
#include "core/record/record_store.h"
#include "setup/model/records_view.h"
#include "setup/commands/report.h"
#include "setup/commands/verbs.h"
#include "setup/model/setup_names.h"

namespace setup {

int Log(const Context& c, const Args& a) {
  const bool json = c.options.json;
  const std::string name = a.empty() ? std::string() : a[0];
  if (c.paths.Records().empty()) return Say(kFailed, "no record of starts: neither XDG_STATE_HOME nor HOME is set");
  std::string refused;
  std::vector<posix::Start> starts = AllStarts(c.paths, &refused);
  if (!refused.empty()) return Say(kFailed, "the record of starts is not read: " + refused);
  if (!c.options.at.empty()) {
    // One log-in's starts only.
    std::string why;
    const std::vector<posix::LogIn> logins = posix::LogIns(starts);
    const posix::LogIn* l = PickLogIn(logins, c.options.at, why);
    if (!l) return Say(kRefused, why);
    starts = l->starts;
  }
  // Newest first.
  std::reverse(starts.begin(), starts.end());
  if (!name.empty())
    starts.erase(std::remove_if(starts.begin(), starts.end(), [&](const posix::Start& s) { return s.setup != name; }),
                 starts.end());
  // A name that is no set-up and has no start: a slip, said as such.
  if (!name.empty() && starts.empty() && LookUpSetup(c.paths, name).name.empty())
    return Say(kFailed, NoSetupCalled(c.paths, name) + ", and no start of one is recorded");
  if (json) {
    for (const posix::Start& s : starts)
      for (const std::string& line : s.lines) std::printf("%s\n", line.c_str());
    return 0;
  }
  if (starts.empty()) {
    std::printf("No starts recorded%s%s\n", name.empty() ? "" : (" for " + Printable(name)).c_str(),
                c.options.at.empty() ? " yet." : " in that log-in (timeline --list).");
    return 0;
  }
  std::vector<std::vector<std::string>> rows = {{"SET-UP", "STARTED", "WAITED", "OUTCOME", "READY", "IMPACT", "WHY"}};
  for (const posix::Start& s : starts) {
    std::string impact = !s.impact.empty()        ? s.impact
                         : Measuring(s)              ? "measuring"
                         : s.observed || !s.pid      ? "-"
                                                     : "not measured";
    if (s.cpu_ms) impact += " (" + std::to_string(*s.cpu_ms) + " ms, " + std::to_string(s.io_kb ? *s.io_kb : 0) + " KB)";
    const Progress progress = ProgressOf(s);
    const std::string outcome = progress == Progress::kWaiting ? "waiting"
                                : progress == Progress::kLost  ? "killed"
                                : s.outcome.empty()            ? "-"
                                                               : s.outcome;
    std::string why = progress == Progress::kWaiting ? WaitingWords(s, posix::WallClockMs())
                      : progress == Progress::kLost  ? "ended before it wrote its end (killed)"
                      : s.outcome == "opened"        ? ""
                                                     : s.reason;
    if (!s.no_splash.empty()) why += (why.empty() ? "" : "; ") + std::string("no splash: ") + s.no_splash;
    rows.push_back({Shown(s.setup), DateTime(s.StartedMs()), WaitedWords(s), outcome, ReadyWords(s), impact,
                    Shown(why)});
  }
  std::fputs(TableText(rows).c_str(), stdout);
  std::printf("READY: the target's first window or tray icon (or its end), in seconds after log-in.\n");
  return 0;
}

}  // namespace setup
