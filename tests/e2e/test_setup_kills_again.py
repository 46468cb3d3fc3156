"""Adopting an adopted entry again, killed outright (SIGKILL) at every
call that changes a file, for each kind of entry and for set-ups this
version and an earlier one made: no runner starts the application twice,
each starts it once or check fails saying why, and one remove leaves the
autostart folders byte for byte as they were before the first adopt. The
user's own entry survives every kill point."""

import os
import shutil
import unittest

from runners import OPENBOX_AUTOSTART, SYSTEMD_GENERATOR
from setup_kills import APP, CASES, KillSteps, snapshot


@unittest.skipUnless(shutil.which("strace") and shutil.which("dex") and os.path.exists(OPENBOX_AUTOSTART)
                     and os.path.exists(SYSTEMD_GENERATOR), "strace, dex, openbox or systemd missing")
class AdoptedAgainKilledAtEveryStep(KillSteps):
    def test_adopting_again_killed_at_every_file_change(self):
        steps = 0
        for case in CASES:
            def adopted():
                self.make_home(case)
                before = snapshot(self.autostart, self.system)
                self.assertEqual(self.setup_cmd("adopt", APP, "2", "--when", "network").returncode, 0)
                return before

            steps += self.kill_every_step("%s: adopt again" % case, adopted, ("adopt", APP, "3"))
        self.assertGreater(steps, 20)

    def test_adopting_an_earlier_versions_set_up_again_killed_at_every_file_change(self):
        steps = 0
        for case in CASES:
            def earlier():
                self.make_home(case)
                before = snapshot(self.autostart, self.system)
                self.earlier_adoption()
                return before

            steps += self.kill_every_step("%s: adopt again (earlier version's)" % case, earlier, ("adopt", APP))
        self.assertGreater(steps, 20)


if __name__ == "__main__":
    unittest.main()
