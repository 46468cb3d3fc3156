"""vornhale-setup's add, set, disable and enable killed outright (SIGKILL)
at every call that changes a file: the set-up is whole either way, the
verb run again finishes the change, and one remove leaves the autostart
folders as they were."""

import os
import shutil
import unittest

from runners import OPENBOX_AUTOSTART, SYSTEMD_GENERATOR
from setup_kills import CHANGING, KillSteps, snapshot


@unittest.skipUnless(shutil.which("strace") and shutil.which("dex") and os.path.exists(OPENBOX_AUTOSTART)
                     and os.path.exists(SYSTEMD_GENERATOR), "strace, dex, openbox or systemd missing")
class KilledAtEveryStep(KillSteps):
    def test_set_disable_and_enable_killed_at_every_file_change_leave_the_set_up_whole(self):
        self.make_home("system")
        before = snapshot(self.autostart, self.system)
        add = ("add", "later", "1", self.app)
        for verb, state in ((("set", "later", "5"), "ok"), (("disable", "later"), "disabled"),
                            (("enable", "later"), "ok")):
            self.assertEqual(self.setup_cmd(*add).returncode, 0)
            if verb[0] == "enable":
                self.setup_cmd("disable", "later")
            points = self.points(verb, CHANGING)
            self.assertEqual(self.setup_cmd("remove", "later").returncode, 0)
            for call, n in points:
                where = "%s killed at %s #%d" % (verb[0], call, n)
                with self.subTest(where):
                    self.make_home("system")
                    self.assertEqual(self.setup_cmd(*add).returncode, 0)
                    if verb[0] == "enable":
                        self.setup_cmd("disable", "later")
                    self.assertNotEqual(self.killed(verb, call, n).returncode, 0, where + ": not killed")
                    # The change is made or not: the set-up is whole either way.
                    listed = self.setup_cmd("list").stdout.splitlines()[1:]
                    self.assertEqual(len(listed), 1, where)
                    self.assertIn(listed[0].split("\t")[-1], ("ok", "disabled"), where)
                    # And the verb, run again, finishes the change.
                    self.assertEqual(self.setup_cmd(*verb).returncode, 0, where)
                    self.assertEqual(self.setup_cmd("list").stdout.splitlines()[1].split("\t")[-1], state, where)
                    self.assert_one_remove_restores(before, where)

    def test_add_killed_at_every_file_change_leaves_what_one_remove_clears(self):
        self.make_home("system")
        before = snapshot(self.autostart, self.system)
        add = ("add", "later", "1", self.app)
        points = self.points(add, CHANGING)
        self.assertEqual(self.setup_cmd("remove", "later").returncode, 0)
        for call, n in points:
            where = "add killed at %s #%d" % (call, n)
            with self.subTest(where):
                self.make_home("system")
                self.assertNotEqual(self.killed(add, call, n).returncode, 0, where + ": not killed")
                # Nothing, a leftover no list shows, or the set-up.
                listed = self.setup_cmd("list").stdout.splitlines()[1:]
                self.assertIn([line.split("\t")[0] for line in listed], ([], ["later"]), where)
                self.assert_one_remove_restores(before, where)


if __name__ == "__main__":
    unittest.main()
