/*
 * Builds and edits the text of desktop entries as plain strings; no file is read or written here.
 * AutostartText puts a whole entry together, passing the set-up's name through EntryString and its
 * command through ExecArgument, which itself ends in EntryString. IsHidden and WithHidden go
 * through existing text with EachLine, which tracks whether the current line lies in the [Desktop
 * Entry] group, so a Hidden key in another group is neither read nor removed.
 */
#include "setup/autostart_entry.h"

namespace setup {
namespace {

std::string Trim(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Calls line(raw line, whether it is in (or heads) the main group, whether
// it is a group header, its key or "") for each line of text.
template <typename F>
void EachLine(const std::string& text, F line) {
  bool main = false;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    // raw keeps its newline, so that a caller can copy the line back byte for byte; trimmed only
    // serves to recognise it.
    const std::string raw = text.substr(at, end - at), trimmed = Trim(raw.substr(0, raw.find('\n')));
    at = end;
    if (!trimmed.empty() && trimmed[0] == '[') {
      main = trimmed == "[Desktop Entry]";
      line(raw, main, true, std::string());
      continue;
    }
    const std::size_t eq = trimmed.find('=');
    line(raw, main, false, trimmed.empty() || trimmed[0] == '#' || eq == std::string::npos ? std::string() : Trim(trimmed.substr(0, eq)));
  }
}

}  // namespace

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

// The order of the steps matters: the backslashes that quoting adds are doubled by EntryString at
// the end, so a$b becomes "a\$b" and then "a\\$b". An empty argument is quoted as well, or it
// would vanish from the command line.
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

bool IsHidden(const std::string& text) {
  bool hidden = false;
  EachLine(text, [&](const std::string& raw, bool main, bool, const std::string& key) {
    // A later Hidden line overrides an earlier one, and a value other than exactly true counts as
    // not hidden.
    if (main && key == "Hidden") hidden = Trim(raw.substr(raw.find('=') + 1)) == "true";
  });
  return hidden;
}

std::string WithHidden(const std::string& text, bool hidden) {
  std::string out;
  bool was_main = false;
  const std::string line = "Hidden=true\n";
  // Adds the line at the group's end, after any blank lines there. It runs at the next group's
  // header and once more after the last line, as the group may be the last one; was_main keeps
  // that final call from adding it again. Text without the group comes back unchanged.
  auto close_main = [&] {
    if (was_main && hidden) {
      if (!out.empty() && out.back() != '\n') out += '\n';
      out += line;
    }
    was_main = false;
  };
  EachLine(text, [&](const std::string& raw, bool main, bool header, const std::string& key) {
    if (header && !main) close_main();
    if (main && key == "Hidden") return;
    was_main = was_main || main;
    out += raw;
  });
  close_main();
  return out;
}

}  // namespace setup
