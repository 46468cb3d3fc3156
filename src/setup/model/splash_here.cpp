#include "setup/model/splash_here.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <vector>

#include "platform/posix/display_choice.h"
#include "platform/posix/signals.h"

namespace setup {
namespace {

// As the program: a display that never answers ends the run after this long.
constexpr unsigned kAnswerSeconds = 10;

}  // namespace

std::string NoSplashHere() {
  std::vector<posix::DisplayKind> tried;
  for (posix::DisplayKind kind : posix::NamedDisplays()) {
    if (kind != posix::DisplayKind::kX11) continue;  // the only one the program draws on in this build
    tried.push_back(kind);
    const char* name = XDisplayName(nullptr);
    std::fflush(stdout);  // what was said stays said
    posix::InstallEndAlarm();
    posix::EndAfter(kAnswerSeconds, 1,
                    std::string("vornhale-setup: display \"") + (name ? name : "") + "\" does not answer\n");
    Display* dpy = XOpenDisplay(nullptr);
    posix::CancelEnd();
    if (dpy) {
      XCloseDisplay(dpy);
      return "";
    }
  }
  return posix::NoSplashReason(tried);
}

}  // namespace setup
