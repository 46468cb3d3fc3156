"""A tray app is ready when its icon is: a status-notifier item registered
with the watcher on the session bus by a process of the target's family
makes after:NAME hold within a second, with a display and without one, and
log, check and timeline tell it as a tray icon."""

import json
import os
import signal
import subprocess
import tempfile
import time
import unittest

from harness import c_helper, wait_for
from setup_home import SetupTest

HERE = os.path.dirname(os.path.abspath(__file__))
SYSTEM_PYTHON = "/usr/bin/python3"  # the one with GLib's bindings


class TrayIcons(SetupTest):
    def session_bus(self, env):
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                "--address=unix:dir=" + tempfile.gettempdir()],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(bus.wait)
        self.addCleanup(bus.kill)
        return dict(env, DBUS_SESSION_BUS_ADDRESS=bus.stdout.readline().strip())

    def watcher(self, env):
        w = subprocess.Popen([SYSTEM_PYTHON, os.path.join(HERE, "sni_watcher.py")], env=env, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True)
        self.addCleanup(w.wait)
        self.addCleanup(w.kill)
        self.assertEqual(w.stdout.readline().strip(), "ready")
        for line, answer in (("own", "owned"), ("host", "host")):
            w.stdin.write(line + "\n")
            w.stdin.flush()
            self.assertEqual(w.stdout.readline().split()[0], answer)
        return w

    def tray_app(self, name, after, path):
        """A target that starts the item program as its child, so that the
        item is of the target's family but not the target itself."""
        said = os.path.join(self.root, name + ".said")
        script = self.write_target(name + ".sh", "#!/bin/sh\n%s %s --after %s --said %s%s\n" % (
            SYSTEM_PYTHON, os.path.join(HERE, "sni_item.py"), after, said, " --path" if path else ""))
        return script, said

    def lines(self, env, setup):
        path = os.path.join(env["XDG_STATE_HOME"], "vornhale", "starts.jsonl")
        with open(path, encoding="utf-8") as f:
            return [j for j in map(json.loads, f) if j["setup"] == setup]

    def test_an_item_of_the_family_makes_after_hold_within_a_second(self):
        worlds = [("with a display", {}, False), ("without a display", {"DISPLAY": None}, True)]
        for what, change, path in worlds:
            with self.subTest(what):
                env = self.session_bus(dict(self.env))
                for k, v in change.items():
                    env.pop(k) if v is None else env.__setitem__(k, v)
                self.watcher(env)
                app, said = self.tray_app("tray-" + str(len(what)), 3, path)
                name_a, name_b = "tray-app-" + str(len(what)), "after-tray-" + str(len(what))
                self.assertEqual(self.setup_cmd("add", name_a, "1", app, env=env).returncode, 0)
                self.add(name_b, "1", "--when", "after:" + name_a, "--at-most", "40", self.target)
                runs = [subprocess.Popen([os.path.join(self.folder(n), "vornhale")], env=env, cwd=self.root,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                        for n in (name_a, name_b)]
                for r in runs:
                    self.addCleanup(r.kill)
                self.assertEqual(runs[1].wait(40), 0)
                err = runs[1].stderr.read()
                runs[1].stderr.close()
                got = self.wait_received(1 if what == "with a display" else 2)
                opened = float(got[-1][0].split("=", 1)[1])
                with open(said) as f:
                    registered = float(f.read())
                if os.environ.get("VORNHALE_SHOW_FIGURES"):
                    print("\n%s: after: held %.3f s after the item registered" % (what, opened - registered))
                self.assertNotIn("opened after", err)
                self.assertGreaterEqual(opened, registered)
                self.assertLess(opened - registered, 1.0, "after: held only %.2f s after the item registered"
                                % (opened - registered))
                # What the record and vornhale-setup say of it.
                seen = [j for j in self.lines(env, name_a) if j["kind"] == "tray_icon"]
                self.assertEqual(len(seen), 1)
                self.assertEqual((seen[0]["seen_as"], seen[0]["tray_kind"]), ("tray_icon", "status_notifier"))
                log = self.setup_cmd("log", name_a, env=env).stdout
                self.assertIn("(tray icon)", log)
                check = self.setup_cmd("check", name_b, env=env).stdout
                self.assertIn("(its tray icon)", check)
                self.assertIn("tray icon", self.setup_cmd("timeline", env=env).stdout)
                runs[0].wait(10)
                runs[0].stderr.close()
                # The tray app runs on in a session of its own: ended with it.
                [launch] = [j for j in self.lines(env, name_a) if j["kind"] == "launch"]
                os.killpg(launch["pid"], signal.SIGKILL)

    def test_an_xembed_icon_docked_into_an_x_tray_counts_as_one(self):
        tray = subprocess.Popen([c_helper("tray_manager"), "--embed"], env=self.env, stdout=subprocess.PIPE, text=True)
        self.addCleanup(tray.wait)
        self.addCleanup(tray.kill)
        self.assertEqual(tray.stdout.readline().strip(), "ready")
        app = self.write_target("xembed.sh", "#!/bin/sh\nexec %s 2\n" % c_helper("xembed_icon"))
        self.add("applet", "1", app)
        self.add("after-applet", "1", "--when", "after:applet", "--at-most", "40", self.target)
        runs = [subprocess.Popen([os.path.join(self.folder(n), "vornhale")], env=self.env, cwd=self.root,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) for n in ("applet", "after-applet")]
        for r in runs:
            self.addCleanup(r.kill)
        docked = float(tray.stdout.readline().split()[1])
        self.assertEqual(runs[1].wait(40), 0)
        opened = float(self.wait_received(1)[0][0].split("=", 1)[1])
        self.assertLess(opened - docked, 1.0)
        [seen] = [j for j in self.lines(self.env, "applet") if j["kind"] == "tray_icon"]
        self.assertEqual((seen["seen_as"], seen["tray_kind"], seen["window"]), ("tray_icon", "xembed", None))
        [launch] = [j for j in self.lines(self.env, "applet") if j["kind"] == "launch"]
        os.killpg(launch["pid"], signal.SIGKILL)

    def test_check_warns_of_an_xembed_icon_under_a_status_notifier_only_tray(self):
        """Whether an icon is an XEmbed one is known only from a start: the
        last start's record, and the tray this session has now."""
        self.add("applet", "1", self.target)
        folder = os.path.join(self.env["XDG_STATE_HOME"], "vornhale")
        os.makedirs(folder, exist_ok=True)
        login = '"session":"s","login":"2026-12-16T08:00:00.000+00:00"'
        launch = '{"run":"%s","kind":"launch","setup":"applet",' + login + ',"opened":5.0,"pid":7,"outcome":"opened"}'
        target = ('{"run":"%s","kind":"target","setup":"applet",' + login + ',"pid":7,%s"ended":null,'
                  '"watched_until":65.0}')
        lasts = {
            "nothing seen in its minute": target % ("r", '"window":null,'),
            "an XEmbed icon": target % ("r", '"window":null,"seen":6.0,"seen_as":"tray_icon","tray_icon":6.0,'
                                        '"tray_kind":"xembed",'),
            "a window": target % ("r", '"window":6.0,"seen":6.0,"seen_as":"window",'),
            "a status-notifier item": target % ("r", '"window":null,"seen":6.0,"seen_as":"tray_icon",'
                                                '"tray_icon":6.0,"tray_kind":"status_notifier",'),
        }
        sni_only = self.session_bus(dict(self.env))
        self.watcher(sni_only)
        for what, line in lasts.items():
            with open(os.path.join(folder, "starts.jsonl"), "w") as f:
                f.write(launch % "r" + "\n" + line + "\n")
            for tray, env in (("a status-notifier host only", sni_only), ("no tray at all", self.env)):
                with self.subTest(last=what, tray=tray):
                    out = self.setup_cmd("check", "applet", env=env).stdout
                    warned = what in ("nothing seen in its minute", "an XEmbed icon") and tray != "no tray at all"
                    self.assertEqual("which shows no XEmbed icon" in out, warned, out)


class TraylessDesktop(SetupTest):
    """A GNOME session as it ships: no X tray, no status-notifier host."""

    def test_said_at_once_by_add_and_set_by_check_and_in_the_timeline(self):
        env = {k: v for k, v in self.env.items() if k != "DBUS_SESSION_BUS_ADDRESS"}
        env["XDG_CURRENT_DESKTOP"] = "ubuntu:GNOME"
        warning = ("vornhale-setup: this session has no tray (no X tray, no status-notifier host) and GNOME shows "
                   "none without an extension: %s will open only at its ceiling (%d s) unless a tray appears\n")
        added = self.setup_cmd("add", "panel-app", "1", "--when", "tray", "--at-most", "3", self.target, env=env)
        self.assertEqual(added.returncode, 0, added.stderr)
        self.assertTrue(added.stderr.startswith(warning % ("panel-app", 3)), added.stderr)
        changed = self.setup_cmd("set", "panel-app", "--at-most", "4", env=env)
        self.assertTrue(changed.stderr.startswith(warning % ("panel-app", 4)), changed.stderr)
        # Elsewhere, or without the tray among the conditions: nothing said.
        for other, when in ((dict(env, XDG_CURRENT_DESKTOP="KDE"), "tray"), (env, "network")):
            quiet = self.setup_cmd("set", "panel-app", "--when", when, env=other)
            self.assertEqual(quiet.returncode, 0, quiet.stderr)
            self.assertNotIn("no tray", quiet.stderr)
        self.setup_cmd("set", "panel-app", "--when", "tray", env=env)
        check = self.setup_cmd("check", "panel-app", env=env).stdout
        self.assertIn("tray: none now (no owner of _NET_SYSTEM_TRAY_S0, and no status-notifier host on the session "
                      "bus; GNOME shows no tray without an extension): opens at its ceiling (4 s) unless a tray "
                      "appears", check)
        # The program agrees: it opens at the ceiling, and the timeline
        # counts that as such, not as ready.
        self.assertEqual(self.setup_cmd("add", "quick", "1", self.target, env=env).returncode, 0)
        said = {}
        for name in ("panel-app", "quick"):
            run = subprocess.run([os.path.join(self.folder(name), "vornhale")], env=env, cwd=self.root,
                                 capture_output=True, text=True, timeout=30)
            self.assertEqual(run.returncode, 0, run.stderr)
            said[name] = run.stderr
        self.assertIn("opened after 4 s without a tray", said["panel-app"])
        wait_for(lambda: len([j for j in self.lines(env) if j["kind"] == "target"]) == 2, 20, "an observer is late")
        title = self.setup_cmd("timeline", env=env).stdout.splitlines()[0]
        self.assertRegex(title, r"the last ready \d+\.\d s after log-in, 1 opened at its ceiling "
                                r"\(the last \d+\.\d s after log-in\)$")

    def lines(self, env):
        path = os.path.join(env["XDG_STATE_HOME"], "vornhale", "starts.jsonl")
        with open(path, encoding="utf-8") as f:
            return list(map(json.loads, f))


if __name__ == "__main__":
    unittest.main()
