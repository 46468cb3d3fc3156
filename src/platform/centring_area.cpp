#include "platform/centring_area.h"

namespace plat {

Rect ChooseCentringArea(const Rect& desktop, const std::vector<MonitorArea>& monitors) {
  std::vector<MonitorArea> real;  // a monitor of no size is a fault of whoever told of it
  for (const MonitorArea& m : monitors)
    if (m.area.right > m.area.left && m.area.bottom > m.area.top) real.push_back(m);
  if (real.size() <= 1) return {0, 0, desktop.right - desktop.left, desktop.bottom - desktop.top};
  for (const MonitorArea& m : real)
    if (m.primary) return m.area;
  // Twice the centre, so that odd sizes need no rounding.
  const long cx2 = static_cast<long>(desktop.left) + desktop.right;
  const long cy2 = static_cast<long>(desktop.top) + desktop.bottom;
  for (const MonitorArea& m : real) {
    const Rect& a = m.area;
    if (2L * a.left <= cx2 && cx2 <= 2L * a.right && 2L * a.top <= cy2 && cy2 <= 2L * a.bottom) return a;
  }
  return real.front().area;
}

}  // namespace plat
