// Starting real targets: what they receive and what they inherit.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/posix/desktop_entry.h"
#include "platform/posix/open_target.h"
#include "unit/temp_dir.h"

namespace {

std::string WaitForFile(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string s = ss.str();
    if (!s.empty() && s.back() == '\n' && s.find("END\n") != std::string::npos) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "(nothing arrived)";
}

unsigned long long SignalBits(const std::string& out, const std::string& name) {
  std::size_t at = out.find(name + ":\t");
  if (at == std::string::npos) return ~0ULL;
  return std::stoull(out.substr(at + name.size() + 2, 16), nullptr, 16);
}

class OpenTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = getcwd(nullptr, 0);
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    // A recording desktop opener stands in for the real one.
    std::string bin = dir_.path() + "/bin";
    mkdir(bin.c_str(), 0755);
    MakeExecutable(bin + "/xdg-open", "#!/bin/sh\n{ echo \"opener=$1\"; echo END; } > \"" + dir_.path() + "/out\"\n");
    setenv("PATH", (bin + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    if (chdir(old_cwd_)) {}
    std::free(old_cwd_);
    setenv("PATH", old_path_.c_str(), 1);
  }
  std::string MakeExecutable(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
    chmod(path.c_str(), 0755);
    return path;
  }
  std::string Out() const { return WaitForFile(dir_.path() + "/out"); }

  TempDir dir_;
  char* old_cwd_ = nullptr;
  std::string old_path_;
};

// Writes its arguments, working directory, session, fds, signal state.
const char kRecorder[] =
    "#!/bin/sh\n"
    "{ for a in \"$@\"; do echo \"arg=[$a]\"; done\n"
    "  echo \"cwd=$(pwd)\"\n"
    "  set -- $(cat /proc/$$/stat | sed 's/.*) //'); echo \"own-session=$( [ \"$4\" = \"$$\" ] && echo yes || echo no)\"\n"
    // Builtins only: while the shell waits for a child it blocks signals.
    "  while IFS= read -r l; do case \"$l\" in SigBlk*|SigIgn*) echo \"$l\";; esac; done < /proc/$$/status\n"
    "  echo \"fds=$(ls /proc/$$/fd | sort -n | tr '\\n' ' ')\"\n"
    "  echo END; } > \"$OUT\"\n";

TEST_F(OpenTarget, ExecutableRunsDirectlyWithSplitParamsInOurDirectory) {
  std::string target = MakeExecutable(dir_.path() + "/rec dir é.sh", kRecorder);
  setenv("OUT", (dir_.path() + "/out").c_str(), 1);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  // A descriptor of ours, left open on purpose: the target must not see it.
  int leak = open("/dev/null", O_RDONLY);
  ASSERT_EQ(dup2(leak, 57), 57);
  // So are an ignored and a blocked signal.
  struct sigaction ignore {}, old_action {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGUSR1, &ignore, &old_action);
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR2);
  sigprocmask(SIG_BLOCK, &block, &old_mask);

  posix::OpenResult r = posix::OpenTarget(target, "one \"two three\" $HOME;id `x` >f", "");
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGUSR1, &old_action, nullptr);
  close(57);
  close(leak);
  ASSERT_TRUE(r.ok) << r.error;
  std::string out = Out();
  EXPECT_NE(out.find("arg=[one]\narg=[two three]\narg=[$HOME;id]\narg=[`x`]\narg=[>f]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("cwd=" + dir_.path() + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("own-session=yes"), std::string::npos) << out;
  // Every signal, the C library's own real-time ones (32, 33) too.
  EXPECT_EQ(SignalBits(out, "SigBlk"), 0u) << out;
  EXPECT_EQ(SignalBits(out, "SigIgn"), 0u) << out;
  EXPECT_EQ(out.find(" 57 "), std::string::npos) << out;
  EXPECT_EQ(::access((dir_.path() + "/f").c_str(), F_OK), -1) << "a redirection was interpreted";
}

TEST_F(OpenTarget, BareNameIsFoundInTheCurrentDirectory) {
  MakeExecutable(dir_.path() + "/rec", kRecorder);
  setenv("OUT", (dir_.path() + "/out").c_str(), 1);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  ASSERT_TRUE(posix::OpenTarget("rec", "x", "").ok);
  EXPECT_NE(Out().find("arg=[x]"), std::string::npos);
}

TEST_F(OpenTarget, BatchFileThatIsNotExecutableRunsWithSh) {
  std::string bat = dir_.path() + "/DelayEXE.BAT";
  std::ofstream(bat) << "{ echo \"bat=$1\"; echo END; } > \"" << dir_.path() << "/out\"\n";
  chmod(bat.c_str(), 0644);
  ASSERT_TRUE(posix::OpenTarget(bat, "\"p q\"", "").ok);
  EXPECT_NE(Out().find("bat=p q"), std::string::npos);
}

TEST_F(OpenTarget, DocumentsFoldersAndUrlsGoToTheDesktopOpener) {
  std::string doc = dir_.path() + "/notes.txt";
  std::ofstream(doc) << "text";
  const std::string targets[] = {doc, dir_.path(), "https://example.invalid/a?b=c"};
  for (const std::string& t : targets) {
    unlink((dir_.path() + "/out").c_str());
    ASSERT_TRUE(posix::OpenTarget(t, "ignored", "").ok) << t;
    EXPECT_NE(Out().find("opener=" + t + "\n"), std::string::npos) << t;
  }
}

// The helper's verdict, as the backend awaits it (without a bound).
std::string Verdict(const posix::OpenResult& r) {
  posix::HelperReport report(r.reports_start);
  if (r.reason_fd >= 0) {
    pollfd p{r.reason_fd, POLLIN, 0};
    while (poll(&p, 1, 10000) > 0 && report.Drain(r.reason_fd)) {
    }
    close(r.reason_fd);
  }
  int status = 0;
  EXPECT_EQ(waitpid(r.helper, &status, 0), r.helper);
  return report.Ended(status);
}

TEST_F(OpenTarget, ScriptsWithoutHashBangAndNamesLikeOptionsRunWithSh) {
  setenv("OUT", (dir_.path() + "/out").c_str(), 1);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  mkdir("-x", 0755);
  // No "#!" line: the shell runs it, as execvp does, with the parameters.
  std::string script = "{ echo \"arg=[$1]\"; echo END; } > \"$OUT\"\n";
  for (const std::string& name : {dir_.path() + "/plain", std::string("-x/plain"), std::string("-x/plain.bat")}) {
    SCOPED_TRACE(name);
    unlink("out");
    if (name == "-x/plain.bat") std::ofstream(name) << script;  // not executable
    else MakeExecutable(name, script);
    posix::OpenResult r = posix::OpenTarget(name, "\"p q\"", "");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_NE(Out().find("arg=[p q]"), std::string::npos);
  }
  // A document whose name begins with '-' reaches the opener as a name.
  std::ofstream("-x/doc.txt") << "text";
  unlink("out");
  ASSERT_TRUE(posix::OpenTarget("-x/doc.txt", "", "").ok);
  EXPECT_NE(Out().find("opener=./-x/doc.txt\n"), std::string::npos) << Out();
}

TEST_F(OpenTarget, DesktopEntriesStartTheirApplicationOrOpenTheirLink) {
  std::string rec = MakeExecutable(dir_.path() + "/rec", kRecorder);
  setenv("OUT", (dir_.path() + "/out").c_str(), 1);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  auto entry = [&](const std::string& name, const std::string& body) {
    std::ofstream(dir_.path() + "/" + name) << "[Desktop Entry]\nName=T\n" << body;
    return dir_.path() + "/" + name;
  };
  // Params become the entry's file arguments through its field codes.
  posix::OpenResult r = posix::OpenTarget(entry("app.desktop", "Type=Application\nExec=" + rec + " --from-entry %F\n"),
                                          "one \"two three\"", "");
  ASSERT_TRUE(r.ok && r.helper) << r.error;
  EXPECT_EQ(Verdict(r), "");
  EXPECT_NE(Out().find("arg=[--from-entry]\narg=[" + dir_.path() + "/one]\narg=[" + dir_.path() + "/two three]\n"),
            std::string::npos)
      << Out();
  // Started through GLib, the application has every signal's default too.
  EXPECT_EQ(SignalBits(Out(), "SigIgn"), 0u) << Out();

  unlink("out");
  r = posix::OpenTarget(entry("link.desktop", "Type=Link\nURL=https://example.invalid/x\n"), "ignored", "");
  EXPECT_EQ(Verdict(r), "");
  EXPECT_NE(Out().find("opener=https://example.invalid/x\n"), std::string::npos) << Out();

  const struct {
    const char* name;
    std::string body;
    const char* reason;
  } bad[] = {
      {"hidden.desktop", "Type=Application\nExec=" + rec + "\nHidden=true\n", "hidden"},
      {"noexec.desktop", "Type=Application\n", "Exec"},
      {"notype.desktop", "Exec=" + rec + "\n", "no Type"},
      {"dir.desktop", "Type=Directory\n", "of type Directory"},
      // One run, one start: more files than one start takes is refused.
      {"one.desktop", "Type=Application\nExec=" + rec + " %f\n", "takes one file and Params names 3"},
      {"url.desktop", "Type=Application\nExec=" + rec + " --url %u\n", "takes one file and Params names 3"},
      {"nocode.desktop", "Type=Application\nExec=" + rec + " 100%%\n", "takes one file and Params names 3"},
      {"two.desktop", "Type=Application\nExec=" + rec + " %f %u\n", "takes 2 files and Params names 3"},
      // The program it could not find is named.
      {"missing.desktop", "Type=Application\nExec='/no/such dir/prog' %F\n",
       "program \"/no/such dir/prog\" that the desktop entry starts was not found"},
      {"tryexec.desktop", "Type=Application\nTryExec=no-such-program-vh\nExec=" + rec + " %F\n",
       "program \"no-such-program-vh\" that the desktop entry needs (TryExec) was not found"},
      // A URL that the opener would read as an option.
      {"option.desktop", "Type=Link\nURL=--version\n", "URL \"--version\" is not a URL"},
  };
  for (const auto& b : bad) {
    unlink("out");
    posix::OpenResult f = posix::OpenTarget(entry(b.name, b.body), "a \"b c\" d", "");
    ASSERT_TRUE(f.ok && f.helper) << b.name;
    std::string verdict = Verdict(f);
    EXPECT_NE(verdict.find(b.reason), std::string::npos) << b.name << ": " << verdict;
    EXPECT_NE(::access("out", F_OK), 0) << b.name << " started something";
  }
  // GLib's error quotes the bad line: more than a pipe holds comes whole to
  // the reader, of which the first 4 KiB are kept.
  std::ofstream(dir_.path() + "/long.desktop") << "[Desktop Entry]\n" << std::string(200000, 'x') << "\n";
  posix::OpenResult l = posix::OpenTarget(dir_.path() + "/long.desktop", "", "");
  std::string verdict = Verdict(l);
  EXPECT_EQ(verdict.rfind("it is not a valid desktop entry (", 0), 0u) << verdict.substr(0, 100);
  EXPECT_EQ(verdict.size(), posix::HelperReport::kKeep + 3);
  std::ofstream(dir_.path() + "/junk.desktop") << "not an entry at all\n";
  posix::OpenResult f = posix::OpenTarget(dir_.path() + "/junk.desktop", "", "");
  EXPECT_NE(Verdict(f).find("not a valid desktop entry"), std::string::npos);
}

TEST_F(OpenTarget, OpenersVerdictIsReportedInPlainWords) {
  std::string doc = dir_.path() + "/notes.txt";
  std::ofstream(doc) << "text";
  const struct {
    int status;
    const char* reason;
  } cases[] = {{0, ""}, {2, "it was not found"}, {3, "no application is set up to open it"},
               {4, "the application that opens it failed"}};
  for (const auto& c : cases) {
    MakeExecutable(dir_.path() + "/bin/xdg-open", "#!/bin/sh\nexit " + std::to_string(c.status) + "\n");
    posix::OpenResult r = posix::OpenTarget(doc, "", "");
    ASSERT_TRUE(r.ok && r.helper);
    EXPECT_EQ(Verdict(r), c.reason) << c.status;
  }
  unlink((dir_.path() + "/bin/xdg-open").c_str());
  setenv("PATH", (dir_.path() + "/bin").c_str(), 1);
  posix::OpenResult r = posix::OpenTarget(doc, "", "");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.reason.find("xdg-open, is not installed"), std::string::npos);
}

TEST_F(OpenTarget, TargetsThatCannotStartAreReported) {
  // Binary (a NUL in its first line): no shell would take it for a script.
  std::string garbage = MakeExecutable(dir_.path() + "/garbage", std::string("\x7f\x01\x02\0 not a program", 19));
  const struct {
    std::string file;
    int error;
  } cases[] = {
      {"", ENOENT},
      {dir_.path() + "/missing.exe", ENOENT},
      {"no-such-program-anywhere", ENOENT},
      {garbage, ENOEXEC},
  };
  for (const auto& c : cases) {
    posix::OpenResult r = posix::OpenTarget(c.file, "", "");
    EXPECT_FALSE(r.ok) << c.file;
    EXPECT_EQ(r.error, c.error) << c.file;
  }
}

// How many files one start takes, read from the Exec line as GLib reads it.
TEST(DesktopEntry, FilesPerStartFollowsTheFieldCodes) {
  const struct {
    const char* exec;
    std::size_t files;
  } cases[] = {
      {"prog", 1},          {"prog %f", 1},        {"prog %u --x", 1},  {"prog %F", posix::kAllFiles},
      {"prog %U", posix::kAllFiles}, {"prog %f %F", posix::kAllFiles}, {"prog %f %u", 2},
      {"prog %%f", 1},      {"prog 100%", 1},      {"prog %i %c %k", 1}, {"prog --a=%f", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(posix::FilesPerStart(c.exec), c.files) << c.exec;
  EXPECT_EQ(posix::TooManyFiles("prog %f", 1), "");
  EXPECT_EQ(posix::TooManyFiles("prog %F", 50), "");
  EXPECT_EQ(posix::TooManyFiles("prog", 0), "");
  EXPECT_EQ(posix::TooManyFiles("prog %u", 2),
            "the desktop entry takes one file and Params names 2; it would start once for each "
            "(only %F or %U in its Exec line take them all)");
}

// What a helper said and how it ended give the verdict.
TEST(HelperReport, VerdictFromWhatWasSaidAndHowItEnded) {
  const int ok = 0, failed125 = 125 << 8, failed3 = 3 << 8, killed = SIGKILL;
  const struct {
    bool starter;
    std::string said;
    int status;
    const char* verdict;
  } cases[] = {
      {true, "\x01", ok, ""},
      {true, "\x01", killed, ""},  // said it started, then died: it did start
      {true, "bad entry.\n", failed125, "bad entry"},
      {true, "", killed, "the starter of the desktop entry was killed"},
      {true, "", failed3, "the starter of the desktop entry failed with status 3"},
      {true, "\x02", failed3, "no application is set up to open it"},  // handed to the opener
      {true, "\x02no opener", failed125, "no opener"},
      {false, "", failed3, "no application is set up to open it"},
      {false, "", killed, "the desktop's opener was killed"},
      {false, "", ok, ""},
      {true, "x\x01", failed125, "x\x01"},  // a marker after words is a word
  };
  for (const auto& c : cases) {
    posix::HelperReport r(c.starter);
    r.Take(c.said);
    EXPECT_EQ(r.Ended(c.status), c.verdict) << c.said;
  }
  // At the bound: a starter that has not said it started has failed and is
  // stopped; an opener still at work has started what it opens.
  posix::HelperReport starter(true), opener(false), handed(true);
  handed.Take("\x02");
  EXPECT_TRUE(starter.MustStopAtBound());
  EXPECT_NE(starter.Unfinished().find("had not started after 5 seconds"), std::string::npos);
  EXPECT_FALSE(opener.MustStopAtBound());
  EXPECT_EQ(opener.Unfinished(), "");
  EXPECT_FALSE(handed.MustStopAtBound());
  EXPECT_EQ(handed.Unfinished(), "");
}

TEST(HelperReport, KeepsTheFirstFourKibibytesCutBetweenCharacters) {
  posix::HelperReport r(true);
  std::string text = std::string(posix::HelperReport::kKeep - 1, 'a') + "\xc3\xa9" + std::string(100, 'b');
  // In pieces, as a pipe delivers it.
  for (std::size_t i = 0; i < text.size(); i += 1000) r.Take(text.substr(i, 1000));
  EXPECT_EQ(r.Ended(125 << 8), std::string(posix::HelperReport::kKeep - 1, 'a') + "...");
  posix::HelperReport exact(true);
  exact.Take(std::string(posix::HelperReport::kKeep - 2, 'a') + "\xc3\xa9" + "tail");
  EXPECT_EQ(exact.Ended(125 << 8), std::string(posix::HelperReport::kKeep - 2, 'a') + "\xc3\xa9...");
}

}  // namespace
