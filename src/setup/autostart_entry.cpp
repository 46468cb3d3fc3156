#include "setup/autostart_entry.h"

namespace setup {

std::string EntryString(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out.push_back(c);
  }
  return out;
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

std::string AutostartText(const std::string& name, const std::string& program, bool hidden) {
  // TryExec: while the program is gone (the package removed) every runner
  // skips the entry rather than failing at each log-in.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Vornhale: " + EntryString(name) + "\n"
         "Comment=A delayed start set up with vornhale-setup\n"
         "TryExec=" + EntryString(program) + "\n"
         "Exec=" + ExecArgument(program) + "\n"
         "Icon=vornhale\n"
         "Terminal=false\n"
         "NoDisplay=true\n" +
         (hidden ? "Hidden=true\n" : "");
}

}  // namespace setup
