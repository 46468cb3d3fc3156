"""The program and vornhale-setup check judge readiness alike: over the
same states of the desktop (a network namespace with no route, an IPv4 or
an IPv6-only default route; each status-notifier watcher name with and
without a host on a private session bus; the tray's and the compositing
manager's selections owned and given up; a name on the bus; a mount point;
the load's pressure high and low) the program opens at once or waits for
its ceiling exactly when check says the condition holds or not. The same
with no display at all (the program shows no splash; check predicts it),
and for after:NAME on a tray app, with and without a display, whose icon
is a status-notifier item or who shows nothing."""

import json
import os
import signal
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

from harness import E2E, c_helper, recorded_settings as settings, wait_for
from setup_home import SETUP_BIN

HERE = os.path.dirname(os.path.abspath(__file__))
SYSTEM_PYTHON = "/usr/bin/python3"  # the one with GLib's bindings


class Agreement(E2E):
    SHARED_SERVER = "bare"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.tray_tool = c_helper("tray_manager", "-lX11")

    def setUp(self):
        if os.geteuid() != 0 or shutil.which("unshare") is None or shutil.which("nsenter") is None:
            self.skipTest("needs unshare and nsenter as root")
        # A network and mount namespace of its own, held open by a process
        # that sleeps: the program and check are both started inside it.
        self.holder = subprocess.Popen(["unshare", "-n", "-m", "--propagation", "private", "sleep", "600"])
        self.addCleanup(self.holder.wait)
        self.addCleanup(self.holder.kill)
        self.inside = ["nsenter", "-t", str(self.holder.pid), "-n", "-m"]
        time.sleep(0.2)  # until unshare has made them

    # --- the states -----------------------------------------------------------

    def ns(self, *cmd):
        subprocess.run(self.inside + list(cmd), check=True)

    def helper(self, cmd, env=None):
        p = subprocess.Popen(cmd, env=env or self.x.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(p.wait)
        self.addCleanup(p.kill)
        self.assertEqual(p.stdout.readline().strip(), "ready")
        return p

    def tell(self, p, line, expect):
        p.stdin.write(line + "\n")
        p.stdin.flush()
        self.assertEqual(p.stdout.readline().split()[0], expect)

    def session_bus(self, env=None):
        # A socket in the file system: an abstract one is not reached from
        # another network namespace.
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                "--address=unix:dir=" + tempfile.gettempdir()],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(bus.wait)
        self.addCleanup(bus.kill)
        return dict(env or self.x.env, DBUS_SESSION_BUS_ADDRESS=bus.stdout.readline().strip())

    def watcher(self, name, host, env=None):
        env = self.session_bus(env)
        w = self.helper([SYSTEM_PYTHON, os.path.join(HERE, "sni_watcher.py"), "--name", name], env=env)
        self.tell(w, "own", "owned")
        if host:
            self.tell(w, "host", "host")
        return env

    def selection(self, name, release):
        s = self.helper([self.tray_tool, name])
        self.tell(s, "take", "owned")
        if release:
            self.tell(s, "drop", "gone")
        return self.x.env

    def pressure(self, loaded):
        """The kernel's pressure files replaced, in the namespace, by ones
        whose CPU share is 50 % (loaded) or 0."""
        folder = tempfile.mkdtemp(prefix="vornhale-psi-")
        self.addCleanup(shutil.rmtree, folder, True)
        total = [0]
        stop = threading.Event()

        def write():
            for name in ("cpu", "io"):
                with open(os.path.join(folder, name + ".new"), "w") as f:
                    # The kernel's averages as the load makes them.
                    avg = 50 if loaded and name == "cpu" else 0
                    f.write("some avg10=%d.00 avg60=0.00 avg300=0.00 total=%d\n"
                            "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n" % (avg, total[0] if name == "cpu" else 0))
                os.replace(os.path.join(folder, name + ".new"), os.path.join(folder, name))

        def run():
            while not stop.wait(0.1):
                if loaded:
                    total[0] += 50000
                write()
        write()
        t = threading.Thread(target=run)
        t.start()
        self.addCleanup(t.join)
        self.addCleanup(stop.set)
        self.ns("mount", "--bind", folder, "/proc/pressure")
        return self.x.env

    def mount_point(self, mounted):
        point = tempfile.mkdtemp(prefix="vornhale-point-")
        self.addCleanup(os.rmdir, point)
        if mounted:
            self.ns("mount", "-t", "tmpfs", "tmpfs", point)
        return point

    # --- the two judges -----------------------------------------------------------

    def no_display(self, env):
        return {k: v for k, v in env.items() if k not in ("DISPLAY", "XAUTHORITY")}

    def set_up_folder(self, env, name):
        """A folder where the program takes it for set-up name."""
        folder = os.path.join(env["XDG_DATA_HOME"], "vornhale", name)
        os.makedirs(folder)
        self.addCleanup(shutil.rmtree, folder, True)
        shutil.copy(os.environ.get("VORNHALE_BIN") or os.path.join(HERE, "../../build/vornhale"), folder)
        return folder

    def tray_app(self, env, name, registers):
        """Set-up name run once in this world: its target stays up and
        registers a status-notifier item after 1 s, or shows nothing."""
        env = self.watcher("org.kde.StatusNotifierWatcher", True, env)
        folder = self.set_up_folder(env, name)
        said = os.path.join(folder, "said")
        target = os.path.join(folder, "app.sh")
        with open(target, "w") as f:
            f.write("#!/bin/sh\n" + ("exec %s %s --after 1 --said %s\n" % (
                SYSTEM_PYTHON, os.path.join(HERE, "sni_item.py"), said) if registers else "exec sleep 600\n"))
        os.chmod(target, 0o755)
        with open(os.path.join(folder, "Vornhale.ini"), "w") as f:
            f.write(settings(target, 1))
        # Its streams not ours: the target keeps them open.
        with tempfile.TemporaryFile("w+") as err:
            p = subprocess.run(self.inside + [os.path.join(folder, "vornhale")], env=env, stdout=subprocess.DEVNULL,
                               stderr=err, timeout=30)
            err.seek(0)
            self.assertEqual(p.returncode, 0, err.read())
        # The target runs on in a session of its own: ended with the test.
        with open(os.path.join(env["XDG_STATE_HOME"], "vornhale", "starts.jsonl")) as f:
            pid = [json.loads(line) for line in f][-1]["pid"]
        self.addCleanup(os.killpg, pid, signal.SIGKILL)
        if registers:
            wait_for(lambda: os.path.exists(said) and os.path.getsize(said) > 0, 10, "the item did not register")
            time.sleep(0.3)  # the observer's line
        return env

    def both(self, wait_for, env, ceiling=4):
        """Whether the program and check each find wait_for holding: the
        program by opening at once rather than at its ceiling, check by its
        line for the condition."""
        folder = tempfile.mkdtemp(prefix="vornhale-agree-")
        self.addCleanup(shutil.rmtree, folder, True)
        shutil.copy(os.environ.get("VORNHALE_BIN") or os.path.join(HERE, "../../build/vornhale"), folder)
        with open(os.path.join(folder, "Vornhale.ini"), "w") as f:
            f.write(settings("/bin/true", 1) + "WaitFor=%s\nMaxDelay=%d\n" % (wait_for, ceiling))
        check = subprocess.Popen(self.inside + [SETUP_BIN, "check", folder], env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True)
        program = subprocess.Popen(self.inside + [os.path.join(folder, "vornhale")], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        said = program.communicate(timeout=ceiling + 20)[1]
        out, err = check.communicate(timeout=30)
        lines = [line.strip() for line in out.splitlines() if line.strip().startswith(wait_for + ":")]
        self.assertEqual(len(lines), 1, out + err)
        # Without a display, both say so: the program on stderr, check in its
        # prediction; and both still open it.
        self.assertEqual("no splash:" in said, "DISPLAY" not in env, said)
        self.assertEqual("Splash:    none here" in out, "DISPLAY" not in env, out)
        self.assertEqual(program.returncode, 0, said)
        self.assertIn("Result:    it will be opened", out)
        return "opened after" not in said, lines[0].startswith(wait_for + ": held"), lines[0]

    def test_every_state_is_judged_alike(self):
        cases = [
            ("no route", "network", lambda: self.x.env, False),
            ("an IPv4 default route", "network",
             lambda: (self.ns("ip", "link", "set", "lo", "up"), self.ns("ip", "route", "add", "default", "dev", "lo"),
                      self.x.env)[-1], True),
            ("only an IPv6 default route", "network",
             lambda: (self.ns("ip", "tuntap", "add", "dev", "tun0", "mode", "tun"),
                      self.ns("ip", "link", "set", "tun0", "up"),
                      self.ns("ip", "-6", "route", "add", "default", "dev", "tun0"), self.x.env)[-1], True),
            ("org.kde watcher, no host", "tray", lambda: self.watcher("org.kde.StatusNotifierWatcher", False), False),
            ("org.kde watcher, a host", "tray", lambda: self.watcher("org.kde.StatusNotifierWatcher", True), True),
            ("org.freedesktop watcher, no host", "tray",
             lambda: self.watcher("org.freedesktop.StatusNotifierWatcher", False), False),
            ("org.freedesktop watcher, a host", "tray",
             lambda: self.watcher("org.freedesktop.StatusNotifierWatcher", True), True),
            ("the tray's selection owned", "tray", lambda: self.selection("_NET_SYSTEM_TRAY_S0", False), True),
            ("the tray's selection given up", "tray", lambda: self.selection("_NET_SYSTEM_TRAY_S0", True), False),
            ("a compositor's selection owned", "compositor", lambda: self.selection("_NET_WM_CM_S0", False), True),
            ("a compositor's selection given up", "compositor", lambda: self.selection("_NET_WM_CM_S0", True), False),
            ("a name owned on the bus", "bus:org.example.Keyring",
             lambda: self.named("org.example.Keyring"), True),
            ("a name nobody owns", "bus:org.example.Keyring", lambda: self.named("org.example.Other"), False),
            ("pressure low", "settled", lambda: self.pressure(False), True),
            ("pressure high", "settled", lambda: self.pressure(True), False),
        ]
        for what, wait_for, make, expected in cases:
            with self.subTest(state=what):
                self.setUp()  # a fresh namespace for each state
                env = make()
                program, checked, line = self.both(wait_for, env, ceiling=9 if wait_for == "settled" else 4)
                self.assertEqual((program, checked), (expected, expected), "check said: " + line)
        bare = lambda: self.no_display(self.x.env)  # noqa: E731
        without = [
            ("no display: a watcher with a host", "tray",
             lambda: self.watcher("org.kde.StatusNotifierWatcher", True, bare()), True),
            ("no display: a watcher, no host", "tray",
             lambda: self.watcher("org.freedesktop.StatusNotifierWatcher", False, bare()), False),
            ("no display: no bus", "tray", bare, False),
            ("no display: a compositor cannot be seen", "compositor", bare, False),
            ("no display: a name owned on the bus", "bus:org.example.Keyring",
             lambda: self.named("org.example.Keyring", bare()), True),
            ("no display: pressure low", "settled", lambda: self.no_display(self.pressure(False)), True),
        ]
        tray_kinds = [
            ("after a tray app's status-notifier item", "after:tray1", lambda: self.tray_app(self.x.env, "tray1", True),
             True),
            ("after a tray app that shows nothing", "after:tray2", lambda: self.tray_app(self.x.env, "tray2", False),
             False),
            ("no display: after a tray app's status-notifier item", "after:tray3",
             lambda: self.tray_app(bare(), "tray3", True), True),
            ("no display: after a tray app that shows nothing", "after:tray4",
             lambda: self.tray_app(bare(), "tray4", False), False),
        ]
        for what, wait_for, make, expected in without + tray_kinds:
            with self.subTest(state=what):
                self.setUp()
                env = make()
                program, checked, line = self.both(wait_for, env, ceiling=9 if wait_for == "settled" else 4)
                self.assertEqual((program, checked), (expected, expected), "check said: " + line)
        for mounted in (True, False):
            with self.subTest(state="a mount point" if mounted else "no mount"):
                self.setUp()
                where = self.mount_point(mounted)
                program, checked, line = self.both("mount:" + where, self.x.env)
                self.assertEqual((program, checked), (mounted, mounted), "check said: " + line)

    def named(self, name, env=None):
        env = self.session_bus(env)
        owner = self.helper([SYSTEM_PYTHON, os.path.join(HERE, "sni_watcher.py")], env=env)
        self.tell(owner, "name " + name, "named")
        return env


if __name__ == "__main__":
    unittest.main()
