// The open plan: how a target will be opened, told without starting it,
// and checked against what the opener then really starts.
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

#include "platform/posix/open_target.h"
#include "unit/temp_dir.h"

namespace {

using Way = posix::OpenPlan::Way;

// Writes each argument it gets on a line of its own to "out" beside the test.
const char kRecord[] = "{ for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done; echo END; } > \"$OUT\"\n";

class OpenPlan : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = getcwd(nullptr, 0);
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    mkdir("bin", 0755);
    Write("bin/xdg-open", std::string("#!/bin/sh\n") + kRecord, 0755);
    Write("bin/on-path", std::string("#!/bin/sh\n") + kRecord, 0755);
    setenv("PATH", (dir_.path() + "/bin:" + old_path_).c_str(), 1);
    setenv("OUT", (dir_.path() + "/out").c_str(), 1);
  }
  void TearDown() override {
    if (chdir(old_cwd_)) {}
    std::free(old_cwd_);
    setenv("PATH", old_path_.c_str(), 1);
    unsetenv("OUT");
  }
  void Write(const std::string& name, const std::string& text, mode_t mode) {
    std::ofstream(name, std::ios::binary) << text;
    chmod(name.c_str(), mode);
  }
  // The arguments the started target recorded, once it has.
  std::vector<std::string> Recorded() {
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(dir_.path() + "/out");
      std::stringstream ss;
      ss << in.rdbuf();
      const std::string s = ss.str();
      if (s.size() >= 4 && s.compare(s.size() - 4, 4, "END\n") == 0) {
        std::vector<std::string> args;
        std::istringstream lines(s);
        for (std::string line; std::getline(lines, line);)
          if (line.compare(0, 4, "arg=") == 0) args.push_back(line.substr(4));
        return args;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {"(nothing arrived)"};
  }
  TempDir dir_;
  char* old_cwd_ = nullptr;
  std::string old_path_;
};

TEST_F(OpenPlan, TellsHowEachKindOfTargetOpensAndTheOpenerDoesJustThat) {
  Write("prog", std::string("#!/bin/sh\n") + kRecord, 0755);
  Write("noshebang", kRecord, 0755);
  Write("Job.BAT", kRecord, 0644);
  Write("-dash", std::string("#!/bin/sh\n") + kRecord, 0755);
  Write("doc.txt", "text", 0644);
  const std::string params = "one \"two words\" 3\\\"q";
  struct Case {
    std::string file;
    Way way;
    std::string executable;
    std::vector<std::string> argv;
    std::size_t first_received;  // argv from here on is what the target gets
  } cases[] = {
      {"prog", Way::kProgram, "./prog", {"prog", "one", "two words", "3\"q"}, 1},
      {"on-path", Way::kProgram, dir_.path() + "/bin/on-path", {"on-path", "one", "two words", "3\"q"}, 1},
      {"noshebang", Way::kShellScript, "/bin/sh", {"sh", "./noshebang", "one", "two words", "3\"q"}, 2},
      {"Job.BAT", Way::kBatch, "/bin/sh", {"sh", "./Job.BAT", "one", "two words", "3\"q"}, 2},
      {"-dash", Way::kProgram, "./-dash", {"-dash", "one", "two words", "3\"q"}, 1},
      {"doc.txt", Way::kOpener, "xdg-open", {"xdg-open", "./doc.txt"}, 1},
      {"-x:not-a-url", Way::kNotFound, "", {}, 0},
      {"web+x:page", Way::kOpener, "xdg-open", {"xdg-open", "web+x:page"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const posix::OpenPlan plan = posix::PlanOpen(c.file, params);
    EXPECT_EQ(plan.way, c.way);
    EXPECT_EQ(plan.executable, c.executable);
    EXPECT_EQ(plan.argv, c.argv);
    if (c.way == Way::kNotFound) {
      EXPECT_EQ(plan.error, ENOENT);
      continue;
    }
    EXPECT_EQ(plan.error, 0);
    // The real opener on the same target gives the target exactly that.
    unlink("out");
    posix::OpenResult r = posix::OpenTarget(c.file, params, "");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Recorded(), std::vector<std::string>(c.argv.begin() + c.first_received, c.argv.end()));
    if (r.helper > 0) waitpid(r.helper, nullptr, 0);
  }
}

TEST_F(OpenPlan, DesktopEntriesFoldersAndFailuresAreToldApart) {
  Write("app.Desktop", "[Desktop Entry]\nType=Application\nName=A\nExec=true\n", 0644);
  Write("binary", std::string("\0\1\2\3", 4), 0755);
  mkdir("folder", 0755);
  posix::OpenPlan entry = posix::PlanOpen("app.Desktop", "a \"b c\"");
  EXPECT_EQ(entry.way, Way::kDesktopEntry);
  EXPECT_EQ(entry.path, "./app.Desktop");
  EXPECT_EQ(entry.argv, (std::vector<std::string>{"a", "b c"}));  // the files it is given

  posix::OpenPlan folder = posix::PlanOpen("folder", "ignored");
  EXPECT_EQ(folder.way, Way::kOpener);
  EXPECT_EQ(folder.argv, (std::vector<std::string>{"xdg-open", "./folder"}));

  // Executable, but neither a binary, nor a #! script, nor text: the system refuses it.
  posix::OpenPlan junk = posix::PlanOpen("binary", "");
  EXPECT_EQ(junk.way, Way::kProgram);
  EXPECT_EQ(junk.error, ENOEXEC);
  EXPECT_EQ(posix::OpenTarget("binary", "", "").error, ENOEXEC);

  EXPECT_EQ(posix::PlanOpen("", "").error, ENOENT);
  EXPECT_EQ(posix::PlanOpen("/no/such/file", "").way, Way::kNotFound);
  EXPECT_EQ(posix::PlanOpen("no-such-command", "").error, ENOENT);
}

}  // namespace
