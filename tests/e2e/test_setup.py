"""vornhale-setup, as a user would drive it: add a delayed start at log-in,
start it the way a session does, list it, remove it; bad input changes
nothing."""

import os
import shutil
import subprocess
import tempfile
import unittest

from harness import BIN, E2E, RECORDER, read_received, wait_for

SETUP_BIN = os.path.join(os.path.dirname(BIN), "vornhale-setup")


class Setup(E2E):
    SHARED_SERVER = "bare"

    def setUp(self):
        # The two programs installed side by side, and a home of our own.
        self.root = tempfile.mkdtemp(prefix="vornhale-setup-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.bin = os.path.join(self.root, "bin")
        os.makedirs(self.bin)
        for b in (BIN, SETUP_BIN):
            shutil.copy(b, self.bin)
        self.home = os.path.join(self.root, "home with blanks")
        os.makedirs(self.home)
        self.env = {k: v for k, v in self.x.env.items() if not k.startswith("XDG_")}
        self.env.update(HOME=self.home, PATH=self.bin + ":" + os.environ["PATH"])
        self.target = os.path.join(self.root, "target.sh")
        with open(self.target, "w") as f:
            f.write(RECORDER)
        os.chmod(self.target, 0o755)

    def setup_cmd(self, *args):
        return subprocess.run(["vornhale-setup", *args], env=self.env, capture_output=True, text=True,
                              cwd=self.root, timeout=20)

    def received(self):
        return read_received(os.path.join(self.root, "received"))

    def test_add_start_at_log_in_list_remove(self):
        name = 'Backup "home" $x `y` \\ *'
        args = ["two words", '"quoted"', "back\\slash\\", "", "$HOME;*"]
        p = self.setup_cmd("add", name, "1", "target.sh", *args)
        self.assertEqual(p.returncode, 0, p.stderr)

        folder = os.path.join(self.home, ".local/share/vornhale", name)
        entry = os.path.join(self.home, ".config/autostart", "vornhale-%s.desktop" % name)
        self.assertEqual(os.readlink(os.path.join(folder, "vornhale")), os.path.join(self.bin, "vornhale"))
        v = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual((v.returncode, v.stdout.strip()), (0, ""), v.stdout + v.stderr)

        # A session starts the entry's Exec= by the desktop-entry rules.
        s = subprocess.run(["gio", "launch", entry], env=self.env, capture_output=True, text=True, timeout=20)
        self.assertEqual(s.returncode, 0, s.stderr)
        got = wait_for(self.received, 10, "the session's start launched nothing")
        self.assertEqual(len(got), 1)
        self.assertEqual([l for l in got[0] if l.startswith("arg=")], ["arg=[%s]" % a for a in args])

        listed = self.setup_cmd("list")
        self.assertEqual(listed.returncode, 0)
        fields = listed.stdout.rstrip("\n").split("\t")
        self.assertEqual(fields[:3], [name, "1 s", self.target])

        self.assertEqual(self.setup_cmd("remove", name).returncode, 0)
        self.assertFalse(os.path.lexists(folder))
        self.assertFalse(os.path.lexists(entry))
        self.assertEqual(self.setup_cmd("list").stdout, "")
        missing = self.setup_cmd("remove", name)
        self.assertEqual(missing.returncode, 2)
        self.assertIn("no set-up named", missing.stderr)

    def test_bad_input_is_refused_and_changes_nothing(self):
        self.assertEqual(self.setup_cmd("add", "taken", "5", self.target).returncode, 0)
        before = sorted(os.walk(self.home))
        cases = [
            (["add", "", "5", self.target], "name is empty"),
            (["add", "a/b", "5", self.target], "slash"),
            (["add", "line\nbreak", "5", self.target], "control characters"),
            (["add", "50%", "5", self.target], "% sign"),
            (["add", "n", "1.5", self.target], "whole number"),
            (["add", "n", "-3", self.target], "whole number"),
            (["add", "n", "99999999", self.target], "whole number"),
            (["add", "n", "5", "/no/such/target"], "does not exist"),
            (["add", "n", "5", self.target, "line\nbreak"], "line break"),
            (["add", "taken", "5", self.target], "exists already"),
            (["add", "n", "5"], "needs NAME SECONDS TARGET"),
            (["frobnicate"], "usage"),
        ]
        for args, says in cases:
            with self.subTest(args=args):
                p = self.setup_cmd(*args)
                self.assertEqual(p.returncode, 2)
                self.assertIn(says, p.stderr)
                self.assertEqual(sorted(os.walk(self.home)), before)


if __name__ == "__main__":
    unittest.main()
