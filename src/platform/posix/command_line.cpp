/*
 * Turns a parameter string into arguments and back. The splitter takes a run of backslashes as a
 * unit, because what follows the run decides its meaning, and the quoting side doubles them where
 * that matters, so the two must change together. Neither reports an error: an unclosed quote
 * simply runs to the end of the string.
 */
#include "platform/posix/command_line.h"

namespace posix {

std::vector<std::string> SplitCommandLine(std::string_view s) {
  std::vector<std::string> args;
  std::size_t i = 0, n = s.size();
  // Only space and tab separate; every other character is literal.
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  for (;;) {
    while (i < n && blank(s[i])) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n) {
      char c = s[i];
      if (c == '\\') {
        std::size_t count = 0;
        while (i < n && s[i] == '\\') {
          ++count;
          ++i;
        }
        if (i < n && s[i] == '"') {
          // Three backslashes and a quote give one backslash and a literal quote; after an even
          // run the quote is left for the next turn to handle.
          arg.append(count / 2, '\\');
          if (count % 2 == 1) {
            arg.push_back('"');
            ++i;
          }
        } else {
          arg.append(count, '\\');
        }
      } else if (c == '"') {
        if (quoted && i + 1 < n && s[i + 1] == '"') {
          arg.push_back('"');
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else if (!quoted && blank(c)) {
        break;
      } else {
        arg.push_back(c);
        ++i;
      }
    }
    // Also reached with an empty arg, so a pair of quotes alone yields an empty argument.
    args.push_back(std::move(arg));
  }
  return args;
}

namespace {

std::string QuoteArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < arg.size() && arg[i] == '\\') {
      ++i;
      ++backslashes;
    }
    // Backslashes count double only before a quote, the closing one too.
    if (i == arg.size()) {
      // A final backslash must be doubled, or it would make the closing quote a literal one.
      out.append(backslashes * 2, '\\');
      break;
    }
    if (arg[i] == '"') {
      out.append(backslashes * 2 + 1, '\\');
      out.push_back('"');
    } else {
      out.append(backslashes, '\\');
      out.push_back(arg[i]);
    }
  }
  return out + "\"";
}

}  // namespace

std::string QuoteCommandLine(const std::vector<std::string>& args) {
  std::string joined;
  for (const std::string& a : args) joined += (joined.empty() ? "" : " ") + QuoteArgument(a);
  return joined;
}

}  // namespace posix
