// The record's one line struct: every kind of line read back as written,
// a moment not known null in the file and empty in here, and the signal
// handler's parts giving the very line the writer would.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/record/record_line.h"

namespace {

posix::RecordLine Full(const char* kind) {
  posix::RecordLine l;
  l.run = "0123456789abcdef";
  l.kind = kind;
  l.setup = "caf\xC3\xA9 \"mail\"";
  l.session = "c2";
  l.login = "2026-12-15T08:01:02.123+01:00";
  l.started = 1.5;
  l.shown = 1.75;
  l.delay_over = 31.75;
  l.waited = {{"tray", 33.0}, {"bus:org.x", std::nullopt}};
  l.opened = 40.25;
  l.pid = 4242;
  l.launcher = 4000;
  l.window = 41.0;
  l.ended = 90.0;
  l.watched_until = 101.0;
  l.cpu_ms = 420;
  l.io_kb = 12;
  l.impact = "medium";
  l.outcome = "ceiling";
  l.reason = "tray did not hold";
  return l;
}

TEST(RecordLine, EveryKindReadsBackAsWrittenAndUnknownIsNull) {
  for (const char* kind : {posix::kLaunchLine, posix::kWindowLine, posix::kTargetLine}) {
    SCOPED_TRACE(kind);
    const posix::RecordLine written = Full(kind);
    posix::RecordLine read;
    ASSERT_TRUE(posix::FromJson(posix::ToJson(written), read));
    const bool launch = std::string(kind) == posix::kLaunchLine, target = std::string(kind) == posix::kTargetLine;
    EXPECT_EQ(read.run, written.run);
    EXPECT_EQ(read.setup, written.setup);
    EXPECT_EQ(read.login, written.login);
    EXPECT_EQ(read.window, written.window);
    EXPECT_EQ(read.pid, written.pid);
    // Each kind carries its own keys only.
    EXPECT_EQ(read.opened, launch ? written.opened : std::nullopt);
    EXPECT_EQ(read.waited, launch ? written.waited : decltype(read.waited){});
    EXPECT_EQ(read.outcome, launch ? written.outcome : std::nullopt);
    EXPECT_EQ(read.ended, target ? written.ended : std::nullopt);
    EXPECT_EQ(read.cpu_ms, launch || target ? written.cpu_ms : std::nullopt);
  }
  posix::RecordLine unknown;
  unknown.run = "r";
  unknown.kind = posix::kLaunchLine;
  const nlohmann::json j = nlohmann::json::parse(posix::ToJson(unknown));
  for (const char* key : {"session", "login", "started", "opened", "pid", "window", "outcome"}) {
    ASSERT_TRUE(j.contains(key)) << key;
    EXPECT_TRUE(j[key].is_null()) << key;
  }
  posix::RecordLine back;
  ASSERT_TRUE(posix::FromJson(j.dump(), back));
  EXPECT_FALSE(back.started || back.session || back.pid || back.outcome);
  EXPECT_FALSE(posix::FromJson(R"({"kind":"launch"})", back));  // no run
  EXPECT_FALSE(posix::FromJson("not json", back));
  // A write a full disk cut short, then a whole line.
  ASSERT_TRUE(posix::FromJson(R"({"run":"cut","kind":"lau{"run":"next","kind":"window","window":2.5})", back));
  EXPECT_EQ(back.run, "next");
  EXPECT_EQ(back.window, 2.5);
}

TEST(RecordLine, TheSignalHandlersPartsMakeTheWritersLine) {
  posix::RecordLine l = Full(posix::kLaunchLine);
  const posix::LineParts parts = posix::SplitAtOutcome(l);
  ASSERT_FALSE(parts.head.empty());
  l.outcome = "cancelled";
  l.reason = "SIGTERM";
  EXPECT_EQ(parts.head + "cancelled" + parts.middle + "SIGTERM" + parts.tail, posix::ToJson(l));
}

}  // namespace
