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
#include "setup/model/setup_names.h"

namespace setup {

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
  std::printf("started %s (process %d): %s after %s\n", Printable(a[0]).c_str(), static_cast<int>(pid),
              Printable(s.target).c_str(), wait.c_str());
  if (!c.options.wait) return 0;
  std::fflush(stdout);
  const int status = posix::WaitChild(pid);
  if (WIFEXITED(status)) {
    std::printf("%s: the program ended with exit code %d (%s)\n", Printable(a[0]).c_str(), WEXITSTATUS(status),
                WEXITSTATUS(status) == 0 ? "the target was opened" : "the target was not opened");
    return WEXITSTATUS(status) == 0 ? 0 : kFailed;
  }
  std::printf("%s: the program was ended by signal %d\n", Printable(a[0]).c_str(), WTERMSIG(status));
  return kFailed;
}

}  // namespace setup
