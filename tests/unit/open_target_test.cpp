// Starting real targets: what they receive and what they inherit.
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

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
  // The classic signals; the C library keeps a few real-time ones to itself.
  EXPECT_EQ(SignalBits(out, "SigBlk") & 0x7FFFFFFF, 0u) << out;
  EXPECT_EQ(SignalBits(out, "SigIgn") & 0x7FFFFFFF, 0u) << out;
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

TEST_F(OpenTarget, TargetsThatCannotStartAreReported) {
  std::string garbage = MakeExecutable(dir_.path() + "/garbage", std::string("\x7f\x01\x02\x03 not a program", 19));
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

}  // namespace
