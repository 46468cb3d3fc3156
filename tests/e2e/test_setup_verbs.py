"""vornhale-setup as a start-up manager: try a set-up now, change its
delay, pause and resume it, and see every set-up's state at a glance."""

import os
import subprocess
import time
import unittest

from harness import wait_for
from runners import RUNNERS, openbox_list, start_at_login, systemd_generate
from setup_home import SetupTest


class Verbs(SetupTest):
    def listed(self):
        p = self.setup_cmd("list")
        self.assertEqual(p.returncode, 0, p.stderr)
        lines = p.stdout.splitlines()
        self.assertEqual(lines[0], "NAME\tWAIT\tTARGET\tPARAMETERS\tSTATE")
        return {f[0]: f[1:] for f in (line.split("\t") for line in lines[1:])}

    def test_run_starts_the_set_up_now_and_returns_at_once(self):
        self.add("try me", "2", self.target, "a b", "")
        started = time.monotonic()
        p = self.setup_cmd("run", "try me")  # output captured: nothing may hold it open
        returned = time.monotonic() - started
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn("started try me", p.stdout)
        self.assertLess(returned, 2, "run waited for the program's delay")
        got = self.wait_received(1)
        self.assertEqual(self.args_of(got[0]), ["a b", ""])
        # The program waited its delay, from the home folder, in a session of its own.
        self.assertGreaterEqual(float(got[0][0][5:]) - started, 2 - 0.2)
        self.assertIn("cwd=" + self.home, got[0])
        for args, code, says in [(["run", "nobody"], 2, "no set-up named"), (["run"], 2, "needs NAME")]:
            with self.subTest(args=args):
                p = self.setup_cmd(*args)
                self.assertEqual((p.returncode, says in p.stderr), (code, True), p.stderr)
        os.unlink(os.path.join(self.bin, "vornhale"))
        p = self.setup_cmd("run", "try me")
        self.assertEqual(p.returncode, 1)
        self.assertIn("program is missing", p.stderr)

    def test_run_does_what_log_in_would_unless_forced_and_waits_for_the_verdict(self):
        self.add("paused", "1", self.target, "paused")
        self.setup_cmd("disable", "paused")
        self.add("elsewhere", "1", self.target, "elsewhere")
        with open(self.entry("elsewhere"), "a") as f:
            f.write("OnlyShowIn=GNOME;\n")
        gone = self.write_target("gone.sh")
        self.add("gone", "1", gone)
        os.unlink(gone)
        env = dict(self.env, XDG_CURRENT_DESKTOP="KDE")
        for name, says in [("paused", "disabled (Hidden=true)"), ("elsewhere", "not for this desktop"),
                           ("gone", "does not exist")]:
            with self.subTest(name=name):
                p = self.setup_cmd("run", name, env=env)
                self.assertEqual(p.returncode, 1, p.stdout + p.stderr)
                self.assertIn(says, p.stderr)
                self.assertNotIn("started", p.stdout)
        self.assertEqual(self.received(), [])
        # --force starts them all the same.
        for count, name in enumerate(("paused", "elsewhere"), 1):
            self.assertEqual(self.setup_cmd("run", name, "--force", env=env).returncode, 0)
            self.assertEqual(self.args_of(self.wait_received(count)[-1]), [name])
        # --wait: the program's end, its verdict on the terminal and its exit code.
        p = subprocess.Popen(["vornhale-setup", "run", "--force", "--wait", "gone"], env=self.env, cwd=self.root,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        def box():
            for pid in subprocess.run(["pgrep", "-P", str(p.pid)], capture_output=True, text=True).stdout.split():
                for w in self.x.windows_of(int(pid)):
                    if "DIALOG" in self.x.xprop("-id", str(w), "_NET_WM_WINDOW_TYPE"):
                        return w
            return None
        self.x.run("xdotool", "key", "--window", str(wait_for(box, 20, "no error box")), "Escape")
        out, err = p.communicate(timeout=20)
        self.assertEqual(p.returncode, 1, out + err)
        self.assertIn("the program ended with exit code 1", out)
        self.assertIn("vornhale: ", err)

    def test_set_changes_only_the_delay(self):
        self.add("later", "5", self.target, "x y")
        ini = os.path.join(self.folder("later"), "Vornhale.ini")
        with open(ini, "a") as f:
            f.write("; a note of mine\n")
        with open(ini) as f:
            before = f.read()
        p = self.setup_cmd("set", "later", "1")
        self.assertEqual(p.returncode, 0, p.stderr)
        with open(ini) as f:
            self.assertEqual(f.read(), before.replace("Delay=5", "Delay=1"))
        self.assertEqual(self.listed()["later"][:3], ["1 s", self.target, '"x y"'])
        for seconds, says in [("0", "for ever"), ("4294968", "wraps"), ("x", "whole number")]:
            with self.subTest(seconds=seconds):
                p = self.setup_cmd("set", "later", seconds)
                self.assertEqual(p.returncode, 2)
                self.assertIn(says, p.stderr)
                self.assertEqual(self.listed()["later"][0], "1 s")
        self.assertEqual(self.setup_cmd("set", "nobody", "3").returncode, 2)
        # The new delay is the one the program keeps.
        start_at_login("gio", self.entry("later"), self.env)
        self.assertEqual(self.args_of(self.wait_received(1)[0]), ["x y"])

    def test_disabled_set_ups_are_skipped_by_every_runner_until_enabled(self):
        self.add("paused", "1", self.target)
        entry = self.entry("paused")
        p = self.setup_cmd("disable", "paused")
        self.assertEqual((p.returncode, p.stdout), (0, "paused: disabled\n"), p.stderr)
        self.assertEqual(self.setup_cmd("disable", "paused").returncode, 0)  # twice is once
        self.assertEqual(self.listed()["paused"][3], "disabled")
        self.assertEqual(start_at_login("gio", entry, self.env), "Hidden")
        self.assertEqual(openbox_list(self.env)[entry], "Hidden")
        units, log = systemd_generate(self.env)
        self.assertNotIn(entry, units)
        self.assertIn("hidden", log.lower())
        self.assertEqual(self.setup_cmd("enable", "paused").returncode, 0)
        self.assertEqual(self.listed()["paused"][3], "ok")
        for count, runner in enumerate(RUNNERS, 1):
            with self.subTest(runner=runner):
                self.assertIsNone(start_at_login(runner, entry, self.env))
                self.assertEqual(len(self.wait_received(count)), count)
        self.assertEqual(self.setup_cmd("enable", "nobody").returncode, 2)

    def test_list_shows_what_is_broken(self):
        names = ["fine", "no target", "no entry", "edited", "paused", "no program", "never"]
        for n in names:
            self.add(n, "30", self.write_target(n + ".sh"))
        os.unlink(os.path.join(self.root, "no target.sh"))
        os.unlink(self.entry("no entry"))
        with open(self.entry("edited"), "a") as f:
            f.write("X-Other-Tool=1\n")
        self.setup_cmd("disable", "paused")
        os.unlink(os.path.join(self.folder("no program"), "vornhale"))
        with open(os.path.join(self.folder("never"), "Vornhale.ini"), "w") as f:
            f.write("[Timer]\nDelay=0\nApplicationEXE=%s\n" % os.path.join(self.root, "never.sh"))
        with open(os.path.join(self.home, ".config/autostart/vornhale-stray.desktop"), "w") as f:
            f.write("[Desktop Entry]\n")
        listed = self.listed()
        self.assertEqual(sorted(listed), sorted(names + ["stray"]))
        self.assertEqual({n: listed[n][3] for n in listed}, {
            "fine": "ok", "no target": "target missing", "no entry": "entry missing",
            "edited": "entry edited by another tool", "paused": "disabled", "no program": "program missing",
            "never": "ok", "stray": "set-up folder missing, entry edited by another tool"})
        self.assertEqual(listed["fine"][:2], ["30 s", os.path.join(self.root, "fine.sh")])
        self.assertEqual(listed["never"][0], "never")  # Delay=0: the program arms no timer


if __name__ == "__main__":
    unittest.main()
