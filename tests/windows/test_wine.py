"""A Windows build under wine on Xvfb: the real Windows services behind
the same program."""

import os
import shutil
import subprocess
import time
import unittest

from wine_base import EXE, HELPERS, STARTER, WINE, WineTest, wine_path  # (puts tests/e2e on the path)
from harness import MARGIN, Image, wait_for  # noqa: E402
from identity import read_identity  # noqa: E402

VERINFO = os.path.join(HELPERS, "verinfo.exe")
# The 32-bit build's file, given to the 64-bit build's run only where this
# machine cannot run 32-bit programs: it is then read back from here.
EXE32 = os.environ.get("VORNHALE_WIN32_EXE", "")


class Wine(WineTest):
    def painted(self, d):
        """Whether the window's picture is on the screen, at its place."""
        shot = self.x.screenshot(os.path.join(d, "shot.png"))
        red = Image(shot).at(509 + 52, 400 + 19)[0]
        return 0x20 <= red < 0x40  # the logo's dark ring, not the grey ground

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

    def test_a_folder_deeper_than_the_profile_functions_reach_still_has_its_settings(self):
        # The program in a folder whose settings file's path is longer than
        # MAX_PATH; the target a batch file in a shallow folder.
        shallow = self.folder("")
        d = self.folder("")
        deep = os.path.join(d, *["deep-folder-%02d-" % i + "x" * 40 for i in range(6)])
        os.makedirs(deep)
        shutil.move(os.path.join(d, "Vornhale.exe"), deep)
        self.assertGreater(len(wine_path(os.path.join(deep, "Vornhale.ini"))), 260)
        text = '[Timer]\r\nDelay=1\r\nApplicationEXE=%s\r\nParams=deep "%s"\r\n'
        for encoding, mark in (("latin-1", b""), ("utf-16-le", b"\xff\xfe")):
            with self.subTest(encoding=encoding):
                received = os.path.join(shallow, "received.txt")
                if os.path.exists(received):
                    os.remove(received)
                with open(os.path.join(deep, "Vornhale.ini"), "wb") as f:
                    f.write(mark + (text % (wine_path(os.path.join(shallow, "DelayEXE.bat")), encoding)).encode(encoding))
                p = self.wine(os.path.join(deep, "Vornhale.exe"))
                self.assertEqual(p.wait(60), 0)
                got = wait_for(lambda: self.received(shallow), 20, "the settings' target did not run")
                self.assertEqual(got, 'deep "%s"' % encoding)
        # Without a settings file there: the defaults (a delay of 4 s), the
        # splash shown, no error.
        os.remove(os.path.join(deep, "Vornhale.ini"))
        p = self.wine(os.path.join(deep, "Vornhale.exe"))
        try:
            wait_for(lambda: self.painted(d), 60, "the window was not shown")
        finally:
            subprocess.run([WINE, STARTER, "close", "TApplication"], env=self.env, capture_output=True)
        self.assertEqual(p.wait(30), 0)

    def test_version_record_and_icon_equal_the_data_file(self):
        ident, fixed, strings = read_identity()
        lang, cp = int(ident["Language"], 16), int(ident["CodePage"])
        expected = ["FixedFileVersion=" + ident["Version"], "FixedProductVersion=" + ident["Version"]]
        expected += ["%s=%s" % (k, v) for k, v in fixed.items()]
        expected += ["StringTable=%04X%04X" % (lang, cp)]
        expected += ["%s=%s" % (k, v) for k, v in strings]
        expected += ["Translation=0x%04X 0x%04X" % (lang, cp),
                     "IconImages=1", "Icon=32x32 4 bits 16 colours", "IconLanguage=0x%04X" % lang]
        # This build's own file, read back by a reader of the same build.
        for exe in [EXE] + ([EXE32] if EXE32 else []):
            with self.subTest(exe):
                self.assertTrue(os.path.exists(exe), exe)
                out = subprocess.run([WINE, VERINFO, wine_path(exe)], env=self.env, capture_output=True,
                                     text=True, timeout=60).stdout
                self.assertEqual(out.replace("\r", "").splitlines(), expected)


if __name__ == "__main__":
    unittest.main()
