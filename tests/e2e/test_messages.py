"""Failure messages a user can act on: each says what failed, then what to
change, on one stderr line of ours and in the error box; and the box stays
whole above a splash that another launch shows where it stands."""

import os
import time
import unittest

from harness import E2E, Image, settings, wait_for


class Messages(E2E):
    SHARED_SERVER = "wm"

    def failure(self, inst):
        """Runs the program to its failed launch; its stderr lines (with no
        summary of the leak checker's suppressions, which is not ours)."""
        lsan = os.environ.get("LSAN_OPTIONS", "")
        run = self.start(self.x, inst, env=dict(self.x.env, LSAN_OPTIONS=lsan + ":print_suppressions=0"))
        run.dismiss_box()
        self.assertEqual(run.wait(), 1)
        lines = run.stderr.splitlines()
        for line in lines:
            self.assertTrue(line.startswith("vornhale: "), line)
        return lines

    def test_the_error_box_stays_whole_above_a_later_splash(self):
        failed = self.install()
        failed.write("Vornhale.ini", settings("/nonexistent/target", 1))
        run = self.start(self.x, failed)
        box = wait_for(lambda: run.error_boxes(), 15, "no error box")[0]
        time.sleep(0.5)
        left, top, w, h, _ = self.x.geometry(box)
        alone = Image(self.x.screenshot(os.path.join(failed.root, "alone.png")), (left, top, w, h))
        later = self.install()
        later.write("Vornhale.ini", settings(later.recorder(), 30))
        splash = self.start(self.x, later).window()
        sl, st, sw, sh, _ = self.x.geometry(splash)
        # It stands where the box is: the test means something only then.
        self.assertTrue(sl < left + w and left < sl + sw and st < top + h and top < st + sh)
        time.sleep(1)
        now = Image(self.x.screenshot(os.path.join(failed.root, "now.png")), (left, top, w, h))
        self.assertTrue(now.data == alone.data, "the box was painted over")
        run.dismiss_box()
        self.assertEqual(run.wait(), 1)

    def test_each_settings_mistake_is_named_with_its_fix(self):
        cases = [
            # what, settings (None: no file), the line's start, what it goes on to say
            ("no settings file", None, 'Cannot open "{dir}/DelayEXE.bat": No such file or directory.',
             'No settings file was found: looked for "{dir}/Vornhale.ini". Put one there with the target in '
             "ApplicationEXE."),
            ("empty target", "[Timer]\nDelay=1\nApplicationEXE=\n", 'Cannot open "": No such file or directory.',
             'The settings file "{dir}/Vornhale.ini" sets ApplicationEXE to nothing: write the target\'s full path '
             'after "ApplicationEXE=".'),
            ("tilde", "[Timer]\nDelay=1\nApplicationEXE=~/bin/backup\n",
             'Cannot open "~/bin/backup": No such file or directory.',
             '"~" is not expanded here: write the target\'s full path in "{dir}/Vornhale.ini".'),
        ]
        for what, ini, failed, advice in cases:
            with self.subTest(what):
                inst = self.install(ini)
                lines = self.failure(inst)
                d = inst.dir
                self.assertEqual(lines, ["vornhale: " + failed.replace("{dir}", d) + " " + advice.replace("{dir}", d)])

    def test_a_missing_target_named_in_the_settings_gets_no_advice(self):
        inst = self.install("[Timer]\nDelay=1\nApplicationEXE=/nonexistent/thing\n")
        self.assertEqual(self.failure(inst), ['vornhale: Cannot open "/nonexistent/thing": No such file or directory.'])


if __name__ == "__main__":
    unittest.main()
