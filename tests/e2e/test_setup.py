"""vornhale-setup, as a user would drive it: add a delayed start at log-in,
start it the way each session runner does, list it, remove it; bad input
changes nothing."""

import os
import subprocess
import unittest

from runners import RUNNERS, start_at_login
from setup_home import SetupTest


class Setup(SetupTest):
    def test_add_start_at_log_in_list_remove(self):
        # Names of any script with spaces, and arguments no runner may touch.
        name = "Backup Ünïcode 2-a_b.c"
        args = ["two words", '"quoted"', "back\\slash\\", "", "$HOME;*", "%u 100%"]
        self.add(name, "1", "target.sh", *args)

        folder, entry = self.folder(name), self.entry(name)
        self.assertEqual(os.readlink(os.path.join(folder, "vornhale")), os.path.join(self.bin, "vornhale"))
        v = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual((v.returncode, v.stdout.strip()), (0, ""), v.stdout + v.stderr)

        for count, runner in enumerate(RUNNERS, 1):
            with self.subTest(runner=runner):
                self.assertIsNone(start_at_login(runner, entry, self.env))
                got = self.wait_received(count)
                self.assertEqual(len(got), count)
                self.assertEqual(self.args_of(got[-1]), args)

        listed = self.setup_cmd("list")
        self.assertEqual(listed.returncode, 0)
        self.assertIn("\t".join([name, "1 s", self.target]), listed.stdout)

        self.assertEqual(self.setup_cmd("remove", name).returncode, 0)
        self.assertFalse(os.path.lexists(folder))
        self.assertFalse(os.path.lexists(entry))
        self.assertNotIn(name, self.setup_cmd("list").stdout)
        missing = self.setup_cmd("remove", name)
        self.assertEqual(missing.returncode, 2)
        self.assertIn("no set-up named", missing.stderr)

    def test_bad_input_is_refused_and_changes_nothing(self):
        self.add("taken", "5", self.target)
        before = self.tree()
        cases = [
            (["add", "n", "5", "/no/such/target"], "does not exist"),
            (["add", "n", "5", self.target, "line\nbreak"], "line break"),
            (["add", "taken", "5", self.target], "exists already"),
            (["add", "n", "5"], "needs NAME SECONDS [--when ...] [--at-most ...] TARGET"),
            (["remove"], "needs NAME"),
            (["list", "extra"], "needs no arguments"),
            (["frobnicate"], "usage"),
        ]
        for args, says in cases:
            with self.subTest(args=args):
                p = self.setup_cmd(*args)
                self.assertEqual(p.returncode, 2)
                self.assertIn(says, p.stderr)
                self.assertEqual(self.tree(), before)


if __name__ == "__main__":
    unittest.main()
