#include "setup/readiness_report.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "LaunchSettings.h"
#include "platform/posix/glib_watch.h"
#include "platform/posix/system_load.h"
#include "platform/platform.h"

namespace setup {
namespace {

std::int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The owner of the XEMBED tray selection, by its window's class; "" when
// none or no display.
std::string XTrayOwner(std::string& why_not) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    why_not = "no X display to look at";
    return "";
  }
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(dpy));
  const Window owner = XGetSelectionOwner(dpy, XInternAtom(dpy, selection.c_str(), False));
  std::string name;
  if (owner) {
    XClassHint hint{nullptr, nullptr};
    name = XGetClassHint(dpy, owner, &hint) && hint.res_class ? hint.res_class : "window " + std::to_string(owner);
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  } else {
    why_not = "no owner of " + selection;
  }
  XCloseDisplay(dpy);
  return name;
}

// Whether the watcher process saw a status-notifier host within a moment.
bool BusTray() {
  posix::GlibWatch w;
  if (!posix::StartGlibWatch(true, false, w)) return false;
  unsigned char held = 0;
  const std::int64_t end = NowMs() + 1500;
  while (!(held & posix::kBusTray)) {
    const std::int64_t left = end - NowMs();
    if (left <= 0) break;
    pollfd p{w.fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0 || !posix::ReadGlibWatch(w, held)) break;
  }
  posix::StopGlibWatch(w);
  return held & posix::kBusTray;
}

// The interface of a default route (IPv4, then IPv6); "" when none.
std::string DefaultRouteDevice() {
  std::ifstream v4("/proc/net/route");
  std::string line;
  std::getline(v4, line);  // the header
  while (std::getline(v4, line)) {
    std::istringstream f(line);
    std::string dev, dest, gateway, mask;
    unsigned flags = 0;
    int refs, use, metric;
    f >> dev >> dest >> gateway >> std::hex >> flags >> std::dec >> refs >> use >> metric >> mask;
    if (f && dest == "00000000" && mask == "00000000" && (flags & 1)) return dev;
  }
  std::ifstream v6("/proc/net/ipv6_route");
  while (std::getline(v6, line)) {
    std::istringstream f(line);
    std::string dest, dest_len, src, src_len, next, metric, refs, use, flags, dev;
    f >> dest >> dest_len >> src >> src_len >> next >> metric >> refs >> use >> flags >> dev;
    const unsigned long bits = std::stoul(flags.empty() ? "0" : flags, nullptr, 16);
    if (f && dest == std::string(32, '0') && dest_len == "00" && (bits & 1) && !(bits & 0x200)) return dev;
  }
  return "";
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ReadinessReport(const TIniFile& ini, std::int32_t delay) {
  std::vector<std::pair<std::string, std::string>> lines;
  std::vector<std::string> complaints;
  const launch::Readiness r = launch::ReadReadiness(ini, delay, complaints);
  for (const std::string& c : complaints) lines.emplace_back("Note:", c);
  if (!r.conditions) return lines;
  lines.emplace_back("Then:", "waits until these hold: " + launch::ConditionList(r.conditions, ", "));
  if (r.conditions & plat::kTray) {
    std::string why_not;
    const std::string owner = XTrayOwner(why_not);
    if (!owner.empty()) lines.emplace_back("", "tray: held by " + owner);
    else if (BusTray()) lines.emplace_back("", "tray: held by org.kde.StatusNotifierWatcher (a host is registered)");
    else lines.emplace_back("", "tray: none now (" + why_not + ", no status-notifier host on the session bus)");
  }
  if (r.conditions & plat::kNetwork) {
    const std::string dev = DefaultRouteDevice();
    lines.emplace_back("", dev.empty() ? "network: none now (no default route)" : "network: default route via " + dev);
  }
  if (r.conditions & plat::kSettled) {
    posix::LoadSample a, b;
    if (!posix::ReadLoad(NowMs(), a)) {
      lines.emplace_back("", "settled: never (this system shows no load counters)");
    } else {
      sleep(5);
      posix::ReadLoad(NowMs(), b);
      const posix::LoadShare s = posix::Between(a, b);
      lines.emplace_back("", "settled: cpu " + std::to_string(s.cpu) + " %, io " + std::to_string(s.io) +
                                 " % over 5 s" + (s.settled ? "" : " (too busy now)"));
    }
  }
  lines.emplace_back("Ceiling:", std::to_string(r.max_delay) + " s from the start, then opened anyway");
  return lines;
}

}  // namespace setup
