// What vornhale-setup writes into an autostart entry, and what it accepts.
#include <gtest/gtest.h>

#include "setup/autostart_entry.h"

namespace {

// An argument passes two layers: quoting puts a backslash before a quote, backtick, dollar sign or
// backslash, then the string-value rule doubles each backslash. So a quote ends up behind two
// backslashes, and a lone backslash becomes four. A space is enough to bring on the quotes, while
// a percent sign is doubled without them: /h/50% becomes /h/50%%.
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
