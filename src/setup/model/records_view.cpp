#include "setup/model/records_view.h"

#include <cstdio>
#include <ctime>
#include <cwchar>
#include <utility>

#include "base/utf8.h"
#include "core/record/login_session.h"
#include "core/record/record_store.h"
#include "setup/commands/report.h"
#include "setup/model/unicode.h"

namespace setup {

std::vector<posix::Start> AllStarts(const Paths& p, std::string* refused) {
  const std::string folder = p.Records();
  return folder.empty() ? std::vector<posix::Start>() : posix::ReadStarts(folder, refused);
}

namespace {

std::string Format(std::optional<std::int64_t> ms, const char* format) {
  if (!ms) return "-";
  const time_t seconds = static_cast<time_t>(*ms / 1000);
  struct tm local;
  char out[40];
  if (!localtime_r(&seconds, &local) || !std::strftime(out, sizeof out, format, &local)) return "-";
  return out;
}

}  // namespace

std::string ClockTime(std::optional<std::int64_t> ms) { return Format(ms, "%H:%M:%S"); }
std::string DateTime(std::optional<std::int64_t> ms) { return Format(ms, "%Y-%m-%d %H:%M:%S"); }

std::string Secs(double seconds) {
  char out[32];
  std::snprintf(out, sizeof out, "%.1f s", seconds);
  return out;
}

std::string WaitedWords(const posix::Start& s) {
  const std::optional<double> from = s.shown ? s.shown : s.started;
  if (!from) return "-";
  if (!s.delay_over) {
    // It ended during the delay.
    const std::optional<double> end = s.opened;
    return end ? "delay " + Secs(*end - *from) : "delay (not over)";
  }
  std::string words = "delay " + Secs(*s.delay_over - *from);
  for (const auto& [condition, at] : s.waited) {
    words += ", " + condition;
    if (!at) continue;
    const double after = *at - *s.delay_over;
    words += after < 0.05 ? " at once" : " +" + Secs(after);
  }
  return words;
}

std::string ReadyWords(const posix::Start& s) {
  if (s.SeenAs() == "tray_icon") return Secs(*s.seen) + " (tray icon)";
  if (s.seen || s.window) return Secs(s.seen ? *s.seen : *s.window);
  if (s.ended) return "ended " + Secs(*s.ended);
  if (s.observed) return "no window";
  // Its observer's minute (and a little) is not over yet; past it, the
  // observer was ended before it could say anything.
  if (s.opened && s.pid && s.login_ms &&
      posix::WallClockMs() < *s.login_ms + static_cast<std::int64_t>(*s.opened * 1000) + 70000)
    return "watching";
  return s.opened && s.pid ? "not measured" : "-";
}

std::string LastStartWords(const posix::Start& s) {
  const std::optional<std::int64_t> at =
      s.login_ms && s.opened ? *s.login_ms + static_cast<std::int64_t>(*s.opened * 1000) : s.StartedMs();
  std::string words = (s.outcome.empty() ? "started" : s.outcome) + " " + ClockTime(at);
  const std::optional<double> moment = s.opened ? s.opened : s.started;
  if (moment && s.login_ms) words += ", " + Secs(*moment) + " after log-in";
  if (!s.reason.empty() && s.outcome != "opened") words += " (" + s.reason + ")";
  return words;
}

namespace {

// Each character of text: where it begins and how many columns it takes.
// The record's text is UTF-8 whatever the user's locale says, so it is
// read as such; a sequence that is not UTF-8 is one character of one
// column, a lead byte with the bytes that continue it.
std::vector<std::pair<std::size_t, int>> Characters(const std::string& text) {
  std::vector<std::pair<std::size_t, int>> out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t next = at;
    const long cp = text::NextCodePoint(text, next);
    if (cp < 0) {
      next = at + 1;
      while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
      out.emplace_back(at, 1);
    } else {
      const int columns = ColumnsOf(cp);
      out.emplace_back(at, columns < 0 ? 1 : columns);
    }
    at = next;
  }
  return out;
}

}  // namespace

std::string Shown(const std::string& text) {
  std::string out = Printable(text);
  for (std::size_t at = 0; (at = out.find("\xEF\xBF", at)) != std::string::npos; at += 3)
    if (at + 2 < out.size() && (out[at + 2] == '\xBE' || out[at + 2] == '\xBF')) out[at + 2] = '\xBD';
  return out;
}

std::size_t Columns(const std::string& text) {
  std::size_t columns = 0;
  for (const auto& c : Characters(text)) columns += static_cast<std::size_t>(c.second);
  return columns;
}

std::string PadTo(const std::string& text, std::size_t columns) {
  const std::size_t has = Columns(text);
  return has >= columns ? text : text + std::string(columns - has, ' ');
}

std::string EndIn(const std::string& text, std::size_t columns) {
  if (Columns(text) <= columns) return text;
  const auto chars = Characters(text);
  std::size_t from = text.size(), used = 3;  // "..."
  for (auto it = chars.rbegin(); it != chars.rend() && used + static_cast<std::size_t>(it->second) <= columns; ++it) {
    used += static_cast<std::size_t>(it->second);
    from = it->first;
  }
  return "..." + text.substr(from);
}

const posix::Start* LatestOf(const std::vector<posix::Start>& starts, const std::string& name) {
  for (auto it = starts.rbegin(); it != starts.rend(); ++it)
    if (it->setup == name && !it->outcome.empty()) return &*it;
  return nullptr;
}

}  // namespace setup
