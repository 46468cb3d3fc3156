// log [NAME] [--json]: the record of starts, newest first: a table, or the
// stored lines themselves.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/record/record_store.h"
#include "setup/model/records_view.h"
#include "setup/commands/report.h"
#include "setup/commands/verbs.h"
#include "setup/model/setup_names.h"

namespace setup {

namespace {

// Prints rows as columns two blanks apart, as a terminal shows them (a
// wide character takes two); the last column is not padded.
void PrintTable(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> width;
  for (const auto& row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (width.size() <= i) width.push_back(0);
      width[i] = std::max(width[i], Columns(row[i]));
    }
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += i + 1 < row.size() ? PadTo(row[i], width[i] + 2) : row[i];
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::printf("%s\n", line.c_str());
  }
}

}  // namespace

int Log(const Context& c, const Args& a) {
  const bool json = c.options.json;
  const std::string name = a.empty() ? std::string() : a[0];
  if (c.paths.Records().empty()) return Say(kFailed, "no record of starts: neither XDG_STATE_HOME nor HOME is set");
  std::string refused;
  std::vector<posix::Start> starts = AllStarts(c.paths, &refused);
  if (!refused.empty()) return Say(kFailed, "the record of starts is not read: " + refused);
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
    std::printf("No starts recorded%s yet.\n", name.empty() ? "" : (" for " + Printable(name)).c_str());
    return 0;
  }
  std::vector<std::vector<std::string>> rows = {{"SET-UP", "STARTED", "WAITED", "OUTCOME", "READY", "IMPACT", "WHY"}};
  for (const posix::Start& s : starts) {
    std::string impact = s.impact.empty() ? (s.observed || !s.pid ? "-" : "not measured") : s.impact;
    if (s.cpu_ms) impact += " (" + std::to_string(*s.cpu_ms) + " ms, " + std::to_string(s.io_kb ? *s.io_kb : 0) + " KB)";
    std::string why = s.outcome == "opened" ? "" : Shown(s.reason);
    if (!s.no_splash.empty()) why += (why.empty() ? "" : "; ") + std::string("no splash: ") + Shown(s.no_splash);
    rows.push_back({Shown(s.setup), DateTime(s.StartedMs()), WaitedWords(s), s.outcome.empty() ? "-" : s.outcome,
                    ReadyWords(s), impact, why});
  }
  PrintTable(rows);
  std::printf("READY: the target's first window or tray icon (or its end), in seconds after log-in.\n");
  return 0;
}

}  // namespace setup
