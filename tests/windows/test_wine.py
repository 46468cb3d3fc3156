"""The Windows build under wine64 on Xvfb: the real Windows services behind
the same program."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
from harness import MARGIN, XServer, wait_for  # noqa: E402
from identity import read_identity  # noqa: E402

WINE = os.environ.get("WINE64", "wine64")
BUILD = os.environ["VORNHALE_WIN_BUILD"]
EXE = os.path.join(BUILD, "Vornhale.exe")
STARTER = os.path.join(BUILD, "tests", "windows", "starter.exe")
VERINFO = os.path.join(BUILD, "tests", "windows", "verinfo.exe")
EXE32 = os.environ.get("VORNHALE_WIN32_EXE", "")

RECORDER = "@echo off\r\necho %* > \"%~dp0received.txt\"\r\n"


def wine_path(path):
    return "Z:" + path.replace("/", "\\")


class Wine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.x = XServer(wm=False).__enter__()
        cls.env = dict(cls.x.env)
        # The first start makes the wine prefix; do it outside any timing.
        subprocess.run([WINE, "wineboot", "-i"], env=cls.env, capture_output=True, timeout=300)
        # The console that runs a .bat target needs a console font; a prefix
        # made where none was chosen leaves its size 0, and wine's console
        # host then divides by it at every start.
        for name, kind, value in (("FaceName", "REG_SZ", "DejaVu Sans Mono"),
                                  ("FontFamily", "REG_DWORD", "0x36"),
                                  ("FontSize", "REG_DWORD", "0x00100008")):
            subprocess.run([WINE, "reg", "add", "HKCU\\Console", "/v", name, "/t", kind, "/d", value, "/f"],
                           env=cls.env, capture_output=True, timeout=120)

    @classmethod
    def tearDownClass(cls):
        subprocess.run([os.path.join(os.path.dirname(WINE), "wineserver"), "-k"], env=cls.env, capture_output=True)
        cls.x.__exit__(None, None, None)

    def folder(self, ini):
        d = tempfile.mkdtemp(prefix="vornhale-wine-")
        self.addCleanup(shutil.rmtree, d, True)
        shutil.copy(EXE, d)
        with open(os.path.join(d, "DelayEXE.bat"), "w", newline="") as f:
            f.write(RECORDER)
        with open(os.path.join(d, "Vornhale.ini"), "w", newline="") as f:
            f.write(ini.replace("\n", "\r\n"))
        return d

    def received(self, d):
        p = os.path.join(d, "received.txt")
        if not os.path.exists(p):
            return None
        with open(p, encoding="latin-1") as f:
            return f.read().strip()

    def painted(self, d):
        """Whether the window's picture is on the screen, at its place."""
        shot = self.x.screenshot(os.path.join(d, "shot.png"))
        out = subprocess.run(["convert", shot, "-crop", "1x1+%d+%d" % (509 + 52, 400 + 19), "-depth", "8",
                              "txt:-"], capture_output=True, text=True).stdout
        return "#2" in out.upper() or "#3" in out.upper()  # the logo's dark ring, not the grey ground

    def runs_for(self, p, seconds):
        """Whether p is still running after seconds; returns as soon as it ends."""
        try:
            p.wait(seconds)
        except subprocess.TimeoutExpired:
            return True
        return False

    def wine(self, *args):
        return subprocess.Popen([WINE, *args], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                text=True)

    def test_launches_the_batch_file_after_the_delay_with_its_parameters(self):
        d = self.folder('[Timer]\nDelay=2\nParams=one "two three" $HOME\n')
        t0 = time.monotonic()
        p = self.wine(os.path.join(d, "Vornhale.exe"))
        self.assertEqual(p.wait(60), 0)
        got = wait_for(lambda: self.received(d), 20, "the batch file did not run")
        self.assertGreater(time.monotonic() - t0, 1.9)
        self.assertEqual(got, 'one "two three" $HOME')

    def test_window_is_centred_with_the_picture(self):
        d = self.folder("[Timer]\nDelay=0\n")
        p = self.wine(os.path.join(d, "Vornhale.exe"))
        try:
            wait_for(lambda: self.painted(d), 60, "no picture at the window's place")
        finally:
            subprocess.run([WINE, STARTER, "close", "TApplication"], env=self.env, capture_output=True)
            self.assertEqual(p.wait(30), 0)
        self.assertIsNone(self.received(d))

    def test_zero_delay_stays_until_closed_and_launches_nothing(self):
        d = self.folder("[Timer]\nDelay=0\n")
        p = self.wine(os.path.join(d, "Vornhale.exe"))
        wait_for(lambda: self.painted(d), 60, "the window was not shown")
        # Past the shortest delay a timer could have been armed with.
        self.assertTrue(self.runs_for(p, 1 + MARGIN), "ended without a close request")
        self.assertEqual(subprocess.run([WINE, STARTER, "close", "TApplication"], env=self.env,
                                        capture_output=True).returncode, 0)
        self.assertEqual(p.wait(30), 0)
        self.assertIsNone(self.received(d))

    def test_minimised_start_launches_only_after_restore(self):
        d = self.folder("[Timer]\nDelay=1\n")
        p = self.wine(STARTER, "7", wine_path(os.path.join(d, "Vornhale.exe")))
        # Up, minimised (the application's window, iconic, is on the screen),
        # then past the delay: nothing may have been launched.
        wait_for(lambda: [w for w in self.x.run("xdotool", "search", "--onlyvisible", "--name", "^Vornhale$").split()],
                 60, "the application did not come up")
        self.assertTrue(self.runs_for(p, 1 + MARGIN), "ended while minimised")
        self.assertIsNone(self.received(d), "launched while minimised")
        self.assertIsNone(p.poll())
        self.assertEqual(subprocess.run([WINE, STARTER, "restore", "TApplication"], env=self.env,
                                        capture_output=True).returncode, 0)
        self.assertEqual(p.wait(60), 0)
        wait_for(lambda: self.received(d) is not None, 20, "nothing launched after the restore")

    def test_version_record_and_icon_equal_the_data_file(self):
        ident, fixed, strings = read_identity()
        lang, cp = int(ident["Language"], 16), int(ident["CodePage"])
        expected = ["FixedFileVersion=" + ident["Version"], "FixedProductVersion=" + ident["Version"]]
        expected += ["%s=%s" % (k, v) for k, v in fixed.items()]
        expected += ["StringTable=%04X%04X" % (lang, cp)]
        expected += ["%s=%s" % (k, v) for k, v in strings]
        expected += ["Translation=0x%04X 0x%04X" % (lang, cp),
                     "IconImages=1", "Icon=32x32 4 bits 16 colours", "IconLanguage=0x%04X" % lang]
        exes = [EXE] + ([EXE32] if EXE32 and os.path.exists(EXE32) else [])
        for exe in exes:
            with self.subTest(exe):
                out = subprocess.run([WINE, VERINFO, wine_path(exe)], env=self.env, capture_output=True,
                                     text=True, timeout=60).stdout
                self.assertEqual(out.replace("\r", "").splitlines(), expected)
        if len(exes) == 1:
            print("note: no 32-bit build beside this one; only the 64-bit file was read", file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
