// The settings schema: what the setup command writes is read back by the
// program's own reader as exactly what was asked, whatever quotes and blanks
// it holds; absent keys give the program's defaults; the delay bound is
// the last one that does not wrap.
#include <gtest/gtest.h>

#include "LaunchSettings.h"
#include "forms/IniFiles.h"
#include "platform/posix/command_line.h"
#include "unit/temp_dir.h"

namespace {

TEST(LaunchSettings, WrittenTextReadsBackExactly) {
  using Args = std::vector<std::string>;
  const struct {
    std::string target;
    Args args;
  } cases[] = {
      {"/usr/bin/tool", {}},
      {"/opt/my tool/run", {"a b", "c d"}},         // quoted both ends: the reader would drop a pair
      {" /lead and trail/ ", {" lead", "trail "}},  // blanks around the value
      {"'/single quoted'", {"'x'"}},
      {"\"/double quoted\"", {"\"", "\"\""}},
      {"/t", {"", "", "\\\\server\\share\\", "$HOME ; * `x`"}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    // The settings hold the parameters as one line, so the list is quoted before writing and split
    // again after reading. A fault in either step shows as a difference from c.args.
    dir.Write(launch::kFileName, launch::SettingsText(30, c.target, posix::QuoteCommandLine(c.args)));
    TIniFile ini(dir.path() + "/" + launch::kFileName);
    EXPECT_EQ(launch::ReadDelay(ini), 30);
    // The folder given here serves only for the default target, so it must not appear in the
    // result.
    EXPECT_EQ(launch::ReadTarget(ini, "/elsewhere/"), c.target);
    EXPECT_EQ(posix::SplitCommandLine(launch::ReadParams(ini)), c.args) << c.target;
  }
}

TEST(LaunchSettings, AbsentOrUnreadableValuesGiveTheDefaults) {
  // An absent key and an empty one differ. Without ApplicationEXE the target is DelayEXE.bat in
  // the given folder, while "ApplicationEXE=" gives an empty target. Section and key names match
  // in any case. "$10" is hexadecimal, so 16, but "10 ; seconds" is not a number as a whole and
  // gives the default 4.
  const struct {
    const char* text;
    std::int32_t delay;
    const char* target;
    const char* params;
  } cases[] = {
      {"", 4, "/prog/DelayEXE.bat", ""},
      {"[Other]\nDelay=9\n", 4, "/prog/DelayEXE.bat", ""},
      {"[timer]\ndelay=10 ; seconds\nPARAMS=-x\n", 4, "/prog/DelayEXE.bat", "-x"},
      {"[Timer]\nDelay=$10\nApplicationEXE=\nParams=\n", 16, "", ""},
  };
  TempDir dir;
  for (const auto& c : cases) {
    dir.Write(launch::kFileName, c.text);
    TIniFile ini(dir.path() + "/" + launch::kFileName);
    EXPECT_EQ(launch::ReadDelay(ini), c.delay) << c.text;
    EXPECT_EQ(launch::ReadTarget(ini, "/prog/"), c.target) << c.text;
    EXPECT_EQ(launch::ReadParams(ini), c.params) << c.text;
  }
}

TEST(LaunchSettings, TheBoundIsTheLastDelayThatDoesNotWrap) {
  // Seconds become milliseconds in 32 unsigned bits, which hold at most 4294967295. So 4294967 s
  // still fits as 4294967000, while one second more, 4294968000, wraps to 704.
  EXPECT_EQ(launch::IntervalMs(launch::kMaxDelay), 4294967000u);
  EXPECT_LT(launch::IntervalMs(launch::kMaxDelay + 1), 1000u);  // wrapped
  EXPECT_EQ(launch::IntervalMs(launch::kMinDelay), 1000u);
  EXPECT_EQ(launch::IntervalMs(launch::kMinDelay - 1), 0u);  // arms nothing
}

}  // namespace

namespace {

TEST(LaunchSettings, ADelayIsChangedWithEveryOtherLineKept) {
  // Only the first Delay in the [Timer] section is replaced, and its indent, remark and carriage
  // return go with it. A Delay in another section stays. Where the section has none, the line goes
  // right under the header; where there is no section, both are added at the end, after a line
  // break if the text lacks one.
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"; mine\n[Timer]\nDelay=4\nApplicationEXE=/x\n", "; mine\n[Timer]\nDelay=9\nApplicationEXE=/x\n"},
      {"[other]\nDelay=1\n[ timer ]\r\n  delay = 4 ; old\r\nDelay=5\n", "[other]\nDelay=1\n[ timer ]\r\nDelay=9\nDelay=5\n"},
      {"[Timer]\nApplicationEXE=/x", "[Timer]\nDelay=9\nApplicationEXE=/x"},
      {"[Timer]", "[Timer]\nDelay=9\n"},
      {"; only a comment", "; only a comment\n[Timer]\nDelay=9\n"},
      {"", "[Timer]\nDelay=9\n"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const std::string after = launch::WithDelay(c.before, 9);
    EXPECT_EQ(after, c.after) << c.before;
    dir.Write(launch::kFileName, after);
    // The second row leaves two Delay lines, 9 and then 5, so this also needs the reader to take
    // the first.
    EXPECT_EQ(launch::ReadDelay(TIniFile(dir.path() + "/" + launch::kFileName)), 9) << after;
  }
}

TEST(LaunchSettings, TheRealWaitOfADelay) {
  // The wait told is the one after the 32-bit wrap, not the number written. For -1 that is
  // 4294967296 - 1000 = 4294966296 ms; for 0 no timer is armed, hence "never".
  EXPECT_EQ(launch::RealWait(30), "30 s");
  EXPECT_EQ(launch::RealWait(0), "never");
  EXPECT_EQ(launch::RealWait(4294968), "704 ms");
  EXPECT_EQ(launch::RealWait(-1), "4294966296 ms");
}

}  // namespace
