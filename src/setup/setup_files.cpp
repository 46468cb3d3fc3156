#include "setup/setup_files.h"

#include <cstring>

#include "platform/posix/command_line.h"

namespace setup {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// A desktop entry's string value: backslash and the control characters
// escaped.
std::string EntryString(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else out.push_back(c);
  }
  return out;
}

}  // namespace

std::string CheckName(const std::string& name) {
  if (name.empty()) return "the name is empty";
  if (name == "." || name == "..") return "the name cannot be \".\" or \"..\"";
  if (name.find('/') != std::string::npos) return "the name cannot hold a slash";
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return "the name cannot hold control characters (a newline, a tab)";
  if (name.size() > 200) return "the name is longer than 200 bytes";
  // The entry's Exec must double it, and GLib's sessions then look for the
  // doubled name on disk and refuse the entry.
  if (name.find('%') != std::string::npos) return "the name cannot hold a % sign";
  return {};
}

bool ParseSeconds(const std::string& text, unsigned long& seconds) {
  if (text.empty() || text.size() > 7) return false;
  unsigned long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned long>(c - '0');
  }
  // The interval is the delay times 1000 in 32 bits: beyond this it wraps.
  if (v > 4294967) return false;
  seconds = v;
  return true;
}

std::string IniValue(const std::string& value) {
  if (value.empty()) return value;
  const char first = value.front(), last = value.back();
  const bool pair = value.size() >= 2 && (first == '"' || first == '\'') && first == last;
  if (pair || IsBlank(first) || IsBlank(last)) {
    // Enclosed in a pair the reader drops: what is inside stays as it is.
    const char quote = first == '"' ? '\'' : '"';
    return quote + value + quote;
  }
  return value;
}

std::string SettingsText(unsigned long seconds, const std::string& target, const std::vector<std::string>& args) {
  return "; Written by vornhale-setup.\n[Timer]\nDelay=" + std::to_string(seconds) +
         "\nApplicationEXE=" + IniValue(target) + "\nParams=" + IniValue(posix::QuoteCommandLine(args)) + "\n";
}

std::string ExecArgument(const std::string& arg) {
  static const char kReserved[] = " \t\n\"'\\><~|&;$*?#()`";
  std::string quoted;
  if (!arg.empty() && arg.find_first_of(kReserved) == std::string::npos) {
    quoted = arg;
  } else {
    quoted = "\"";
    for (char c : arg) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
      quoted.push_back(c);
    }
    quoted += "\"";
  }
  std::string fields;
  for (char c : quoted) {
    if (c == '%') fields += "%%";
    else fields.push_back(c);
  }
  return EntryString(fields);
}

std::string AutostartText(const std::string& name, const std::string& program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Vornhale: " + EntryString(name) + "\n"
         "Comment=A delayed start set up with vornhale-setup\n"
         "Exec=" + ExecArgument(program) + "\n"
         "Icon=vornhale\n"
         "Terminal=false\n"
         "NoDisplay=true\n";
}

}  // namespace setup
