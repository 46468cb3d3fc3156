// Opening a target the way the desktop's shell would, without a shell.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace posix {

struct OpenResult {
  bool ok = false;
  int error = 0;  // errno value when it could not be started at all
  std::string reason;  // or, where no errno says it, the reason in words
  // A helper whose verdict decides: the desktop's opener, or the starter of
  // a desktop entry (which says on reason_fd when it has started the
  // application). Awaited within kHelperVerdictMs.
  pid_t helper = 0;
  bool reports_start = false;  // the starter: it must say "started" in time
  int reason_fd = -1;  // non-blocking; where the helper reports, if it does
  bool opener = false;  // the helper is the desktop's opener, running: handed over
  // The process started: the target itself, or the helper that starts it
  // (the opener, or the starter of a desktop entry). It leads a session of
  // its own, which what it starts joins. 0 when nothing was started.
  pid_t pid = 0;
};

// An executable file runs directly with params split into arguments (one
// without "#!" through /bin/sh, as execvp does); a .bat/.cmd file that is
// not executable runs with /bin/sh; a desktop entry (.desktop) starts its
// application, params as its file or URL arguments; anything else
// (document, folder, URL) goes to xdg-open. No name is ever read as an
// option. The child starts as StartChild (child.h) sets it up, in our
// current directory (or directory, when not empty).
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

// How long a helper's verdict is awaited. An opener still running then has
// started what it opens; a starter that has not said so is stopped.
constexpr int kHelperVerdictMs = 5000;

// What the starter of a desktop entry writes on its reason pipe: one of
// these bytes, or the reason it failed in words.
constexpr char kStartedByte = '\x01';  // the application has been started
constexpr char kOpenerByte = '\x02';   // from here the desktop's opener decides

// What a helper has reported and done so far, and the verdict that follows.
class HelperReport {
 public:
  static constexpr std::size_t kKeep = 4096;  // of the reason, the first 4 KiB

  explicit HelperReport(bool reports_start) : reports_start_(reports_start) {}
  // Bytes from the reason pipe, as they come.
  void Take(std::string_view bytes);
  // Reads what is there on the non-blocking fd (up to 256 KiB a call) into
  // Take; false at its end.
  bool Drain(int fd);
  // The verdict is in before the helper ends: it said it started the target.
  bool Started() const { return started_; }
  // The verdict once the helper has ended with wait_status: "" when it
  // succeeded, else the reason in plain words.
  std::string Ended(int wait_status) const;
  // The verdict when the bound has run out: "" for an opener still at work;
  // the failure for a starter that has not said it started (the caller
  // stops it).
  std::string Unfinished() const;
  bool MustStopAtBound() const { return reports_start_ && !opener_; }

 private:
  std::string Reason() const;

  bool reports_start_;
  bool started_ = false;
  bool opener_ = false;
  bool at_start_ = true;
  std::string reason_;
  std::size_t dropped_ = 0;
};

// A descriptor that becomes readable when the helper ends (-1 where the
// system has none: then poll waitpid).
int HelperEndFd(pid_t helper);

}  // namespace posix
