"""An adopted entry switched off and on again by each desktop's autostart
dialog, with the exact bytes the dialog's own code writes
(tests/fixtures/dialogs): the real runners (GLib, openbox's autostart, dex,
systemd's generator) start nothing while it is off, start the application
again once it is on, and again after `vornhale-setup remove` or the
restore script; list says what they do. One edited by hand after the
dialog is kept aside, and the application given back."""

import os
import shutil
import subprocess
import unittest

from harness import private_world
from runners import (GLIB_AUTOSTART_CHECK, OPENBOX_AUTOSTART, SYSTEMD_GENERATOR, dex_list, openbox_list,
                     start_at_login, systemd_generate)
from setup_home import SetupTest

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "dialogs")
APP_ID = "org.example.Sync"

# desktop: whether the dialog leaves the entry of ours (a switch), or
# deletes it and copies the menu's entry back (GNOME Tweaks, Plasma).
DESKTOPS = {"xfce": True, "lxqt": True, "mate": True, "tweaks": False, "kde": False}


class DialogSwitches(SetupTest):
    def setUp(self):
        super().setUp()
        for tool in (OPENBOX_AUTOSTART, SYSTEMD_GENERATOR, shutil.which("gio"), shutil.which("dex")):
            if not tool or not os.path.exists(tool):
                self.skipTest("a runner is missing (scripts/setup.sh --tests installs them)")
        # The fixtures were written in a home whose path needs no quoting.
        self.home = os.path.join(self.root, "home")
        path, self.env = self.env["PATH"], private_world(self.x.env, self.root, home=self.home)
        self.system = os.path.join(self.root, "xdg")
        self.env.update(PATH=path, XDG_CONFIG_DIRS=self.system)
        self.user_autostart = os.path.join(self.home, ".config/autostart")
        os.makedirs(self.user_autostart)
        os.makedirs(os.path.join(self.system, "autostart"))
        self.app = self.write_target("app.sh")
        self.ours = os.path.join(self.user_autostart, APP_ID + ".desktop")
        self.original = self.write(os.path.join(self.system, "autostart", APP_ID + ".desktop"),
                                   self.fixture("original"))

    def fixture(self, name):
        """A fixture's text in this home, or None where the dialog left no entry."""
        path = os.path.join(FIXTURES, name + ".desktop")
        if not os.path.exists(path):
            return None
        with open(path) as f:
            return f.read().replace("@HOME@", self.home).replace("@APP@", self.app)

    def apply(self, name):
        text = self.fixture(name)
        if text is None:
            os.unlink(self.ours)
        else:
            self.write(self.ours, text)

    def glib_starts(self, path):
        return subprocess.run(["/usr/bin/python3", "-c", GLIB_AUTOSTART_CHECK, path], env=self.env,
                              capture_output=True).returncode == 0

    def starting(self):
        """The entries each runner would start at log-in: {runner: sorted paths}."""
        users = sorted(os.path.join(self.user_autostart, f) for f in os.listdir(self.user_autostart)
                       if f.endswith(".desktop"))
        shadowed = {os.path.basename(p) for p in users}
        entries = users + [self.original] * (APP_ID + ".desktop" not in shadowed)
        units, _ = systemd_generate(self.env)
        return {"gio": [p for p in entries if self.glib_starts(p)],
                "openbox": sorted(p for p, why in openbox_list(self.env).items() if why is None),
                "dex": sorted(dex_list(self.env)),
                "systemd": sorted(units)}

    def assert_starts_once(self, runner, entry):
        """runner starts the application once, by its own command."""
        self.assertIsNone(start_at_login(runner, entry, self.env))
        got = self.wait_received(1, timeout=20)
        self.assertEqual(len(got), 1, got)
        self.assertEqual(self.args_of(got[0]), ["started-by-entry"])
        os.unlink(os.path.join(self.root, "received"))

    def give_back(self, way):
        """vornhale-setup remove, or the restore script adopt left for when
        vornhale-setup is gone."""
        if way == "remove":
            return self.setup_cmd("remove", APP_ID)
        return subprocess.run(["sh", os.path.join(self.folder(APP_ID), "restore.sh")], env=self.env,
                              capture_output=True, text=True, timeout=20)

    def test_each_dialogs_switch_off_and_on_is_the_users_and_remove_gives_the_application_back(self):
        runners = ["gio", "openbox", "systemd"]
        everyone = lambda paths: {r: paths for r in ("gio", "openbox", "dex", "systemd")}
        n = 0
        for desktop, keeps_ours in DESKTOPS.items():
            for way in ("remove", "restore.sh"):
                n += 1
                with self.subTest(desktop=desktop, way=way):
                    self.assertEqual(self.setup_cmd("adopt", APP_ID + ".desktop", "2").returncode, 0)
                    with open(self.ours) as f:
                        self.assertEqual(f.read(), self.fixture("adopted"), "adopt writes otherwise than the fixtures' start")
                    self.apply(desktop + "-off")
                    listed = self.setup_cmd("list").stdout
                    if keeps_ours:
                        self.assertIn("\tdisabled", listed)
                        self.assertEqual(self.starting(), everyone([]))
                    else:  # the system's entry is back, undelayed, and list says so
                        self.assertIn("not delayed: nothing hides " + self.original, listed)
                        self.assertEqual(self.starting(), everyone([self.original]))

                    self.apply(desktop + "-on")
                    listed = self.setup_cmd("list").stdout
                    self.assertNotIn("disabled", listed)
                    self.assertNotIn("edited", listed)
                    self.assertEqual(self.starting(), everyone([self.ours]))
                    self.assert_starts_once(runners[n % len(runners)], self.ours)

                    r = self.give_back(way)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertFalse(os.path.exists(self.folder(APP_ID)))
                    back = self.original if keeps_ours else self.ours
                    self.assertEqual(self.starting(), everyone([back]))
                    self.assert_starts_once(runners[(n + 1) % len(runners)], back)
                    if os.path.exists(self.ours):
                        os.unlink(self.ours)

    def test_an_entry_edited_after_a_dialogs_switch_is_kept_aside_and_the_application_given_back(self):
        edited = os.path.join(self.user_autostart, "." + APP_ID + ".desktop.vornhale-edited")
        for way in ("remove", "restore.sh"):
            with self.subTest(way=way):
                self.assertEqual(self.setup_cmd("adopt", APP_ID + ".desktop", "2").returncode, 0)
                text = self.fixture("lxqt-on").replace("Name=Sync\n", "Name=My sync\n")
                self.write(self.ours, text)
                self.assertIn("entry edited by another tool", self.setup_cmd("list").stdout)
                r = self.give_back(way)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn("was changed by hand: kept as " + edited, r.stderr)
                with open(edited) as f:
                    self.assertEqual(f.read(), text)
                self.assertEqual(self.starting(), {r: [self.original] for r in ("gio", "openbox", "dex", "systemd")})
                self.assert_starts_once("gio", self.original)
                os.unlink(edited)


if __name__ == "__main__":
    unittest.main()
