// The startup-notification id: taken out of the environment, its time
// stamp, and the message that completes it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/posix/startup_id.h"

namespace {

// The first call must both return the value and unset the variable, which is why the second call
// gives an empty string. The environment is shared by the whole process, so each part sets the
// variable afresh before it calls TakeStartupId.
TEST(StartupId, IsTakenOutOfTheEnvironmentOnce) {
  setenv("DESKTOP_STARTUP_ID", "launcher/app/1-0-host_TIME12345", 1);
  EXPECT_EQ(posix::TakeStartupId(), "launcher/app/1-0-host_TIME12345");
  EXPECT_EQ(std::getenv("DESKTOP_STARTUP_ID"), nullptr);
  EXPECT_EQ(posix::TakeStartupId(), "");
  // Empty, or longer than any launcher makes: no id, and still not passed on.
  for (const std::string& odd : {std::string(), std::string(4097, 'x') + "_TIME5"}) {
    setenv("DESKTOP_STARTUP_ID", odd.c_str(), 1);
    EXPECT_EQ(posix::TakeStartupId(), "");
    EXPECT_EQ(std::getenv("DESKTOP_STARTUP_ID"), nullptr);
  }
  // 4096 characters are still accepted and come back uncut, while the 4103 of the odd value above
  // (4097 plus "_TIME5") give no id.
  const std::string longest(4096, 'y');
  setenv("DESKTOP_STARTUP_ID", longest.c_str(), 1);
  EXPECT_EQ(posix::TakeStartupId(), longest);
}

// What follows the last "_TIME" has to be decimal digits to the end of the id and fit in 32 bits:
// 4294967295 is accepted, one more is refused.
TEST(StartupId, TimeStamp) {
  struct Case {
    const char* id;
    bool has;
    std::uint32_t time;
  } cases[] = {
      {"openbox/xterm/4262-0-host_TIME12345", true, 12345},
      {"x_TIME0", true, 0},
      {"x_TIME4294967295", true, 4294967295u},
      {"a_TIME1_b_TIME77", true, 77},   // the last one counts
      {"x_TIME4294967296", false, 0},   // not an X time
      {"x_TIME99999999999999999999999", false, 0},
      {"x_TIME", false, 0},
      {"x_TIME12a", false, 0},
      {"x_TIME-5", false, 0},
      {"x_TIME 5", false, 0},
      {"x_time5", false, 0},
      {"no-time-here", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    // 999 is a marker: after a refusal the out parameter must still hold it, so a caller's earlier
    // value survives.
    std::uint32_t time = 999;
    EXPECT_EQ(posix::StartupIdTime(c.id, time), c.has) << c.id;
    EXPECT_EQ(time, c.has ? c.time : 999u) << c.id;
  }
}

// Inside the quotes only a quote or a backslash gets a backslash before it.
TEST(StartupId, RemoveMessageQuotesTheId) {
  struct Case {
    const char* id;
    const char* message;
  } cases[] = {
      {"plain_TIME5", "remove: ID=\"plain_TIME5\""},
      {"with space", "remove: ID=\"with space\""},
      {"q\"uote", "remove: ID=\"q\\\"uote\""},
      {"back\\slash\\", "remove: ID=\"back\\\\slash\\\\\""},
      {"=;:", "remove: ID=\"=;:\""},
  };
  for (const Case& c : cases) EXPECT_EQ(posix::StartupRemoveMessage(c.id), c.message) << c.id;
}

}  // namespace
