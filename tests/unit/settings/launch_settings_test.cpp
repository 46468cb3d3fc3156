// The settings schema: what the setup command writes is read back by the
// program's own reader as exactly what was asked, whatever quotes and blanks
// it holds; absent keys give the program's defaults; the delay bound is
// the last one that does not wrap.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/settings/LaunchSettings.h"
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
    dir.Write(launch::kFileName, launch::SettingsText(30, c.target, posix::QuoteCommandLine(c.args)));
    TIniFile ini(dir.path() + "/" + launch::kFileName);
    EXPECT_EQ(launch::ReadDelay(ini), 30);
    EXPECT_EQ(launch::ReadTarget(ini, "/elsewhere/"), c.target);
    EXPECT_EQ(posix::SplitCommandLine(launch::ReadParams(ini)), c.args) << c.target;
  }
}

TEST(LaunchSettings, AbsentOrUnreadableValuesGiveTheDefaults) {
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
  EXPECT_EQ(launch::IntervalMs(launch::kMaxDelay), 4294967000u);
  EXPECT_LT(launch::IntervalMs(launch::kMaxDelay + 1), 1000u);  // wrapped
  EXPECT_EQ(launch::IntervalMs(launch::kMinDelay), 1000u);
  EXPECT_EQ(launch::IntervalMs(launch::kMinDelay - 1), 0u);  // arms nothing
}

}  // namespace

namespace {

TEST(LaunchSettings, ADelayIsChangedWithEveryOtherLineKept) {
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"; mine\n[Timer]\nDelay=4\nApplicationEXE=/x\n", "; mine\n[Timer]\nDelay=9\nApplicationEXE=/x\n"},
      {"[other]\nDelay=1\n[ timer ]\r\n  delay = 4 ; old\r\nDelay=5\n", "[other]\nDelay=1\n[ timer ]\r\nDelay=9\r\nDelay=5\n"},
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
    EXPECT_EQ(launch::ReadDelay(TIniFile(dir.path() + "/" + launch::kFileName)), 9) << after;
  }
}

TEST(LaunchSettings, TheRealWaitOfADelay) {
  EXPECT_EQ(launch::RealWait(30), "30 s");
  EXPECT_EQ(launch::RealWait(0), "never");
  EXPECT_EQ(launch::RealWait(4294968), "704 ms");
  EXPECT_EQ(launch::RealWait(-1), "4294966296 ms");
}

TEST(LaunchSettings, ReadinessKeys) {
  const struct {
    const char* text;
    const char* conditions;  // as ConditionList writes them back
    std::int64_t max_delay;
    std::vector<std::string> complaints;
  } cases[] = {
      {"[Timer]\nDelay=5\n", "", 0, {}},
      {"[Timer]\nDelay=5\nWaitFor=\nMaxDelay=x\n", "", 0, {}},  // no conditions: the ceiling is not read
      {"[Timer]\nDelay=5\nwaitfor= Settled,,tray\tNetwork tray\n", "settled,tray,network", 125, {}},
      {"[Timer]\nDelay=5\nWaitFor=network\nMaxDelay=5\n", "network", 5, {}},
      {"[Timer]\nDelay=5\nWaitFor=network\nMaxDelay=$10\n", "network", 16, {}},  // read as Delay is
      {"[Timer]\nDelay=5\nWaitFor=network\nMaxDelay=4\n", "network", 125,
       {"MaxDelay: 4 is below the delay; 125 s is used"}},
      {"[Timer]\nDelay=5\nWaitFor=network\nMaxDelay=90 ; s\n", "network", 125,
       {"MaxDelay: \"90 ; s\" is not a whole number of seconds; 125 s is used"}},
      {"[Timer]\nDelay=5\nWaitFor=network\nMaxDelay=\n", "network", 125,
       {"MaxDelay: \"\" is not a whole number of seconds; 125 s is used"}},
      {"[Timer]\nDelay=5\nWaitFor=network\nMaxDelay=4294968\n", "network", 125,
       {"MaxDelay: 4294968 is above 4294967; 125 s is used"}},
      {"[Timer]\nDelay=0\nWaitFor=tray\n", "tray", 120, {}},
      {"[Timer]\nDelay=0\nWaitFor=tray\nMaxDelay=0\n", "tray", 0, {}},
      {"[Timer]\nWaitFor=tray wifi\n", "tray", 124, {"WaitFor: unknown condition \"wifi\" ignored"}},
      // Names as written (a bus name's case counts), paths as the kernel lists them.
      {"[Timer]\nWaitFor=BUS:org.Example.A Mount:/media//usb/./x/../ compositor mount:/media/usb\n",
       "bus:org.Example.A,mount:/media/usb,compositor", 124, {}},
      {"[Timer]\nWaitFor=mount:/media/My\\040Disk,mount:/a\\054b\n", "mount:/media/My\\040Disk,mount:/a\\054b", 124,
       {}},
      {"[Timer]\nWaitFor=bus:org.1x bus::1.42 bus:a..b bus:org.ex!ample mount:/x\\000y mount:\n", "", 0,
       {"WaitFor: \"bus:org.1x\" ignored: no element of a bus name starts with a digit",
        "WaitFor: \"bus::1.42\" ignored: a unique name (\":1.42\") is given to one connection, never owned later",
        "WaitFor: \"bus:a..b\" ignored: a bus name has no empty element",
        "WaitFor: \"bus:org.ex!ample\" ignored: a bus name holds only letters, digits, \"_\", \"-\" and dots",
        "WaitFor: \"mount:/x\\000y\" ignored: a path holds no NUL byte",
        "WaitFor: \"mount:\" ignored: a path is needed after \"mount:\""}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    dir.Write(launch::kFileName, c.text);
    TIniFile ini(dir.path() + "/" + launch::kFileName);
    std::vector<std::string> complaints;
    const launch::Readiness r = launch::ReadReadiness(ini, launch::ReadDelay(ini), complaints);
    EXPECT_EQ(launch::ConditionList(r.conditions, ","), c.conditions) << c.text;
    EXPECT_EQ(r.max_delay, c.max_delay) << c.text;
    EXPECT_EQ(complaints, c.complaints) << c.text;
  }
}

TEST(LaunchSettings, CeilingCountsFromTheWindowShown) {
  const struct {
    std::int32_t delay;
    std::int64_t max_delay;
    std::uint32_t after_tick_ms;
  } cases[] = {{2, 90, 88000}, {2, 2, 0}, {0, 120, 119999}, {-1, launch::DefaultMaxDelay(-1), 120704}};
  for (const auto& c : cases)
    EXPECT_EQ(launch::CeilingAfterTickMs({{{plat::ConditionKind::Tray, ""}}, c.max_delay}, c.delay), c.after_tick_ms)
        << c.delay;
}

// What is written for a set of conditions reads back as the same set, what
// ever a path holds.
TEST(LaunchSettings, ConditionsReadBackAsWritten) {
  using plat::ConditionKind;
  const std::vector<std::vector<plat::Condition>> sets = {
      {{ConditionKind::Tray, ""}, {ConditionKind::Settled, ""}},
      {{ConditionKind::Bus, "org.freedesktop.secrets"}, {ConditionKind::Compositor, ""}},
      {{ConditionKind::Mount, "/media/a b,c\\d\te\nf;g=h"}, {ConditionKind::Mount, "/"}},
      {{ConditionKind::Mount, "/mnt/\xc3\xa9t\xc3\xa9"}, {ConditionKind::Network, ""}},
  };
  for (const auto& set : sets) {
    const std::string written = launch::ConditionList(set, ",");
    std::vector<launch::RejectedWord> rejected;
    EXPECT_EQ(launch::ParseConditions(written, &rejected), set) << written;
    EXPECT_TRUE(rejected.empty()) << written;
    // One line, its commas only between conditions.
    EXPECT_EQ(written.find_first_of(" \t\r\n"), std::string::npos) << written;
    EXPECT_EQ(static_cast<std::size_t>(std::count(written.begin(), written.end(), ',')), set.size() - 1) << written;
  }
}

// What the splash may say, fullest first: every choice is whole words,
// each shorter form says less, and the last always fits a narrow label.
TEST(LaunchSettings, WaitingCaptionsShortenTheWordsNeverCutThem) {
  using plat::ConditionKind;
  const struct {
    std::vector<plat::Condition> missing;
    std::vector<std::string> captions;
  } cases[] = {
      {{}, {"Waiting...."}},
      {{{ConditionKind::Tray, ""}}, {"Waiting for the tray....", "Waiting for tray....", "Waiting...."}},
      {{{ConditionKind::Bus, "org.freedesktop.secrets"}},
       {"Waiting for org.freedesktop.secrets....", "Waiting for bus:org.freedesktop.secrets....",
        "Waiting for a bus name....", "Waiting for bus....", "Waiting...."}},
      {{{ConditionKind::Tray, ""}, {ConditionKind::Network, ""}, {ConditionKind::After, "sync"}},
       {"Waiting for the tray, the network, sync....", "Waiting for tray, network, after:sync....",
        "Waiting for the tray, the network, another start....", "Waiting for tray, network, a start....",
        "Waiting for the tray and 2 more....", "Waiting for 3 conditions....", "Waiting...."}},
  };
  for (const auto& c : cases) EXPECT_EQ(launch::WaitingCaptions(c.missing), c.captions);
}

TEST(LaunchSettings, SoManyConditionsAndNoMore) {
  std::string text = "tray";
  for (int i = 0; i < 40; ++i) text += " bus:org.example.N" + std::to_string(i);
  std::vector<launch::RejectedWord> rejected;
  const auto conditions = launch::ParseConditions(text + " tray", &rejected);
  EXPECT_EQ(conditions.size(), launch::kMaxConditions);
  ASSERT_EQ(rejected.size(), 41 - launch::kMaxConditions);
  EXPECT_EQ(launch::RejectedText(rejected[0]),
            "\"bus:org.example.N31\" ignored: more than 32 conditions are not watched");
}

// GNOME's shell as it ships shows no tray; the desktops built on its parts
// that name it after their own name do.
TEST(LaunchSettings, DesktopsThatShowNoTray) {
  const struct {
    const char* desktop;
    const char* trayless;
  } cases[] = {{"GNOME", "GNOME"},        {"ubuntu:GNOME", "GNOME"},   {"gnome", "GNOME"},
               {"GNOME-Classic:GNOME", "GNOME"}, {"GNOME-Flashback:GNOME", ""}, {"Budgie:GNOME", ""},
               {"Unity:Unity7:ubuntu", ""}, {"KDE", ""},              {"sway", ""},
               {"", ""},                  {"GNOMEX", ""},              {nullptr, ""}};
  for (const auto& c : cases)
    EXPECT_EQ(launch::TraylessDesktop(c.desktop), c.trayless) << (c.desktop ? c.desktop : "(unset)");
}

TEST(LaunchSettings, TimerAndTargetForTheWait) {
  const launch::Readiness none, tray{{{plat::ConditionKind::Tray, ""}}, 120};
  EXPECT_EQ(launch::TimerMs(0, none), 0u) << "0 without conditions arms nothing";
  EXPECT_EQ(launch::TimerMs(0, tray), 1u) << "0 with conditions: the tick at once";
  EXPECT_EQ(launch::TimerMs(5, tray), 5000u);
  EXPECT_EQ(launch::TargetLabel("/usr/share/applications/org.example.App.desktop"), "org.example.App");
  EXPECT_EQ(launch::TargetLabel("C:\\Tools\\sync.bat"), "sync.bat");
  EXPECT_EQ(launch::TargetLabel("https://example.org/"), "example.org");
  EXPECT_EQ(launch::TargetLabel("/opt/x\x1b[2Jy"), "x\\x1b[2Jy");
  EXPECT_EQ(launch::TargetLabel(".desktop"), ".desktop");
}

}  // namespace
