"""vornhale-setup, as a user would drive it: add a delayed start at log-in,
start it the way each session runner does, list it, remove it; bad input
changes nothing."""

import os
import shutil
import re
import subprocess
import time
import unittest

import runners
from runners import RUNNERS, start_at_login
from harness import wait_for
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
            (["add", "taken", "5", self.target], "exists already: vornhale-setup set 'taken' SECONDS"),
            (["add", "n", "5", "--when", "bus:org..bad", self.target], '--when "bus:org..bad" refused'),
            (["add", "n", "5"], "needs NAME SECONDS [--when ...] [--at-most ...] TARGET"),
            (["remove"], "needs NAME"),
            (["list", "extra"], "needs no arguments"),
            (["frobnicate"], "there is no command \"frobnicate\"\nusage"),
            (["lsit"], 'there is no command "lsit" (did you mean "list"?)'),
            (["timeline", "--list", "--at", "1"], "give one of the two"),
        ]
        for args, says in cases:
            with self.subTest(args=args):
                p = self.setup_cmd(*args)
                self.assertEqual(p.returncode, 2)
                self.assertIn(says, p.stderr)
                self.assertEqual(self.tree(), before)
        # Help asked for as users ask for it: all of it.
        for args in (["help"], ["list", "--help"], ["add", "-h"]):
            with self.subTest(args=args):
                p = self.setup_cmd(*args)
                self.assertEqual((p.returncode, p.stderr), (0, ""))
                self.assertIn("\n  vornhale-setup list [--json]\n", p.stdout)


class RunAsAUserExpects(SetupTest):
    """run says "started" once the splash is up, never before it knows; an
    application running already is not started twice without --force."""

    def test_run_without_a_display_says_it_starts_without_a_splash(self):
        self.add("term", "1", self.target)
        env = {k: v for k, v in self.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        p = self.setup_cmd("run", "term", env=env)
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertRegex(p.stdout, r"^started term \(process \d+\), without a splash \(no display")
        self.assertEqual(len(self.wait_received(1)), 1)

    def test_an_application_running_already_is_not_started_twice(self):
        sleeper = self.write_target("sleeper.sh", "#!/bin/sh\nsleep 30\n")
        # A program of this test's own: no other process on the machine is it.
        napper = os.path.join(self.root, "napper")
        shutil.copy("/bin/sleep", napper)
        self.add("nap", "1", napper, "30")
        self.add("script", "1", sleeper)
        p = self.setup_cmd("run", "nap")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertRegex(p.stdout, r"^started nap \(process \d+\): %s after 1 s\n$" % re.escape(napper))
        # While its splash is up, and once its target runs.
        again = self.setup_cmd("run", "nap")
        self.assertEqual(again.returncode, 1)
        self.assertIn("not started: a start of it is on screen already", again.stderr)
        self.addCleanup(subprocess.run, ["pkill", "-f", napper])
        wait_for(lambda: subprocess.run(["pgrep", "-f", napper], capture_output=True).returncode == 0, 10,
                 "the target did not start")
        time.sleep(0.5)  # its launcher has ended
        again = self.setup_cmd("run", "nap")
        self.assertEqual(again.returncode, 1, again.stdout)
        self.assertRegex(again.stderr, r"not started: its target runs already \(process \d+, %s\); "
                                       r"--force starts another" % re.escape(os.path.realpath(napper)))
        forced = self.setup_cmd("run", "--force", "nap")
        self.assertEqual(forced.returncode, 0, forced.stderr)
        # The same program with other arguments is another application.
        self.add("nap-long", "1", napper, "31")
        other = self.setup_cmd("run", "nap-long")
        self.assertEqual(other.returncode, 0, other.stderr)
        # A script, by the interpreter that runs it.
        self.addCleanup(subprocess.run, ["pkill", "-f", sleeper])
        self.assertEqual(self.setup_cmd("run", "script").returncode, 0)
        wait_for(lambda: subprocess.run(["pgrep", "-f", sleeper], capture_output=True).returncode == 0, 10,
                 "the script did not start")
        time.sleep(0.5)
        again = self.setup_cmd("run", "script")
        self.assertEqual(again.returncode, 1, again.stdout)
        self.assertIn("its target runs already", again.stderr)


class SessionAgreement(SetupTest):
    """check, run and list judge a set-up's entry as the session's runners do:
    GLib's autostart checks (OnlyShowIn and NotShowIn against
    XDG_CURRENT_DESKTOP, TryExec, Hidden) and systemd's generator with the
    condition it attaches to the unit."""

    CASES = (("GNOME", "NotShowIn=GNOME;\n"), ("GNOME", "OnlyShowIn=XFCE;\n"), ("XFCE", "NotShowIn=GNOME;\n"),
             ("ubuntu:GNOME", "OnlyShowIn=GNOME;\n"), ("GNOME", "TryExec=/nonexistent/program\n"),
             ("GNOME", "Hidden=true\n"), ("LXQt", ""))

    def systemd_starts(self, entry, env):
        units, _ = runners.systemd_generate(env)
        if entry not in units:
            return False
        condition = units[entry].get("ExecCondition")
        if not condition:
            return True
        return subprocess.run(runners.shlex.split(condition), env=env).returncode == 0

    def glib_starts(self, entry, env):
        check = subprocess.run(["/usr/bin/python3", "-c", runners.GLIB_AUTOSTART_CHECK, entry], env=env,
                               capture_output=True, text=True, timeout=20)
        return check.returncode == 0

    def test_check_run_and_list_say_what_the_runners_do(self):
        self.add("term", "60", self.target)
        entry = self.entry("term")
        with open(entry) as f:
            written = f.read()
        for desktop, keys in self.CASES:
            with self.subTest(desktop=desktop, keys=keys):
                key = keys.split("=", 1)[0]
                # A key the entry has already is changed, not repeated (runners differ on repeats).
                kept = "".join(line for line in written.splitlines(True) if not line.startswith(key + "="))
                self.write(entry, (kept if key else written) + keys)
                env = dict(self.env, XDG_CURRENT_DESKTOP=desktop)
                glib = self.glib_starts(entry, env)
                self.assertEqual(self.systemd_starts(entry, env), glib, "the runners disagree")
                check = self.setup_cmd("check", "term", env=env)
                self.assertEqual(check.returncode, 0 if glib else 1, check.stdout)
                listed = self.setup_cmd("list", env=env).stdout
                self.assertEqual("will not start here" in listed or "disabled" in listed, not glib, listed)
                if not glib:
                    run = self.setup_cmd("run", "term", env=env)
                    self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
                    self.assertIn("not started: ", run.stderr)


if __name__ == "__main__":
    unittest.main()
