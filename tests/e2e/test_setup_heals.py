"""What users trust vornhale-setup with, as they meet it, judged by the
runners a session has (openbox's autostart script, dex, systemd's
generator, GLib): adopting again never loses an entry and keeps the wait, a
lost set-up folder gives the application back, a desktop's autostart
dialog switching it off and on is what list says and remove still gives it
back, check says what a session and run --wait will really do, an entry that became a FIFO hangs neither
list nor check, and the options do what their words say."""

import os
import re
import shutil
import stat
import subprocess
import unittest

from runners import OPENBOX_AUTOSTART, SYSTEMD_GENERATOR, starts_at_login
from setup_kills import APP, CASES, DIALOG_SWITCHES, AutostartHome, set_key, snapshot


@unittest.skipUnless(shutil.which("dex") and os.path.exists(OPENBOX_AUTOSTART) and os.path.exists(SYSTEMD_GENERATOR),
                     "dex, openbox or systemd missing")
class Heals(AutostartHome):
    ONCE = {"openbox": 1, "dex": 1, "systemd": 1}

    def starts(self):
        return starts_at_login(self.env, self.entries())

    def settings(self):
        with open(os.path.join(self.home, ".local/share/vornhale", APP, "Vornhale.ini")) as f:
            return f.read()

    def state(self, name=APP):
        for line in self.setup_cmd("list").stdout.splitlines()[1:]:
            if line.split("\t")[0] == name:
                return line.split("\t")[-1]
        return None

    def ok(self, *args):
        p = self.setup_cmd(*args)
        self.assertEqual(p.returncode, 0, "%s: %s" % (args, p.stderr))
        return p

    def test_adopting_again_never_loses_the_users_entry_and_keeps_the_wait(self):
        for case in CASES:
            with self.subTest(case):
                self.make_home(case)
                before = snapshot(self.autostart, self.system)
                self.ok("adopt", APP, "5", "--when", "network", "--at-most", "90")
                p = self.ok("adopt", APP, "10")
                self.assertIn("then waits for network, at most 90 s", p.stdout)
                self.ok("adopt", APP)
                for line in ("Delay=10\n", "WaitFor=network\n", "MaxDelay=90\n"):
                    self.assertIn(line, self.settings())
                self.assertEqual(self.starts(), self.ONCE)
                self.assertEqual(self.state(), "adopted from %s.desktop" % APP)
                self.ok("remove", APP)
                self.assertEqual(snapshot(self.autostart, self.system), before)

    def test_two_adopts_of_one_users_entry_at_once_never_lose_it(self):
        for trial in range(25):
            self.make_home("user")
            before = snapshot(self.autostart, self.system)
            procs = [subprocess.Popen(["vornhale-setup", "adopt", APP, seconds], env=self.env, cwd=self.root,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                     for seconds in ("5", "7")]
            codes = [p.wait(30) for p in procs]
            errors = [p.stderr.read() for p in procs]
            for p in procs:
                p.stderr.close()
            self.assertEqual(codes, [0, 0], (trial, errors))
            self.assertEqual(self.starts(), self.ONCE, trial)
            self.ok("remove", APP)
            self.assertEqual(snapshot(self.autostart, self.system), before, trial)

    def test_a_lost_set_up_folder_gives_the_application_back_or_is_adopted_afresh(self):
        for case in CASES:
            for then in ("remove", "adopt", "remove --all"):
                with self.subTest(case=case, then=then):
                    self.make_home(case)
                    before = snapshot(self.autostart, self.system)
                    self.ok("adopt", APP, "5")
                    shutil.rmtree(os.path.join(self.home, ".local/share/vornhale", APP))
                    self.assertTrue(self.state().startswith("set-up folder missing"), self.state())
                    if then == "adopt":
                        self.ok("adopt", APP, "5")
                        self.assertEqual(self.starts(), self.ONCE)
                        self.assertEqual(self.setup_cmd("check", APP).returncode, 0)
                        self.ok("remove", APP)
                    else:
                        p = self.ok(*then.split(" ") if then != "remove" else ("remove", APP))
                        self.assertIn("removed %s" % APP, p.stdout)
                    # The application starts at log-in again, as it did.
                    self.assertEqual(snapshot(self.autostart, self.system), before)
                    self.assertEqual(self.starts(), self.ONCE)
                    self.assertIsNone(self.state())

    def test_a_desktops_dialog_switching_it_off_and_on_is_what_list_says_and_remove_gives_it_back(self):
        for case in CASES:
            for key, off, on, honoured in DIALOG_SWITCHES:
                with self.subTest(case=case, key=key):
                    self.make_home(case)
                    before = snapshot(self.autostart, self.system)
                    self.ok("adopt", APP, "5")
                    set_key(self.entries()[0], key, off)
                    self.assertEqual(self.starts(), {"openbox": 0, "dex": 0, "systemd": 0} if honoured else self.ONCE)
                    # Our disable writes Hidden; any other switch is the desktop's settings'.
                    disabled = "disabled" if key == "Hidden" else \
                        "disabled (by the desktop's settings: %s=%s)" % (key, off)
                    self.assertEqual(self.state(), "%s, adopted from %s.desktop" % (disabled, APP))
                    set_key(self.entries()[0], key, on)
                    self.assertEqual(self.starts(), self.ONCE)
                    self.assertEqual(self.state(), "adopted from %s.desktop" % APP)
                    self.ok("remove", APP)
                    self.assertEqual(snapshot(self.autostart, self.system), before)
                    self.assertEqual(self.starts(), self.ONCE)

    def test_check_says_what_a_session_and_run_wait_really_do(self):
        self.make_home("system")
        self.ok("adopt", APP, "1")
        system = self.entries()[1]
        # The package changed its entry: the copy taken then still opens.
        self.write(system, self.entry_text("new"))
        c = self.setup_cmd("check", APP)
        self.assertEqual(c.returncode, 0, c.stdout)
        self.assertIn("stale: the original %s changed" % system, c.stdout)
        self.assertIn("vornhale-setup adopt %s takes the current one" % APP, c.stdout)
        self.assertIn("Result:    it will be opened", c.stdout)
        self.assertIn("vornhale-setup adopt %s takes the current one" % APP, self.state())
        r = subprocess.run(["vornhale-setup", "run", "--wait", APP], env=self.env, capture_output=True, text=True,
                           timeout=30)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        # Disabled: nothing starts at log-in, and run does not start it either.
        self.ok("disable", APP)
        c = self.setup_cmd("check", APP)
        self.assertEqual(c.returncode, 1, c.stdout)
        self.assertIn("it will fail: the set-up is disabled", c.stdout)
        self.assertEqual({k: v for k, v in self.starts().items()}, {"openbox": 0, "dex": 0, "systemd": 0})
        self.assertEqual(self.setup_cmd("run", APP).returncode, 1)
        # Its entry gone: the original starts undelayed, and check says so.
        self.ok("enable", APP)
        os.unlink(self.entries()[0])
        c = self.setup_cmd("check", APP)
        self.assertEqual(c.returncode, 1, c.stdout)
        self.assertIn("it will fail: not delayed", c.stdout)
        self.assertEqual(self.starts(), self.ONCE)

    def test_an_entry_that_became_a_fifo_hangs_neither_list_nor_check(self):
        self.make_home("link")
        self.ok("adopt", APP, "5")
        target = os.path.join(self.root, "elsewhere.desktop")
        os.unlink(target)
        os.mkfifo(target)
        # A hang would end in TimeoutExpired.
        self.assertIn("will fail: the desktop entry %s is not a regular file" % target, self.setup_cmd("list").stdout)
        c = self.setup_cmd("check", APP)
        self.assertEqual(c.returncode, 1, c.stdout)
        self.assertIn("Result:    it will fail", c.stdout)
        self.ok("remove", APP)
        self.assertTrue(stat.S_ISLNK(os.lstat(self.entries()[0]).st_mode))

    def test_the_readiness_options_do_what_their_words_say(self):
        before = self.tree()
        for args, says in [
                (("add", "late", "30", "--when", "tray", "--at-most", "10", self.app), "--at-most 10 is below the delay"),
                (("add", "late", "30", "--when", "tray", "--at-most", "0", self.app), "--at-most 0 leaves no time"),
                (("add", "late", "3", "--at-most", "90", self.app), "give --when too"),
                (("add", "late", "3", "--when", "none", "--when", "tray", self.app), "--when none cannot"),
                (("add", "late", "3", "--when", "tray", "--at-most", "9", "--at-most", "9", self.app), "twice")]:
            with self.subTest(args=args):
                p = self.setup_cmd(*args)
                self.assertEqual(p.returncode, 2, p.stderr)
                self.assertIn(says, p.stderr)
                self.assertIn("--at-most" if "at-most" in " ".join(args) else "--when", p.stderr)
                self.assertEqual(self.tree(), before)
        self.ok("add", "late", "5", "--when", "tray", "--when", "network", self.app)
        settings = lambda: open(os.path.join(self.home, ".local/share/vornhale/late/Vornhale.ini")).read()
        self.assertIn("WaitFor=tray,network\n", settings())
        self.ok("set", "late", "--when", "settled")
        self.assertIn("WaitFor=settled\n", settings())
        self.assertIn("Delay=5\n", settings())
        self.ok("set", "late", "--at-most", "60")
        p = self.setup_cmd("set", "late", "100")
        self.assertEqual(p.returncode, 2)
        self.assertIn("give --at-most too", p.stderr)
        self.assertIn("Delay=5\n", settings())

    def test_adopt_takes_an_entrys_name_and_add_points_to_adopt(self):
        self.make_home("system")
        self.write(os.path.join(self.system, "autostart", "org.example.FooTray.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Foo Tray\nExec=%s --tray\n" % self.app)
        p = self.setup_cmd("add", "twice", "5", self.app)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertRegex(p.stderr, r"already starts at log-in by .*org\.example\.FooTray\.desktop "
                                   r"\(org\.example\.FooTray\), so it will start twice: .*vornhale-setup adopt "
                                   r"org\.example\.FooTray 5")
        self.ok("remove", "twice")
        p = self.ok("adopt", "Foo Tray", "5")
        self.assertIn("org.example.FooTray: ", p.stdout)
        self.assertEqual(starts_at_login(self.env, [os.path.join(self.autostart, "org.example.FooTray.desktop")]),
                         self.ONCE)
        # The same command again, as a user repeats it with another delay.
        p = self.ok("adopt", "Foo Tray", "7")
        self.assertIn("org.example.FooTray: %s now starts 7 s after log-in"
                      % os.path.join(self.system, "autostart", "org.example.FooTray.desktop"), p.stdout)
        self.assertEqual(starts_at_login(self.env, [os.path.join(self.autostart, "org.example.FooTray.desktop")]),
                         self.ONCE)


if __name__ == "__main__":
    unittest.main()
