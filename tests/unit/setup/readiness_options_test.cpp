// vornhale-setup's readiness options: what is taken from the arguments,
// what is left for the verb, and what is refused; and the settings lines
// they become.
#include <gtest/gtest.h>

#include "core/settings/LaunchSettings.h"
#include "setup/model/readiness_options.h"
#include "unit/temp_dir.h"

namespace {

// Drives three steps of the readiness options separately, mostly through tables of cases.
// TakeReadinessOptions edits an argument vector in place and fills a ReadinessOptions;
// CheckReadiness weighs such options against a delay and the settings already there;
// launch::WithValue rewrites the text of a settings file. The later tests build their options by
// hand or pass plain text, so a parsing failure does not spread to them. Most refusals are matched
// by a fragment of their text, while a few messages are pinned word for word.
TEST(ReadinessOptions, TakenWhereTheVerbTakesThemAndNowhereElse) {
  using Args = setup::Args;
  using Place = setup::ReadinessPlace;
  const struct {
    Place place;
    // Index where the search for options starts: 2 steps over the name and the seconds, 1 over the
    // name alone, so that with kAfterName an option may stand before or after the seconds.
    std::size_t from;
    Args in, left;
    // Tells "--when none" from no --when at all: both leave the conditions empty, but the first
    // sets this to true.
    bool when;
    // The normalised form, in order of first appearance: "Tray,network" comes back in lower case,
    // and the mount path loses its trailing slash but keeps its \040 escape.
    const char* conditions;  // as written back
    bool at_most;
    std::int32_t seconds;
    const char* refused;  // a word of the refusal, or nullptr
  } cases[] = {
      {Place::kBeforeTarget, 2, {"n", "5", "/bin/t"}, {"n", "5", "/bin/t"}, false, "", false, 0, nullptr},
      // The target's own arguments are never ours.
      {Place::kBeforeTarget, 2, {"n", "5", "--when", "Tray,network", "--at-most", "90", "/bin/t", "--when", "x"},
       {"n", "5", "/bin/t", "--when", "x"}, true, "tray,network", true, 90, nullptr},
      {Place::kBeforeTarget, 2, {"n", "5", "--when", "none"}, {"n", "5"}, true, "", false, 0, nullptr},
      {Place::kBeforeTarget, 2, {"n", "5", "--when", "compositor,bus:org.freedesktop.secrets,mount:/media/My\\040Disk/"},
       {"n", "5"}, true, "compositor,bus:org.freedesktop.secrets,mount:/media/My\\040Disk", false, 0, nullptr},
      // Two --when join their conditions, each once.
      {Place::kBeforeTarget, 2, {"n", "5", "--when", "settled", "--when", "tray"}, {"n", "5"}, true, "settled,tray",
       false, 0, nullptr},
      {Place::kAfterName, 1, {"n", "--when", "tray", "5", "--when", "tray,network"}, {"n", "5"}, true, "tray,network",
       false, 0, nullptr},
      // set and adopt take them after the name, SECONDS or not.
      {Place::kAfterName, 1, {"n", "--when", "network"}, {"n"}, true, "network", false, 0, nullptr},
      {Place::kAfterName, 1, {"n", "--at-most", "60", "7"}, {"n", "7"}, false, "", true, 60, nullptr},
      {Place::kNone, 1, {"n", "--when", "network"}, {"n", "--when", "network"}, false, "", false, 0, nullptr},
      {Place::kBeforeTarget, 2, {"n", "5", "--when", "none", "--when", "tray"}, {}, false, "", false, 0, "--when none"},
      {Place::kBeforeTarget, 2, {"n", "5", "--when", "tray,wifi"}, {}, false, "", false, 0, "unknown condition"},
      {Place::kBeforeTarget, 2, {"n", "5", "--when", "bus:secrets"}, {}, false, "", false, 0, "refused: "},
      {Place::kBeforeTarget, 2, {"n", "5", "--when", "mount:media"}, {}, false, "", false, 0, "refused: "},
      {Place::kBeforeTarget, 2, {"n", "5", "--when", ","}, {}, false, "", false, 0, "needs a condition"},
      {Place::kBeforeTarget, 2, {"n", "5", "--at-most", "soon"}, {}, false, "", false, 0, "--at-most takes"},
      {Place::kBeforeTarget, 2, {"n", "5", "--at-most", "0"}, {}, false, "", false, 0, "--at-most 0 leaves no time"},
      {Place::kBeforeTarget, 2, {"n", "5", "--at-most", "9", "--at-most", "9"}, {}, false, "", false, 0, "twice"},
      {Place::kBeforeTarget, 2, {"n", "5", "--when"}, {}, false, "", false, 0, "--when needs a value"},
  };
  for (const auto& c : cases) {
    // A copy, because the call removes what it takes; c.in must stay whole for the trace message.
    Args a = c.in;
    setup::ReadinessOptions o;
    const setup::Status s = setup::TakeReadinessOptions(a, c.from, c.place, o);
    SCOPED_TRACE(::testing::PrintToString(c.in));
    // A refused row ends here, so its left, when and number columns are fillers that nothing
    // compares.
    if (c.refused) {
      EXPECT_EQ(s.code, setup::kRefused);
      EXPECT_NE(s.text.find(c.refused), std::string::npos) << s.text;
      continue;
    }
    ASSERT_TRUE(s.ok()) << s.text;
    EXPECT_EQ(a, c.left);
    EXPECT_EQ(o.when, c.when);
    EXPECT_EQ(launch::ConditionList(o.conditions, ","), c.conditions);
    EXPECT_EQ(o.at_most, c.at_most);
    EXPECT_EQ(o.at_most_seconds, c.seconds);
  }
  setup::ReadinessOptions o;
  Args a = {"n", "5", "--when", "trays"};
  // The whole sentence is compared, so a new kind of condition in the list means changing this
  // text too.
  EXPECT_EQ(setup::TakeReadinessOptions(a, 2, Place::kBeforeTarget, o).text,
            "unknown condition \"trays\": --when takes tray, network, settled, compositor, bus:NAME, mount:PATH, "
            "after:NAME "
            "(comma-separated), or none");
  // Refused, and said so: never "ignored" (the command changes nothing, exit 2).
  a = {"n", "5", "--when", "mount:media"};
  EXPECT_EQ(setup::TakeReadinessOptions(a, 2, Place::kBeforeTarget, o).text,
            "--when \"mount:media\" refused: the path must be absolute (start with /); nothing was changed");
  a = {"n", "5", "--when", "bus:org..bad"};
  const setup::Status bad = setup::TakeReadinessOptions(a, 2, Place::kBeforeTarget, o);
  EXPECT_EQ(bad.code, setup::kRefused);
  EXPECT_EQ(bad.text, "--when \"bus:org..bad\" refused: a bus name has no empty element; nothing was changed");
}

// Each row sets a new delay against a ceiling given now or kept in the settings. Equality passes:
// 30 against 30 is accepted and 29 is refused; the kept MaxDelay=60 allows a delay of 60 but not
// 61.
TEST(ReadinessOptions, ACeilingBelowTheDelayIsRefusedNamingAtMost) {
  TempDir t;
  const std::string kept = t.Write("Vornhale.ini", "[Timer]\nDelay=5\nWaitFor=tray\nMaxDelay=60\n");
  const std::string none = t.Write("plain.ini", "[Timer]\nDelay=5\n");
  // An at_most of 0 stands for no --at-most, and when adds the single condition tray; given(false,
  // 90) is thus a ceiling without conditions of its own.
  const auto given = [](bool when, std::int32_t at_most) {
    setup::ReadinessOptions o;
    o.when = when;
    if (when) o.conditions = {plat::Condition{plat::ConditionKind::Tray, ""}};
    o.at_most = at_most > 0;
    o.at_most_seconds = at_most;
    return o;
  };
  const struct {
    setup::ReadinessOptions o;
    std::int32_t delay;
    std::string existing;
    const char* refused;
  } cases[] = {
      {given(true, 30), 30, "", nullptr},
      {given(true, 29), 30, "", "--at-most 29 is below the delay of 30 s"},
      {given(false, 90), 30, "", "give --when too"},    // nothing to bound
      {given(false, 90), 30, none, "give --when too"},
      {given(false, 90), 30, kept, nullptr},             // bounds the kept conditions
      {given(false, 0), 61, kept, "its --at-most"},      // the kept ceiling, below a new delay
      {given(false, 0), 60, kept, nullptr},
      {given(true, 0), 600, "", nullptr},                // the default ceiling follows the delay
  };
  for (const auto& c : cases) {
    const setup::Status s = setup::CheckReadiness(c.o, c.delay, c.existing);
    if (!c.refused) {
      EXPECT_TRUE(s.ok()) << c.delay << ": " << s.text;
      continue;
    }
    EXPECT_EQ(s.code, setup::kRefused) << c.delay;
    EXPECT_NE(s.text.find(c.refused), std::string::npos) << s.text;
    // Holds for every refused row, whatever its own fragment: even "give --when too" has to come
    // in a message that names --at-most.
    EXPECT_NE(s.text.find("--at-most"), std::string::npos) << s.text;
  }
  // A delay of 0 waits for the conditions alone: dropping them is refused.
  const std::string zero = t.Write("zero.ini", "[Timer]\nDelay=0\nWaitFor=tray\n");
  EXPECT_TRUE(setup::CheckReadiness(given(false, 0), 0, zero).ok());
  // The same state the parser leaves for "--when none": when is true and conditions is empty. With
  // when false, as in the call above, the kept WaitFor=tray still counts and a delay of 0 passes.
  setup::ReadinessOptions dropped;
  dropped.when = true;
  const setup::Status s = setup::CheckReadiness(dropped, 0, zero);
  EXPECT_EQ(s.code, setup::kRefused);
  EXPECT_NE(s.text.find("--when none with a delay of 0 would wait for ever"), std::string::npos) << s.text;
  EXPECT_FALSE(setup::CheckReadiness(given(false, 0), 0, none).ok());  // nothing kept to wait for
}

// Compares the whole resulting text, so a moved or lost line fails. Section and key match in any
// case; a key already there is replaced where it stands, its trailing comment going with it, and a
// new one goes directly under the header, which is created for empty text. Removal takes out both
// WaitFor and WAITFOR in [Timer] but leaves the one in [Other].
TEST(ReadinessOptions, KeysSetAndRemovedWithEveryOtherLineKept) {
  const std::string words = "tray,network";
  const struct {
    const char* before;
    // Null removes the key; otherwise it points at words, which has to outlive the table.
    const std::string* value;
    const char* after;
  } cases[] = {
      {"[Timer]\nDelay=5\n", &words, "[Timer]\nWaitFor=tray,network\nDelay=5\n"},
      {"; c\n[timer]\nwaitfor = settled ; old\nDelay=5\n", &words, "; c\n[timer]\nWaitFor=tray,network\nDelay=5\n"},
      {"[Timer]\nWaitFor=tray\nDelay=5\nWAITFOR=x\n[Other]\nWaitFor=y\n", nullptr,
       "[Timer]\nDelay=5\n[Other]\nWaitFor=y\n"},
      {"", &words, "[Timer]\nWaitFor=tray,network\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(launch::WithValue(c.before, launch::kWaitForKey, c.value), c.after) << c.before;
}

}  // namespace
