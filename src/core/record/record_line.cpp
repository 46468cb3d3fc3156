/*
 * Turns a RecordLine into one line of JSON and back, and cuts such a line into pieces around its
 * outcome and reason. ToJson picks the keys by the line's kind and writes an empty field as null;
 * FromJson ignores the kind and looks for every key, taking null, a missing key or a value of the
 * wrong type alike as an empty field. The order ToJson writes keys in matters: FromJson finds a
 * line inside a damaged one by its leading "run", and SplitAtOutcome needs "outcome" ahead of
 * "reason".
 */
#include "core/record/record_line.h"

#include <nlohmann/json.hpp>

#include "core/record/record_store.h"

namespace posix {
namespace {

using Json = nlohmann::ordered_json;  // waited keeps the order conditions held in

// Never more than a line of ours can hold (kMaxLine), nor nested deeper
// than ours are (an object in an object): a line of garbage, a megabyte of
// nested arrays, is skipped before it costs a parse tree.
constexpr int kMaxDepth = 2;

bool Bounded(const std::string& text, Json& j) {
  if (text.size() >= kMaxLine) return false;
  bool too_deep = false;
  // The outermost object starts at depth 0 and "waited" or "wait_for" at 1, so a container inside
  // either, at 2, is refused. From then on the callback answers false to everything, and the
  // parser keeps no more values.
  const Json::parser_callback_t depth = [&too_deep](int d, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) && d >= kMaxDepth)
      too_deep = true;
    return !too_deep;
  };
  // With exceptions off, malformed text gives a discarded value instead of a throw.
  j = Json::parse(text, depth, false);
  return !too_deep && !j.is_discarded() && j.is_object();
}

template <class T>
Json Or(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

std::optional<double> Time(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<std::string> Text(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Takes any JSON number, so a fraction is cut: 12.7 reads as 12.
template <class T>
std::optional<T> Integer(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return std::nullopt;
  return it->get<T>();
}

// No indent keeps the record on one line. Bytes that are not UTF-8 become the replacement
// character; the default handler would throw on them.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

std::string ToJson(const RecordLine& l) {
  const bool launch = l.kind == kLaunchLine, target = l.kind == kTargetLine;
  Json j;
  j["run"] = l.run;
  j["kind"] = l.kind;
  j["setup"] = l.setup;
  j["session"] = Or(l.session);
  j["login"] = Or(l.login);
  if (launch || l.kind == kShownLine) j["graphical"] = Or(l.graphical);
  if (l.kind == kShownLine) {
    j["started"] = Or(l.started);
    j["shown"] = Or(l.shown);
    j["no_splash"] = Or(l.no_splash);
    j["delay"] = Or(l.delay);
    // An unset wait_for is written as [], so it reads back as an empty list, not as unset.
    j["wait_for"] = l.wait_for ? Json(*l.wait_for) : Json::array();
    j["ceiling"] = Or(l.ceiling);
    j["launcher"] = Or(l.launcher);
    j["boot"] = Or(l.boot);
    return Dump(j);
  }
  if (l.kind == kHeldLine) {
    Json waited = Json::object();
    for (const auto& [condition, at] : l.waited) waited[condition] = Or(at);
    j["waited"] = waited;
    return Dump(j);
  }
  if (launch) {
    j["started"] = Or(l.started);
    j["shown"] = Or(l.shown);
    j["no_splash"] = Or(l.no_splash);
    j["delay_over"] = Or(l.delay_over);
    Json waited = Json::object();
    for (const auto& [condition, at] : l.waited) waited[condition] = Or(at);
    j["waited"] = waited;
    j["opened"] = Or(l.opened);
    j["verdict"] = Or(l.verdict);
  }
  j["pid"] = Or(l.pid);
  if (launch) j["launcher"] = Or(l.launcher);
  j["window"] = Or(l.window);
  if (!launch) {
    j["seen"] = Or(l.seen);
    j["seen_as"] = Or(l.seen_as);
    if (l.tray_icon) {
      j["tray_icon"] = Or(l.tray_icon);
      j["tray_kind"] = Or(l.tray_kind);
    }
  }
  // turn_freed_by decides for both: a turn_freed without it is not written.
  if (!launch && l.turn_freed_by) {
    j["turn_freed"] = Or(l.turn_freed);
    j["turn_freed_by"] = Or(l.turn_freed_by);
  }
  if (target) {
    j["ended"] = Or(l.ended);
    j["watched_until"] = Or(l.watched_until);
  }
  if (launch || target) {
    j["cpu_ms"] = Or(l.cpu_ms);
    j["io_kb"] = Or(l.io_kb);
    j["impact"] = Or(l.impact);
  }
  if (launch) {
    j["outcome"] = Or(l.outcome);
    j["reason"] = Or(l.reason);
  }
  return Dump(j);
}

bool FromJson(const std::string& text, RecordLine& l) {
  Json j;
  if (!Bounded(text, j)) {
    // A write cut short by a full disk ran into the line that follows it:
    // that line, from where it begins.
    const std::size_t next = text.rfind("{\"run\":");
    // In {"run":"a","ki{"run":"b",...} the last match starts the whole second line. A match at 0
    // is the text that has just failed. Quotes inside a string are escaped, so a value cannot
    // match.
    if (next == std::string::npos || next == 0) return false;
    if (!Bounded(text.substr(next), j)) return false;
  }
  // Up to here a failure leaves l as it was; a line without a run clears it and returns false.
  l = RecordLine();
  l.run = Text(j, "run").value_or("");
  if (l.run.empty()) return false;
  l.kind = Text(j, "kind").value_or("");
  l.setup = Text(j, "setup").value_or("");
  l.session = Text(j, "session");
  l.login = Text(j, "login");
  l.started = Time(j, "started");
  l.shown = Time(j, "shown");
  l.no_splash = Text(j, "no_splash");
  l.seen = Time(j, "seen");
  l.seen_as = Text(j, "seen_as");
  l.tray_icon = Time(j, "tray_icon");
  l.tray_kind = Text(j, "tray_kind");
  l.delay_over = Time(j, "delay_over");
  if (auto it = j.find("waited"); it != j.end() && it->is_object())
    for (auto w = it->begin(); w != it->end(); ++w)
      l.waited.emplace_back(w.key(), w->is_number() ? std::optional<double>(w->get<double>()) : std::nullopt);
  l.opened = Time(j, "opened");
  l.pid = Integer<long>(j, "pid");
  l.launcher = Integer<long>(j, "launcher");
  l.boot = Text(j, "boot");
  l.window = Time(j, "window");
  l.ended = Time(j, "ended");
  l.watched_until = Time(j, "watched_until");
  l.cpu_ms = Integer<std::int64_t>(j, "cpu_ms");
  l.io_kb = Integer<std::int64_t>(j, "io_kb");
  l.impact = Text(j, "impact");
  l.turn_freed = Time(j, "turn_freed");
  l.turn_freed_by = Text(j, "turn_freed_by");
  l.outcome = Text(j, "outcome");
  l.reason = Text(j, "reason");
  if (auto it = j.find("graphical"); it != j.end() && it->is_boolean()) l.graphical = it->get<bool>();
  l.delay = Time(j, "delay");
  l.ceiling = Time(j, "ceiling");
  l.verdict = Time(j, "verdict");
  if (auto it = j.find("wait_for"); it != j.end() && it->is_array()) {
    l.wait_for.emplace();
    for (const Json& w : *it)
      if (w.is_string()) l.wait_for->push_back(w.get<std::string>());
  }
  return true;
}

// Works for a launch line; other kinds carry no outcome, so the marks are not found and all parts
// come back empty.
LineParts SplitAtOutcome(RecordLine line) {
  // Marks no JSON text holds unescaped, replaced by the cut.
  line.outcome = "\x01";
  line.reason = "\x02";
  const std::string text = ToJson(line);
  const std::size_t o = text.find("\\u0001"), r = text.find("\\u0002");
  if (o == std::string::npos || r == std::string::npos || r < o) return {};
  // Each mark is dumped as six characters, hence the 6. The quotes stay in the parts: the first
  // ends in "outcome":" and the second is ","reason":", so what is put between them must already
  // be escaped for JSON.
  return {text.substr(0, o), text.substr(o + 6, r - o - 6), text.substr(r + 6)};
}

}  // namespace posix
