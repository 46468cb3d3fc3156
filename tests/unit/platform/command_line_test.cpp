#include <gtest/gtest.h>

#include "platform/posix/command_line.h"

using Args = std::vector<std::string>;

TEST(SplitCommandLine, FollowsTheWindowsRules) {
  const struct {
    const char* params;
    Args args;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"a b", {"a", "b"}},
      {"  a \t  b  ", {"a", "b"}},
      {"\"a b\" c", {"a b", "c"}},
      {"x\"a b\"y", {"xa by"}},
      {"\"\"", {""}},
      {"a \"\" b", {"a", "", "b"}},
      {"\"a\"\"b\"", {"a\"b"}},             // "" inside quotes is a quote
      {"a\\\"b", {"a\"b"}},                  // \" is a quote
      {"a\\\\\"b c\"", {"a\\b c"}},          // \\" is a backslash, then grouping
      {"a\\\\\\\"b", {"a\\\"b"}},            // \\\" is a backslash and a quote
      {"a\\\\b c\\", {"a\\\\b", "c\\"}},     // backslashes elsewhere are literal
      {"C:\\Program Files\\x", {"C:\\Program", "Files\\x"}},
      {"\"unterminated arg", {"unterminated arg"}},
      {"$HOME;ls|wc>out `id` *", {"$HOME;ls|wc>out", "`id`", "*"}},
      {"line\nbreak", {"line\nbreak"}},      // only blanks separate
      {"caf\xc3\xa9 \xff", {"caf\xc3\xa9", "\xff"}},
  };
  for (const auto& c : cases) EXPECT_EQ(posix::SplitCommandLine(c.params), c.args) << c.params;
}

TEST(QuoteCommandLine, SplitsBackIntoExactlyTheArguments) {
  const std::vector<Args> cases = {
      {},
      {"plain"},
      {"", "empty before"},
      {"two words", "tab\there"},
      {"\"quoted\"", "a\"b", "\""},
      {"C:\\dir\\", "ends in\\", "\\\"mixed\\\\\""},
      {"$HOME;|>*`x`", "line\nbreak", "caf\xc3\xa9"},
  };
  for (const Args& args : cases) {
    std::string quoted = posix::QuoteCommandLine(args);
    EXPECT_EQ(posix::SplitCommandLine(quoted), args) << quoted;
  }
}
