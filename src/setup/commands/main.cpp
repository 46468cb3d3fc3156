// vornhale-setup: makes, lists, tries, changes and removes per-user
// delayed starts at log-in. A set-up is a folder holding a link to the
// installed program and its Vornhale.ini, plus an XDG autostart entry that
// starts the link.
#include <exception>
#include <cstdio>
#include <string>

#include "base/text.h"
#include "core/settings/LaunchSettings.h"
#include "identity.h"
#include "platform/posix/library.h"
#include "setup/model/chains.h"
#include "setup/model/input_rules.h"
#include "setup/model/readiness_options.h"
#include "setup/model/setup_names.h"
#include "setup/commands/report.h"
#include "setup/commands/verbs.h"

namespace {

using setup::ReadinessPlace;

struct Verb {
  const char* name;
  int (*run)(const setup::Context&, const setup::Args&);
  std::size_t min_args, max_args;  // after the verb's name, its options taken out
  const char* usage;               // its arguments, for the usage text
  const char* what;                // for --help: what it does
  const char* example;             // and one way to use it
  const char* options = "";        // the flags it takes, each "--x " (see ReadOption)
  ReadinessPlace readiness = ReadinessPlace::kNone;  // where it takes --when and --at-most
  std::size_t readiness_from = 0;                    // from which of its arguments
};

constexpr std::size_t kAny = static_cast<std::size_t>(-1);

// A new verb joins here with one line.
const Verb kVerbs[] = {
    {"add", setup::Add, 3, kAny, "NAME SECONDS [--when ...] [--at-most ...] TARGET [ARG...]",
     "Make a set-up: after SECONDS, open TARGET (a program, script, desktop\n"
     "entry, document, folder or URL) with exactly these arguments, at every\n"
     "log-in. --when CONDITIONS: then wait until they hold (see CONDITIONS\n"
     "below); --at-most SECONDS: but open at most this long after the start.\n"
     "An application that starts at log-in already is named: adopt delays it.",
     "vornhale-setup add backup 30 backup-tool --profile \"Home folder\"", "", ReadinessPlace::kBeforeTarget, 2},
    {"adopt", setup::Adopt, 1, 2, "ENTRY|--all [SECONDS] [--when ...] [--at-most ...]",
     "Delay an application that already starts at log-in. ENTRY is its\n"
     "autostart entry's id, file name, path or name (\"Foo Tray\"); the set-up,\n"
     "named after the id, opens a copy of the entry, and an entry of the same\n"
     "name starts the set-up in the original's place. remove puts everything\n"
     "back. Adopting an adopted entry again takes the entry as it is now and\n"
     "puts the set-up right, keeping its delay and conditions unless new ones\n"
     "are given (SECONDS may be left out). --all adopts every application that\n"
     "starts at log-in, each as its own ENTRY, saying why for each one refused.",
     "vornhale-setup adopt --all 0 --when turn", "", ReadinessPlace::kAfterName, 1},
    {"check", setup::Check, 1, 1, "NAME|FOLDER",
     "Say what the program will do with a set-up's (or any folder's) settings:\n"
     "the delay and why, the target, how it is opened, its exact arguments, and\n"
     "why it would fail. Exit 0 when it will open the target, 1 when not.",
     "vornhale-setup check backup"},
    {"list", setup::List, 0, 0, "[--json]",
     "Show each set-up: its name, delay, target (an adopted one's application)\n"
     "and state, then each one's last start: how it ended and when, or where it\n"
     "is while it waits. Aligned in a terminal, tab-separated into a pipe;\n"
     "--json prints one object a set-up.",
     "vornhale-setup list", "--json "},
    {"remove", setup::Remove, 1, 1, "NAME | --all",
     "Remove a set-up, or every one: its folder and its autostart entry (an\n"
     "adopted entry is put back as it was). Run remove --all before removing\n"
     "the package.",
     "vornhale-setup remove backup"},
    {"run", setup::Run, 1, 1, "NAME [--force] [--wait]",
     "Start the set-up now, exactly as log-in would, and return once its splash\n"
     "is up (or say why it could not start): the way to try one without logging\n"
     "out. One a log-in here would not start, or whose application runs or\n"
     "waits already, is not started unless --force; --wait waits for the\n"
     "program and shows its verdict and exit code.",
     "vornhale-setup run --wait backup", "--force --wait "},
    {"set", setup::Set, 1, 2, "NAME [SECONDS] [--when ...|none] [--at-most ...]",
     "Change the set-up's delay, what it waits for after it, or both; nothing\n"
     "else. SECONDS may be 0 when it waits for conditions (it keeps them).",
     "vornhale-setup set backup 45", "", ReadinessPlace::kAfterName, 1},
    {"disable", setup::Disable, 1, 1, "NAME",
     "Pause the set-up: its autostart entry gets Hidden=true, which every runner\n"
     "skips.",
     "vornhale-setup disable backup"},
    {"enable", setup::Enable, 1, 1, "NAME",
     "Resume a paused set-up.",
     "vornhale-setup enable backup"},
    {"log", setup::Log, 0, 1, "[NAME] [--login N|DATE] [--json]",
     "Show the record of starts, newest first: each start's set-up, when it\n"
     "began, what it waited for and how long, how it ended, when its target was\n"
     "ready and what its first minute cost. --login: only that log-in's (see\n"
     "timeline --list). --json prints the stored lines.",
     "vornhale-setup log backup", "--json --login "},
    {"timeline", setup::Timeline, 0, 0, "[--list | --at N|DATE] [--svg FILE]",
     "Draw this log-in's starts (else the last one's) on one time axis from the\n"
     "log-in: each one's delay, its wait for conditions, its open and its first\n"
     "window. A run from outside a graphical session is no log-in. --list: the\n"
     "recent log-ins; --at N (1 the last, 2 the one before) or a date: that one.\n"
     "--svg also draws it as a picture in FILE (- for standard output).",
     "vornhale-setup timeline --svg login.svg", "--svg --list --at "},
};

// Every verb with what it does and an example; the text lines indented.
std::string Help() {
  std::string text =
      "vornhale-setup: delayed starts at log-in, made with the vornhale program.\n"
      "A set-up is a folder under ~/.local/share/vornhale holding a link to vornhale\n"
      "and its Vornhale.ini, and an autostart entry in ~/.config/autostart.\n";
  for (const Verb& v : kVerbs) {
    text += std::string("\n  vornhale-setup ") + v.name + (*v.usage ? " " : "") + v.usage + "\n";
    std::string what = v.what ? v.what : "";
    for (std::size_t start = 0; start < what.size();) {
      std::size_t end = what.find('\n', start);
      if (end == std::string::npos) end = what.size();
      text += "      " + what.substr(start, end - start) + "\n";
      start = end + 1;
    }
    if (v.example) text += std::string("      Example: ") + v.example + "\n";
  }
  text +=
      "\n  vornhale-setup --help       this text (so do help, -h and COMMAND --help)\n"
      "  vornhale-setup --version    the version\n"
      "\nEvery change is made whole or not at all; a command waits at most " +
      std::to_string(setup::kLockWaitMs / 1000) + " s for\n"
      "another of yours that is changing set-ups, and says which.\n"
      "Exit status: 0 done; 1 the system refused something; 2 bad input or no such\n"
      "set-up, nothing changed. See vornhale-setup(1).\n";
  return text;
}

std::string Usage() {
  std::string text;
  for (const Verb& v : kVerbs) {
    text += text.empty() ? "usage: " : "       ";
    text += std::string("vornhale-setup ") + v.name + (*v.usage ? " " : "") + v.usage + "\n";
  }
  return text;
}

// The rules a user meets, for --help.
std::string Rules() {
  // The rule CheckName applies, in two lines of the width of a terminal.
  return "\nNAME: letters and digits of any script, spaces and - _ . (not - or . first),\nup to " +
         std::to_string(setup::kMaxNameBytes) + " bytes.\nSECONDS: " + std::to_string(launch::kMinDelay) + " to " +
         std::to_string(launch::kMaxDelay) + ", or 0 with --when (no fixed wait, only the conditions)" +
         ".\nCONDITIONS: " + launch::AcceptedWords(",") + "\n(any of them, comma-separated; two --when join theirs).\n" +
         "--at-most: from the delay to " + std::to_string(launch::kMaxDelay) +
         " s, counted from the start; without it,\nthe delay plus " + std::to_string(launch::kMaxDelayMargin) +
         " s.\n" +
         "--at-once K: with turn, at most K starts of the log-in in progress at once\n"
         "(1 to " + std::to_string(launch::kMaxStartingLimit) + "; without it, the CPUs the session may use).\n" +
         "TARGET: a program, script or desktop entry (these take ARGs),\n"
         "or a document, folder or URL (no ARGs).\n"
         "Before removing the package, run: vornhale-setup remove --all\n";
}

// Takes the option argv[i] for the verb into options, and its value (the
// next word) for one that has one; false when the verb takes no such
// option, or its value is missing (why then says so). Every option of every
// verb is read here, but for the readiness options (TakeReadinessOptions).
bool ReadOption(const Verb& v, int argc, char** argv, int& i, setup::Options& options, std::string& why) {
  const std::string arg = argv[i];
  if (std::string(v.options).find(arg + " ") == std::string::npos) return false;
  if (arg == "--force") options.force = true;
  else if (arg == "--wait") options.wait = true;
  else if (arg == "--json") options.json = true;
  else if (arg == "--svg" && i + 1 < argc) options.svg = argv[++i];
  else if (arg == "--svg") why = "--svg needs a FILE (- for standard output)";
  else if (arg == "--list") options.logins = true;
  else if ((arg == "--at" || arg == "--login") && i + 1 < argc) options.at = argv[++i];
  else if (arg == "--at" || arg == "--login") why = arg + " needs N (1 the last log-in, 2 the one before) or a date";
  else return false;
  return why.empty();
}

// The verbs whose first argument is a set-up: they take it by the name it
// has or by what it was adopted as.
bool NamesSetup(const Verb& v) {
  return v.run == setup::Check || v.run == setup::Remove || v.run == setup::Run || v.run == setup::Set ||
         v.run == setup::Disable || v.run == setup::Enable || v.run == setup::Log;
}

}  // namespace

int Run(int argc, char** argv) {
  const std::string command = argc >= 2 ? argv[1] : "";
  // Help as users ask for it: the word, or right after a verb (where no
  // verb takes a word beginning with "-").
  const std::string second = argc >= 3 ? argv[2] : "";
  if (command == "--help" || command == "-h" || command == "help" || second == "--help" || second == "-h") {
    std::fputs((Help() + Rules()).c_str(), stdout);
    return 0;
  }
  if (command == "--version") {
    std::printf("vornhale-setup (%s) %s\n", VORNHALE_TITLE, VORNHALE_VERSION);
    return 0;
  }
  for (const Verb& v : kVerbs) {
    if (command != v.name) continue;
    // Desktop entries are read and written by GLib, loaded as the program's
    // processes load it: without it no verb can do its work.
    std::string no_glib;
    if (!posix::LoadGio(&no_glib)) return setup::Say(setup::kFailed, "GLib cannot be loaded: " + no_glib);
    setup::Context context;
    context.paths = setup::Paths::FromEnvironment();
    setup::Args args;
    for (int i = 2; i < argc; ++i) {
      const std::string arg = argv[i];
      std::string why;
      if (ReadOption(v, argc, argv, i, context.options, why)) continue;
      if (!why.empty()) return setup::Say(setup::kRefused, why);
      if (arg.compare(0, 2, "--") == 0 && arg != "--all" && *v.options) {
        std::fprintf(stderr, "vornhale-setup: %s takes no option %s\n%s", v.name, setup::Printable(arg).c_str(),
                     Usage().c_str());
        return setup::kRefused;
      }
      args.push_back(arg);
    }
    // The readiness options where the verb takes them: never among a
    // TARGET's own arguments.
    if (setup::Status s = setup::TakeReadinessOptions(args, v.readiness_from, v.readiness, context.options.readiness);
        !s.ok())
      return setup::Say(s);
    // A chain (after:NAME) waits only for set-ups there are, never for itself.
    if (v.readiness != ReadinessPlace::kNone)
      if (std::string why = setup::ChainFault(context.paths, setup::ChainName(v.run == setup::Adopt, args),
                                              context.options.readiness.conditions);
          !why.empty())
        return setup::Say(setup::kRefused, why);
    if (args.size() < v.min_args || args.size() > v.max_args) {
      std::fprintf(stderr, "vornhale-setup: %s needs %s\n%s", v.name, v.max_args ? v.usage : "no arguments",
                   Usage().c_str());
      return setup::kRefused;
    }
    if (NamesSetup(v) && !args.empty() && args[0] != "--all") {
      const setup::NameLookup l = setup::LookUpSetup(context.paths, args[0]);
      if (!l.name.empty() && l.name != args[0]) {
        std::fprintf(stderr, "vornhale-setup: \"%s\" is the set-up \"%s\"\n", setup::Printable(args[0]).c_str(),
                     setup::Printable(l.name).c_str());
        args[0] = l.name;
      } else if (!l.also.empty()) {
        return setup::Say(setup::kRefused, setup::NoSetupCalled(context.paths, args[0]));
      }
      // Any other name: the verb says it is none (check may take a folder,
      // log the starts of a set-up removed since).
    }
    return v.run(context, args);
  }
  // A slip of a letter or two from a verb is told which one.
  std::string near;
  for (const Verb& v : kVerbs)
    if (near.empty() && command.size() >= 2 && text::EditsNoCase(command, v.name) <= (command.size() > 4 ? 2u : 1u))
      near = v.name;
  std::fprintf(stderr, "vornhale-setup: %s\n%s",
               command.empty() ? "a command is needed"
                               : ("there is no command \"" + setup::Printable(command) + "\"" +
                                  (near.empty() ? "" : " (did you mean \"" + near + "\"?)")).c_str(),
               Usage().c_str());
  return setup::kRefused;
}

// The last catch: a failure no verb foresaw is reported as one, never a
// terminate (exit 134, a core and no word of which file).
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    return setup::Say(setup::kFailed, std::string("stopped: ") + e.what());
  } catch (...) {
    return setup::Say(setup::kFailed, "stopped by an unexpected failure");
  }
}
