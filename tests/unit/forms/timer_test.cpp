#include <gtest/gtest.h>

#include "fake/fake_platform.h"
#include "forms/ExtCtrls.h"
#include "forms/SysUtils.h"

namespace {

struct Sink : plat::EventSink {
  void Paint(plat::WindowId, plat::Rect) override {}
  void CloseRequest(plat::WindowId) override {}
  void Timer(plat::TimerId id) override { TTimer::Dispatch(id); }
  void Restored() override {}
};

// Whatever owns a timer hears of its handler's failures.
struct Owner : TComponent {
  Owner() : TComponent(nullptr) {}
  const char* ClassName() const override { return "Owner"; }
  void HandleException(const std::exception& e) override { reported.push_back(e.what()); }
  std::vector<std::string> reported;
};

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override { fake::Reset(); }
  Sink sink_;
  int ticks_ = 0;
  TNotifyEvent count_ = [this](TObject*) { ++ticks_; };
};

TEST_F(TimerTest, ArmedOnlyWithIntervalEnabledAndHandler) {
  TTimer timer(nullptr);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000u);
  EXPECT_TRUE(fake::P().set_timer_calls.empty()) << "armed without a handler";

  timer.SetOnTimer(count_);
  ASSERT_EQ(fake::P().timers.size(), 1u);
  EXPECT_EQ(fake::P().timers.begin()->second.interval, 1000u);

  // Setting the value a property already has does nothing at all.
  std::size_t calls = fake::P().set_timer_calls.size();
  int kills = fake::P().kill_timer_calls;
  timer.SetInterval(1000);
  timer.SetEnabled(true);
  EXPECT_EQ(fake::P().set_timer_calls.size(), calls);
  EXPECT_EQ(fake::P().kill_timer_calls, kills);

  timer.SetInterval(0);
  EXPECT_TRUE(fake::P().timers.empty()) << "a zero interval stays armed";
  timer.SetInterval(500);
  ASSERT_EQ(fake::P().timers.size(), 1u);
  EXPECT_EQ(fake::P().timers.begin()->second.interval, 500u);

  // It repeats until disabled.
  fake::Advance(sink_, 1499);
  EXPECT_EQ(ticks_, 2);
  fake::Advance(sink_, 1);
  EXPECT_EQ(ticks_, 3);
  timer.SetEnabled(false);
  EXPECT_TRUE(fake::P().timers.empty());
  fake::Advance(sink_, 5000);
  EXPECT_EQ(ticks_, 3);
}

TEST_F(TimerTest, RefusedTimerRaisesAndKeepsTheNewValue) {
  fake::P().max_timers = 0;
  TTimer timer(nullptr);
  timer.SetEnabled(false);
  timer.SetOnTimer(count_);
  try {
    timer.SetEnabled(true);
    ADD_FAILURE() << "no exception";
  } catch (const EOutOfResources& e) {
    EXPECT_STREQ(e.what(), "Not enough timers available");
  }
  EXPECT_TRUE(timer.Enabled());
  fake::Advance(sink_, 10000);
  EXPECT_EQ(ticks_, 0);
}

TEST_F(TimerTest, DestroyedTimerIsKilledAndLateTicksAreDropped) {
  auto* timer = new TTimer(nullptr);
  timer->SetOnTimer(count_);
  plat::TimerId id = fake::P().timers.begin()->first;
  delete timer;
  EXPECT_TRUE(fake::P().timers.empty());
  TTimer::Dispatch(id);
  EXPECT_EQ(ticks_, 0);
}

TEST_F(TimerTest, HandlerExceptionIsReportedToItsOwnerAndTheTimerGoesOn) {
  Owner owner;
  auto* timer = new TTimer(&owner);
  timer->SetOnTimer([this](TObject*) {
    ++ticks_;
    throw Exception("Boom");
  });
  fake::Advance(sink_, 2000);
  EXPECT_EQ(ticks_, 2);
  EXPECT_EQ(owner.reported, (std::vector<std::string>{"Boom", "Boom"}));
}

}  // namespace
