"""The wait for a ready desktop, end to end with the real things: a tray
taking its selection, a status-notifier watcher (under either name) and
other names on a private session bus, a compositing manager's selection, a
default route appearing in a private network namespace, a mount in a
private mount namespace, the system's load. The launch follows the
condition within half a second and never comes before it; the ceiling
launches anyway and says why; a close cancels."""

import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

from harness import E2E, MARGIN, c_helper, settings

HERE = os.path.dirname(os.path.abspath(__file__))
SYSTEM_PYTHON = "/usr/bin/python3"  # the one with GLib's bindings
FOLLOW = 0.5  # how soon the launch must follow the condition


class Readiness(E2E):
    SHARED_SERVER = "wm"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.tray_tool = c_helper("tray_manager")

    # --- helpers -------------------------------------------------------

    def gated(self, wait_for, delay=1, max_delay=None):
        inst = self.install()
        target = inst.recorder()
        text = settings(target, delay) + "WaitFor=%s\n" % wait_for
        if max_delay is not None:
            text += "MaxDelay=%d\n" % max_delay
        inst.write("Vornhale.ini", text)
        return inst

    def helper(self, cmd, env=None):
        """A helper driven line by line; returns it once it said "ready"."""
        p = subprocess.Popen(cmd, env=env or self.x.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(p.wait)
        self.addCleanup(p.kill)
        self.assertEqual(p.stdout.readline().strip(), "ready")
        return p

    def tell(self, helper, line, expect):
        """Sends line; returns when the change it asks for was made: the
        wall-clock time just before the line was sent and the one the helper
        reports once it is made. The change takes effect in between: other
        clients see it before the helper has read its clock, and a program
        acting at once may act before the reported time (seen on a loaded
        machine, by microseconds)."""
        told = time.time()
        helper.stdin.write(line + "\n")
        helper.stdin.flush()
        words = helper.stdout.readline().split()
        self.assertEqual(words[0], expect)
        return told, float(words[1]) if len(words) > 1 else time.time()

    def still_waiting(self, run, inst, seconds):
        """Lets the program wait seconds past its delay's tick, checking that
        it launched nothing meanwhile."""
        run.window()
        if not run.runs_until(run.until_tick(1) + seconds):
            self.fail("ended before the condition held: " + run.proc.stderr.read())
        self.assertEqual(inst.received(), [], "launched before the condition held")

    def launched_at(self, run, inst):
        self.assertEqual(run.wait(), 0)
        got = inst.wait_received()
        self.assertEqual(len(got), 1)
        return float(got[0][0].split("=")[1])

    @staticmethod
    def said(run):
        """The program's own lines on stderr (a sanitizer's report aside)."""
        return [line for line in run.stderr.splitlines() if line.startswith("vornhale: ")]

    def assert_follows(self, launched, held):
        """The launch came after the change tell() made (held: the moments
        around it), and within FOLLOW of it."""
        told, made = held
        self.assertGreaterEqual(launched, told, "launched before the condition held")
        self.assertLessEqual(launched - made, FOLLOW, "launched %.3f s after the condition held" % (launched - made))

    # --- tray ----------------------------------------------------------

    def test_tray_taken_later_launches_at_once_and_never_before(self):
        tray = self.helper([self.tray_tool])
        inst = self.gated("tray", max_delay=60)
        run = self.start(self.x, inst)
        self.still_waiting(run, inst, 1.5)
        owned = self.tell(tray, "take", "owned")
        self.assert_follows(self.launched_at(run, inst), owned)
        self.assertEqual(self.said(run), [])

    def test_tray_there_already_launches_at_the_delay(self):
        tray = self.helper([self.tray_tool])
        self.tell(tray, "take", "owned")
        inst = self.gated("TRAY,", max_delay=60)
        run = self.start(self.x, inst)
        run.window()
        shown = time.time()
        self.assertLessEqual(self.launched_at(run, inst) - shown, 1 + MARGIN)

    def test_a_real_tray_started_later(self):
        if shutil.which("trayer") is None:
            self.skipTest("trayer is not installed (scripts/setup.sh --tests installs it)")
        inst = self.gated("tray", max_delay=60)
        run = self.start(self.x, inst)
        self.still_waiting(run, inst, 1)
        started = time.time()
        trayer = subprocess.Popen(["trayer", "--SetDockType", "false"], env=self.x.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(trayer.wait)
        self.addCleanup(trayer.kill)
        launched = self.launched_at(run, inst)
        self.assertGreaterEqual(launched, started)
        owner = subprocess.run([self.tray_tool, "--owner"], env=self.x.env, capture_output=True, text=True).stdout
        self.assertNotEqual(owner.strip(), "0", "launched, but trayer holds no tray")

    def test_tray_that_went_away_is_waited_for_again(self):
        tray = self.helper([self.tray_tool])
        self.tell(tray, "take", "owned")
        inst = self.gated("tray compositor", max_delay=4)
        # No compositor comes on this display, so this ends at the ceiling;
        # what matters is what it names.
        run = self.start(self.x, inst)
        run.window()
        self.tell(tray, "drop", "gone")
        self.launched_at(run, inst)
        self.assertEqual(self.said(run), ["vornhale: opened after 4 s without a tray or a compositor"])

    def test_ceiling_launches_anyway_and_says_why(self):
        inst = self.gated("tray", delay=1, max_delay=3)
        run = self.start(self.x, inst)
        run.window()
        shown = time.time()
        launched = self.launched_at(run, inst)
        self.assertGreaterEqual(launched, run.started + 3)
        self.assertLessEqual(launched, shown + 3 + MARGIN)
        self.assertEqual(self.said(run), ["vornhale: opened after 3 s without a tray"])

    def test_close_during_the_wait_cancels(self):
        for how in ("window", "SIGTERM"):
            with self.subTest(how=how):
                inst = self.gated("tray network", max_delay=60)
                run = self.start(self.x, inst)
                wid = run.window()
                self.still_waiting(run, inst, 1)
                if how == "window":
                    self.x.send_close(wid)
                else:
                    run.proc.send_signal(signal.SIGTERM)
                self.assertEqual(run.wait(), 0)
                time.sleep(0.5)
                self.assertEqual(inst.received(), [])

    # --- the session bus ---------------------------------------------------

    def session_bus(self):
        """The environment of a private session bus."""
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, text=True)
        self.addCleanup(bus.wait)
        self.addCleanup(bus.kill)
        return dict(self.x.env, DBUS_SESSION_BUS_ADDRESS=bus.stdout.readline().strip())

    def bus_helper(self, env, *args):
        return self.helper([SYSTEM_PYTHON, os.path.join(HERE, "sni_watcher.py"), *args], env=env)

    def test_status_notifier_host_registered_later(self):
        for name in ("org.kde.StatusNotifierWatcher", "org.freedesktop.StatusNotifierWatcher"):
            with self.subTest(name=name):
                env = self.session_bus()
                watcher = self.bus_helper(env, "--name", name)
                self.tell(watcher, "own", "owned")
                inst = self.gated("tray", max_delay=60)
                run = self.start(self.x, inst, env=env)
                # A watcher with no host is no tray yet.
                self.still_waiting(run, inst, 1.5)
                host = self.tell(watcher, "host", "host")
                self.assert_follows(self.launched_at(run, inst), host)

    def test_a_watcher_that_answers_the_wrong_type_is_no_tray(self):
        env = self.session_bus()
        watcher = self.bus_helper(env, "--bad")
        self.tell(watcher, "own", "owned")
        self.tell(watcher, "host", "host")  # its signal makes the watch ask again
        inst = self.gated("tray", max_delay=3)
        run = self.start(self.x, inst, env=env)
        self.launched_at(run, inst)
        self.assertEqual(self.said(run), ["vornhale: opened after 3 s without a tray"])
        for word in ("GLib", "CRITICAL", "WARNING"):
            self.assertNotIn(word, run.stderr, "a reply of the wrong type reached the program's stderr")

    def test_bus_name_owned_later_already_or_never(self):
        name = "org.example.Keyring"
        with self.subTest(case="later"):
            env = self.session_bus()
            owner = self.bus_helper(env)
            inst = self.gated("bus:" + name, max_delay=60)
            run = self.start(self.x, inst, env=env)
            self.still_waiting(run, inst, 1.5)
            named = self.tell(owner, "name " + name, "named")
            self.assert_follows(self.launched_at(run, inst), named)
        with self.subTest(case="already"):
            env = self.session_bus()
            self.tell(self.bus_helper(env), "name " + name, "named")
            inst = self.gated("bus:" + name, max_delay=60)
            run = self.start(self.x, inst, env=env)
            run.window()
            self.assertLessEqual(self.launched_at(run, inst) - time.time(), 0)
            self.assertLess(time.monotonic() - run.shown, 1 + MARGIN)
        with self.subTest(case="never"):
            env = self.session_bus()
            self.tell(self.bus_helper(env), "name org.example.Other", "named")
            inst = self.gated("bus:" + name, max_delay=3)
            run = self.start(self.x, inst, env=env)
            launched = self.launched_at(run, inst)
            self.assertGreaterEqual(launched, run.started + 3)
            self.assertEqual(self.said(run), ["vornhale: opened after 3 s without %s on the session bus" % name])

    # --- the compositing manager --------------------------------------------

    def test_compositor_taken_later_already_or_never(self):
        with self.subTest(case="later"):
            cm = self.helper([self.tray_tool, "_NET_WM_CM_S0"])
            inst = self.gated("compositor", max_delay=60)
            run = self.start(self.x, inst)
            self.still_waiting(run, inst, 1.5)
            owned = self.tell(cm, "take", "owned")
            self.assert_follows(self.launched_at(run, inst), owned)
            self.tell(cm, "drop", "gone")
        with self.subTest(case="already"):
            cm = self.helper([self.tray_tool, "_NET_WM_CM_S0"])
            self.tell(cm, "take", "owned")
            inst = self.gated("compositor", max_delay=60)
            run = self.start(self.x, inst)
            run.window()
            self.launched_at(run, inst)
            self.assertLess(time.monotonic() - run.shown, 1 + MARGIN)
            self.tell(cm, "drop", "gone")
        with self.subTest(case="never"):
            inst = self.gated("compositor", max_delay=3)
            run = self.start(self.x, inst)
            self.assertGreaterEqual(self.launched_at(run, inst), run.started + 3)
            self.assertEqual(self.said(run), ["vornhale: opened after 3 s without a compositor"])

    # --- network -----------------------------------------------------------

    def netns(self):
        if os.geteuid() != 0 or shutil.which("unshare") is None or shutil.which("nsenter") is None:
            self.skipTest("needs unshare and nsenter as root")

    def test_default_route_appearing_in_a_private_network(self):
        self.netns()
        for device in ("lo", "tun"):
            with self.subTest(device=device):
                inst = self.gated("network", max_delay=60)
                run = self.start(self.x, inst, command=["unshare", "-n", inst.exe])
                self.still_waiting(run, inst, 1.5)
                ns = ["nsenter", "-t", str(run.proc.pid), "-n"]
                if device == "tun":
                    subprocess.run(ns + ["ip", "tuntap", "add", "dev", "tun0", "mode", "tun"], check=True)
                    subprocess.run(ns + ["ip", "link", "set", "tun0", "up"], check=True)
                    route = ns + ["ip", "route", "add", "default", "dev", "tun0"]
                else:
                    subprocess.run(ns + ["ip", "link", "set", "lo", "up"], check=True)
                    route = ns + ["ip", "route", "add", "default", "dev", "lo"]
                self.assertEqual(inst.received(), [], "launched before the route")
                before = time.time()
                subprocess.run(route, check=True)
                launched = self.launched_at(run, inst)
                self.assertGreaterEqual(launched, before)
                self.assertLessEqual(launched - time.time(), FOLLOW)
                self.assertLessEqual(launched - before, FOLLOW)

    def test_no_route_waits_for_the_ceiling(self):
        self.netns()
        inst = self.gated("network", max_delay=3)
        run = self.start(self.x, inst, command=["unshare", "-n", inst.exe])
        launched = self.launched_at(run, inst)
        self.assertGreaterEqual(launched, run.started + 3)
        self.assertEqual(self.said(run), ["vornhale: opened after 3 s without a network"])

    # --- a mount point -------------------------------------------------------

    def test_mount_later_already_or_never(self):
        if os.geteuid() != 0 or shutil.which("unshare") is None or shutil.which("nsenter") is None:
            self.skipTest("needs unshare and nsenter as root")
        point = tempfile.mkdtemp(prefix="vornhale-mount point ")
        self.addCleanup(os.rmdir, point)
        word = "mount:" + point.replace(" ", "\\040")
        private = ["unshare", "-m", "--propagation", "private"]
        with self.subTest(case="later"):
            inst = self.gated(word, max_delay=60)
            run = self.start(self.x, inst, command=private + [inst.exe])
            self.still_waiting(run, inst, 1.5)
            before = time.time()
            subprocess.run(["nsenter", "-t", str(run.proc.pid), "-m", "mount", "-t", "tmpfs", "tmpfs", point],
                           check=True)
            launched = self.launched_at(run, inst)
            self.assertGreaterEqual(launched, before)
            self.assertLessEqual(launched - before, FOLLOW)
        with self.subTest(case="already"):
            inst = self.gated(word, max_delay=60)
            run = self.start(self.x, inst, command=private + [
                "sh", "-c", 'mount -t tmpfs tmpfs "$1" && exec "$2"', "sh", point, inst.exe])
            run.window()
            self.launched_at(run, inst)
            self.assertLess(time.monotonic() - run.shown, 1 + MARGIN)
        with self.subTest(case="never"):
            inst = self.gated(word + "/below", max_delay=3)
            run = self.start(self.x, inst, command=private + [
                "sh", "-c", 'mount -t tmpfs tmpfs "$1" && exec "$2"', "sh", point, inst.exe])
            self.assertGreaterEqual(self.launched_at(run, inst), run.started + 3)
            self.assertEqual(self.said(run), ["vornhale: opened after 3 s without %s/below mounted" % point])

    # --- settled -----------------------------------------------------------

    def pressure_files(self, avg10):
        """A folder of pressure files that stand still, the kernel's
        ten-second averages at avg10 percent."""
        folder = tempfile.mkdtemp(prefix="vornhale-psi-")
        self.addCleanup(shutil.rmtree, folder, True)
        for name in ("cpu", "io"):
            with open(os.path.join(folder, name), "w") as f:
                f.write("some avg10=%.2f avg60=0.00 avg300=0.00 total=1000\n"
                        "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n" % avg10)
        return folder

    def with_pressure(self, folder):
        """The command that runs the program with folder in place of the
        kernel's pressure files."""
        if os.geteuid() != 0 or shutil.which("unshare") is None:
            self.skipTest("needs unshare as root")
        return ["unshare", "-m", "sh", "-c", 'mount --bind "$1" /proc/pressure && exec "$2"', "sh", folder]

    def test_settles_five_seconds_after_the_pressure_ends(self):
        pressure = tempfile.mkdtemp(prefix="vornhale-psi-")
        self.addCleanup(shutil.rmtree, pressure, True)
        state = {"cpu": 0, "io": 0, "loaded": True, "cpu_avg": 50.0}

        def write():
            for name in ("cpu", "io"):
                tmp = os.path.join(pressure, name + ".new")
                with open(tmp, "w") as f:
                    # The kernel's ten-second average: still high just after the load's end.
                    avg = state.get(name + "_avg", 0)
                    f.write("some avg10=%.2f avg60=0.00 avg300=0.00 total=%d\n"
                            "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n" % (avg, state[name]))
                os.replace(tmp, os.path.join(pressure, name))

        stop = threading.Event()

        def load():  # half of the time some task waits for a CPU, while loaded
            while not stop.wait(0.1):
                if state["loaded"]:
                    state["cpu"] += 50000
                write()
        write()
        t = threading.Thread(target=load)
        t.start()
        self.addCleanup(t.join)
        self.addCleanup(stop.set)
        inst = self.gated("settled", max_delay=60)
        run = self.start(self.x, inst, command=self.with_pressure(pressure) + [inst.exe])
        self.still_waiting(run, inst, 6)  # a whole window under load
        ended = time.time()
        state["loaded"] = False
        launched = self.launched_at(run, inst)
        # The window's share must be under 10 %: at a load of 50 % it may
        # hold up to a second of it, so no sooner than 4 s after the load's
        # end (less the writer's tenth), and a sample's second after 5 s.
        self.assertGreaterEqual(launched - ended, 3.9)
        self.assertLessEqual(launched - ended, 5 + 1 + FOLLOW)

    def test_an_idle_system_counts_the_quiet_seconds_of_the_delay(self):
        # The kernel's ten-second averages say the delay was quiet: settled at
        # once when the delay ends, not a window of our own later.
        pressure = tempfile.mkdtemp(prefix="vornhale-psi-")
        self.addCleanup(shutil.rmtree, pressure, True)
        for name in ("cpu", "io"):
            with open(os.path.join(pressure, name), "w") as f:
                f.write("some avg10=0.40 avg60=0.20 avg300=0.10 total=1000\n"
                        "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n")
        inst = self.gated("settled", delay=1, max_delay=60)
        run = self.start(self.x, inst, command=self.with_pressure(pressure) + [inst.exe])
        run.window()
        launched = self.launched_at(run, inst)
        self.assertLess(launched - run.started, 1 + 2.5, "settled took a window of its own after the delay")
        self.assertEqual(self.said(run), [])

    def test_busy_cpus_hold_the_launch_until_the_ceiling(self):
        busy = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(os.cpu_count() + 2)]
        for p in busy:
            self.addCleanup(p.wait)
            self.addCleanup(p.kill)
        inst = self.gated("settled", delay=1, max_delay=8)
        run = self.start(self.x, inst)
        launched = self.launched_at(run, inst)
        self.assertGreaterEqual(launched, run.started + 8)
        self.assertEqual(self.said(run), ["vornhale: opened after 8 s without a settled system"])

    # --- Delay=0 and what the program says -------------------------------------

    def test_zero_delay_waits_only_for_the_conditions(self):
        tray = self.helper([self.tray_tool])
        inst = self.gated("tray", delay=0, max_delay=60)
        run = self.start(self.x, inst)
        run.window()
        time.sleep(1)
        self.assertEqual(inst.received(), [], "launched before the tray")
        owned = self.tell(tray, "take", "owned")
        self.assert_follows(self.launched_at(run, inst), owned)
        self.assertEqual(self.said(run), [])

    def test_control_bytes_in_the_settings_are_written_out(self):
        inst = self.gated("tray \x1b[2J\x1b]0;owned\x07 bus:a.\x1bb", max_delay=1)
        run = self.start(self.x, inst)
        self.launched_at(run, inst)
        self.assertNotIn("\x1b", run.stderr)
        self.assertEqual(self.said(run), [
            'vornhale: WaitFor: unknown condition "\\x1b[2J\\x1b]0;owned\\x07" ignored',
            'vornhale: WaitFor: "bus:a.\\x1bb" ignored: a bus name holds only letters, digits, "_", "-" and dots',
            "vornhale: opened after 1 s without a tray"])

    # --- cost ----------------------------------------------------------------

    def test_glib_stays_out_of_the_program(self):
        """Without WaitFor nothing is started or loaded; with it, GLib runs
        only in a watcher process of its own, which holds no descriptor the
        program inherited."""
        self.netns()  # the network unmet: in a namespace of its own
        inherited = 1500
        os.dup2(2, inherited, inheritable=True)
        self.addCleanup(os.close, inherited)
        for wait_for, watcher in (("", False), ("tray", True), ("network", True), ("settled", False),
                                  ("compositor", False), ("bus:org.example.Absent", True), ("mount:/mnt/x", False)):
            with self.subTest(wait_for=wait_for):
                inst = self.gated(wait_for, max_delay=60) if wait_for else self.install(
                    settings(os.path.join(HERE, "missing"), delay=4))
                command = ["unshare", "-n", inst.exe]
                if wait_for == "settled":
                    # Kept unmet for the look: the kernel's averages say the
                    # seconds before were busy, so it takes a window of its own.
                    command = ["unshare", "-n"] + self.with_pressure(self.pressure_files(50)) + [inst.exe]
                run = self.start(self.x, inst, command=command, pass_fds=(inherited,))
                run.window()
                self.assertTrue(run.runs_until(run.until_tick(1) + 1))
                with open("/proc/%d/maps" % run.proc.pid) as f:
                    self.assertNotIn("libgio", f.read())
                children = subprocess.run(["pgrep", "-P", str(run.proc.pid)], capture_output=True,
                                          text=True).stdout.split()
                self.assertEqual(bool(children), watcher, children)
                for child in children:
                    self.assertNotIn(str(inherited), os.listdir("/proc/%s/fd" % child))
                run.proc.send_signal(signal.SIGTERM)
                self.assertEqual(run.wait(), 0)
                if children:
                    self.assertFalse(os.path.exists("/proc/" + children[0]), "the watcher outlived the program")


if __name__ == "__main__":
    unittest.main()
