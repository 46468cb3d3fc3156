// vornhale-setup's settings file is read back by the program's own reader
// as exactly what was asked, whatever quotes and blanks it holds.
#include <gtest/gtest.h>

#include "forms/IniFiles.h"
#include "platform/posix/command_line.h"
#include "setup/setup_files.h"
#include "unit/temp_dir.h"

namespace {

TEST(SetupSettings, ReadBackExactly) {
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
    dir.Write("Vornhale.ini", setup::SettingsText(30, c.target, c.args));
    TIniFile ini(dir.path() + "/Vornhale.ini");
    EXPECT_EQ(ini.ReadString("Timer", "Delay", ""), "30");
    EXPECT_EQ(ini.ReadString("Timer", "ApplicationEXE", ""), c.target);
    EXPECT_EQ(posix::SplitCommandLine(ini.ReadString("Timer", "Params", "")), c.args) << c.target;
  }
}

TEST(SetupEntry, ExecQuotingFollowsTheEntryRules) {
  const struct {
    const char* arg;
    const char* exec;
  } cases[] = {
      {"/usr/bin/vornhale", "/usr/bin/vornhale"},
      {"/home/a b/x", "\"/home/a b/x\""},
      // Quoted: " ` $ \ get a backslash; then every backslash is doubled as
      // in any string value; % is doubled for the field codes.
      {"/h/\"q\" $v `c` \\", "\"/h/\\\\\"q\\\\\" \\\\$v \\\\`c\\\\` \\\\\\\\\""},
      {"/h/50%", "/h/50%%"},
  };
  for (const auto& c : cases) EXPECT_EQ(setup::ExecArgument(c.arg), c.exec) << c.arg;
}

}  // namespace
