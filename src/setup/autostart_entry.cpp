#include "setup/autostart_entry.h"

namespace setup {
namespace {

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
