// The user's folders, decided in one place: the XDG rule, where set-ups and
// the record live, and a verb that reads the record of the folders it is
// given, never of the environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/record/run_record.h"
#include "core/xdg/base_dirs.h"
#include "setup/model/records_view.h"
#include "unit/setup/setup_home.h"

namespace {

// A value that is empty or relative gives way to the default under home. If home is itself empty
// or relative the result is empty, so callers never get a path that depends on the working
// directory.
TEST(UserFolders, TheBaseDirectoryRule) {
  const struct {
    const char* value;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/x/data", "/home/u", "/x/data"},
      {"", "/home/u", "/home/u/.local/share"},
      {"relative/data", "/home/u", "/home/u/.local/share"},  // only an absolute path counts
      {"", "", ""},
      {"", "home/u", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(xdg::BaseDir(c.value, c.home, ".local/share"), c.expected) << c.value;
  // The list is split at colons and keeps its order; "rel" and the empty part drop out, leaving /a
  // and /b.
  EXPECT_EQ(xdg::BaseDirs("/a:rel::/b", "/etc/xdg"), (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(xdg::BaseDirs("", "/etc/xdg"), (std::vector<std::string>{"/etc/xdg"}));
}

TEST(UserFolders, ASetUpIsAFolderInTheSetUpsFolder) {
  const std::string data = "/home/u/.local/share";
  EXPECT_EQ(xdg::SetupsFolder(data), data + "/vornhale");
  EXPECT_EQ(xdg::RecordFolder("/home/u/.local/state"), "/home/u/.local/state/vornhale");
  // No data folder means no set-ups folder, rather than "/vornhale" at the root.
  EXPECT_EQ(xdg::SetupsFolder(""), "");
  const struct {
    std::string program;
    const char* name;  // what the program calls its run
  } cases[] = {
      {data + "/vornhale/mail/vornhale", "mail"},
      {data + "/vornhale/a/b/vornhale", "/home/u/.local/share/vornhale/a/b"},  // deeper: not a set-up
      {data + "/vornhaleX/mail/vornhale", "/home/u/.local/share/vornhaleX/mail"},
      {data + "/vornhale/vornhale", "/home/u/.local/share/vornhale"},
      {"/opt/tools/vornhale", "/opt/tools"},
  };
  // Only a program exactly one folder below the set-ups folder gets a short name. Anything else is
  // called by its whole folder, including vornhaleX, which merely shares a prefix.
  for (const auto& c : cases) EXPECT_EQ(posix::SetupName(c.program, data), c.name) << c.program;
  EXPECT_EQ(posix::SetupName(data + "/vornhale/mail/vornhale", ""), data + "/vornhale/mail");
}

class RecordOfPaths : public SetupHome {};

TEST_F(RecordOfPaths, AVerbReadsTheRecordOfItsOwnFolders) {
  const std::string elsewhere = t_.path() + "/elsewhere-state";
  // The environment points at a decoy record, so a reader that consulted it would return
  // "not-mine".
  setenv("XDG_STATE_HOME", elsewhere.c_str(), 1);
  const std::string line = R"({"run":"r1","kind":"launch","setup":"mine","outcome":"opened"})";
  std::filesystem::create_directories(elsewhere + "/vornhale");
  Write(elsewhere + "/vornhale/starts.jsonl", R"({"run":"r0","kind":"launch","setup":"not-mine","outcome":"opened"})" "\n");
  std::filesystem::create_directories(c_.paths.Records());
  Write(c_.paths.Records() + "/starts.jsonl", line + "\n");
  const std::vector<posix::Start> starts = setup::AllStarts(c_.paths);
  // This comes before the assertion, which would leave the test on failure with the variable still
  // set for later ones.
  unsetenv("XDG_STATE_HOME");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].setup, "mine");
  EXPECT_EQ(c_.paths.Records(), home_ + "/.local/state/vornhale");
}

}  // namespace
