#include "setup/model/session_judge.h"

#include <sys/stat.h>

#include <cstdlib>
#include <optional>


#include "base/text.h"
#include "platform/posix/library.h"

namespace setup {
namespace {

// Whether $XDG_CURRENT_DESKTOP names desktop (its list is colon-separated).
bool InDesktop(const std::string& desktop) {
  const char* current = std::getenv("XDG_CURRENT_DESKTOP");
  if (!current) return false;
  const std::string list = current;
  std::size_t at = 0;
  while (at <= list.size()) {
    const std::size_t end = std::min(list.find(':', at), list.size());
    if (text::SameNoCase(list.substr(at, end - at), desktop)) return true;
    at = end + 1;
  }
  return false;
}

bool XfceTrue(const std::string& value) {
  return text::SameNoCase(value, "true") || text::SameNoCase(value, "on") || text::SameNoCase(value, "yes");
}

// Whether a ';'-separated list names desktop (any case, as Xfce compares).
bool ListNames(const std::string& list, const std::string& desktop) {
  std::size_t at = 0;
  while (at < list.size()) {
    const std::size_t end = std::min(list.find(';', at), list.size());
    if (text::SameNoCase(list.substr(at, end - at), desktop)) return true;
    at = end + 1;
  }
  return false;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A GSettings boolean, as gnome-session reads "GSettings SCHEMA KEY";
// none when the schema or key is not installed.
std::optional<bool> GSettingsBool(const std::string& schema, const std::string& key) {
  const posix::Gio* g = posix::LoadGio();
  void* source = g ? g->settings_schema_source_get_default() : nullptr;
  if (!source) return std::nullopt;
  void* s = g->settings_schema_source_lookup(source, schema.c_str(), 1);
  if (!s) return std::nullopt;
  const bool has = g->settings_schema_has_key(s, key.c_str()) != 0;
  g->settings_schema_unref(s);
  if (!has) return std::nullopt;
  void* settings = g->settings_new(schema.c_str());
  const bool value = g->settings_get_boolean(settings, key.c_str()) != 0;
  g->object_unref(settings);
  return value;
}

// Why an AutostartCondition keeps the entry from starting in this
// session; "" when it holds or is not this session's to judge.
std::string ConditionRefusal(const std::string& condition, const std::string& config_home) {
  const std::string c = std::string(text::Trim(condition));
  const std::size_t space = c.find_first_of(" \t");
  const std::string word = c.substr(0, space);
  const std::string rest = space == std::string::npos ? "" : std::string(text::Trim(c.substr(space + 1)));
  const std::string shown = "AutostartCondition=" + c;
  if (text::SameNoCase(word, "if-exists") || text::SameNoCase(word, "unless-exists")) {
    if (rest.empty() || config_home.empty()) return {};
    const std::string path = rest[0] == '/' ? rest : config_home + "/" + rest;
    const bool exists = Exists(path);
    if (text::SameNoCase(word, "if-exists") && !exists) return "its " + shown + " does not hold (" + path + " is missing)";
    if (text::SameNoCase(word, "unless-exists") && exists) return "its " + shown + " does not hold (" + path + " exists)";
    return {};
  }
  if (text::SameNoCase(word, "GSettings")) {
    const std::size_t gap = rest.find_first_of(" \t");
    if (gap == std::string::npos) return {};
    const std::string schema = rest.substr(0, gap), key = std::string(text::Trim(rest.substr(gap + 1)));
    const std::optional<bool> on = GSettingsBool(schema, key);
    // gnome-session starts no entry whose setting is not installed; other
    // sessions do not read the condition.
    if (!on && InDesktop("GNOME")) return "its " + shown + " does not hold (no such setting is installed)";
    if (on && !*on) return "its " + shown + " does not hold (the setting is off)";
    return {};
  }
  // "GNOME3 if-session NAME" and "unless-session NAME": GNOME's sessions only.
  if (text::SameNoCase(word, "GNOME3") && InDesktop("GNOME")) {
    const std::size_t gap = rest.find_first_of(" \t");
    const std::string how = rest.substr(0, gap);
    const std::string session = gap == std::string::npos ? "" : std::string(text::Trim(rest.substr(gap + 1)));
    const char* mode = std::getenv("GNOME_SHELL_SESSION_MODE");
    const std::string current = mode && *mode ? mode : "gnome";
    if (how == "if-session" && session != current) return "its " + shown + " does not hold (this session is " + current + ")";
    if (how == "unless-session" && session == current) return "its " + shown + " does not hold (this session is " + current + ")";
  }
  return {};
}

}  // namespace

SessionVerdict JudgeAutostart(const EntryFile& e, const std::string& config_home) {
  SessionVerdict v;
  v.off = OffSwitches(e);
  // MATE's session reads its own switch, and only MATE's.
  if (InDesktop("MATE") && !e.Bool("X-MATE-Autostart-enabled", true))
    v.off.push_back("X-MATE-Autostart-enabled=" + e.Value("X-MATE-Autostart-enabled"));
  if (!v.off.empty()) return v;
  v.not_here = e.WhyNotInThisDesktop();
  // Xfce's session starts an entry whose OnlyShowIn leaves Xfce out once
  // its settings dialog switched it on there, never one NotShowIn names
  // Xfce in (xfce4-session's own reading: "true", "on" or "yes").
  if (!v.not_here.empty() && InDesktop("XFCE") && XfceTrue(e.String("X-XFCE-Autostart-Override")) &&
      !ListNames(e.String("NotShowIn"), "XFCE"))
    v.not_here.clear();
  if (!v.not_here.empty()) return v;
  const std::string try_exec = e.String("TryExec");
  if (!try_exec.empty()) {
    const posix::Gio* g = posix::LoadGio();
    char* found = g ? g->find_program_in_path(try_exec.c_str()) : nullptr;
    if (!found) {
      v.not_here = "the program its TryExec names, \"" + try_exec + "\", is not found";
      return v;
    }
    g->free(found);
  }
  for (const char* key : {"AutostartCondition", "X-GNOME-AutostartCondition"})
    if (e.Has(key)) {
      v.not_here = ConditionRefusal(e.String(key), config_home);
      if (!v.not_here.empty()) return v;
    }
  return v;
}

SessionVerdict JudgeAutostart(const std::vector<SessionVerdict>& each) {
  SessionVerdict all;
  for (const SessionVerdict& v : each) {
    if (v.Starts()) return v;
    if (all.off.empty()) all.off = v.off;
    if (all.not_here.empty()) all.not_here = v.not_here;
  }
  // Switched on somewhere but not for here: that is the reason it does not start.
  if (!all.not_here.empty()) all.off.clear();
  return all;
}

std::string VerdictWords(const SessionVerdict& v) {
  if (!v.off.empty()) return "the set-up is disabled (" + v.off[0] + ")";
  return v.not_here;
}

}  // namespace setup
