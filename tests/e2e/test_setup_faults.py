"""vornhale-setup with the disk failing its syncs: fsync and fdatasync fail
(EIO, by strace) at each call, one call a run, in every verb that changes
files and for every form of set-up it reads (this version's and an earlier
one's adoption). A sync that fails before a step took effect fails the
verb and the change is undone whole; one that fails after it (a rename
made) leaves a done step whose durability is in doubt: exit 0, the change
in place, a warning saying so. Either way one remove --all puts the
autostart folders back byte for byte: the user's own entry is never lost.

The runners are not asked here: every run ends byte for byte in the state
before the verb or in the state a clean run leaves, and both are states the
kill tables (test_setup_kills*.py) judge with every runner."""

import os
import re
import shutil
import subprocess
import time
import unittest

from setup_kills import APP, CASES, KillSteps, snapshot

SYNCS = ("fsync", "fdatasync")


@unittest.skipUnless(shutil.which("strace"), "strace missing")
class SyncFailsAtEveryPoint(KillSteps):
    def state(self):
        return snapshot(self.autostart, self.system, os.path.join(self.home, ".local/share/vornhale"))

    def fail_every_sync(self, label, prepare, args):
        """args run with one sync failing, at each sync it makes, each time
        on a home prepare() makes (it returns the autostart folders to
        restore). Returns how many points there were, and how many ended
        done in doubt."""
        prepare()
        found = self.points(args, SYNCS)
        done = self.state()
        points = doubted = 0
        for call, n in found:
            where = "%s: %s #%d fails" % (label, call, n)
            with self.subTest(where):
                points += 1
                original = prepare()
                before = self.state()
                p = self.injected(args, call, n, "error=EIO")
                self.assertIn("Input/output error", p.stderr, where)
                self.assertNotIn("terminate called", p.stderr, where)
                if p.returncode == 0:
                    doubted += 1
                    # Done: the change in place, the doubt said as a warning, never as a failure.
                    self.assertEqual(self.state(), done, where)
                    for line in p.stderr.splitlines():
                        if "Input/output error" in line:
                            self.assertTrue(line.startswith("vornhale-setup: warning: "), where + ": " + line)
                else:
                    self.assertEqual(p.returncode, 1, where + ": " + p.stderr)
                    self.assertEqual(self.state(), before, where + ": not undone whole\n" + p.stderr)
                self.assert_one_remove_restores(original, where)
        return points, doubted

    def test_every_verb_on_a_set_up(self):
        add = ("add", "later", "1", self.app)

        def fresh():
            self.make_home("system")
            return snapshot(self.autostart, self.system)

        def added(*then):
            def prepare():
                before = fresh()
                self.assertEqual(self.setup_cmd(*add).returncode, 0)
                for verb in then:
                    self.assertEqual(self.setup_cmd(*verb).returncode, 0)
                return before
            return prepare

        table = [
            ("add", fresh, add),
            ("set", added(), ("set", "later", "5", "--when", "network")),
            ("disable", added(), ("disable", "later")),
            ("enable", added(("disable", "later")), ("enable", "later")),
            ("remove", added(), ("remove", "later")),
            ("remove --all", added(), ("remove", "--all")),
        ]
        self.run_table(table, 6)

    def test_every_verb_on_an_adoption_of_each_form(self):
        table = []
        for case in CASES:
            def fresh(case=case):
                self.make_home(case)
                return snapshot(self.autostart, self.system)

            def adopted(*then, case=case):
                def prepare():
                    before = fresh(case)
                    self.assertEqual(self.setup_cmd("adopt", APP, "2").returncode, 0)
                    for verb in then:
                        self.assertEqual(self.setup_cmd(*verb).returncode, 0)
                    return before
                return prepare

            def earlier(case=case):
                before = fresh(case)
                self.earlier_adoption()
                return before

            table += [
                ("%s: adopt" % case, fresh, ("adopt", APP, "2")),
                ("%s: adopt again" % case, adopted(), ("adopt", APP, "3")),
                ("%s: disable" % case, adopted(), ("disable", APP)),
                ("%s: enable" % case, adopted(("disable", APP)), ("enable", APP)),
                ("%s: remove" % case, adopted(), ("remove", APP)),
                ("%s: adopt again (earlier version's)" % case, earlier, ("adopt", APP)),
                ("%s: remove (earlier version's)" % case, earlier, ("remove", APP)),
            ]
        self.run_table(table, 4 * 7)

    def run_table(self, table, rows):
        self.assertEqual(len(table), rows)
        start = time.monotonic()
        points = doubted = 0
        for label, prepare, args in table:
            p, d = self.fail_every_sync(label, prepare, args)
            points += p
            doubted += d
        # Both outcomes are reached: failed and undone, done in doubt.
        self.assertGreater(doubted, 0)
        self.assertGreater(points - doubted, 0)
        print("\n%d rows, %d sync failures (%d done in doubt) in %.1f s" % (len(table), points, doubted,
                                                                            time.monotonic() - start))


if __name__ == "__main__":
    unittest.main()
