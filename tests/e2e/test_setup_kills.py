"""vornhale-setup killed outright (SIGKILL) at every call that changes a
file, in adopt and in remove, for each kind of entry: at no moment do
openbox's autostart script, dex or systemd's generator start the adopted
application twice, each starts it once or check fails saying why, and one
remove afterwards leaves the autostart folders byte for byte as they were
before the adopt. What the runners do when something else changes the
files is what list and check say. And the way back once the package is
gone: the script in each adopted set-up's folder restores them just as
well."""

import os
import shutil
import subprocess
import unittest

from runners import OPENBOX_AUTOSTART, SYSTEMD_GENERATOR, starts_at_login
from setup_kills import APP, CASES, AutostartHome, KillSteps, snapshot

RUNNERS_THERE = shutil.which("dex") and os.path.exists(OPENBOX_AUTOSTART) and os.path.exists(SYSTEMD_GENERATOR)


class RestoredWithoutThePackage(AutostartHome):
    def test_the_restore_script_puts_the_autostart_folders_back_byte_for_byte(self):
        for case in CASES:
            for state in ("as adopted", "disabled"):
                with self.subTest(case=case, state=state):
                    self.make_home(case)
                    before = snapshot(self.autostart, self.system)
                    p = self.setup_cmd("adopt", APP, "2")
                    self.assertEqual(p.returncode, 0, p.stderr)
                    if state == "disabled":
                        self.assertEqual(self.setup_cmd("disable", APP).returncode, 0)
                    self.assertNotEqual(snapshot(self.autostart, self.system), before)
                    # The package gone: neither program is there any more.
                    gone = os.path.join(self.root, "gone")
                    os.rename(self.bin, gone)
                    try:
                        script = os.path.join(self.home, ".local/share/vornhale", APP, "restore.sh")
                        r = subprocess.run(["sh", script], env=self.env, capture_output=True, text=True, timeout=20)
                    finally:
                        os.rename(gone, self.bin)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertEqual(snapshot(self.autostart, self.system), before)
                    self.assertEqual(self.setups(), [])


@unittest.skipUnless(RUNNERS_THERE, "dex, openbox or systemd missing")
class ChangedBehindItsBack(AutostartHome):
    def test_what_the_runners_really_do_is_what_list_and_check_say_and_adopt_again_heals(self):
        at = lambda: self.entries()[0]
        changes = [
            # This version's set-up: one entry of the original's name starts
            # it, so deleting or replacing that entry leaves one start.
            ("system", False, "the set-up's entry deleted", lambda: os.unlink(at()), 1, "not delayed"),
            ("system", False, "the set-up's entry replaced", lambda: self.write(at(), self.entry_text("again")), 1,
             "not delayed"),
            ("user", False, "the app made its entry again", lambda: self.write(at(), self.entry_text("again")), 1,
             "not delayed"),
            # An earlier version's: its own entry and a hiding entry.
            ("system", True, "hiding entry deleted", lambda: os.unlink(at()), 2, "starts twice"),
            ("system", True, "hiding entry un-hidden",
             lambda: self.write(at(), self.read(at()).replace("Hidden=true", "Hidden=false")), 2, "starts twice"),
            ("user", True, "the app made its entry again", lambda: self.write(at(), self.entry_text("again")), 2,
             "starts twice"),
        ]
        for case, earlier, change, do, starts, fault in changes:
            with self.subTest(change, earlier=earlier):
                self.make_home(case)
                if earlier:
                    self.earlier_adoption()
                else:
                    self.assertEqual(self.setup_cmd("adopt", APP, "2").returncode, 0)
                do()
                self.assertEqual(starts_at_login(self.env, self.entries()),
                                 {"openbox": starts, "dex": starts, "systemd": starts})
                self.assertIn(fault, self.setup_cmd("list").stdout)
                c = self.setup_cmd("check", APP)
                self.assertEqual(c.returncode, 1, c.stdout)
                self.assertIn("it will fail: " + fault, c.stdout)
                p = self.setup_cmd("adopt", APP)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertIn("now starts 2 s after log-in", p.stdout)
                self.assertEqual(starts_at_login(self.env, self.entries()), {"openbox": 1, "dex": 1, "systemd": 1})
                self.assertNotIn(fault, self.setup_cmd("list").stdout)
                c = self.setup_cmd("check", APP)
                self.assertEqual(c.returncode, 0, c.stdout)


@unittest.skipUnless(shutil.which("strace") and RUNNERS_THERE, "strace, dex, openbox or systemd missing")
class KilledAtEveryStep(KillSteps):
    def test_adopt_and_remove_killed_at_every_file_change(self):
        steps = 0
        for case in CASES:
            def fresh():
                self.make_home(case)
                return snapshot(self.autostart, self.system)

            def adopted():
                before = fresh()
                self.assertEqual(self.setup_cmd("adopt", APP, "2").returncode, 0)
                return before

            steps += self.kill_every_step("%s: adopt" % case, fresh, ("adopt", APP, "2"))
            steps += self.kill_every_step("%s: remove" % case, adopted, ("remove", APP))
        self.assertGreater(steps, 40)


if __name__ == "__main__":
    unittest.main()
