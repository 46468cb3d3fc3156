"""The wait for a ready desktop in the Windows build under wine64: a
taskbar or a default route that is there already, a taskbar that comes
later (a helper making Shell_TrayWnd and saying TaskbarCreated, as Explorer
does; only where wine's own explorer has none), the ceiling, a close during
the wait, busy CPUs holding a wait for a settled system; the compositor
(always on), a volume at a drive letter (there, made later, never there),
a bus name (never: Windows has no session bus) and Delay=0 with
conditions."""

import os
import subprocess
import tempfile
import time
import unittest

from wine_base import EXE, HELPERS, STARTER, WINE, WineTest  # (puts tests/e2e on the path)
from harness import wait_for  # noqa: E402

TASKBAR = os.path.join(HELPERS, "taskbar.exe")


class WineReadiness(WineTest):
    def start(self, d):
        p = subprocess.Popen([WINE, os.path.join(d, "Vornhale.exe")], env=self.env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True, errors="replace")
        self.addCleanup(lambda: p.poll() is None and (p.kill(), p.wait()))
        return p

    def launched(self, d, timeout):
        """When the batch file's record appeared (polled), or None."""
        try:
            wait_for(lambda: self.received(d) is not None, timeout, "")
        except AssertionError:
            return None
        return time.monotonic()

    def no_taskbar(self):
        """Skips the test where wine's own explorer has made a taskbar: it
        makes one with the desktop, when the first window comes."""
        time.sleep(2)
        if subprocess.run([WINE, TASKBAR, "find"], env=self.env, capture_output=True).returncode == 0:
            self.skipTest("this wine has a taskbar of its own")

    def test_taskbar_made_later(self):
        d = self.folder("[Timer]\nDelay=3\nWaitFor=tray\nMaxDelay=120\n")
        p = self.start(d)
        self.no_taskbar()
        self.assertIsNone(self.launched(d, 6), "launched without a taskbar")
        self.assertIsNone(p.poll())
        made_before = time.monotonic()
        bar = subprocess.Popen([WINE, TASKBAR], env=self.env, stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (bar.kill(), bar.wait()))
        self.assertEqual(bar.stdout.readline().strip(), "made")
        made_after = time.monotonic()
        at = self.launched(d, 20)
        self.assertIsNotNone(at, "not launched after the taskbar came")
        self.assertGreaterEqual(at, made_before)
        # The batch file starts through a console: allow wine its time.
        self.assertLess(at - made_after, 5)
        self.assertEqual(p.wait(30), 0)

    def test_ceiling_without_a_taskbar(self):
        d = self.folder("[Timer]\nDelay=3\nWaitFor=tray\nMaxDelay=6\n")
        t0 = time.monotonic()
        p = self.start(d)
        self.no_taskbar()
        at = self.launched(d, 40)
        self.assertIsNotNone(at)
        self.assertGreaterEqual(at - t0, 6)
        self.assertEqual(p.wait(30), 0)
        self.assertIn("opened after 6 s without a tray", p.stderr.read())

    def busy(self):
        """More busy processes than cores, until the test ends. Windows counts
        the idle time of every core of the machine (wine reads /proc/stat),
        so they may run on all of them even where this test was confined to
        a few (taskset)."""
        def on_every_core():
            try:
                os.sched_setaffinity(0, range(os.cpu_count()))
            except OSError:  # a cpuset that allows fewer: those are the machine's
                pass
        for _ in range(os.cpu_count() + 2):
            b = subprocess.Popen(["sh", "-c", "while :; do :; done"], preexec_fn=on_every_core)
            self.addCleanup(b.wait)
            self.addCleanup(b.kill)

    def test_taskbar_or_route_there_already_launches_at_the_delay(self):
        cases = ["tray"]
        with open("/proc/net/route") as f:
            if any(line.split()[1:2] == ["00000000"] for line in f.readlines()[1:]):
                cases.append("network")
        for wait_for in cases:
            with self.subTest(wait_for=wait_for):
                if wait_for == "tray" and subprocess.run([WINE, TASKBAR, "find"], env=self.env).returncode != 0:
                    self.skipTest("this wine has no taskbar")
                d = self.folder("[Timer]\nDelay=2\nWaitFor=%s\nMaxDelay=120\n" % wait_for)
                t0 = time.monotonic()
                p = self.start(d)
                at = self.launched(d, 40)
                self.assertIsNotNone(at)
                self.assertGreaterEqual(at - t0, 2)
                self.assertLess(at - t0, 20, "waited for the ceiling")
                self.assertEqual(p.wait(30), 0)
                self.assertEqual(p.stderr.read(), "")

    def test_close_during_the_wait_launches_nothing(self):
        self.busy()
        d = self.folder("[Timer]\nDelay=1\nWaitFor=settled\nMaxDelay=120\n")
        p = self.start(d)
        self.assertIsNone(self.launched(d, 5))
        subprocess.run([WINE, STARTER, "close", "TApplication"], env=self.env, capture_output=True)
        self.assertEqual(p.wait(30), 0)
        time.sleep(1)
        self.assertIsNone(self.received(d))

    def test_busy_cpus_hold_a_settled_wait_until_the_ceiling(self):
        self.busy()
        d = self.folder("[Timer]\nDelay=1\nWaitFor=settled\nMaxDelay=8\n")
        t0 = time.monotonic()
        p = self.start(d)
        at = self.launched(d, 60)
        self.assertIsNotNone(at)
        self.assertGreaterEqual(at - t0, 8)
        self.assertEqual(p.wait(30), 0)
        self.assertIn("opened after 8 s without a settled system", p.stderr.read())

    def test_compositor_and_turn_are_always_there_and_zero_delay_waits_for_nothing_else(self):
        for ini, earliest in (("[Timer]\nDelay=2\nWaitFor=compositor\nMaxDelay=120\n", 2),
                              ("[Timer]\nDelay=0\nWaitFor=compositor\nMaxDelay=120\n", 0),
                              ("[Timer]\nDelay=0\nWaitFor=turn\nMaxDelay=120\n", 0)):
            with self.subTest(ini=ini):
                d = self.folder(ini)
                t0 = time.monotonic()
                p = self.start(d)
                at = self.launched(d, 40)
                self.assertIsNotNone(at)
                self.assertGreaterEqual(at - t0, earliest)
                self.assertLess(at - t0, 20, "waited for the ceiling")
                self.assertEqual(p.wait(30), 0)
                self.assertEqual(p.stderr.read(), "")

    def drive(self, letter):
        """The folder a drive letter of this prefix would lead to, and the
        link that makes it; the link is removed when the test ends."""
        prefix = self.env.get("WINEPREFIX") or os.path.expanduser("~/.wine")
        link = os.path.join(prefix, "dosdevices", letter.lower() + ":")
        self.assertFalse(os.path.lexists(link), link + " is taken")
        self.addCleanup(lambda: os.path.lexists(link) and os.unlink(link))
        return link

    def test_a_volume_there_made_later_or_never(self):
        with self.subTest(case="there"):
            d = self.folder("[Timer]\nDelay=2\nWaitFor=mount:c:\\\nMaxDelay=120\n")
            t0 = time.monotonic()
            p = self.start(d)
            at = self.launched(d, 40)
            self.assertIsNotNone(at)
            self.assertLess(at - t0, 20, "waited for the ceiling")
            self.assertEqual(p.wait(30), 0)
        with self.subTest(case="later"):
            link = self.drive("q")
            d = self.folder("[Timer]\nDelay=2\nWaitFor=mount:Q:\nMaxDelay=120\n")
            p = self.start(d)
            self.assertIsNone(self.launched(d, 5), "launched without the drive")
            made = time.monotonic()
            os.symlink(tempfile.mkdtemp(prefix="vornhale-drive-"), link)
            at = self.launched(d, 20)
            self.assertIsNotNone(at, "not launched after the drive came")
            # A look once a second, and wine's console for the batch file.
            self.assertLess(at - made, 5)
            self.assertEqual(p.wait(30), 0)
        with self.subTest(case="never"):
            self.drive("r")
            d = self.folder("[Timer]\nDelay=2\nWaitFor=mount:R:\\Backup,bus:org.freedesktop.secrets\nMaxDelay=5\n")
            t0 = time.monotonic()
            p = self.start(d)
            at = self.launched(d, 40)
            self.assertIsNotNone(at)
            self.assertGreaterEqual(at - t0, 5)
            self.assertEqual(p.wait(30), 0)
            self.assertIn("opened after 5 s without R:\\Backup mounted or org.freedesktop.secrets on the session bus",
                          p.stderr.read())


if __name__ == "__main__":
    unittest.main()
