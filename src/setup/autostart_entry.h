// The XDG autostart entry that starts a set-up at log-in.
#pragma once

#include <string>

namespace setup {

// One argument of a desktop entry's Exec key: quoted by the entry rules,
// '%' doubled, then escaped as any string value.
std::string ExecArgument(const std::string& arg);

// The autostart entry that starts program (the set-up's link).
std::string AutostartText(const std::string& name, const std::string& program);

}  // namespace setup
