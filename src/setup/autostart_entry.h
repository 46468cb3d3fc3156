// The XDG autostart entry that starts a set-up at log-in.
#pragma once

#include <string>

namespace setup {

// A desktop entry's string value: backslash, newline, tab and carriage
// return escaped as the entry format says.
std::string EntryString(const std::string& s);

// One argument of a desktop entry's Exec key: quoted by the entry rules,
// '%' doubled, then escaped as any string value.
std::string ExecArgument(const std::string& arg);

// The autostart entry that starts program (the set-up's link); hidden, every
// runner skips it (the set-up is disabled).
std::string AutostartText(const std::string& name, const std::string& program, bool hidden = false);

// Whether an entry's [Desktop Entry] group says Hidden=true (every runner
// then skips it).
bool IsHidden(const std::string& text);

// text with its [Desktop Entry] group's Hidden key removed, and, when
// hidden, Hidden=true added at the group's end; every other line kept.
std::string WithHidden(const std::string& text, bool hidden);

}  // namespace setup
