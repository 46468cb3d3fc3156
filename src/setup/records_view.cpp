#include "setup/records_view.h"

#include <cstdio>
#include <ctime>

#include "platform/posix/login_session.h"
#include "platform/posix/record_store.h"

namespace setup {

std::vector<posix::Start> AllStarts() {
  const std::string folder = posix::RecordFolder();
  return folder.empty() ? std::vector<posix::Start>() : posix::ReadStarts(folder);
}

namespace {

std::string Format(std::int64_t ms, const char* format) {
  if (ms < 0) return "-";
  const time_t seconds = static_cast<time_t>(ms / 1000);
  struct tm local;
  char out[40];
  if (!localtime_r(&seconds, &local) || !std::strftime(out, sizeof out, format, &local)) return "-";
  return out;
}

}  // namespace

std::string ClockTime(std::int64_t ms) { return Format(ms, "%H:%M:%S"); }
std::string DateTime(std::int64_t ms) { return Format(ms, "%Y-%m-%d %H:%M:%S"); }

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
  if (s.window) return Secs(*s.window);
  if (s.ended) return "ended " + Secs(*s.ended);
  if (s.observed) return "no window";
  // Its observer's minute (and a little) is not over yet; past it, the
  // observer was ended before it could say anything.
  if (s.opened && s.pid && s.login_ms >= 0 &&
      posix::WallClockMs() < s.login_ms + static_cast<std::int64_t>(*s.opened * 1000) + 70000)
    return "watching";
  return s.opened && s.pid ? "not measured" : "-";
}

std::string LastStartWords(const posix::Start& s) {
  const std::int64_t at = s.login_ms >= 0 && s.opened ? s.login_ms + static_cast<std::int64_t>(*s.opened * 1000)
                                                      : s.StartedMs();
  std::string words = (s.outcome.empty() ? "started" : s.outcome) + " " + ClockTime(at);
  const std::optional<double> moment = s.opened ? s.opened : s.started;
  if (moment && s.login_ms >= 0) words += ", " + Secs(*moment) + " after log-in";
  if (!s.reason.empty() && s.outcome != "opened") words += " (" + s.reason + ")";
  return words;
}

const posix::Start* LatestOf(const std::vector<posix::Start>& starts, const std::string& name) {
  for (auto it = starts.rbegin(); it != starts.rend(); ++it)
    if (it->setup == name && !it->outcome.empty()) return &*it;
  return nullptr;
}

}  // namespace setup
