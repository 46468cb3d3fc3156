// run NAME: starts the set-up now as log-in would (its link, detached, in a
// session of its own, from the home folder) and returns at once.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/settings/LaunchSettings.h"
#include "platform/posix/child.h"
#include "setup/model/entry_file.h"
#include "setup/change/folder_trust.h"
#include "setup/model/input_rules.h"
#include "setup/model/readiness_options.h"
#include "setup/commands/report.h"
#include "setup/model/setup_state.h"
#include "setup/model/adoption.h"
#include "setup/commands/verbs.h"
#include "setup/model/running.h"
#include "core/record/record_store.h"
#include "core/record/records_read.h"
#include "setup/model/setup_names.h"

namespace setup {
namespace {

// How long run waits to know that the program's window is up.
constexpr int kShownWaitMs = 5000;

struct Launch {
  enum How { kShown, kFailed, kEnded, kNotYet } how = kNotYet;
  std::string reason;     // kFailed: the program's own
  std::string no_splash;  // kShown: it runs without a splash, and why
};

// Waits until the program pid has shown its window (its first line in the
// record), failed (its last line, with why) or ended, within kShownWaitMs;
// status is its wait status once it has ended.
Launch AwaitShown(pid_t pid, int& status) {
  Launch l;
  const std::string folder = posix::RecordFolder();
  posix::StartsReader reader(folder);
  for (int waited = 0;; waited += 50) {
    if (!folder.empty() && reader.Update().empty())
      for (auto it = reader.starts().rbegin(); it != reader.starts().rend(); ++it) {
        if (it->launcher != pid) continue;
        if (it->outcome == "failed") {
          l.how = Launch::kFailed;
          l.reason = it->reason;
          return l;
        }
        if (it->first_line || !it->outcome.empty()) {
          l.how = Launch::kShown;
          l.no_splash = it->no_splash;
          return l;
        }
      }
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      // Its last line is in by now, if it wrote one.
      if (!folder.empty() && reader.Update().empty())
        for (const posix::Start& st : reader.starts())
          if (st.launcher == pid && st.outcome == "failed") {
            l.how = Launch::kFailed;
            l.reason = st.reason;
            return l;
          }
      l.how = Launch::kEnded;
      return l;
    }
    if (waited >= kShownWaitMs) return l;
    usleep(50 * 1000);
  }
}

}  // namespace

int Run(const Context& c, const Args& a) {
  const Paths& p = c.paths;
  if (!CheckName(a[0]).ok()) return Say(kRefused, NoSetupCalled(c.paths, a[0]));
  if (Status s = FoldersReady(p); !s.ok()) return Say(s);
  const SetupState s = Inspect(p, a[0]);
  if (!s.folder && !s.entry && !s.adopted) return Say(kRefused, NoSetupCalled(c.paths, a[0]));
  if (!s.folder) return Say(kFailed, "the set-up \"" + a[0] + "\" has no folder: remove it and add it again");
  const std::string link = s.files.link;
  if (s.program_missing)
    return Say(kFailed, "the program is missing (" + link + " leads nowhere): reinstall the package");
  if (s.program_foreign)
    return Say(kFailed, "the program is not vornhale (" + link +
                            " leads to another program): remove the set-up and add it again");
  // What log-in would do: a switched-off set-up, or one for other desktops, stays put.
  if (!c.options.force) {
    if (s.target_missing)
      return Say(kFailed, "not started: the target " + s.target + " does not exist; --force starts it anyway");
    if (!s.entry) return Say(kFailed, "not started: no entry starts the set-up at log-in; --force starts it anyway");
    // The judge check and list ask too.
    if (!s.session.Starts()) return Say(kFailed, "not started: " + VerdictWords(s.session) + "; --force starts it anyway");
  }

  // What is on screen already is not started twice.
  if (!c.options.force)
    if (std::string why = AlreadyRunning(p, s); !why.empty())
      return Say(kFailed, "not started: " + why + "; --force starts another");

  // Nothing of this command's terminal or pipes: it returns at once and
  // whoever reads its output is not kept waiting for the program.
  // With --wait, the program's own verdict on stderr reaches the terminal.
  posix::ChildSetup setup;
  setup.new_session = !c.options.wait;
  setup.stdio[0] = setup.stdio[1] = posix::ChildSetup::kDevNull;
  if (!c.options.wait) setup.stdio[2] = posix::ChildSetup::kDevNull;
  if (!p.home.empty() && p.home[0] == '/') setup.directory = p.home;
  pid_t pid = -1;
  if (const int err = posix::StartProgram(setup, link, {link}, pid); err != 0) {
    errno = err;
    return Say(kFailed, Errno("cannot start", link));
  }
  const std::string then = s.settings ? ReadinessWords(s.files.settings, s.delay) : "";
  const std::string wait = !s.settings ? std::string("the defaults")
                           : !then.empty() && launch::IntervalMs(s.delay) == 0 ? "0 s" + then
                                                                                : launch::RealWait(s.delay) + then;
  // "started" only once it is: its splash is up (its first line is in the
  // record), or it failed first and says why there.
  int status = 0;
  const Launch l = AwaitShown(pid, status);
  if (l.how == Launch::kFailed || l.how == Launch::kEnded) {
    const std::string why = l.how == Launch::kFailed ? l.reason
                            : WIFEXITED(status) ? "the program ended with exit code " + std::to_string(WEXITSTATUS(status)) +
                                                      " before its window was shown"
                                                : "the program was ended by signal " + std::to_string(WTERMSIG(status));
    return Say(kFailed, "not started: " + why);
  }
  const std::string how = l.how != Launch::kShown ? ", its window not up yet"
                          : !l.no_splash.empty() ? ", without a splash (" + l.no_splash + ")"
                                                 : "";
  std::printf("started %s (process %d)%s: %s after %s\n", Printable(a[0]).c_str(), static_cast<int>(pid),
              Printable(how).c_str(), Printable(s.target).c_str(), wait.c_str());
  if (!c.options.wait) return 0;
  std::fflush(stdout);
  // Until the program ends, or its target's window is up: a desktop's
  // opener may stay in the foreground as long as its viewer runs, and the
  // program awaits its verdict meanwhile.
  const std::string folder = posix::RecordFolder();
  posix::StartsReader reader(folder);
  for (;;) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid || (ended < 0 && errno != EINTR)) break;
    if (!folder.empty() && reader.Update().empty())
      for (const posix::Start& st : reader.starts())
        if (st.launcher == pid && st.window && st.verdict == std::nullopt && st.outcome.empty()) {
          std::printf("%s: its target's window is up (%.1f s after log-in); the opener's verdict is still awaited\n",
                      Printable(a[0]).c_str(), *st.window);
          return 0;
        }
    usleep(100 * 1000);
  }
  if (WIFEXITED(status)) {
    std::printf("%s: the program ended with exit code %d (%s)\n", Printable(a[0]).c_str(), WEXITSTATUS(status),
                WEXITSTATUS(status) == 0 ? "the target was opened" : "the target was not opened");
    return WEXITSTATUS(status) == 0 ? 0 : kFailed;
  }
  std::printf("%s: the program was ended by signal %d\n", Printable(a[0]).c_str(), WTERMSIG(status));
  return kFailed;
}

}  // namespace setup
