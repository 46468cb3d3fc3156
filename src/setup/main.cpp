// vornhale-setup: makes, lists and removes per-user delayed starts at
// log-in. A set-up is a folder holding a link to the installed program and
// its Vornhale.ini, plus an XDG autostart entry that starts the link.
#include <cstdio>
#include <string>

#include "setup/report.h"
#include "setup/verbs.h"

namespace {

struct Verb {
  const char* name;
  int (*run)(const setup::Args&);
  std::size_t min_args, max_args;  // after the verb's name
  const char* usage;               // its arguments, for the usage text
};

constexpr std::size_t kAny = static_cast<std::size_t>(-1);

// A new verb joins here with one line.
const Verb kVerbs[] = {
    {"add", setup::Add, 3, kAny, "NAME SECONDS TARGET [ARG...]"},
    {"list", setup::List, 0, 0, ""},
    {"remove", setup::Remove, 1, 1, "NAME"},
};

std::string Usage() {
  std::string text;
  for (const Verb& v : kVerbs) {
    text += text.empty() ? "usage: " : "       ";
    text += std::string("vornhale-setup ") + v.name + (*v.usage ? " " : "") + v.usage + "\n";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc >= 2 ? argv[1] : "";
  if (command == "--help" || command == "-h") {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }
  for (const Verb& v : kVerbs) {
    if (command != v.name) continue;
    const setup::Args args(argv + 2, argv + argc);
    if (args.size() < v.min_args || args.size() > v.max_args)
      return setup::Say(setup::kRefused, command + " needs " + (*v.usage ? v.usage : "no arguments") + "\n" + Usage());
    return v.run(args);
  }
  std::fputs(Usage().c_str(), stderr);
  return setup::kRefused;
}
