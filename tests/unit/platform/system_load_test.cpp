// The load figures that decide whether the system has settled: the
// counters read from the kernel's text, and the shares over a window.
#include <gtest/gtest.h>

#include "platform/posix/system_load.h"

namespace {

// The line is chosen by its first word and not by its position: with "full" first, the result is
// still 77. A "some" line without a total is a failure, not a zero.
TEST(SystemLoad, PressureTotalIsTheSomeLine) {
  const struct {
    const char* text;
    bool ok;
    std::uint64_t total;
  } cases[] = {
      {"some avg10=0.00 avg60=0.00 avg300=0.00 total=123456\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=9\n", true,
       123456},
      {"full avg10=0.00 avg60=0.00 avg300=0.00 total=9\nsome avg10=1.00 avg60=0.00 avg300=0.00 total=77\n", true, 77},
      {"some avg10=0.00 avg60=0.00 avg300=0.00\n", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    // The total is compared only after a success, so what a failed call leaves in it is not fixed
    // here.
    std::uint64_t total = 0;
    EXPECT_EQ(posix::PressureTotal(c.text, total), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(total, c.total) << c.text;
    }
  }
}

// The kernel's ten-second average, by which the seconds before a watch
// began (a launch's delay) count.
TEST(SystemLoad, PressureAvg10IsTheSomeLines) {
  // Starts at a value the texts do not contain, so the first check proves that the call wrote to
  // it.
  double avg = -1;
  ASSERT_TRUE(posix::PressureAvg10("some avg10=4.08 avg60=9.33 avg300=24.64 total=4982\nfull avg10=0.50 total=0\n", avg));
  EXPECT_DOUBLE_EQ(avg, 4.08);
  ASSERT_TRUE(posix::PressureAvg10("full avg10=9.00 total=9\nsome avg10=0.00 avg60=0.00 total=77\n", avg));
  EXPECT_DOUBLE_EQ(avg, 0.0);
  EXPECT_FALSE(posix::PressureAvg10("some total=77\n", avg));
  EXPECT_FALSE(posix::PressureAvg10("", avg));
}

// The first line adds up to 100+5+20+800+50+1+2 = 978. Without the fourth and fifth figures, 800
// and 50, 128 are busy. The cpu0 line must not be added in, and a text without the cpu line fails.
TEST(SystemLoad, CpuTimesLeaveOutIdleAndIoWait) {
  std::uint64_t busy = 0, all = 0;
  ASSERT_TRUE(posix::CpuTimes("cpu  100 5 20 800 50 1 2 0 0 0\ncpu0 1 2 3 4\n", busy, all));
  EXPECT_EQ(all, 978u);
  EXPECT_EQ(busy, 128u);
  EXPECT_FALSE(posix::CpuTimes("intr 1 2 3\n", busy, all));
}

// The limits depend on the kind of sample: a cpu share of 10 is too much for pressure samples but
// still settled for counters.
TEST(SystemLoad, SharesOverTheWindowAgainstTheThresholds) {
  // Pressure totals are in microseconds and the times in milliseconds: 450000 over a window of
  // 5000 ms is 9 percent, and 200000 is 4.
  auto pressure = [](std::int64_t at, std::uint64_t cpu, std::uint64_t io) {
    posix::LoadSample s;
    s.at_ms = at;
    s.pressure = true;
    s.cpu = cpu;
    s.io = io;
    return s;
  };
  // Here the cpu share is busy against all, 100 of 1000 being 10 percent. The disk share is the
  // tenth figure after the device name against the elapsed time, so 100 ms of 5000 is 2 percent.
  auto counters = [](std::int64_t at, std::uint64_t busy, std::uint64_t all, std::uint64_t sda_ms) {
    posix::LoadSample s;
    s.at_ms = at;
    s.cpu = busy;
    s.cpu_all = all;
    s.disks = "   8       0 sda 1 2 3 4 5 6 7 8 0 " + std::to_string(sda_ms) + " 0\n" +
              "   8       1 sda1 1 2 3 4 5 6 7 8 0 999999 0\n   7       0 loop0 1 2 3 4 5 6 7 8 0 999999 0\n";
    return s;
  };
  const struct {
    posix::LoadSample a, b;
    int cpu, io;
    bool settled;
  } cases[] = {
      {pressure(0, 0, 0), pressure(5000, 0, 0), 0, 0, true},
      {pressure(0, 1000, 0), pressure(5000, 1000 + 450000, 200000), 9, 4, true},
      {pressure(0, 0, 0), pressure(5000, 500000, 0), 10, 0, false},  // the threshold itself is not under it
      {pressure(0, 0, 0), pressure(5000, 0, 4000000), 0, 80, false},
      {counters(0, 0, 0, 0), counters(5000, 100, 1000, 100), 10, 2, true},  // partitions and loops left out
      {counters(0, 0, 0, 0), counters(5000, 600, 1000, 0), 60, 0, false},
      {counters(0, 0, 0, 0), counters(5000, 0, 1000, 2500), 0, 50, false},
  };
  for (const auto& c : cases) {
    // The earlier sample goes first, since the shares come from the growth between the two.
    const posix::LoadShare s = posix::Between(c.a, c.b);
    EXPECT_EQ(s.cpu, c.cpu);
    EXPECT_EQ(s.io, c.io);
    EXPECT_EQ(s.settled, c.settled) << s.cpu << " " << s.io;
  }
}

}  // namespace
