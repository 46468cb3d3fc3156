// vornhale-setup's readiness options: what is taken from the arguments,
// what is left for the verb, and what is refused; and the settings lines
// they become.
#include <gtest/gtest.h>

#include "LaunchSettings.h"
#include "setup/readiness_options.h"

namespace {

// The literal 2 passed below is the count of leading words, n and 5, that stay in the list in each
// accepted row.
TEST(ReadinessOptions, TakenBeforeTheTargetOnly) {
  using Args = setup::Args;
  // In the second row the words up to /bin/t lose both options, while the later --when x stays
  // because it belongs to the target. A repeated --when replaces the earlier one, and none gives
  // when = true with no conditions, unlike the first row where nothing was asked.
  const struct {
    Args in, left;
    bool when;
    const char* conditions;  // as written back
    bool at_most;
    std::int32_t seconds;
    bool refused;
  } cases[] = {
      {{"n", "5", "/bin/t"}, {"n", "5", "/bin/t"}, false, "", false, 0, false},
      {{"n", "5", "--when", "Tray,network", "--at-most", "90", "/bin/t", "--when", "x"},
       {"n", "5", "/bin/t", "--when", "x"}, true, "tray,network", true, 90, false},
      {{"n", "5", "--when", "none"}, {"n", "5"}, true, "", false, 0, false},
      {{"n", "5", "--when", "settled", "--when", "tray"}, {"n", "5"}, true, "tray", false, 0, false},
      {{"n", "5", "--when", "compositor,bus:org.freedesktop.secrets,mount:/media/My\\040Disk/"}, {"n", "5"}, true,
       "compositor,bus:org.freedesktop.secrets,mount:/media/My\\040Disk", false, 0, false},
      {{"n", "5", "--when", "tray,wifi"}, {}, true, "", false, 0, true},
      {{"n", "5", "--when", "bus:secrets"}, {}, true, "", false, 0, true},
      {{"n", "5", "--when", "mount:media"}, {}, true, "", false, 0, true},
      {{"n", "5", "--when", ","}, {}, true, "", false, 0, true},
      {{"n", "5", "--at-most", "soon"}, {}, false, "", true, 0, true},
      {{"n", "5", "--when"}, {}, false, "", false, 0, true},
  };
  for (const auto& c : cases) {
    // The options are removed from the list in place, so the const row is copied first.
    Args a = c.in;
    setup::ReadinessOptions o;
    const std::string why = setup::TakeReadinessOptions(a, 2, o);
    EXPECT_EQ(!why.empty(), c.refused) << why;
    // A refused row is judged by its non-empty message alone; its other columns are not compared.
    if (c.refused) continue;
    EXPECT_EQ(a, c.left);
    EXPECT_EQ(o.when, c.when);
    EXPECT_EQ(launch::ConditionList(o.conditions, ","), c.conditions);
    EXPECT_EQ(o.at_most, c.at_most);
    EXPECT_EQ(o.at_most_seconds, c.seconds);
  }
  setup::ReadinessOptions o;
  Args a = {"n", "5", "--when", "trays"};
  EXPECT_EQ(setup::TakeReadinessOptions(a, 2, o),
            "unknown condition \"trays\": --when takes tray, network, settled, compositor, bus:NAME, mount:PATH, "
            "after:NAME "
            "(comma-separated), or none");
  a = {"n", "5", "--when", "mount:media"};
  EXPECT_EQ(setup::TakeReadinessOptions(a, 2, o),
            "--when: \"mount:media\" ignored: the path must be absolute (start with /)");
}

TEST(ReadinessOptions, KeysSetAndRemovedWithEveryOtherLineKept) {
  // A null value pointer asks for removal, so the text to set needs an address that outlives the
  // table.
  const std::string words = "tray,network";
  const struct {
    const char* before;
    const std::string* value;
    const char* after;
  } cases[] = {
      {"[Timer]\nDelay=5\n", &words, "[Timer]\nWaitFor=tray,network\nDelay=5\n"},
      {"; c\n[timer]\nwaitfor = settled ; old\nDelay=5\n", &words, "; c\n[timer]\nWaitFor=tray,network\nDelay=5\n"},
      {"[Timer]\nWaitFor=tray\nDelay=5\nWAITFOR=x\n[Other]\nWaitFor=y\n", nullptr,
       "[Timer]\nDelay=5\n[Other]\nWaitFor=y\n"},
      {"", &words, "[Timer]\nWaitFor=tray,network\n"},
  };
  // Keys match in any case but only under the timer section: WaitFor and WAITFOR both go there,
  // while the one under [Other] stays. Empty input gains the section header too.
  for (const auto& c : cases) EXPECT_EQ(launch::WithValue(c.before, launch::kWaitForKey, c.value), c.after) << c.before;
}

}  // namespace
