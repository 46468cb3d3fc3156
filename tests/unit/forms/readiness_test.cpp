// TReadiness against the fake platform: it ends the moment every condition
// holds (at once when they hold already), or at the ceiling naming what
// was missing; it tells its owner when each condition came to hold; a
// close while it waits stops the watch and opens nothing.
#include <gtest/gtest.h>

#include <memory>

#include "fake/fake_platform.h"
#include "forms/Readiness.h"

namespace {

using Conditions = std::vector<plat::Condition>;
const plat::Condition kTray{plat::ConditionKind::Tray, ""}, kNet{plat::ConditionKind::Network, ""},
    kDrive{plat::ConditionKind::Mount, "/media/backup"};

struct Sink : plat::EventSink {
  void Paint(plat::WindowId, plat::Rect) override {}
  void CloseRequest(plat::WindowId) override {}
  void Timer(plat::TimerId id) override { TTimer::Dispatch(id); }
  void Restored() override {}
  void ReadinessChanged(const plat::Held& held) override { TReadiness::Dispatch(held); }
};

struct Owner : TComponent {
  Owner() : TComponent(nullptr) {}
  const char* ClassName() const override { return "Owner"; }
};

class ReadinessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    r_ = new TReadiness(&owner_);
    r_->SetOnReady([this](TObject*) {
      ++ready_;
      missing_ = r_->Missing();
      ready_at_ = fake::P().now;
    });
    r_->SetOnHeld([this](TObject*, std::size_t i) { held_.emplace_back(fake::P().now, i); });
    r_->SetOnChange([this](TObject*) { ++changes_; });
  }

  Sink sink_;
  Owner owner_;
  TReadiness* r_ = nullptr;
  int ready_ = 0, changes_ = 0;
  std::int64_t ready_at_ = -1;
  Conditions missing_;
  std::vector<std::pair<std::int64_t, std::size_t>> held_;  // when, which
};

TEST_F(ReadinessTest, EndsTheMomentTheLastConditionHolds) {
  r_->Wait({kTray, kNet, kDrive}, 60000);
  EXPECT_EQ(fake::P().watching, (Conditions{kTray, kNet, kDrive}));
  fake::Advance(sink_, 1000);
  fake::Hold(sink_, {kNet});
  fake::Advance(sink_, 1000);
  fake::Hold(sink_, {kNet, kDrive});
  fake::Hold(sink_, {kDrive});  // the network went away again
  fake::Advance(sink_, 500);
  EXPECT_EQ(ready_, 0);
  EXPECT_EQ(r_->Missing(), (Conditions{kTray, kNet}));
  fake::Hold(sink_, {kTray, kNet, kDrive});
  EXPECT_EQ(ready_, 1);
  EXPECT_EQ(ready_at_, 2500);
  EXPECT_TRUE(missing_.empty());
  EXPECT_TRUE(fake::P().watching.empty()) << "the watch outlived the wait";
  // Each time a condition came to hold, with its moment.
  EXPECT_EQ(held_, (std::vector<std::pair<std::int64_t, std::size_t>>{{1000, 1}, {2000, 2}, {2500, 0}, {2500, 1}}));
  EXPECT_EQ(changes_, 3) << "told of each change while it waited, not of its end";
  // Nothing after its end reaches it, and the ceiling never comes.
  fake::Hold(sink_, {});
  fake::Advance(sink_, 120000);
  EXPECT_EQ(ready_, 1);
}

TEST_F(ReadinessTest, HeldAlreadyEndsAtOnce) {
  fake::P().held = {kTray, kDrive};
  r_->Wait({kDrive, kTray}, 60000);
  EXPECT_EQ(ready_, 1);
  EXPECT_EQ(ready_at_, 0);
  EXPECT_EQ(held_, (std::vector<std::pair<std::int64_t, std::size_t>>{{0, 0}, {0, 1}}));
  EXPECT_EQ(changes_, 0);
  EXPECT_TRUE(fake::P().watching.empty());
  EXPECT_TRUE(fake::P().timers.empty()) << "a ceiling was armed for nothing";
}

TEST_F(ReadinessTest, CeilingEndsItNamingWhatWasMissing) {
  fake::P().held = {kTray};
  r_->Wait({kTray, kNet}, 30000);
  EXPECT_EQ(r_->Held(), (plat::Held{true, false}));
  fake::Advance(sink_, 29999);
  EXPECT_EQ(ready_, 0);
  fake::Advance(sink_, 1);
  EXPECT_EQ(ready_, 1);
  EXPECT_EQ(ready_at_, 30000);
  EXPECT_EQ(missing_, (Conditions{kNet}));
  EXPECT_TRUE(fake::P().watching.empty());
  fake::Advance(sink_, 60000);
  EXPECT_EQ(ready_, 1) << "the ceiling came twice";
}

TEST_F(ReadinessTest, CeilingOfZeroEndsAtOnceWithWhatHolds) {
  r_->Wait({kNet}, 0);
  EXPECT_EQ(ready_, 1);
  EXPECT_EQ(missing_, (Conditions{kNet}));
}

TEST_F(ReadinessTest, CloseWhileWaitingStopsTheWatchAndEndsNothing) {
  r_->Wait({kTray}, 30000);
  fake::Advance(sink_, 5000);
  delete r_;  // its form closed: the owner lets it go
  r_ = nullptr;
  EXPECT_TRUE(fake::P().watching.empty()) << "the watch outlived the component";
  EXPECT_TRUE(fake::P().timers.empty()) << "its ceiling outlived it";
  // A report or a tick that comes after reaches nothing.
  fake::P().watching = {kTray};
  TReadiness::Dispatch({true});
  fake::Advance(sink_, 60000);
  EXPECT_EQ(ready_, 0);
}

TEST_F(ReadinessTest, OneWaitAtATime) {
  r_->Wait({kTray}, 30000);
  TReadiness other(nullptr);
  int other_ready = 0;
  other.SetOnReady([&](TObject*) { ++other_ready; });
  other.Wait({kNet}, 1000);
  EXPECT_EQ(fake::P().watch_calls, 1);
  EXPECT_FALSE(other.Waiting());
  fake::Advance(sink_, 2000);
  EXPECT_EQ(other_ready, 0);
  fake::Hold(sink_, {kTray});
  EXPECT_EQ(ready_, 1);
}

}  // namespace
