// Which part of the desktop a window centred on it goes in. Pure
// arithmetic over what a backend learnt of its monitors, shared by the
// backends and tested without a display.
#pragma once

#include <vector>

#include "platform/platform.h"

namespace plat {

struct MonitorArea {
  Rect area;  // in the coordinates windows are placed in
  bool primary = false;
};

// desktop: the bounds of the whole desktop (on Windows its top-left lies
// left of or above 0, 0 when a monitor does).
// One monitor, or none known: the desktop's size from 0, 0, as a single
// screen has always been measured. Several: the primary monitor; where
// none is marked, the first that holds the desktop's centre, else the
// first; so that a centred window is never cut by a bezel or put in a
// dead corner between monitors of different sizes.
Rect ChooseCentringArea(const Rect& desktop, const std::vector<MonitorArea>& monitors);

}  // namespace plat
