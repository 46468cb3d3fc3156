// What check says about the wait for a ready desktop: each condition of a
// settings file, whether it holds right now and why, and the ceiling.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "forms/IniFiles.h"

namespace setup {

// check's lines about the wait, each given to line(label, text) as soon as
// it is known; none without WaitFor. A display that never answers ends the
// process, as it ends the program, after what was known is out.
void ReadinessReport(const TIniFile& ini, std::int32_t delay,
                     const std::function<void(const char* label, const std::string& text)>& line);

// The tray this session has now, as the judge sees it: an X tray (an owner
// of _NET_SYSTEM_TRAY_Sn, which shows XEmbed icons), else a status-notifier
// host on the session bus (which shows status-notifier items only).
struct TrayHere {
  bool display = false;   // an X display was there to look at
  bool answered = false;  // the bus answered in time
  bool x_tray = false, host = false;
};
TrayHere TrayNow();

// The desktop this session runs (launch::TraylessDesktop) when it shows no
// tray without an extension and the judge finds none now (no X tray, no
// status-notifier host); "" otherwise. Asks the judge only on such a desktop.
std::string TraylessNow();

}  // namespace setup
