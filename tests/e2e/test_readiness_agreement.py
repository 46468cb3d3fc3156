"""The program and vornhale-setup check judge readiness alike: over the
same states of the desktop (a network namespace with no route, an IPv4 or
an IPv6-only default route; each status-notifier watcher name with and
without a host on a private session bus; the tray's and the compositing
manager's selections owned and given up; a name on the bus; a mount point;
the load's pressure high and low; the start-up queue free and full) the program opens at once or waits for
its ceiling exactly when check says the condition holds or not."""

import fcntl
import os
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import unittest

from harness import E2E, c_helper, settings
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

    def session_bus(self):
        # A socket in the file system: an abstract one is not reached from
        # another network namespace.
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                "--address=unix:dir=" + tempfile.gettempdir()],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(bus.wait)
        self.addCleanup(bus.kill)
        return dict(self.x.env, DBUS_SESSION_BUS_ADDRESS=bus.stdout.readline().strip())

    def watcher(self, name, host):
        env = self.session_bus()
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
                    f.write("some avg10=0.00 avg60=0.00 avg300=0.00 total=%d\n"
                            "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n" % (total[0] if name == "cpu" else 0))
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

    def queue(self, full):
        """A runtime folder whose start-up queue is empty, or has every turn
        held (slot files locked as a launch holds them: an OFD write lock)."""
        runtime = tempfile.mkdtemp(prefix="vornhale-runtime-")
        self.addCleanup(shutil.rmtree, runtime, True)
        if full:
            folder = os.path.join(runtime, "vornhale", "queue")
            os.makedirs(folder, mode=0o700)
            os.chmod(os.path.join(runtime, "vornhale"), 0o700)
            lock = struct.pack("hhqqixxxx", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0)
            for i in range(os.cpu_count()):
                fd = os.open(os.path.join(folder, "slot.%d" % i), os.O_RDWR | os.O_CREAT, 0o600)
                self.addCleanup(os.close, fd)
                fcntl.fcntl(fd, fcntl.F_OFD_SETLK, lock)
        return dict(self.x.env, XDG_RUNTIME_DIR=runtime)

    def mount_point(self, mounted):
        point = tempfile.mkdtemp(prefix="vornhale-point-")
        self.addCleanup(os.rmdir, point)
        if mounted:
            self.ns("mount", "-t", "tmpfs", "tmpfs", point)
        return point

    # --- the two judges -----------------------------------------------------------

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
            ("the start-up queue free", "turn", lambda: self.queue(False), True),
            ("every turn held", "turn", lambda: self.queue(True), False),
        ]
        for what, wait_for, make, expected in cases:
            with self.subTest(state=what):
                self.setUp()  # a fresh namespace for each state
                env = make()
                program, checked, line = self.both(wait_for, env, ceiling=9 if wait_for == "settled" else 4)
                self.assertEqual((program, checked), (expected, expected), "check said: " + line)
        for mounted in (True, False):
            with self.subTest(state="a mount point" if mounted else "no mount"):
                self.setUp()
                where = self.mount_point(mounted)
                program, checked, line = self.both("mount:" + where, self.x.env)
                self.assertEqual((program, checked), (mounted, mounted), "check said: " + line)

    def named(self, name):
        env = self.session_bus()
        owner = self.helper([SYSTEM_PYTHON, os.path.join(HERE, "sni_watcher.py")], env=env)
        self.tell(owner, "name " + name, "named")
        return env


if __name__ == "__main__":
    unittest.main()
