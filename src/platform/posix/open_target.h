// Opening a target the way the desktop's shell would, without a shell.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace posix {

struct OpenResult {
  bool ok = false;
  int error = 0;  // errno value when it could not be started at all
  std::string reason;  // or, where no errno says it, the reason in words
  // A helper whose verdict decides (the desktop's opener, or the starter of
  // a desktop entry): wait for it within kHelperVerdictMs.
  pid_t helper = 0;
  int reason_fd = -1;  // where the helper says why it failed, if it does
  bool opener = false;  // the helper is the desktop's opener, running: handed over
};

// An executable file runs directly with params split into arguments (one
// without "#!" through /bin/sh, as execvp does); a .bat/.cmd file that is
// not executable runs with /bin/sh; a desktop entry (.desktop) starts its
// application, params as its file or URL arguments; anything else
// (document, folder, URL) goes to xdg-open. No name is ever read as an
// option. The child starts in our current directory (or directory, when not
// empty), in a new session, with default signal dispositions, an empty
// signal mask and no descriptor above 2.
OpenResult OpenTarget(const std::string& file, const std::string& params, const std::string& directory);

// How OpenTarget would open file with params, decided without starting
// anything: to explain a target before it is opened.
struct OpenPlan {
  enum class Way {
    kNotFound,      // error says why
    kProgram,       // executed directly (error ENOEXEC: the system will not run it)
    kShellScript,   // an executable without "#!", run by /bin/sh
    kBatch,         // a .bat or .cmd file, run by /bin/sh
    kDesktopEntry,  // started by GLib; argv holds the files it is given
    kOpener,        // the desktop's opener; argv is its command
  };
  Way way = Way::kNotFound;
  std::string path;               // the file as resolved, or the URL
  std::string executable;         // what is executed: a path, or a name found on PATH
  std::vector<std::string> argv;  // the exact argument list, argv[0] first
  int error = 0;
};
OpenPlan PlanOpen(const std::string& file, const std::string& params);

// "scheme:..." with a scheme of two or more letters: what is taken for a URL.
bool LooksLikeUrl(const std::string& name);

// The executable regular file called name in a folder of PATH, as the shell
// finds a bare name; "" when there is none.
std::string FindOnPath(const std::string& name);

// What is said when the desktop's opener itself is missing.
extern const char kNoOpener[];

// How long a helper's verdict is awaited: one still running then has
// started what it opens.
constexpr int kHelperVerdictMs = 5000;

// The helper's verdict once it has ended with wait status: "" when it
// succeeded, else the reason in plain words. Closes reason_fd.
std::string HelperVerdict(int wait_status, int reason_fd);

// A descriptor that becomes readable when the helper ends (-1 where the
// system has none: then poll waitpid).
int HelperEndFd(pid_t helper);

}  // namespace posix
