/*
 * Carries the readiness options from the command line into a set-up's settings file and back.
 * TakeReadinessOptions moves them out of the arguments into a ReadinessOptions, CheckReadiness
 * tests them merged with what the settings file holds, and WithReadiness writes them into the
 * settings text. WithReadiness makes no such checks of its own, so CheckReadiness has to come
 * first. ReportReadiness and ReadinessWords read the file again through launch::ReadReadiness, so
 * they tell the program's reading of it. In ReadinessOptions each flag says whether its value was
 * given, which is what Merged goes by.
 */
#include "setup/model/readiness_options.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include "core/settings/LaunchSettings.h"
#include "forms/IniFiles.h"
#include "forms/SysUtils.h"
#include "setup/model/input_rules.h"
#include "setup/commands/report.h"
#include "setup/model/readiness_report.h"

namespace setup {
namespace {

std::string Accepted() { return launch::AcceptedWords(", ") + " (comma-separated), or none"; }

// --when's value: the conditions, or none (0).
Status TakeWhen(const std::string& value, ReadinessOptions& o) {
  std::vector<plat::Condition> conditions;
  if (value != "none") {
    std::vector<launch::RejectedWord> rejected;
    conditions = launch::ParseConditions(value, &rejected);
    if (!rejected.empty() && rejected[0].why.empty())
      return Refused("unknown condition \"" + rejected[0].word + "\": --when takes " + Accepted());
    // (The program ignores such a word in a settings file; the command refuses it.)
    if (!rejected.empty())
      return Refused("--when \"" + rejected[0].word + "\" refused: " + rejected[0].why + "; nothing was changed");
    // Without this, a value that yields neither conditions nor rejected words would act as none
    // and drop the wait.
    if (conditions.empty()) return Refused("--when needs a condition: " + Accepted());
  }
  // Two --when join, each condition once; "none" means nothing else.
  if (o.when && conditions.empty() != o.conditions.empty())
    return Refused("--when none cannot be given with conditions: it drops the wait for them");
  // The flag tells --when none (set, conditions empty) from no --when at all (unset); Merged and
  // WithReadiness rely on the difference.
  o.when = true;
  for (const plat::Condition& c : conditions)
    if (std::find(o.conditions.begin(), o.conditions.end(), c) == o.conditions.end()) o.conditions.push_back(c);
  return Done();
}

Status TakeAtMost(const std::string& value, ReadinessOptions& o) {
  if (o.at_most) return Refused("--at-most is given twice: give it once, the most seconds from the start");
  // At most 8 digits keeps std::stol within a 32-bit long, so it cannot throw; a sign, a space or
  // an empty value becomes -1 and is refused.
  bool digits = !value.empty() && value.size() <= 8;
  for (char c : value) digits = digits && c >= '0' && c <= '9';
  const long seconds = digits ? std::stol(value) : -1;
  if (seconds < 0 || seconds > launch::kMaxDelay)
    return Refused("--at-most takes a whole number of seconds from 1 to " + std::to_string(launch::kMaxDelay) +
                   ", not \"" + value + "\"");
  if (seconds == 0)
    return Refused("--at-most 0 leaves no time to wait for the conditions: give the most seconds from the start "
                   "(at least the delay), or leave it out for the delay plus " +
                   std::to_string(launch::kMaxDelayMargin) + " s");
  o.at_most = true;
  o.at_most_seconds = static_cast<std::int32_t>(seconds);
  return Done();
}

Status TakeAtOnce(const std::string& value, ReadinessOptions& o) {
  if (o.at_once) return Refused("--at-once is given twice: give it once, the most starts in progress at once");
  bool digits = !value.empty() && value.size() <= 4;
  for (char c : value) digits = digits && c >= '0' && c <= '9';
  const long n = digits ? std::stol(value) : -1;
  if (n < 1 || n > launch::kMaxStartingLimit)
    return Refused("--at-once takes a whole number of starts from 1 to " + std::to_string(launch::kMaxStartingLimit) +
                   ", not \"" + value + "\"");
  o.at_once = true;
  o.at_once_count = static_cast<std::int32_t>(n);
  return Done();
}

bool HasTurn(const std::vector<plat::Condition>& conditions) {
  for (const plat::Condition& c : conditions)
    if (c.kind == plat::ConditionKind::Turn) return true;
  return false;
}

bool IsReadinessOption(const std::string& arg) { return arg == "--when" || arg == "--at-most" || arg == "--at-once"; }

}  // namespace

// On a refusal the options taken before it are already gone from a and stored in o, so the caller
// cannot carry on with either as if untouched.
Status TakeReadinessOptions(Args& a, std::size_t from, ReadinessPlace place, ReadinessOptions& o) {
  if (place == ReadinessPlace::kNone) return Done();
  for (std::size_t i = from; i < a.size();) {
    if (!IsReadinessOption(a[i])) {
      if (place == ReadinessPlace::kBeforeTarget) break;
      ++i;
      continue;
    }
    if (i + 1 >= a.size()) return Refused(a[i] + " needs a value");
    // The next word is the value whatever it looks like: --when --at-most hands "--at-most" to
    // TakeWhen.
    const Status s = a[i] == "--when"      ? TakeWhen(a[i + 1], o)
                     : a[i] == "--at-most" ? TakeAtMost(a[i + 1], o)
                                           : TakeAtOnce(a[i + 1], o);
    if (!s.ok()) return s;
    // The index stays put, as the erase brings the next word to it: from 1, NAME --when tray 5
    // becomes NAME 5 and i now points at 5.
    a.erase(a.begin() + static_cast<std::ptrdiff_t>(i), a.begin() + static_cast<std::ptrdiff_t>(i) + 2);
  }
  return Done();
}

// If reading throws a standard exception, what was filled in so far is returned. Rejected words
// are dropped without a complaint, and a ceiling or a queue bound is taken only along with the
// conditions it belongs to.
ReadinessOptions ReadinessOf(const std::string& settings_path) {
  ReadinessOptions o;
  try {
    const TIniFile ini(settings_path);
    std::vector<launch::RejectedWord> rejected;
    o.conditions = launch::ParseConditions(ini.ReadString(launch::kSection, launch::kWaitForKey, ""), &rejected);
    o.when = !o.conditions.empty();
    std::int32_t seconds = 0;
    const std::string raw = ini.ReadString(launch::kSection, launch::kMaxDelayKey, "");
    if (o.when && TryStrToInt(raw, seconds) && seconds > 0) {
      o.at_most = true;
      o.at_most_seconds = seconds;
    }
    std::int32_t n = 0;
    const std::string at_once = ini.ReadString(launch::kSection, launch::kMaxStartingKey, "");
    if (HasTurn(o.conditions) && TryStrToInt(at_once, n) && n >= 1 && n <= launch::kMaxStartingLimit) {
      o.at_once = true;
      o.at_once_count = n;
    }
  } catch (const std::exception&) {
  }
  return o;
}

ReadinessOptions Merged(const ReadinessOptions& o, const ReadinessOptions& kept) {
  ReadinessOptions m = o;
  // The conditions are settled first, as both tests below look at the merged list. With --when
  // network over a kept "tray,turn", ceiling 60 and queue bound 2, the result is network with
  // ceiling 60 and no queue bound.
  if (!o.when) {
    m.when = kept.when;
    m.conditions = kept.conditions;
  }
  // A ceiling belongs to the conditions it bounds: none once they are dropped.
  if (!o.at_most && !m.conditions.empty()) {
    m.at_most = kept.at_most;
    m.at_most_seconds = kept.at_most_seconds;
  }
  // The queue's bound, likewise, belongs to turn.
  if (!o.at_once && HasTurn(m.conditions)) {
    m.at_once = kept.at_once;
    m.at_once_count = kept.at_once_count;
  }
  return m;
}

Status CheckReadiness(const ReadinessOptions& o, std::int32_t delay, const std::string& existing) {
  if (o.when && launch::ConditionList(o.conditions, ",").size() >= launch::kMaxValueChars)
    return Refused("--when is longer than a settings value holds (" + std::to_string(launch::kMaxValueChars) +
                   " characters): the program would read it cut short");
  const ReadinessOptions now = Merged(o, existing.empty() ? ReadinessOptions() : ReadinessOf(existing));
  if (launch::IntervalMs(delay) == 0 && now.conditions.empty())
    return Refused(std::string(o.when ? "--when none" : "no --when") +
                   " with a delay of 0 would wait for ever: 0 waits for the conditions alone, so give SECONDS "
                   "from " + std::to_string(launch::kMinDelay) + " too, or conditions with --when");
  // The typed options are asked here, not the merged ones, so a ceiling that is merely kept in the
  // file is not refused.
  if (o.at_most && now.conditions.empty())
    return Refused("--at-most bounds the wait for conditions, and this set-up waits for none: give --when too");
  if (o.at_once && !HasTurn(now.conditions))
    return Refused("--at-once bounds the start-up queue, and this set-up does not wait for its turn: give --when turn too");
  // 64-bit arithmetic, since a ceiling in milliseconds could overflow 32 bits. Equal is enough: a
  // ceiling of 30 s gives 30000 and passes against an interval of 30000 ms, but not against 45000.
  if (now.conditions.empty() || !now.at_most || static_cast<std::int64_t>(now.at_most_seconds) * 1000 >=
                                             static_cast<std::int64_t>(launch::IntervalMs(delay)))
    return Done();
  const std::string bound = std::to_string(delay) + " s";
  // The answer depends on where the ceiling came from: one given now is too low itself, while a
  // kept one clashes with the delay being set.
  if (o.at_most)
    return Refused("--at-most " + std::to_string(o.at_most_seconds) + " is below the delay of " + bound +
                   ": it counts from the start, so it is at least the delay (or leave it out for the delay plus " +
                   std::to_string(launch::kMaxDelayMargin) + " s)");
  return Refused("the set-up opens at most " + std::to_string(now.at_most_seconds) +
                 " s after the start (its --at-most), below the delay of " + bound +
                 ": give --at-most too (at least " + bound + "), or --when none");
}

std::string WithReadiness(const std::string& text, const ReadinessOptions& o) {
  // --when none passes null for all three keys, the ceiling and queue bound going with the
  // conditions as in Merged, and returns before at_once or at_most can be written.
  if (o.when && o.conditions.empty())
    return launch::WithValue(
        launch::WithValue(launch::WithValue(text, launch::kWaitForKey, nullptr), launch::kMaxDelayKey, nullptr),
        launch::kMaxStartingKey, nullptr);
  std::string out = text;
  if (o.when) {
    const std::string words = launch::ConditionList(o.conditions, ",");
    out = launch::WithValue(out, launch::kWaitForKey, &words);
    // Only new conditions without turn touch the queue bound here; with turn, the line in the text
    // stays unless --at-once replaces it below.
    if (!HasTurn(o.conditions)) out = launch::WithValue(out, launch::kMaxStartingKey, nullptr);
  }
  if (o.at_once) {
    const std::string n = std::to_string(o.at_once_count);
    out = launch::WithValue(out, launch::kMaxStartingKey, &n);
  }
  // Without --at-most the text's own ceiling line is left alone, matching what Merged keeps for
  // the check.
  if (o.at_most) {
    const std::string seconds = std::to_string(o.at_most_seconds);
    out = launch::WithValue(out, launch::kMaxDelayKey, &seconds);
  }
  return out;
}

void ReportReadiness(const std::string& settings_path, const std::string& name, const ReadinessOptions& o) {
  if (!o.when && !o.at_most && !o.at_once) return;
  // What the program will read.
  std::vector<std::string> complaints;
  launch::Readiness r;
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
  // Known now, not at the next log-in: a desktop whose tray will not come.
  const plat::Condition tray{plat::ConditionKind::Tray, ""};
  if (std::find(r.conditions.begin(), r.conditions.end(), tray) != r.conditions.end()) {
    // Flushed first because TraylessNow may wait on the display, and its time limit can end the
    // process with these lines still in the buffer.
    std::fflush(stdout);
    if (const std::string desktop = TraylessNow(); !desktop.empty())
      Say(0, "this session has no tray (no X tray, no status-notifier host) and " + desktop +
                 " shows none without an extension: " + name + " will open only at its ceiling (" +
                 std::to_string(r.max_delay) + " s) unless a tray appears");
  }
}

// Takes the delay from the caller, where ReportReadiness reads it from the file. Complaints are
// collected but not shown, and a standard exception while reading gives the same "" as a file
// without conditions.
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
