// The record of starts: the store (folder, rights, rotation, writers at
// once), the log-in session with and without logind, the target's family
// and impact, and the reader that merges a run's lines.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "core/record/login_session.h"
#include "platform/posix/process_family.h"
#include "core/record/record_store.h"
#include "core/record/records_read.h"
#include "core/record/run_record.h"
#include "unit/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A missing or empty file gives an empty list, and a last line without its newline is still
// returned.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The mask drops the file type and keeps the permission, set-id and sticky bits. A failed stat
// gives -1, which no expected mode equals, so a missing file fails the comparison.
int Mode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// An environment variable set for one scope.
class Env {
 public:
  // The name is kept as a pointer and must outlive the object; the tests pass literals. A null
  // value removes the variable for the scope instead of setting it.
  Env(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    // had_ tells a variable that was set but empty from one that was not set, so the destructor
    // can restore either.
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  // Only the environment is put back. Code that changes TZ has to call tzset itself afterwards.
  ~Env() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(RecordStore, MakesAPrivateFolderAndFileAndRefusesWhatIsNotTheUsers) {
  TempDir t;
  const std::string folder = t.path() + "/state/vornhale";
  // Neither state nor vornhale exists yet, so this one call has to make both levels, and both are
  // then checked for 0700.
  ASSERT_EQ(posix::AppendRecord(folder, R"({"run":"a"})"), "");
  EXPECT_EQ(Mode(t.path() + "/state"), 0700);
  EXPECT_EQ(Mode(folder), 0700);
  EXPECT_EQ(Mode(folder + "/starts.jsonl"), 0600);
  // Opened up by someone: made private again with the next line.
  chmod(folder.c_str(), 0755);
  chmod((folder + "/starts.jsonl").c_str(), 0644);
  ASSERT_EQ(posix::AppendRecord(folder, R"({"run":"b"})"), "");
  EXPECT_EQ(Mode(folder), 0700);
  EXPECT_EQ(Mode(folder + "/starts.jsonl"), 0600);
  EXPECT_EQ(Lines(folder + "/starts.jsonl"), (std::vector<std::string>{R"({"run":"a"})", R"({"run":"b"})"}));

  struct Case {
    const char* what;
    std::string folder;
    const char* says;
  };
  const std::string file_in_the_way = t.Write("a-file", "");
  const std::string link = t.path() + "/link";
  // The link points at the folder that was accepted just above, so a refusal can come only from
  // the link itself and not from what it leads to.
  symlink(folder.c_str(), link.c_str());
  const std::string fifo_folder = t.path() + "/fifo";
  mkdir(fifo_folder.c_str(), 0700);
  mkfifo((fifo_folder + "/starts.jsonl").c_str(), 0600);  // nobody reads it: opening must not block
  std::vector<Case> cases = {{"a file in the folder's place", file_in_the_way, "cannot open"},
                             {"a link in its place", link, "cannot open"},
                             {"a FIFO in the file's place", fifo_folder, "cannot open"},
                             {"no folder at all", "", "neither XDG_STATE_HOME nor HOME"},
                             {"a line too long", folder, "too long"}};
  // Giving a folder to another user needs root, so this row is added only then; any other user
  // runs the remaining rows.
  if (geteuid() == 0) {
    const std::string theirs = t.path() + "/theirs";
    mkdir(theirs.c_str(), 0700);
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    cases.push_back({"another user's folder", theirs, "belongs to another user"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A line of exactly kMaxLine characters is already refused, so the longest accepted line is
    // shorter than that. It goes to the good folder, which leaves its length as the only reason to
    // refuse.
    const std::string line = std::string(c.what) == "a line too long" ? std::string(posix::kMaxLine, 'x') : "{}";
    // gtest evaluates the streamed part only when the check fails, so the second AppendRecord
    // normally does not run.
    EXPECT_NE(posix::AppendRecord(c.folder, line).find(c.says), std::string::npos) << posix::AppendRecord(c.folder, line);
  }
}

TEST(RecordStore, RotatesAtItsBoundAndWritersAtOnceLoseNoLineAndSplitNone) {
  TempDir t;
  const std::string folder = t.path() + "/vornhale";
  // The store makes the folder itself, so its owner and rights are ones AppendRecord accepts
  // before the nearly full file is placed in it.
  ASSERT_EQ(posix::PrepareRecordFolder(folder), "");
  // Nearly full: the first writers past the bound rotate it, once.
  const std::string filler = std::string(posix::kRotateAt - 100, 'f');
  // With its newline the filler ends 99 bytes below kRotateAt. Each record carries 1500 bytes of
  // padding, so the first one to arrive already passes the bound.
  t.Write("vornhale/starts.jsonl", filler + "\n");
  // 8 writers with 40 records make 320 lines of a little over 1500 bytes, roughly 490 KB in all.
  // The checks below count on a single rotation: a second one would push the filler out of
  // starts.jsonl.1.
  constexpr int kWriters = 8, kEach = 40;
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    // Real processes are used, not threads, because separate launchers share the file. A child
    // must leave through _exit: returning from the test would destroy its copy of the TempDir,
    // which the others still use, and run the remaining tests a second time.
    const pid_t pid = fork();
    if (pid == 0) {
      for (int i = 0; i < kEach; ++i) {
        nlohmann::json j = {{"run", std::to_string(w) + "-" + std::to_string(i)}, {"pad", std::string(1500, 'p')}};
        // A gtest failure recorded in a child would not reach the parent, so the exit status
        // carries the result.
        if (!posix::AppendRecord(folder, j.dump()).empty()) _exit(1);
      }
      _exit(0);
    }
    writers.push_back(pid);
  }
  // All writers have to be finished before the files are read, or lines still to come would count
  // as lost.
  for (pid_t pid : writers) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // The counter and the set catch different errors: a lost line lowers both, while a line written
  // twice raises the counter but leaves the set as it was.
  std::set<std::string> runs;
  int lines = 0;
  for (const char* name : {"starts.jsonl.1", "starts.jsonl"}) {
    for (const std::string& line : Lines(folder + "/" + name)) {
      // The filler is not JSON and would otherwise be taken for a split line.
      if (line == filler) continue;
      ++lines;
      // With exceptions turned off, a broken line comes back as a discarded value, so the failure
      // can show its first 80 characters.
      const auto j = nlohmann::json::parse(line, nullptr, false);
      ASSERT_FALSE(j.is_discarded()) << "a line split by another: " << line.substr(0, 80);
      runs.insert(j["run"].get<std::string>());
    }
  }
  EXPECT_EQ(lines, kWriters * kEach);
  EXPECT_EQ(runs.size(), static_cast<std::size_t>(kWriters * kEach));
  EXPECT_EQ(Lines(folder + "/starts.jsonl.1").front(), filler);  // the full file became the older one
  EXPECT_LT(fs::file_size(folder + "/starts.jsonl"), posix::kRotateAt);
}

TEST(LoginSession, FromLogindOrElseFromTheUnixSessionsLeader) {
  TempDir t;
  const std::string& root = t.path();
  fs::create_directories(root + "/run/systemd/sessions");
  fs::create_directories(root + "/run/systemd/users");
  // logind's REALTIME is in microseconds, so 1765871000123456 is expected back as 1765871000123
  // ms, cut and not rounded. The comment line and the UID key have to be skipped on the way to it.
  t.Write("run/systemd/sessions/5", "# a comment\nUID=1000\nREALTIME=1765871000123456\nMONOTONIC=1\n");
  t.Write("run/systemd/sessions/c2", "REALTIME=1765872000000000\n");
  // This entry names the user's graphical session, c2, which is where the row without
  // XDG_SESSION_ID gets its id and time. The file is named by the real user id, since only file
  // paths are moved under root.
  t.Write("run/systemd/users/" + std::to_string(getuid()), "NAME=u\nDISPLAY=c2\n");
  // The Unix session of this process, as /proc under root tells it: its
  // leader 4242 started 1000 ticks after the boot.
  const long hz = sysconf(_SC_CLK_TCK);
  fs::create_directories(root + "/proc/4242");
  fs::create_directories(root + "/proc/" + std::to_string(getpid()));
  fs::create_directories(root + "/proc/" + std::to_string(getppid()));
  // The process name holds a space and a closing bracket, so fields can be counted only from the
  // last bracket. After it come state, parent, group and session; fifteen zeros then fill fields 7
  // to 21, which puts the start time in field 22, where /proc has it.
  auto stat_line = [](long pid, long ppid, long sid, long start) {
    std::ostringstream s;
    s << pid << " (odd ) name) S " << ppid << " " << sid << " " << sid;
    for (int i = 0; i < 15; ++i) s << " 0";
    s << " " << start << " 0 0\n";
    return s.str();
  };
  // btime is the boot in seconds since the epoch. Start times in the stat files count ticks from
  // it.
  t.Write("proc/stat", "cpu 1 2 3\nbtime 1765870000\nprocesses 9\n");
  // The display's socket, made when its server started.
  fs::create_directories(root + "/tmp/.X11-unix");
  const std::string socket = t.Write("tmp/.X11-unix/X3", "");
  // The modification time is 1765870500 s and 250 ms, which the display rows expect as
  // 1765870500250. The id x11-3-1765870500 joins the display number, taken from :3.0 without the
  // screen, with the whole seconds.
  const timespec made[2] = {{1765870500, 250000000}, {1765870500, 250000000}};
  utimensat(AT_FDCWD, socket.c_str(), made, 0);
  Env display("DISPLAY", ":3.0");
  t.Write("proc/4242/stat", stat_line(4242, 1, 4242, 1000));
  // At 100 ticks a second, 1000 ticks are 10 s, so the leader starts at 1765870010000 ms. Those
  // seconds are the ending of unix-4242-1765870010 in the table; pid 1, at 2000 ticks, gives
  // 1765870020 in the same way.
  const std::int64_t leader_start = 1765870000LL * 1000 + 1000LL * 1000 / hz;
  fs::create_directories(root + "/proc/1");
  t.Write("proc/1/stat", stat_line(1, 0, 0, 2000));
  const std::int64_t init_start = 1765870000LL * 1000 + 2000LL * 1000 / hz;

  struct Case {
    const char* what;
    const char* session_env;
    long own_session;  // in the fake /proc; 0: this process leads its own
    bool logind;
    std::string id;
    std::int64_t login;
    // In a pid namespace the leader lives outside of: the session reads as
    // 0 in /proc, and pid 1 (started at 2000 ticks) is its oldest process.
    bool leader_outside = false;
  };
  // The order of the rows matters, because the loop deletes parts of the tree and does not put
  // them back: logind rows come first, then rows with the display alone, then rows with neither.
  // In the row with session 7 the id is kept from the variable although logind has no such file,
  // and only the time comes from the display's socket.
  const Case cases[] = {
      {"XDG_SESSION_ID with logind", "5", 4242, true, "5", 1765871000123},
      {"no XDG_SESSION_ID: the user's graphical session", nullptr, 4242, true, "c2", 1765872000000},
      {"logind without this session: the display's", "7", 4242, true, "7", 1765870500250},
      {"no logind: the display's", nullptr, 4242, false, "x11-3-1765870500", 1765870500250},
      {"no logind, XDG_SESSION_ID naming it", "9", 0, false, "9", 1765870500250},
      {"no logind, no display: the leader", nullptr, 4242, false, "unix-4242-1765870010", leader_start},
      {"no logind, no display, leading a session of its own: the parent's", nullptr, 0, false,
       "unix-4242-1765870010", leader_start},
      {"a leader in another pid namespace: the oldest process of the session here", nullptr, 4242, false,
       "unix-1-1765870020", init_start, true},
      {"... and leading a session of its own", nullptr, 0, false, "unix-1-1765870020", init_start, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Env env("XDG_SESSION_ID", c.session_env);
    if (!c.logind) fs::remove_all(root + "/run");
    // An expected id beginning with unix- also means that no display may be found, so the socket's
    // folder goes as well.
    if (std::string(c.id).compare(0, 5, "unix-") == 0) fs::remove_all(root + "/tmp");
    const long self = getpid();
    // Zero in the row makes this process its own session leader, as after setsid. With the leader
    // outside the namespace the session reads as 0 instead, unless the process leads its own.
    const long own = c.own_session == 0 ? self : c.leader_outside ? 0 : c.own_session;
    t.Write("proc/" + std::to_string(self) + "/stat", stat_line(self, getppid(), own, 5));
    // The parent stays in session 4242, or reads 0 when that leader is outside. When this process
    // leads a session of its own, the parent's line is the way back to the log-in's session.
    t.Write("proc/" + std::to_string(getppid()) + "/stat", stat_line(getppid(), 1, c.leader_outside ? 0 : 4242, 3));
    const posix::LoginSession s = posix::FindLoginSession(root);
    EXPECT_EQ(s.id, c.id);
    EXPECT_EQ(s.login_ms, c.login);
  }
}

TEST(LoginSession, IsoTimesReadBackToTheMillisecond) {
  // POSIX zone strings count westward, so -5:30 here means five and a half hours ahead of UTC and
  // 3 means three hours behind. The zones cover an offset of zero, one with minutes and a negative
  // one.
  for (const char* tz : {"UTC0", "<+0530>-5:30", "<-03>3"}) {
    SCOPED_TRACE(tz);
    Env env("TZ", tz);
    // The C library takes over a changed TZ when tzset runs; setting the variable alone is not
    // enough for every time function.
    tzset();
    // Zero becomes a date in 1969 in the zone behind UTC, and 999 is the last millisecond before
    // the next second, where rounding would show.
    for (std::int64_t ms : {0LL, 1765871000123LL, 1765871000999LL}) {
      const std::string text = posix::IsoTime(ms);
      std::int64_t back = -1;
      ASSERT_TRUE(posix::ParseIsoTime(text, back)) << text;
      EXPECT_EQ(back, ms) << text;
    }
  }
  // The loop's last Env has restored the variable by now, and this brings the C library back in
  // line with it.
  tzset();
  Env utc("TZ", "<+0530>-5:30");
  tzset();
  // 1765871000 is 07:43:20 UTC, and five and a half hours more give 13:13:20.
  EXPECT_EQ(posix::IsoTime(1765871000123), "2025-12-16T13:13:20.123+05:30");
  std::int64_t ms;
  // Refused are empty text, a space in place of the T, a missing offset, and a character left over
  // after a complete time.
  for (const char* bad : {"", "2025-12-16 13:13:20", "2025-12-16T13:13:20.123", "2025-12-16T13:13:20.123+05:30x"})
    EXPECT_FALSE(posix::ParseIsoTime(bad, ms)) << bad;
  unsetenv("TZ");
  tzset();
}

TEST(ProcessFamily, IsTheTargetItsSessionAndTheirDescendants) {
  TempDir t;
  // Seven zeros after the session fill fields 7 to 13, so utime lands in field 14 and cutime in
  // field 16, both in ticks.
  auto proc = [&](long pid, long ppid, long sid, char state, long utime, long cutime) {
    fs::create_directories(t.path() + "/proc/" + std::to_string(pid));
    std::ostringstream s;
    s << pid << " (x) " << state << " " << ppid << " " << sid << " " << sid << " 0 0 0 0 0 0 0 " << utime << " 0 "
      << cutime << " 0 20 0 1 0 100 0 0\n";
    t.Write("proc/" + std::to_string(pid) + "/stat", s.str());
    // rchar is there to be ignored: the bytes expected are read_bytes plus write_bytes, so pid 100
    // comes to 100000 + 24 = 100024. A count that differs by pid would also expose figures taken
    // from the wrong process.
    t.Write("proc/" + std::to_string(pid) + "/io", "rchar: 5\nread_bytes: " + std::to_string(pid * 1000) +
                                                       "\nwrite_bytes: 24\n");
  };
  const long hz = sysconf(_SC_CLK_TCK);
  proc(100, 50, 100, 'S', hz, 0);      // the target: 1 s of CPU
  proc(101, 100, 100, 'S', 0, hz / 2);  // its child, with waited-for children
  // Process 102 has left session 100 and is found through its parents, 101 and then 100. Process
  // 103 is the opposite case: its parent is now 1, and only the session still ties it to the
  // target.
  proc(102, 101, 102, 'R', 0, 0);      // a grandchild that made a session of its own
  proc(103, 1, 100, 'Z', 0, 0);        // an opener's application, its parent gone, ended
  proc(200, 1, 200, 'S', 7, 0);        // someone else's
  // Its parent 50 is also the target's parent. Family follows parents downwards from the target,
  // so a shared parent does not bring a process in.
  proc(201, 50, 50, 'S', 7, 0);        // the launcher's sibling
  const auto all = posix::ReadProcesses(t.path());
  EXPECT_EQ(all.size(), 6u);
  std::set<long> pids;
  for (const posix::ProcessInfo& p : posix::Family(all, 100, t.path())) {
    pids.insert(p.pid);
    // Checked for each member, the ended one included, so a process in state Z still has its bytes
    // counted.
    EXPECT_EQ(p.io_bytes, p.pid * 1000 + 24);
    if (p.pid == 100) {
      EXPECT_EQ(p.cpu_ms, 1000);
    }
    if (p.pid == 101) {
      // hz / 2 ticks of cutime are 500 ms, so the time of children already waited for counts as
      // the process's own.
      EXPECT_EQ(p.cpu_ms, 500);
    }
    EXPECT_EQ(p.ended, p.pid == 103);
  }
  EXPECT_EQ(pids, (std::set<long>{100, 101, 102, 103}));
  // InFamily answers for one pid by reading the tree itself, and it must agree with Family on
  // members found by parent as well as by session.
  for (auto [pid, in] : std::vector<std::pair<long, bool>>{{100, true}, {102, true}, {103, true}, {200, false}, {201, false}})
    EXPECT_EQ(posix::InFamily(pid, 100, t.path()), in) << pid;
}

// One measure is enough to raise the grade. Medium starts at exactly 300 ms or 300000 bytes,
// whereas high starts only above 1000 ms or 3000000 bytes: 1000 ms is still medium and 1001 ms is
// high.
TEST(ProcessFamily, ImpactByTheFirstMinutesCost) {
  struct Case {
    std::int64_t cpu_ms, io_bytes;
    const char* impact;
  } cases[] = {{0, 0, "low"},          {299, 299999, "low"},       {300, 0, "medium"},
               {0, 300000, "medium"},  {1000, 3000000, "medium"}, {1001, 0, "high"},
               {0, 3000001, "high"},   {5000, 0, "high"}};
  for (const Case& c : cases) EXPECT_STREQ(posix::Impact(c.cpu_ms, c.io_bytes), c.impact) << c.cpu_ms << " " << c.io_bytes;
}

TEST(RunRecord, TheSetUpIsNamedByItsFolder) {
  // A set-up's name is the one folder between the data home's vornhale and the module. With no
  // such folder, or outside that place, the module's whole folder is the name. The vornhalex row
  // shows that the match must end at a slash, and /vornhale gives / instead of empty text.
  struct Case {
    const char* module;
    const char* data_home;
    const char* setup;
  } cases[] = {{"/home/u/.local/share/vornhale/backup/vornhale", "/home/u/.local/share", "backup"},
               {"/home/u/.local/share/vornhale/odd name/vornhale", "/home/u/.local/share", "odd name"},
               {"/home/u/.local/share/vornhale/vornhale", "/home/u/.local/share", "/home/u/.local/share/vornhale"},
               {"/home/u/.local/share/vornhalex/b/vornhale", "/home/u/.local/share", "/home/u/.local/share/vornhalex/b"},
               {"/opt/app/vornhale", "/home/u/.local/share", "/opt/app"},
               {"/opt/app/vornhale", "", "/opt/app"},
               {"/vornhale", "/x", "/"}};
  for (const Case& c : cases) {
    // SetupName always has something to return here, while SetupOf gives empty text where the name
    // is a folder. A leading slash in the expected name tells the two apart, since no set-up in
    // the table begins with one.
    EXPECT_EQ(posix::SetupName(c.module, c.data_home), c.setup) << c.module;
    // What the splash is named for: a set-up only, never a folder.
    const bool setup = c.setup[0] != '/';
    EXPECT_EQ(posix::SetupOf(c.module, c.data_home), setup ? c.setup : "") << c.module;
  }
}

// A start is in the record from its window on: its first line says what
// it will wait for, each condition adds a line as it holds, and its last
// line completes it; a log-in whose newest start still waits is the last one.
TEST(RecordsRead, AStartIsReadFromItsFirstLineOnAndCompletedByItsLast) {
  TempDir t;
  fs::create_directories(t.path() + "/v");
  const std::string older = R"("session":"1","login":"2026-12-15T08:00:00.000+00:00")";
  const std::string login = R"("session":"2","login":"2026-12-16T08:00:00.000+00:00")";
  const std::string first =
      R"({"run":"w","kind":"shown","setup":"calc",)" + login +
      R"(,"started":1.0,"shown":1.2,"launcher":4242,"delay":30.0,"wait_for":["tray","network"],"ceiling":121.2})" "\n";
  // Three lines describe two runs: o is complete, while w has its first line and one condition
  // that held.
  t.Write("v/starts.jsonl",
          R"({"run":"o","kind":"launch","setup":"sync",)" + older + R"(,"started":1.0,"opened":5.0,"outcome":"opened"})" "\n" +
              first + R"({"run":"w","kind":"held","setup":"calc",)" + login + R"(,"waited":{"network":31.5}})" "\n");
  std::vector<posix::Start> starts = posix::ReadStarts(t.path() + "/v");
  ASSERT_EQ(starts.size(), 2u);
  const posix::Start& w = starts[1];
  EXPECT_TRUE(w.first_line);
  // An empty outcome is what marks a start as still waiting, since its launch line has not been
  // written.
  EXPECT_TRUE(w.outcome.empty());
  EXPECT_EQ(w.launcher, 4242);
  EXPECT_EQ(w.delay, 30.0);
  EXPECT_EQ(w.ceiling, 121.2);
  EXPECT_EQ(w.wait_for, (std::vector<std::string>{"tray", "network"}));
  // Only network has held so far. tray appears in wait_for but not in waited, and the difference
  // is what the start still waits for.
  ASSERT_EQ(w.waited.size(), 1u);
  EXPECT_EQ(w.waited[0].first, "network");
  // The unfinished start is enough to make session 2 the last one, although session 1 has the only
  // start that opened.
  const std::vector<posix::Start> last = posix::LastSession(starts);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].run, "w");
  // The last line completes it; its own list of what held replaces the lines while it waited.
  t.Write("v/starts.jsonl", first + R"({"run":"w","kind":"launch","setup":"calc",)" + login +
                                R"(,"started":1.0,"shown":1.2,"delay_over":31.2,"waited":{"network":31.5,"tray":40.0},"opened":40.1,"outcome":"opened"})" "\n");
  starts = posix::ReadStarts(t.path() + "/v");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].outcome, "opened");
  // Both conditions come from the launch line's own list: the held line is not in this version of
  // the file.
  EXPECT_EQ(starts[0].waited.size(), 2u);
  // Completing the run does not clear the mark its shown line set.
  EXPECT_TRUE(starts[0].first_line);
}

// What counts as a log-in: a graphical session's starts; a run from a
// terminal (graphical false, or an older record's Unix session) is none.
TEST(RecordsRead, ARunFromOutsideAGraphicalSessionIsNoLogIn) {
  TempDir t;
  fs::create_directories(t.path() + "/v");
  // The graphical argument is pasted in as raw JSON with its leading comma, so empty text leaves
  // the key out altogether, as in an older record.
  const auto line = [](const char* run, const char* session, const char* login, const char* graphical) {
    return std::string(R"({"run":")") + run + R"(","kind":"launch","setup":"s","session":")" + session +
           R"(","login":")" + login + "\"" + graphical + R"(,"started":1.0,"outcome":"opened"})" "\n";
  };
  // Runs b and d both lack the key: b counts because its session is not a Unix one, and d does not
  // because its id begins with unix-. Runs d and e have the latest log-in times, so counting
  // either by mistake would change the last session.
  t.Write("v/starts.jsonl", line("a", "2", "2026-12-15T08:00:00.000+00:00", ",\"graphical\":true") +
                                line("b", "3", "2026-12-16T08:00:00.000+00:00", "") +
                                line("c", "3", "2026-12-16T08:00:00.000+00:00", ",\"graphical\":true") +
                                line("d", "unix-77-1", "2026-12-16T09:00:00.000+00:00", "") +
                                line("e", "x", "2026-12-16T10:00:00.000+00:00", ",\"graphical\":false"));
  const std::vector<posix::Start> starts = posix::ReadStarts(t.path() + "/v");
  ASSERT_EQ(starts.size(), 5u);
  const std::vector<posix::Start> last = posix::LastSession(starts);
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[0].run, "b");
  EXPECT_EQ(last[1].run, "c");
  // Log-ins come newest first, and the two starts of session 3 are gathered into one entry.
  const std::vector<posix::LogIn> logins = posix::LogIns(starts);
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_EQ(logins[0].session, "3");
  EXPECT_EQ(logins[0].starts.size(), 2u);
  EXPECT_EQ(logins[1].session, "2");
}

TEST(RecordsRead, MergesEachRunsLinesAcrossBothFilesAndSurvivesACutLine) {
  TempDir t;
  fs::create_directories(t.path() + "/v");
  // The first 14 characters are the session key with its comma, so run old reuses session id 2
  // with the log-in time of a day earlier.
  const std::string login = R"("session":"2","login":"2026-12-16T08:00:00.000+00:00")";
  t.Write("v/starts.jsonl.1",
          R"({"run":"old","kind":"launch","setup":"sync",)" + login.substr(0, 14) +
              R"("login":"2026-12-15T08:00:00.000+00:00","started":1.0,"opened":5.0,"outcome":"opened","reason":null})" "\n"
          R"({"run":"a","kind":"launch","setup":"backup",)" + login +
              R"(,"started":1.5,"shown":1.6,"delay_over":31.6,"waited":{"tray":33.0,"network":31.6},"opened":33.1,"pid":77,"outcome":"opened","reason":null})" "\n");
  t.Write("v/starts.jsonl",
          R"({"run":"a","kind":"window","setup":"backup",)" + login + R"(,"pid":77,"window":33.9})" "\n"
          R"({"run":"b","kind":"launch","setup":"ba)"  // cut short by a full disk
          R"({"run":"c","kind":"launch","setup":"vpn",)" + login +
              R"(,"started":1.4,"delay_over":null,"opened":null,"outcome":"cancelled","reason":"ended by SIGTERM"})" "\n"
          R"({"run":"a","kind":"target","setup":"backup",)" + login +
              R"(,"pid":77,"window":33.9,"ended":null,"watched_until":93.1,"cpu_ms":1200,"io_kb":10,"impact":"high"})" "\n"
          "not json at all\n"
          R"({"run":"d","kind":"launch")");  // being written
  const std::vector<posix::Start> starts = posix::ReadStarts(t.path() + "/v");
  // Run b has no newline after its cut, so c begins on the same line and must still be found. Runs
  // b and d give no start, and neither does the line that is no JSON, which leaves old, a and c.
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(starts[0].run, "old");
  const posix::Start& a = starts[1];
  EXPECT_EQ(a.setup, "backup");
  // The launch line is in the older file and the window and target lines are in the current one,
  // so three lines prove the merge across both.
  EXPECT_EQ(a.lines.size(), 3u);
  EXPECT_EQ(a.outcome, "opened");
  EXPECT_EQ(a.pid, 77);
  EXPECT_DOUBLE_EQ(*a.window, 33.9);
  EXPECT_EQ(*a.cpu_ms, 1200);
  EXPECT_EQ(a.impact, "high");
  ASSERT_EQ(a.waited.size(), 2u);
  // tray held later and sorts after network, so finding it first shows that the order written in
  // the file is kept.
  EXPECT_EQ(a.waited[0].first, "tray");
  EXPECT_EQ(a.login_ms, 1797408000000);
  // The log-in, 08:00 UTC, is 1797408000000 ms, and the start came 1.5 s after it.
  EXPECT_EQ(a.StartedMs(), 1797408001500);
  double ready = 0;
  EXPECT_TRUE(a.Ready(&ready));
  // The window at 33.9 decides, not the opening at 33.1 or the end of the watch at 93.1.
  EXPECT_DOUBLE_EQ(ready, 33.9);
  const posix::Start& c = starts[2];
  EXPECT_EQ(c.reason, "ended by SIGTERM");
  EXPECT_FALSE(c.Ready());
  // Run old has the same session id but an earlier log-in time and stays out, so the id alone does
  // not identify a session.
  const std::vector<posix::Start> last = posix::LastSession(starts);
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[0].run, "a");
  EXPECT_EQ(last[1].run, "c");
}

TEST(RecordsRead, AReaderKeptUpToDateReadsOnlyNewLinesAndAllAgainOnceRotated) {
  TempDir t;
  fs::create_directories(t.path() + "/v");
  const std::string file = t.path() + "/v/starts.jsonl";
  auto launch = [](const char* run, const char* outcome) {
    return std::string(R"({"run":")") + run + R"(","kind":"launch","setup":"s","outcome":")" + outcome + "\"}\n";
  };
  // The stream is a temporary that closes at the end of the statement, so the text is in the file
  // before the next Update.
  auto append = [&](const std::string& text) { std::ofstream(file, std::ios::app) << text; };
  // Each start becomes run:outcome:lines, and the line count shows when a line is read twice or
  // missed.
  auto runs = [](const posix::StartsReader& r) {
    std::vector<std::string> names;
    for (const posix::Start& s : r.starts()) names.push_back(s.run + ":" + s.outcome + ":" + std::to_string(s.lines.size()));
    return names;
  };
  posix::StartsReader reader(t.path() + "/v");
  const std::string b = launch("b", "opened");
  // The first 20 characters of b have no newline, so the reader must leave them for the next
  // Update instead of dropping them as broken.
  append(launch("a", "opened") + b.substr(0, 20));  // b being written
  ASSERT_EQ(reader.Update(), "");
  EXPECT_EQ(runs(reader), (std::vector<std::string>{"a:opened:1"}));
  // Changed in place where it was read already: not read again, which
  // shows that only what follows is.
  {
    std::fstream f(file, std::ios::in | std::ios::out);
    // Run a's line is the first in the file, so a position within the line is also the position in
    // the file. The new word has the same six letters' length, so nothing after it moves.
    f.seekp(static_cast<std::streamoff>(launch("a", "opened").find("opened")));
    f << "failed";
  }
  append(b.substr(20) + R"({"run":"a","kind":"target","window":3.0})" "\n");
  ASSERT_EQ(reader.Update(), "");
  // The file now says failed for a, but the reader keeps opened while adding a's second line and
  // the completed b.
  EXPECT_EQ(runs(reader), (std::vector<std::string>{"a:opened:2", "b:opened:1"}));
  // Rotated: the current file becomes the older one; both are read again,
  // each line once.
  fs::rename(file, file + ".1");
  append(launch("c", "cancelled"));
  ASSERT_EQ(reader.Update(), "");
  // Rereading shows at last the word changed in place. Counts of 2 and 1 show that the earlier
  // lines were replaced and not added to.
  EXPECT_EQ(runs(reader), (std::vector<std::string>{"a:failed:2", "b:opened:1", "c:cancelled:1"}));
  // Cut shorter in place (another tool emptied it): read again too.
  fs::resize_file(file, 0);
  // Run d's line has opened where c's had cancelled, so the file is now three bytes shorter than
  // what was read before. The starts in the older file stay, and c is gone with its line.
  append(launch("d", "opened"));
  ASSERT_EQ(reader.Update(), "");
  EXPECT_EQ(runs(reader), (std::vector<std::string>{"a:failed:2", "b:opened:1", "d:opened:1"}));
}

TEST(RecordsRead, TheLastSessionIsTheOneOfTheLastStartWritten) {
  auto launch = [](const char* run, const char* session, const char* login) {
    return std::string(R"({"run":")") + run + R"(","kind":"launch","setup":"s","session":")" + session +
           R"(","login":")" + login + R"(","started":1.0,"opened":2.0,"outcome":"opened"})" "\n";
  };
  // This is the observer's later line for a run, written as kind target, and not a start of its
  // own.
  auto window = [](const char* run, const char* session, const char* login) {
    return std::string(R"({"run":")") + run + R"(","kind":"target","setup":"s","session":")" + session +
           R"(","login":")" + login + R"(","window":3.0,"watched_until":60.0})" "\n";
  };
  const char* morning = "2026-12-16T08:00:00.000+00:00";
  const char* ahead = "2026-12-16T10:00:00.000+00:00";  // a clock two hours fast at that log-in
  struct Case {
    const char* what;
    std::string lines;
    std::vector<std::string> runs;
  };
  // Position in the file decides, not the clock: in the second row session 1 is dated two hours
  // later and still loses to session 2. In the third, the late line joins run a, which keeps its
  // place before b, so writing last does not make session 1 the newest.
  const Case cases[] = {
      {"one session", launch("a", "1", morning) + launch("b", "1", morning), {"a", "b"}},
      {"an earlier log-in whose clock ran ahead",
       launch("a", "1", ahead) + launch("b", "2", morning) + launch("c", "2", morning), {"b", "c"}},
      {"an earlier session's observer writing after the new log-in",
       launch("a", "1", "2026-12-16T07:59:30.000+00:00") + launch("b", "2", morning) +
           window("a", "1", "2026-12-16T07:59:30.000+00:00"),
       {"b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir t;
    fs::create_directories(t.path() + "/v");
    t.Write("v/starts.jsonl", c.lines);
    std::vector<std::string> runs;
    for (const posix::Start& s : posix::LastSession(posix::ReadStarts(t.path() + "/v"))) runs.push_back(s.run);
    EXPECT_EQ(runs, c.runs);
  }
}

TEST(RecordsRead, TrustsOnlyTheUsersOwnFolderAndFiles) {
  // What another user could write where XDG_STATE_HOME points (a shared
  // folder): a start of vpn, opened and ready, that would let after:vpn hold.
  const std::string line = R"({"run":"f","kind":"launch","setup":"vpn","session":"2",)"
                           R"("login":"2026-12-16T08:00:00.000+00:00","opened":2.0,"pid":null,"outcome":"opened"})"
                           "\n";
  struct Case {
    const char* what;
    bool folder_ours, file_ours, link;
    std::size_t starts;
    const char* refused;
  };
  // The two kinds of refusal differ: a link gives no starts and an empty message, while a wrong
  // owner also gives a message naming the path.
  std::vector<Case> cases = {{"the user's folder and file", true, true, false, 1, ""},
                             {"a link in the file's place", true, true, true, 0, ""}};
  if (geteuid() == 0) {
    cases.push_back({"another user's folder", false, false, false, 0, "/v belongs to another user"});
    cases.push_back({"another user's file in the user's folder", true, false, false, 0,
                     "/v/starts.jsonl belongs to another user"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir t;
    fs::create_directories(t.path() + "/v");
    // For the link row the same good line is written outside the folder, so reading through the
    // link would produce a start and fail the check.
    const std::string file = t.Write(c.link ? "elsewhere" : "v/starts.jsonl", line);
    if (c.link) symlink(file.c_str(), (t.path() + "/v/starts.jsonl").c_str());
    if (!c.file_ours) {
      ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    }
    // Ownership changes only after the file is in place, as the last step before reading.
    if (!c.folder_ours) {
      ASSERT_EQ(chown((t.path() + "/v").c_str(), 65534, 65534), 0);
    }
    std::string refused;
    const std::vector<posix::Start> starts = posix::ReadStarts(t.path() + "/v", &refused);
    EXPECT_EQ(starts.size(), c.starts);
    EXPECT_EQ(refused, c.refused[0] ? t.path() + c.refused : "");
    // The line has a null pid, so its opening alone makes it ready. after:vpn therefore holds
    // exactly when the line was accepted.
    EXPECT_EQ(posix::JudgeAfter(starts, "vpn", "2", 1797408000000).holds, c.starts == 1);
  }
}

// The observer's lines as it writes them: the first moment the user could
// see the target, a window or a tray icon of either kind, read back as what
// it was, and after:NAME names it.
TEST(RecordsRead, ATargetIsSeenAtItsFirstWindowOrTrayIcon) {
  // The report's moments are on the monotonic clock, while the log-in below is wall-clock time set
  // 60 s back, so that it lies before them. SinceLogin brings the two together as seconds after
  // log-in.
  const std::int64_t now = posix::MonotonicMs();
  posix::RunIdentity id;
  id.setup = "vpn";
  id.session = "2";
  id.login_ms = posix::WallClockMs() - 60000;
  struct Case {
    const char* what;
    std::int64_t window, tray_icon;
    const char* tray_kind;
    const char* seen_as;
    const char* after_says;
  } cases[] = {
      {"a window", 2000, -1, "", "window", "(its first window)"},
      {"a status-notifier item", -1, 1500, "status_notifier", "tray_icon", "(its tray icon)"},
      {"an XEmbed icon", -1, 1500, "xembed", "tray_icon", "(its tray icon)"},
      {"nothing seen", -1, -1, "", "", "(no window in its first minute)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir t;
    fs::create_directories(t.path() + "/v");
    id.run = "r";
    posix::TargetReport r;
    r.pid = 77;
    // A negative number in the row means not seen, and the field is then left unset.
    if (c.window >= 0) r.window = now + c.window;
    if (c.tray_icon >= 0) r.tray_icon = now + c.tray_icon;
    r.tray_kind = c.tray_kind;
    r.watched_until = now + 60000;
    const std::string launch = R"({"run":"r","kind":"launch","setup":"vpn","session":"2","login":")" +
                               posix::IsoTime(*id.login_ms) + R"(","opened":1.0,"pid":77,"outcome":"opened"})";
    std::string text = launch + "\n";
    // A sighting is written at once under its own kind and again in the closing target line. When
    // nothing was seen there is only the closing line, so both shapes are read.
    if (*c.seen_as) text += posix::TargetLine(id, c.seen_as, r) + "\n";
    text += posix::TargetLine(id, "target", r) + "\n";
    t.Write("v/starts.jsonl", text);
    const std::vector<posix::Start> starts = posix::ReadStarts(t.path() + "/v");
    ASSERT_EQ(starts.size(), 1u);
    const posix::Start& s = starts[0];
    EXPECT_EQ(s.SeenAs(), c.seen_as);
    EXPECT_EQ(s.tray_kind, c.tray_kind);
    EXPECT_EQ(s.window.has_value(), c.window >= 0) << "a tray icon is no window";
    double at = 0;
    ASSERT_TRUE(s.Ready(&at));
    // With neither window nor icon, the target counts as ready when the watch ends, 60000 ms after
    // now.
    const std::int64_t first = c.window >= 0 ? c.window : c.tray_icon >= 0 ? c.tray_icon : 60000;
    // The margin of 1.5 ms leaves room for rounding between the written line and the value
    // computed here.
    EXPECT_NEAR(at, posix::SinceLogin(id, now + first), 0.0015);
    const posix::AfterVerdict v = posix::JudgeAfter(starts, "vpn", "2", *id.login_ms);
    // This holds for the row with nothing seen too, because its watch is over; only the wording of
    // the detail differs.
    EXPECT_TRUE(v.holds);
    EXPECT_NE(v.detail.find(c.after_says), std::string::npos) << v.detail;
  }
}

TEST(RecordsRead, ATargetIsReadyAtItsWindowItsEndOrTheWatchsEnd) {
  // One start gains a field at a time, and each new field takes precedence over those before it:
  // the window wins over the end, the end over the watch's end. The last step therefore gives 11
  // although 12 and 70 are still set.
  posix::Start s;
  s.opened = 10;
  double at = 0;
  EXPECT_TRUE(s.Ready(&at));  // nothing was started to watch: ready as it opened
  EXPECT_DOUBLE_EQ(at, 10);
  // With a pid there is a target to watch, so the opening alone no longer makes the start ready.
  s.pid = 77;
  EXPECT_FALSE(s.Ready());  // the observer has said nothing yet
  s.watched_until = 70;
  s.observed = true;
  EXPECT_TRUE(s.Ready(&at));
  EXPECT_DOUBLE_EQ(at, 70);  // ran on, no window: ready when the watch was over
  s.ended = 12;
  EXPECT_TRUE(s.Ready(&at));
  EXPECT_DOUBLE_EQ(at, 12);
  s.window = 11;
  EXPECT_TRUE(s.Ready(&at));
  EXPECT_DOUBLE_EQ(at, 11);
}

}  // namespace

namespace {

TEST(RecordsRead, AfterHoldsByTheSetUpsLatestStartInThisSession) {
  // A negative opened or window leaves that field unset. The pid is always given, so an opened
  // start without a window is not ready yet.
  auto start = [](const char* setup, const char* session, std::int64_t login, const char* outcome, double opened,
                  double window) {
    posix::Start s;
    s.setup = setup;
    s.session = session;
    s.login_ms = login;
    s.outcome = outcome;
    if (opened >= 0) s.opened = opened;
    if (window >= 0) s.window = window;
    s.pid = 7;
    return s;
  };
  struct Case {
    const char* what;
    std::vector<posix::Start> starts;
    bool holds;
    const char* says;
  };
  // A session matches by id and log-in time together, so id 2 at 99 and id 1 at 100 both miss the
  // session asked for. Within the session the latest start decides either way: a cancel undoes an
  // earlier opening, and an opening makes up for an earlier failure.
  const Case cases[] = {
      {"never started", {start("other", "2", 100, "opened", 5, 6)}, false, "vpn has not opened in this log-in session"},
      {"only in another session", {start("vpn", "2", 99, "opened", 5, 6), start("vpn", "1", 100, "opened", 5, 6)},
       false, "has not opened"},
      {"opened, no window yet", {start("vpn", "2", 100, "opened", 5, -1)}, false, "vpn opened 5.0 s after log-in, its target not ready yet"},
      {"its window is up", {start("vpn", "2", 100, "opened", 5, 6.25)}, true, "ready 6.2 s after log-in (its first window)"},
      {"opened at the ceiling counts", {start("vpn", "2", 100, "ceiling", 5, 7)}, true, "ready 7.0 s"},
      {"failed", {start("vpn", "2", 100, "failed", -1, -1)}, false, "vpn failed"},
      {"an earlier open, then cancelled: the latest counts",
       {start("vpn", "2", 100, "opened", 5, 6), start("vpn", "2", 100, "cancelled", -1, -1)}, false,
       "vpn was cancelled"},
      {"failed, then opened", {start("vpn", "2", 100, "failed", -1, -1), start("vpn", "2", 100, "opened", 9, 9.5)},
       true, "ready 9.5 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // At one decimal 6.25 is an exact tie and goes to the even digit, which is why the row expects
    // 6.2 s.
    const posix::AfterVerdict v = posix::JudgeAfter(c.starts, "vpn", "2", 100);
    EXPECT_EQ(v.holds, c.holds);
    EXPECT_NE(v.detail.find(c.says), std::string::npos) << v.detail;
  }
}

}  // namespace
