// list [--json]: a header, then each set-up's name, the wait the program
// will really make, its target (an adopted one: the application), its
// parameters and its state; then each one's last start. In a terminal the
// columns are aligned as it shows them; into a pipe or file they are
// separated by tabs, one row a line, for scripts that cut them; --json
// gives one object a set-up.
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/record/login_session.h"
#include "core/settings/LaunchSettings.h"
#include "setup/change/folder_trust.h"
#include "setup/model/entry_file.h"
#include "setup/model/input_rules.h"
#include "setup/commands/report.h"
#include "setup/model/readiness_options.h"
#include "setup/model/records_view.h"
#include "setup/model/setup_state.h"
#include "setup/commands/verbs.h"

namespace setup {
namespace {

using Json = nlohmann::ordered_json;

// An adopted set-up's application, by the entry it opens: its Name and
// command; empty when it is no adoption or the entry cannot be read.
struct Application {
  std::string name, command;
};
Application ApplicationOf(const SetupState& s) {
  Application a;
  EntryFile e;
  if (!s.adopted || !s.settings || !e.Read(s.target).ok()) return a;
  a.name = e.String("Name");
  a.command = e.String("Exec");
  if (a.command.empty() && e.String("Type") == "Link") a.command = e.String("URL");
  return a;
}

std::string TargetWords(const SetupState& s, const Application& app) {
  if (!s.settings) return "-";
  if (app.name.empty() && app.command.empty()) return Printable(s.target);
  return Printable(app.name.empty() ? app.command : app.command.empty() ? app.name : app.name + " (" + app.command + ")");
}

}  // namespace

int List(const Context& c, const Args& /*a*/) {
  const Paths& p = c.paths;
  if (p.Setups().empty() || p.Autostart().empty()) return Say(kFailed, HomeProblem(p).text);
  const bool terminal = isatty(STDOUT_FILENO) == 1;
  std::vector<std::vector<std::string>> table = {{"NAME", "WAIT", "TARGET", "PARAMETERS", "STATE"}};
  std::vector<std::vector<std::string>> last_starts = {{"NAME", "LAST START"}};
  std::vector<std::string> skipped;
  const std::vector<posix::Start> starts = AllStarts(p);
  const posix::LoginSession& now = posix::ThisLoginSession();
  for (const std::string& name : AllSetupNames(p, &skipped)) {
    const SetupState s = Inspect(p, name);
    const posix::Start* last = LatestOf(starts, name);  // from the record of starts
    const std::string then = s.settings ? ReadinessWords(s.files.settings, s.delay) : "";
    // A delay of 0 with conditions is no fixed wait, not "never".
    const std::string delay =
        !then.empty() && launch::IntervalMs(s.delay) == 0 ? std::string("0 s") : launch::RealWait(s.delay);
    const Application app = ApplicationOf(s);
    std::string last_words;
    if (last) {
      last_words = LastStartWords(*last);
      // A start of another log-in than this one is said to be; a run from
      // outside any (a terminal without a display) is none.
      if (!last->OfALogIn())
        last_words += " [from outside a graphical session]";
      else if (last->session != now.id || last->login_ms != now.login_ms)
        last_words += " [log-in of " + DateTime(last->login_ms) + ", not this one]";
    }
    if (c.options.json) {
      Json j;
      j["name"] = name;
      j["wait"] = s.settings ? Json(delay + then) : Json(nullptr);
      j["delay"] = s.settings ? Json(s.delay) : Json(nullptr);
      j["target"] = s.settings ? Json(s.target) : Json(nullptr);
      j["params"] = s.params;
      j["application"] = app.name.empty() && app.command.empty() ? Json(nullptr)
                                                                 : Json{{"name", app.name}, {"command", app.command}};
      j["adopted_from"] = s.adopted ? Json(s.files.adopted_file) : Json(nullptr);
      j["state"] = StateWords(s);
      j["starts_here"] = s.entry && !s.hidden && s.not_here.empty();
      j["last_start"] = last ? Json(last_words) : Json(nullptr);
      std::printf("%s\n", j.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
    } else {
      table.push_back({Printable(name), s.settings ? delay + then : "-", TargetWords(s, app), Printable(s.params),
                       Printable(StateWords(s))});
      if (last) last_starts.push_back({Printable(name), Printable(last_words)});
    }
    if (!CheckName(name).ok())
      Say(0, "\"" + name + "\" is not a name vornhale-setup makes today (an older version's?): "
             "vornhale-setup remove takes it");
  }
  if (!c.options.json) {
    auto print = [terminal](const std::vector<std::vector<std::string>>& rows) {
      if (terminal) {
        std::fputs(TableText(rows).c_str(), stdout);
        return;
      }
      for (const auto& row : rows) {
        std::string line;
        for (const std::string& cell : row) line += (line.empty() ? "" : "\t") + cell;
        std::printf("%s\n", line.c_str());
      }
    };
    print(table);
    // Below the table, for the set-ups that have run.
    if (last_starts.size() > 1) {
      std::printf("\n");
      print(last_starts);
    }
  }
  std::fflush(stdout);
  for (const std::string& name : skipped)
    Say(0, "skipped \"" + name + "\" in " + p.Setups() + " or " + p.Autostart() +
               ": not a set-up name, so not one of vornhale-setup's (left alone)");
  return 0;
}

}  // namespace setup
