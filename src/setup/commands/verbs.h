// The verbs of vornhale-setup, one file each. Each gets the folders it
// works in and the options main read, and the arguments after its own name
// (their count already checked against the dispatch table); it prints what
// it did and returns the exit code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "core/xdg/setup_paths.h"
#include "setup/status.h"

namespace setup {

using Args = std::vector<std::string>;

// Every option any verb takes, read in one place (main's table says which
// verb takes which).
// add, adopt and set: --when CONDITIONS, --at-most SECONDS.
struct ReadinessOptions {
  bool when = false;  // --when given
  std::vector<plat::Condition> conditions;  // none: --when none
  bool at_most = false;     // --at-most given
  std::int32_t at_most_seconds = 0;
};

struct Options {
  bool force = false;  // run: even when log-in would not start it
  bool wait = false;   // run: wait for the program's verdict
  bool json = false;   // log: the stored lines; list: one object a set-up
  std::string svg;     // timeline: also drawn in this file ("-": standard output); "" none
  bool logins = false; // timeline: the recent log-ins, listed
  std::string at;      // timeline --at, log --login: which log-in (1 the last, 2 the one before, or a date); "" the last / all
  ReadinessOptions readiness;
};

// The longest a command waits for another command of the same user that
// is changing set-ups (change_lock.h).
constexpr int kLockWaitMs = 10000;

struct Context {
  Paths paths;
  Options options;
  // This command's own file: the program linked is the one beside it.
  std::string self = "/proc/self/exe";
  int lock_wait_ms = kLockWaitMs;
};

int Add(const Context& c, const Args& a);      // add NAME SECONDS TARGET [ARG...]
int List(const Context& c, const Args& a);     // list
int Remove(const Context& c, const Args& a);   // remove NAME | --all
int Run(const Context& c, const Args& a);      // run [--force] [--wait] NAME
int Set(const Context& c, const Args& a);      // set NAME [SECONDS]
int Disable(const Context& c, const Args& a);  // disable NAME
int Enable(const Context& c, const Args& a);   // enable NAME
int Adopt(const Context& c, const Args& a);    // adopt ENTRY [SECONDS]
int Check(const Context& c, const Args& a);    // check NAME|FOLDER
int Log(const Context& c, const Args& a);      // log [NAME] [--json]
int Timeline(const Context& c, const Args& a); // timeline [--svg FILE]

}  // namespace setup
