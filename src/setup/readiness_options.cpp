/*
 * Takes --when and --at-most from the command line into ReadinessOptions, puts them into a
 * settings text, and describes the outcome. WithReadiness only returns changed text;
 * ReportReadiness and ReadinessWords read the settings file itself, so the text must have been
 * saved before they can tell of it.
 */
#include "setup/readiness_options.h"

#include <cstdio>
#include <vector>

#include "LaunchSettings.h"
#include "forms/IniFiles.h"
#include "setup/input_rules.h"
#include "setup/report.h"
#include "setup/safe_files.h"
#include "setup/setup_paths.h"

namespace setup {
namespace {

std::string Accepted() { return launch::AcceptedWords(", ") + " (comma-separated), or none"; }

}  // namespace

std::string TakeReadinessOptions(Args& a, std::size_t from, ReadinessOptions& o) {
  // Stops at the first word that is neither option. Each pair is erased once taken, which brings
  // the next word to the same index, so from never moves. A repeated option replaces the earlier
  // one.
  while (from < a.size() && (a[from] == "--when" || a[from] == "--at-most")) {
    if (from + 1 >= a.size()) return a[from] + " needs a value";
    const std::string value = a[from + 1];
    if (a[from] == "--when") {
      o.when = true;
      // "none" leaves when true with no conditions, which WithReadiness tells apart from --when
      // not given.
      o.conditions.clear();
      if (value != "none") {
        std::vector<launch::RejectedWord> rejected;
        o.conditions = launch::ParseConditions(value, &rejected);
        // An empty why marks a word that is not known at all; otherwise RejectedText explains it.
        // Only the first rejected word is reported.
        if (!rejected.empty() && rejected[0].why.empty())
          return "unknown condition \"" + rejected[0].word + "\": --when takes " + Accepted();
        if (!rejected.empty()) return "--when: " + launch::RejectedText(rejected[0]);
        // A value that yields no condition and no rejected word would otherwise pass for "none".
        if (o.conditions.empty()) return "--when needs a condition: " + Accepted();
      }
    } else {
      o.at_most = true;
      if (std::string why = ParseSeconds(value, o.at_most_seconds); !why.empty()) return "--at-most: " + why;
    }
    a.erase(a.begin() + static_cast<std::ptrdiff_t>(from), a.begin() + static_cast<std::ptrdiff_t>(from) + 2);
  }
  return "";
}

std::string WithReadiness(const std::string& text, const ReadinessOptions& o) {
  // "none" returns here, so an --at-most given with it is not written.
  if (o.when && o.conditions.empty())
    return launch::WithValue(launch::WithValue(text, launch::kWaitForKey, nullptr), launch::kMaxDelayKey, nullptr);
  std::string out = text;
  // Each key is touched only when its option was given; the other keeps what the text already has.
  if (o.when) {
    const std::string words = launch::ConditionList(o.conditions, ",");
    out = launch::WithValue(out, launch::kWaitForKey, &words);
  }
  if (o.at_most) {
    const std::string seconds = std::to_string(o.at_most_seconds);
    out = launch::WithValue(out, launch::kMaxDelayKey, &seconds);
  }
  return out;
}

void ReportReadiness(const std::string& settings_path, const std::string& name, const ReadinessOptions& o) {
  if (!o.when && !o.at_most) return;
  // What the program will read: a ceiling below the delay is its default.
  std::vector<std::string> complaints;
  launch::Readiness r;
  // Reading can throw; the error is printed and the caller carries on, as this only reports.
  try {
    const TIniFile settings(settings_path);
    r = launch::ReadReadiness(settings, launch::ReadDelay(settings), complaints);
  } catch (const std::exception& e) {
    Say(0, e.what());
    return;
  }
  for (const std::string& c : complaints) Say(0, c);
  if (!r.conditions.empty())
    std::printf("%s: then waits for %s, at most %lld s from the start\n", Printable(name).c_str(),
                launch::ConditionList(r.conditions, ", ").c_str(), static_cast<long long>(r.max_delay));
  else
    std::printf("%s: waits for nothing after the delay\n", Printable(name).c_str());
}

// A fragment to follow the delay in a sentence: two conditions A and B with a ceiling of 60 give
// ", then A,B (at most 60 s)". An unreadable file gives "" just as no conditions do, and
// complaints are dropped.
std::string ReadinessWords(const std::string& settings_path, std::int32_t delay) {
  std::vector<std::string> complaints;
  try {
    const launch::Readiness r = launch::ReadReadiness(TIniFile(settings_path), delay, complaints);
    if (r.conditions.empty()) return "";
    return ", then " + launch::ConditionList(r.conditions, ",") + " (at most " + std::to_string(r.max_delay) + " s)";
  } catch (const std::exception&) {
    return "";
  }
}

}  // namespace setup
