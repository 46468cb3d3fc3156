// The start-up queue's rules, on a real folder with real locks: several
// launchers are several StartQueue objects in one process (each slot or
// ticket descriptor is an open file description of its own, so their locks
// conflict as separate processes' would), with a scripted clock; a dead
// launcher is a real child killed. The release of a turn by an opened
// start (ready, ended, settled, capped) is StartSettling's.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "platform/posix/start_queue.h"
#include "platform/posix/start_settling.h"
#include "unit/temp_dir.h"

namespace {

using posix::StartQueue;
using posix::TicketKey;

struct Queue : ::testing::Test {
  TempDir dir;
  std::string folder;
  void SetUp() override {
    folder = dir.path() + "/queue";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  }
  std::unique_ptr<StartQueue> Launcher(int k) {
    auto q = std::make_unique<StartQueue>(folder, k);
    EXPECT_EQ(q->Open(), "");
    return q;
  }
  // Joins at now with a key; pid stands apart for each launcher.
  static TicketKey Key(long pid, std::int64_t second = 5, int weight = 1, std::int64_t cost = 0) {
    return {second, weight, cost, pid};
  }
  // Whether the watch descriptor says the folder changed, within ms.
  static bool Woken(StartQueue& q, int ms) {
    pollfd p{q.WatchFd(), POLLIN, 0};
    const bool woken = poll(&p, 1, ms) == 1;
    q.Drain();
    return woken;
  }
};

TEST_F(Queue, AtMostKInProgressAndAGivenBackTurnWakesTheNext) {
  auto a = Launcher(2), b = Launcher(2), c = Launcher(2);
  std::int64_t now = 1000;
  ASSERT_TRUE(a->Join(Key(1), now));
  ASSERT_TRUE(b->Join(Key(2), now));
  ASSERT_TRUE(c->Join(Key(3), now));
  // Not before the gathering: a lighter ticket arriving now could still come first.
  EXPECT_FALSE(a->TryTake(now + posix::kGatherMs - 1));
  EXPECT_EQ(a->NextLook(), now + posix::kGatherMs);
  now += posix::kGatherMs;
  c->Drain();
  // The third in order waits although it asks first: two are ahead and two are free.
  EXPECT_FALSE(c->TryTake(now));
  EXPECT_EQ(c->NextLook(), -1) << "it sleeps until the folder changes, not on a clock";
  EXPECT_TRUE(a->TryTake(now));
  EXPECT_TRUE(b->TryTake(now));
  EXPECT_FALSE(c->TryTake(now));
  EXPECT_EQ(c->InProgress(), 2);
  EXPECT_EQ(c->Waiting(), 1);
  c->Drain();
  // a's start is over: its last descriptor closes, c is woken and goes.
  posix::Fd turn = a->TakeTurn();
  a.reset();
  turn.Reset();
  EXPECT_TRUE(Woken(*c, 1000));
  EXPECT_TRUE(c->TryTake(now));
  EXPECT_EQ(b->InProgress(), 2);
}

TEST_F(Queue, TheTurnOutlivesTheQueueUntilItsHolderClosesIt) {
  auto a = Launcher(1), b = Launcher(1);
  ASSERT_TRUE(a->Join(Key(1), 0));
  ASSERT_TRUE(a->TryTake(posix::kGatherMs));
  posix::KeepTurn(a->TakeTurn());
  a.reset();  // the wait is over; the launch keeps its turn
  ASSERT_TRUE(b->Join(Key(2), 0));
  EXPECT_FALSE(b->TryTake(posix::kGatherMs));
  EXPECT_EQ(b->InProgress(), 1);
  posix::GiveBackTurn();
  EXPECT_TRUE(Woken(*b, 1000));
  EXPECT_TRUE(b->TryTake(posix::kGatherMs));
}

TEST_F(Queue, OrderIsWhenTheOtherWaitsEndedThenLightestFirst) {
  // Given in the order they join; each is to be taken one at a time (K 1).
  const struct {
    TicketKey key;
    int expected_place;
  } tickets[] = {
      {Key(10, 5, 2, 4000), 3},  // heavy
      {Key(11, 5, 0, 50), 0},    // light
      {Key(12, 5, 1, 900), 1},   // medium (or unknown)
      {Key(13, 5, 1, 1200), 2},  // medium, costlier
      {Key(14, 9, 0, 10), 4},    // light, but its other waits ended later
  };
  std::vector<std::unique_ptr<StartQueue>> launchers;
  for (const auto& t : tickets) {
    launchers.push_back(Launcher(1));
    ASSERT_TRUE(launchers.back()->Join(t.key, 0));
  }
  std::vector<int> order;
  for (int round = 0; round < 5; ++round) {
    int taken = -1;
    for (std::size_t i = 0; i < launchers.size(); ++i)
      if (launchers[i] && launchers[i]->TryTake(posix::kGatherMs)) {
        ASSERT_EQ(taken, -1) << "two turns at once with K 1";
        taken = static_cast<int>(i);
      }
    ASSERT_NE(taken, -1) << "nobody's turn in round " << round;
    order.push_back(taken);
    launchers[taken].reset();  // its start is over at once
  }
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(tickets[order[i]].expected_place, static_cast<int>(i));
}

TEST_F(Queue, ADeadLaunchersTurnAndTicketAreGivenBack) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A launcher that takes the only turn, and one that waits in line.
    StartQueue holder(folder, 1), waiter(folder, 1);
    bool ok = holder.Open().empty() && waiter.Open().empty() && holder.Join(Key(getpid()), 0) &&
              holder.TryTake(posix::kGatherMs) && waiter.Join(Key(getpid() + 100000L, 1), 0);
    posix::Fd turn = holder.TakeTurn();
    const char c = ok ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  ASSERT_EQ(c, 'y');
  auto b = Launcher(1);
  ASSERT_TRUE(b->Join(Key(2, 9), 0));
  EXPECT_EQ(b->InProgress(), 1);
  EXPECT_EQ(b->Waiting(), 2);
  EXPECT_FALSE(b->TryTake(posix::kGatherMs));
  b->Drain();
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(Woken(*b, 1000));
  EXPECT_EQ(b->InProgress(), 0);
  EXPECT_EQ(b->Waiting(), 1) << "the dead waiter's ticket is swept";
  EXPECT_TRUE(b->TryTake(posix::kGatherMs));
}

TEST_F(Queue, LaunchersWithDifferentKCountEveryTurnInProgress) {
  auto wide = Launcher(3), narrow = Launcher(1);
  ASSERT_TRUE(wide->Join(Key(1), 0));
  ASSERT_TRUE(wide->TryTake(posix::kGatherMs));
  ASSERT_TRUE(narrow->Join(Key(2), 0));
  // One in progress already: the narrow one's bound is met.
  EXPECT_FALSE(narrow->TryTake(posix::kGatherMs));
  auto wide2 = Launcher(3);
  ASSERT_TRUE(wide2->Join(Key(3), 0));
  // The narrow ticket is ahead, but it cannot go: the wide one behind it
  // has free turns enough for both, by its own bound.
  EXPECT_TRUE(wide2->TryTake(posix::kGatherMs));
  EXPECT_EQ(narrow->InProgress(), 2);
}

TEST_F(Queue, AFolderOthersCanReadIsRefused) {
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  StartQueue q(folder, 1);
  EXPECT_NE(q.Open(), "");
  // The queue's own folder is made private; the user's runtime folder missing, another is used.
  const std::string runtime = dir.path() + "/run";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  std::string why;
  const std::string made = posix::QueueFolder(why);
  EXPECT_EQ(made, runtime + "/vornhale/queue") << why;
  struct stat st;
  ASSERT_EQ(stat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  unsetenv("XDG_RUNTIME_DIR");
  setenv("XDG_STATE_HOME", (dir.path() + "/state").c_str(), 1);
  EXPECT_EQ(posix::QueueFolder(why), dir.path() + "/state/vornhale/queue") << why;
  unsetenv("XDG_STATE_HOME");
}

TEST(QueueNames, TicketNamesAndCpus) {
  const TicketKey k{12, 2, 3400, 4321};
  TicketKey back;
  ASSERT_TRUE(posix::ParseTicketName(posix::TicketName(k), back));
  EXPECT_FALSE(back < k || k < back);
  for (const char* bad : {"t.1.2.3", "t.1.2.3.0", "t.1.2.3.4x", "slot.0", ".new.5"})
    EXPECT_FALSE(posix::ParseTicketName(bad, back)) << bad;
  EXPECT_EQ(posix::QuotaCpus("max 100000\n"), 0);
  EXPECT_EQ(posix::QuotaCpus("200000 100000\n"), 2);
  EXPECT_EQ(posix::QuotaCpus("150000 100000\n"), 2);
  EXPECT_EQ(posix::QuotaCpus("-1 100000"), 0);  // v1's "unbounded"
  EXPECT_EQ(posix::ImpactWeight("low"), 0);
  EXPECT_EQ(posix::ImpactWeight(""), 1);
  EXPECT_EQ(posix::ImpactWeight("high"), 2);
}

TEST(QueueNames, SessionCpusTakeTheSmallestQuotaOnTheWayUp) {
  TempDir root;
  std::filesystem::create_directories(root.path() + "/proc/self");
  std::filesystem::create_directories(root.path() + "/sys/fs/cgroup/user.slice/session-2.scope");
  root.Write("proc/self/cgroup", "0::/user.slice/session-2.scope\n");
  root.Write("sys/fs/cgroup/user.slice/cpu.max", "300000 100000\n");
  root.Write("sys/fs/cgroup/user.slice/session-2.scope/cpu.max", "max 100000\n");
  EXPECT_EQ(posix::SessionCpus(root.path(), 8), 3);
  EXPECT_EQ(posix::SessionCpus(root.path(), 2), 2);
  root.Write("sys/fs/cgroup/user.slice/cpu.max", "max 100000\n");
  EXPECT_EQ(posix::SessionCpus(root.path(), 8), 8);
  // v1's cpu controller.
  std::filesystem::create_directories(root.path() + "/sys/fs/cgroup/cpu/box");
  root.Write("proc/self/cgroup", "2:cpu,cpuacct:/box\n0::/\n");
  root.Write("sys/fs/cgroup/cpu/box/cpu.cfs_quota_us", "100000\n");
  root.Write("sys/fs/cgroup/cpu/box/cpu.cfs_period_us", "100000\n");
  EXPECT_EQ(posix::SessionCpus(root.path(), 8), 1);
}

TEST(StartSettled, EachWayAStartStopsBeingInProgress) {
  // ready, ended, settled and the cap each free the turn, in that precedence.
  EXPECT_STREQ(posix::TurnFreedBy(true, true, true, true), "window");
  EXPECT_STREQ(posix::TurnFreedBy(false, true, true, true), "ended");
  EXPECT_STREQ(posix::TurnFreedBy(false, false, true, true), "settled");
  EXPECT_STREQ(posix::TurnFreedBy(false, false, false, true), "cap");
  EXPECT_EQ(posix::TurnFreedBy(false, false, false, false), nullptr);

  posix::StartSettling s(10000);
  EXPECT_EQ(s.Cap(), 10000 + posix::kTurnCapMs);
  // Busy for three seconds (a CPU's worth), then reading 5 MB/s, then quiet.
  std::int64_t cpu = 0, io = 0, t = 10000;
  s.Sample(t, cpu, io);
  for (int i = 0; i < 3; ++i) {
    t += 1000, cpu += 1000;
    s.Sample(t, cpu, io);
    EXPECT_FALSE(s.Settled()) << t;
  }
  for (int i = 0; i < 3; ++i) {
    t += 1000, cpu += 20, io += 5 << 20;
    s.Sample(t, cpu, io);
    EXPECT_FALSE(s.Settled()) << t;
  }
  t += 1000, cpu += 20;
  s.Sample(t, cpu, io);
  EXPECT_FALSE(s.Settled()) << "the window still holds a busy second";
  t += 1000, cpu += 20;
  s.Sample(t, cpu, io);
  EXPECT_TRUE(s.Settled());
  EXPECT_EQ(s.NextSample(), t + posix::kStartSampleMs);
  // The whole family looked at in the same moment finds a member at work
  // that the members known did not show: that look stands, not settled.
  s.Sample(t, cpu + 500, io);
  EXPECT_FALSE(s.Settled()) << "a fuller look at the same moment replaces the first";
  s.Sample(t, cpu, io);
  EXPECT_TRUE(s.Settled()) << "and one that finds nothing new keeps it settled";
  // A family whose figures fall (a member reaped elsewhere) is not busier for it.
  posix::StartSettling fall(0);
  fall.Sample(0, 5000, 1 << 24);
  fall.Sample(1000, 4000, 0);
  fall.Sample(2000, 4000, 0);
  EXPECT_TRUE(fall.Settled());
}

}  // namespace

namespace {

// settled one at a time: of launches that see the load fall in the same
// sample, one goes; the next only once a whole window lies after it.
TEST(SettledGo, OneAtATimeEachAfterTheSystemSettledAgain) {
  TempDir dir;
  const std::int64_t window = 5000;
  std::int64_t now = 100000;
  EXPECT_TRUE(posix::TakeSettledGo(dir.path(), now - window, now));
  EXPECT_FALSE(posix::TakeSettledGo(dir.path(), now - window, now)) << "a herd: the second in the same sample";
  now += 3000;
  EXPECT_FALSE(posix::TakeSettledGo(dir.path(), now - window, now)) << "its window holds the last open";
  now += 2000;
  EXPECT_TRUE(posix::TakeSettledGo(dir.path(), now - window, now));
  // A stamp from before a reboot (later than now) does not hold anyone back.
  EXPECT_TRUE(posix::TakeSettledGo(dir.path(), 0, 1000));
}

}  // namespace
