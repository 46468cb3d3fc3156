#include "setup/model/chains.h"

#include <algorithm>
#include <map>

#include "core/conditions/LaunchConditions.h"
#include "core/settings/LaunchSettings.h"
#include "base/text.h"
#include "forms/IniFiles.h"
#include "setup/model/setup_state.h"

namespace setup {
namespace {

std::vector<std::string> AfterNames(const std::vector<plat::Condition>& conditions) {
  std::vector<std::string> names;
  for (const plat::Condition& c : conditions)
    if (c.kind == plat::ConditionKind::After) names.push_back(c.name);
  return names;
}

// What a set-up's settings say it waits for; none when they cannot be read.
std::vector<std::string> WaitsOf(const Paths& p, const std::string& name) {
  try {
    std::vector<launch::RejectedWord> rejected;
    const TIniFile ini(FilesOf(p, name).settings);
    return AfterNames(launch::ParseConditions(ini.ReadString(launch::kSection, launch::kWaitForKey, ""), &rejected));
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

std::string Nearest(const std::string& word, const std::vector<std::string>& names) {
  std::string best;
  std::size_t best_distance = 3;
  for (const std::string& n : names) {
    const std::size_t d = text::SameNoCase(n, word) ? 0 : text::EditsNoCase(n, word);
    if (d < best_distance) {
      best = n;
      best_distance = d;
    }
  }
  return best;
}

std::vector<std::string> WaitingFor(const Paths& p, const std::string& name) {
  std::vector<std::string> waiting;
  for (const std::string& n : AllSetupNames(p)) {
    if (n == name) continue;
    const std::vector<std::string> waits = WaitsOf(p, n);
    if (std::find(waits.begin(), waits.end(), name) != waits.end()) waiting.push_back(n);
  }
  return waiting;
}

std::vector<std::string> MissingAfters(const Paths& p, const std::vector<plat::Condition>& conditions) {
  const std::vector<std::string> names = AllSetupNames(p);
  std::vector<std::string> missing;
  for (const std::string& w : AfterNames(conditions))
    if (std::find(names.begin(), names.end(), w) == names.end()) missing.push_back(w);
  return missing;
}

std::string ChainName(bool adopt, const std::vector<std::string>& args) {
  if (args.empty()) return "";
  std::string name = args[0];
  if (!adopt) return name;
  name = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
  if (text::EndsWithNoCase(name, ".desktop")) name.resize(name.size() - 8);
  return name;
}

std::string ChainFault(const Paths& p, const std::string& name, const std::vector<plat::Condition>& conditions) {
  const std::vector<std::string> waits = AfterNames(conditions);
  if (waits.empty()) return "";
  const std::vector<std::string> names = AllSetupNames(p);
  for (const std::string& w : waits) {
    if (w == name) return "\"" + name + "\" cannot wait for itself (after:" + w + ")";
    if (std::find(names.begin(), names.end(), w) != names.end()) continue;
    const std::string near = Nearest(w, names);
    return "there is no set-up named \"" + w + "\" to wait for (after:" + w + ")" +
           (near.empty() ? "" : "; did you mean \"" + near + "\"?");
  }
  // Whom each set-up waits for, with name's new conditions in place of its own.
  std::map<std::string, std::vector<std::string>> graph;
  for (const std::string& n : names) graph[n] = n == name ? waits : WaitsOf(p, n);
  graph[name] = waits;
  // The first way back to name, followed from each set-up it would wait for.
  std::map<std::string, std::string> came_from;
  std::vector<std::string> todo = waits;
  for (const std::string& w : waits) came_from.emplace(w, name);
  while (!todo.empty()) {
    const std::string at = todo.back();
    todo.pop_back();
    for (const std::string& next : graph[at]) {
      if (next == name) {
        std::string chain = name;
        for (std::string step = at; step != name; step = came_from[step]) chain = step + ", which waits for " + chain;
        return "\"" + name + "\" would wait for itself: it waits for " + chain;
      }
      if (came_from.emplace(next, at).second) todo.push_back(next);
    }
  }
  return "";
}

}  // namespace setup
