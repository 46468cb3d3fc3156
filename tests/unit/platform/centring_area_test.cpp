#include "platform/centring_area.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using plat::MonitorArea;
using plat::Rect;

std::string Str(const Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

TEST(CentringArea, OneMonitorKeepsTheDesktopRuleSeveralTakeOneWholeMonitor) {
  const struct {
    const char* name;
    Rect desktop;
    std::vector<MonitorArea> monitors;
    Rect want;
  } cases[] = {
      {"none known", {0, 0, 1280, 1024}, {}, {0, 0, 1280, 1024}},
      {"one", {0, 0, 1280, 1024}, {{{0, 0, 1280, 1024}, true}}, {0, 0, 1280, 1024}},
      {"one, its offset not added", {-10, -20, 1270, 1004}, {{{-10, -20, 1270, 1004}, false}}, {0, 0, 1280, 1024}},
      {"a monitor of no size does not count", {0, 0, 1280, 1024},
       {{{0, 0, 0, 0}, true}, {{0, 0, 1280, 1024}, false}}, {0, 0, 1280, 1024}},
      {"two heads, the centre on the seam: the first", {0, 0, 2560, 1024},
       {{{0, 0, 1280, 1024}, false}, {{1280, 0, 2560, 1024}, false}}, {0, 0, 1280, 1024}},
      {"the primary, wherever it is", {0, 0, 2560, 1024},
       {{{0, 0, 1280, 1024}, false}, {{1280, 0, 2560, 1024}, true}}, {1280, 0, 2560, 1024}},
      {"Windows: a monitor left of and above the primary", {-1920, -200, 1280, 1024},
       {{{-1920, -200, 0, 880}, false}, {{0, 0, 1280, 1024}, true}}, {0, 0, 1280, 1024}},
      {"different sizes: the one holding the centre", {0, 0, 3200, 1200},
       {{{0, 0, 1280, 1024}, false}, {{1280, 0, 3200, 1200}, false}}, {1280, 0, 3200, 1200}},
      {"the centre in a dead zone: the first", {0, 0, 3200, 1200},
       {{{0, 0, 1000, 500}, false}, {{2000, 700, 3200, 1200}, false}}, {0, 0, 1000, 500}},
      {"mirrored", {0, 0, 1920, 1080},
       {{{0, 0, 1920, 1080}, false}, {{0, 0, 1920, 1080}, false}}, {0, 0, 1920, 1080}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Str(plat::ChooseCentringArea(c.desktop, c.monitors)), Str(c.want)) << c.name;
}

}  // namespace
